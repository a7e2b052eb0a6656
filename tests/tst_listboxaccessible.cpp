// The hidden list box puts none of its items into the accessibility tree.
#include <QAccessible>
#include <QTest>

#include "accessibility/AccessibleFactory.h"
#include "controls/ListBox.h"

class TestListBoxAccessible : public QObject {
    Q_OBJECT
private slots:
    // As the program does, through its one door.
    void initTestCase() { accessibility::InstallAccessibleFactory(); }
    void hiddenListOfManyItemsHasNoChildren();
};

void TestListBoxAccessible::hiddenListOfManyItemsHasNoChildren() {
    QWidget window;
    auto* list = new TListBox(&window);
    list->hide();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    list->Items().Append(100000, 0, [](char* out) { std::fill_n(out, 100000, 'A'); });
    QCOMPARE(list->Items().Count(), 100000);
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(list);
    QCOMPARE(iface->role(), QAccessible::List);
    QCOMPARE(iface->childCount(), 0);
    QCOMPARE(iface->child(0), nullptr);
    QVERIFY(iface->state().invisible);
    QCOMPARE(iface->tableInterface(), nullptr);
    // The window counts it as one child, with nothing under it.
    QAccessibleInterface* top = QAccessible::queryAccessibleInterface(&window);
    QCOMPARE(top->indexOfChild(iface), 0);
}

QTEST_MAIN(TestListBoxAccessible)
#include "tst_listboxaccessible.moc"
