// A status message: where it sits among its owner's accessible children and
// what an assistive technology is told when it is announced.
#include <QAccessible>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMainWindow>
#include <QTest>

#include <functional>
#include <memory>

#include "TestWorld.h"
#include "accessibility/AccessibleFactory.h"
#include "accessibility/StatusMessage.h"

namespace {

QStringList childNames(QAccessibleInterface* owner) {
    QStringList names;
    for (int i = 0; i < owner->childCount(); ++i) {
        QAccessibleInterface* child = owner->child(i);
        names << child->object()->objectName();
        if (owner->indexOfChild(child) != i) {
            names << "(index of " + child->object()->objectName() + " is wrong)";
        }
    }
    return names;
}

QLabel* label(QWidget* parent, const QString& name) {
    auto* widget = new QLabel(name, parent);
    widget->setObjectName(name);
    return widget;
}

} // namespace

class TestStatusMessage : public QObject {
    Q_OBJECT
private slots:
    // As the program does, through its one door.
    void initTestCase() { accessibility::InstallAccessibleFactory(); }
    void messagesComeAfterTheWidgets();
    void ownerKeepsItsRole_data();
    void ownerKeepsItsRole();
    void announce_data();
    void announce();
};

void TestStatusMessage::messagesComeAfterTheWidgets() {
    // Any widget that owns a status message lists it.
    QWidget owner;
    label(&owner, "first");
    auto* status = new accessibility::StatusMessage(&owner);
    status->setObjectName("status");
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&owner);
    QCOMPARE(childNames(iface), (QStringList{"first", "status"}));
    // Widgets made later still come before the messages.
    label(&owner, "second");
    auto* other = new accessibility::StatusMessage(&owner);
    other->setObjectName("other");
    QCOMPARE(childNames(iface), (QStringList{"first", "second", "status", "other"}));
    QCOMPARE(iface->child(4), nullptr);
    QCOMPARE(QAccessible::queryAccessibleInterface(status)->parent(), iface);
    // A message that goes leaves no gap.
    delete status;
    QCOMPARE(childNames(iface), (QStringList{"first", "second", "other"}));
}

// Owning a status message adds a child, and changes nothing else the
// toolkit says of the owner.
using MakeOwner = std::function<QWidget*()>;
Q_DECLARE_METATYPE(MakeOwner)

void TestStatusMessage::ownerKeepsItsRole_data() {
    QTest::addColumn<MakeOwner>("make");
    QTest::addColumn<QAccessible::Role>("role");
    QTest::newRow("a plain widget is a client")
        << MakeOwner([] { return new QWidget; }) << QAccessible::Client;
    QTest::newRow("a dialog is a dialog")
        << MakeOwner([] { return new QDialog; }) << QAccessible::Dialog;
    QTest::newRow("a main window is a window")
        << MakeOwner([] { return new QMainWindow; }) << QAccessible::Window;
}

void TestStatusMessage::ownerKeepsItsRole() {
    QFETCH(MakeOwner, make);
    QFETCH(QAccessible::Role, role);
    std::unique_ptr<QWidget> owner(make());
    // What the toolkit says of it with no message, asked of a twin (an
    // object's interface is made once).
    std::unique_ptr<QWidget> twin(make());
    QCOMPARE(QAccessible::queryAccessibleInterface(twin.get())->role(), role);
    auto* status = new accessibility::StatusMessage(owner.get());
    status->setObjectName("status");
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(owner.get());
    QCOMPARE(iface->role(), role);
    QVERIFY(childNames(iface).contains("status"));
}

void TestStatusMessage::announce_data() {
    QTest::addColumn<bool>("listening");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<int>("told");
    QTest::newRow("told each time") << true << QStringList{"done", "done", "again"} << 3;
    QTest::newRow("told nothing when nobody listens") << false << QStringList{"done"} << 0;
}

void TestStatusMessage::announce() {
    QFETCH(bool, listening);
    QFETCH(QStringList, texts);
    QFETCH(int, told);
    TestWorld world;
    world.screenReader = listening;
    QWidget owner;
    accessibility::StatusMessage status(&owner);
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&status);
    QCOMPARE(iface->role(), QAccessible::Notification);
    QCOMPARE(iface->text(QAccessible::Name), QString());
    for (const QString& text : texts) {
        status.Announce(text);
    }
    QCOMPARE(int(world.notices.size()), told);
    for (int i = 0; i < told; ++i) {
        const AccessibleNotice& notice = world.notices[i];
        QCOMPARE(notice.object, &status);
        // Named by the text as it is told, whichever way it is told.
        QCOMPARE(notice.role, QAccessible::Notification);
        QCOMPARE(notice.name, texts.at(i));
        QCOMPARE(notice.type, StatusNoticeType);
#if PWBATCH_TOOLKIT_ANNOUNCES
        // The toolkit's announcement carries the text, and waits for what
        // is being said.
        QCOMPARE(notice.message, texts.at(i));
        QVERIFY(notice.polite);
#endif
    }
    // The last text stays until the next.
    QCOMPARE(iface->text(QAccessible::Name), texts.last());
    QVERIFY(!iface->state().invisible);
}

QTEST_MAIN(TestStatusMessage)
#include "tst_statusmessage.moc"
