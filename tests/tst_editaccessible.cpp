// What an edit box tells an assistive technology: words and sentences at
// every offset, without looping at the end of the text; one attribute run
// over the whole value, so that a screen reader reading the text run by run
// reads all of it; ranges clamped; each character's own place.
#include <QAccessible>
#include <QFontMetricsF>
#include <QTest>

#include "controls/EditAccessible.h"
#include "controls/StdCtrls.h"

namespace {
enum class Side { Before, At, After };
} // namespace

Q_DECLARE_METATYPE(Side)
Q_DECLARE_METATYPE(QAccessible::TextBoundaryType)

class TestEditAccessible : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void isOurs();
    void textAroundOffset_data();
    void textAroundOffset();
    void textOfRange_data();
    void textOfRange();
    void attributesRunOverTheWholeValue_data();
    void attributesRunOverTheWholeValue();
    void selectionIsTheWholeValueAfterTabbingIn();
    void eachCharacterHasItsOwnPlace();
    void editingIsClamped();

private:
    QAccessibleTextInterface* text() const;

    std::unique_ptr<QWidget> window;
    TEdit* edit = nullptr;
    TEdit* other = nullptr;
};

void TestEditAccessible::init() {
    window = std::make_unique<QWidget>();
    window->resize(300, 100);
    edit = new TEdit(window.get());
    edit->setGeometry(10, 10, 200, 24);
    other = new TEdit(window.get());
    other->setGeometry(10, 50, 200, 24);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
}

void TestEditAccessible::cleanup() {
    window.reset();
}

QAccessibleTextInterface* TestEditAccessible::text() const {
    return QAccessible::queryAccessibleInterface(edit)->textInterface();
}

void TestEditAccessible::isOurs() {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(edit);
    QVERIFY(dynamic_cast<controls::EditAccessible*>(iface));
    QCOMPARE(iface->role(), QAccessible::EditableText);
    edit->setText(QStringLiteral("500"));
    QCOMPARE(iface->text(QAccessible::Value), QStringLiteral("500"));
    QVERIFY(iface->state().editable);
    QVERIFY(iface->state().focusable);
}

void TestEditAccessible::textAroundOffset_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<QAccessible::TextBoundaryType>("boundary");
    QTest::addColumn<Side>("side");
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("end");
    const auto word = QAccessible::WordBoundary;
    const auto sentence = QAccessible::SentenceBoundary;
    const auto char_ = QAccessible::CharBoundary;
    const auto line = QAccessible::LineBoundary;
    const QString n = QStringLiteral("500");
    const QString two = QStringLiteral("12 345");

    // Where the caret sits after typing: the toolkit's interface never returned.
    QTest::newRow("word at the end") << n << word << Side::At << 3 << 0 << 3;
    QTest::newRow("word at -1, the end") << n << word << Side::At << -1 << 0 << 3;
    QTest::newRow("sentence at the end") << n << sentence << Side::At << 3 << 0 << 3;
    QTest::newRow("sentence at -1") << n << sentence << Side::At << -1 << 0 << 3;
    QTest::newRow("word after at the end: none") << n << word << Side::After << 3 << -1 << -1;
    QTest::newRow("word before at the end: none") << n << word << Side::Before << 3 << -1 << -1;
    QTest::newRow("word past the end: none") << n << word << Side::At << 4 << -1 << -1;
    QTest::newRow("word at -5: none") << n << word << Side::At << -5 << -1 << -1;
    QTest::newRow("word in an empty box: none") << QString() << word << Side::At << 0 << -1 << -1;
    QTest::newRow("second word at the end") << two << word << Side::At << 6 << 3 << 6;
    QTest::newRow("first word") << two << word << Side::At << 1 << 0 << 2;
    QTest::newRow("word after the first") << two << word << Side::After << 0 << 2 << 3;
    QTest::newRow("word before the second") << two << word << Side::Before << 4 << 2 << 3;

    QTest::newRow("char at the end: none") << n << char_ << Side::At << 3 << -1 << -1;
    QTest::newRow("char before the end") << n << char_ << Side::Before << 3 << 2 << 3;
    QTest::newRow("char after the first") << n << char_ << Side::After << 0 << 1 << 2;
    QTest::newRow("char after the last: none") << n << char_ << Side::After << 2 << -1 << -1;

    QTest::newRow("line at the end is the whole value") << n << line << Side::At << 3 << 0 << 3;
    QTest::newRow("line at the caret (-2)") << n << line << Side::At << -2 << 0 << 3;
    QTest::newRow("no line after") << n << line << Side::After << 0 << -1 << -1;
    QTest::newRow("paragraph") << n << QAccessible::ParagraphBoundary << Side::At << 1 << 0 << 3;
}

void TestEditAccessible::textAroundOffset() {
    QFETCH(QString, value);
    QFETCH(QAccessible::TextBoundaryType, boundary);
    QFETCH(Side, side);
    QFETCH(int, offset);
    QFETCH(int, start);
    QFETCH(int, end);
    edit->setText(value);
    int gotStart = 42;
    int gotEnd = 42;
    const QString got =
        side == Side::Before  ? text()->textBeforeOffset(offset, boundary, &gotStart, &gotEnd)
        : side == Side::After ? text()->textAfterOffset(offset, boundary, &gotStart, &gotEnd)
                              : text()->textAtOffset(offset, boundary, &gotStart, &gotEnd);
    QCOMPARE(gotStart, start);
    QCOMPARE(gotEnd, end);
    QCOMPARE(got, start < 0 ? QString() : value.mid(start, end - start));
}

void TestEditAccessible::textOfRange_data() {
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("end");
    QTest::addColumn<QString>("expected");
    QTest::newRow("all") << 0 << 3 << "500";
    QTest::newRow("end before start") << 2 << 1 << QString();
    QTest::newRow("past the end") << 1 << 99 << "00";
    QTest::newRow("from before the start") << -3 << 1 << "5";
    QTest::newRow("wholly outside") << 4 << 9 << QString();
}

void TestEditAccessible::textOfRange() {
    QFETCH(int, start);
    QFETCH(int, end);
    QFETCH(QString, expected);
    edit->setText(QStringLiteral("500"));
    QCOMPARE(text()->text(start, end), expected);
}

void TestEditAccessible::attributesRunOverTheWholeValue_data() {
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("end");
    QTest::newRow("0") << 0 << 0 << 3;
    QTest::newRow("1") << 1 << 0 << 3;
    QTest::newRow("last") << 2 << 0 << 3;
    QTest::newRow("end") << 3 << 0 << 3;
    QTest::newRow("past the end") << 4 << -1 << -1;
    QTest::newRow("before the start") << -2 << -1 << -1;
}

void TestEditAccessible::attributesRunOverTheWholeValue() {
    QFETCH(int, offset);
    QFETCH(int, start);
    QFETCH(int, end);
    edit->setText(QStringLiteral("500"));
    int gotStart = 42;
    int gotEnd = 42;
    text()->attributes(offset, &gotStart, &gotEnd);
    QCOMPARE(gotStart, start);
    QCOMPARE(gotEnd, end);
}

void TestEditAccessible::selectionIsTheWholeValueAfterTabbingIn() {
    edit->setText(QStringLiteral("500"));
    other->setFocus();
    QTest::keyClick(other, Qt::Key_Tab);
    QVERIFY(edit->hasFocus());
    QCOMPARE(text()->selectionCount(), 1);
    int start = 0;
    int end = 0;
    text()->selection(0, &start, &end);
    QCOMPARE(start, 0);
    QCOMPARE(end, 3);
    QCOMPARE(text()->cursorPosition(), 3);
    text()->selection(1, &start, &end);
    QCOMPARE(start, -1);
    text()->setSelection(0, 2, 99);
    QCOMPARE(edit->selectedText(), QStringLiteral("0"));
    text()->removeSelection(0);
    QCOMPARE(text()->selectionCount(), 0);
}

void TestEditAccessible::eachCharacterHasItsOwnPlace() {
    const QString value = QStringLiteral("1Wi0");
    edit->setText(value);
    const QFontMetricsF metrics(edit->font());
    const QRect first = text()->characterRect(0);
    QVERIFY(QRect(edit->mapToGlobal(QPoint(0, 0)), edit->size()).contains(first));
    for (int i = 0; i < value.size(); ++i) {
        const QRect r = text()->characterRect(i);
        QVERIFY(qAbs(r.x() - first.x() - metrics.horizontalAdvance(value.left(i))) <= 1.0);
        QVERIFY(qAbs(r.width() - metrics.horizontalAdvance(value.at(i))) <= 1.0);
        QCOMPARE(text()->offsetAtPoint(r.center()), i);
    }
    QVERIFY(text()->characterRect(4).isNull());
    QVERIFY(text()->characterRect(-1).isNull());
    QCOMPARE(text()->offsetAtPoint(first.topLeft() - QPoint(50, 50)), -1);
}

void TestEditAccessible::editingIsClamped() {
    auto* editable = QAccessible::queryAccessibleInterface(edit)->editableTextInterface();
    edit->setText(QStringLiteral("500"));
    editable->insertText(99, QStringLiteral("0"));
    QCOMPARE(edit->text(), QStringLiteral("5000"));
    editable->deleteText(3, 1);
    QCOMPARE(edit->text(), QStringLiteral("50"));
    editable->replaceText(-4, 1, QStringLiteral("2"));
    QCOMPARE(edit->text(), QStringLiteral("20"));
    text()->setCursorPosition(77);
    QCOMPARE(edit->cursorPosition(), 2);
}

QTEST_MAIN(TestEditAccessible)
#include "tst_editaccessible.moc"
