// What every text control tells an assistive technology alike, asked of the
// memo and of an edit box in one table: -1 stands for the end of the text
// and -2 for the caret in every question that takes an offset, and a run of
// rectangle questions within one request is bounded.
#include <QAccessible>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>

#include <functional>
#include <memory>
#include <tuple>

#include "accessibility/AccessibleFactory.h"
#include "accessibility/TextAnswerBounds.h"
#include "controls/StdCtrls.h"
#include "memo/Memo.h"

namespace {

// Makes a control of one kind holding text, in parent.
using Control = std::function<QWidget*(QWidget* parent, const QString& text)>;

QWidget* makeMemo(QWidget* parent, const QString& text) {
    auto* memo = new TMemo(parent);
    memo->setGeometry(10, 10, 600, 260);
    memo->Lines().Add(text.toStdString());
    return memo;
}

QWidget* makeEdit(QWidget* parent, const QString& text) {
    auto* edit = new TEdit(parent);
    edit->setGeometry(10, 10, 300, 24);
    edit->setText(text);
    return edit;
}

// The question asked with the special offset and with the offset it stands
// for, answered as text.
using Question = std::function<QString(QAccessibleTextInterface*, int offset)>;

QString rect(QAccessibleTextInterface* text, int offset) {
    const QRect r = text->characterRect(offset);
    return r.isNull()
               ? QStringLiteral("null")
               : QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

Question around(int side, QAccessible::TextBoundaryType boundary) {
    return [side, boundary](QAccessibleTextInterface* text, int offset) {
        int start = 42;
        int end = 42;
        const QString got = side < 0   ? text->textBeforeOffset(offset, boundary, &start, &end)
                            : side > 0 ? text->textAfterOffset(offset, boundary, &start, &end)
                                       : text->textAtOffset(offset, boundary, &start, &end);
        return QStringLiteral("%1 [%2, %3)").arg(got).arg(start).arg(end);
    };
}

QString run(QAccessibleTextInterface* text, int offset) {
    int start = 42;
    int end = 42;
    text->attributes(offset, &start, &end);
    return QStringLiteral("[%1, %2)").arg(start).arg(end);
}

} // namespace

Q_DECLARE_METATYPE(Control)
Q_DECLARE_METATYPE(Question)

class TestTextAccessible : public QObject {
    Q_OBJECT
private slots:
    // As the program does, through its one door.
    void initTestCase() { accessibility::InstallAccessibleFactory(); }
    void cleanup() { window.reset(); }

    void specialOffsetsStandForTheEndAndTheCaret_data();
    void specialOffsetsStandForTheEndAndTheCaret();
    void theCaretsAttributeRunIsTheWholeText_data();
    void theCaretsAttributeRunIsTheWholeText();
    void specialOffsetsMoveTheCaretAndTheSelection_data();
    void specialOffsetsMoveTheCaretAndTheSelection();
    void aRunOfRectanglesInOneRequestIsBounded_data();
    void aRunOfRectanglesInOneRequestIsBounded();
    void aBentRequestIsLogged_data();
    void aBentRequestIsLogged();

private:
    // A shown window holding one control made by make with text.
    QAccessibleTextInterface* show(const Control& make, const QString& text);

    std::unique_ptr<QWidget> window;
    QWidget* control = nullptr;
};

QAccessibleTextInterface* TestTextAccessible::show(const Control& make, const QString& text) {
    window = std::make_unique<QWidget>();
    window->resize(640, 300);
    control = make(window.get(), text);
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get())) {
        return nullptr;
    }
    control->setFocus();
    QCoreApplication::processEvents();
    return QAccessible::queryAccessibleInterface(control)->textInterface();
}

// "12 345" with the caret after "12 ": the same in characters and in UTF-16
// units, so that both controls answer alike.
const QString Value = QStringLiteral("12 345");
constexpr int Caret = 3;
constexpr int End = 6;

void TestTextAccessible::specialOffsetsStandForTheEndAndTheCaret_data() {
    QTest::addColumn<Control>("make");
    QTest::addColumn<Question>("question");
    QTest::addColumn<int>("special");
    QTest::addColumn<int>("offset");
    // Whether an offset outside the text gets no answer, rather than one
    // clamped to the text as a range's ends are.
    QTest::addColumn<bool>("noneOutside");
    const auto word = QAccessible::WordBoundary;
    const auto char_ = QAccessible::CharBoundary;
    const auto line = QAccessible::LineBoundary;
    const std::tuple<const char*, Question, bool> questions[] = {
        {"rectangle", rect, true},
        {"attribute run", run, true},
        {"word at", around(0, word), true},
        {"word before", around(-1, word), true},
        {"word after", around(1, word), true},
        {"character at", around(0, char_), true},
        {"character before", around(-1, char_), true},
        {"character after", around(1, char_), true},
        {"line at", around(0, line), true},
        {"text to it",
         [](QAccessibleTextInterface* text, int offset) { return text->text(1, offset); }, false},
        {"text from it",
         [](QAccessibleTextInterface* text, int offset) { return text->text(offset, End); }, false},
    };
    const std::pair<const char*, Control> controls[] = {{"memo", makeMemo}, {"edit", makeEdit}};
    for (const auto& [kind, make] : controls) {
        for (const auto& [name, question, noneOutside] : questions) {
            QTest::addRow("%s, %s at -1", kind, name)
                << make << question << -1 << End << noneOutside;
            QTest::addRow("%s, %s at -2", kind, name)
                << make << question << -2 << Caret << noneOutside;
        }
    }
}

void TestTextAccessible::specialOffsetsStandForTheEndAndTheCaret() {
    QFETCH(Control, make);
    QFETCH(Question, question);
    QFETCH(int, special);
    QFETCH(int, offset);
    QFETCH(bool, noneOutside);
    QAccessibleTextInterface* text = show(make, Value);
    QVERIFY(text);
    text->setCursorPosition(Caret);
    QCOMPARE(text->cursorPosition(), Caret);
    QCOMPARE(text->characterCount(), End);
    const QString asked = question(text, offset);
    QCoreApplication::processEvents(); // not one run of rectangle questions
    QCOMPARE(question(text, special), asked);
    if (noneOutside) {
        // An offset that stands for nothing gets no answer.
        QCOMPARE(question(text, -3), question(text, End + 1));
    }
}

void TestTextAccessible::theCaretsAttributeRunIsTheWholeText_data() {
    QTest::addColumn<Control>("make");
    QTest::addColumn<int>("caret");
    QTest::newRow("memo, caret inside") << Control(makeMemo) << Caret;
    QTest::newRow("memo, caret at the end") << Control(makeMemo) << End;
    QTest::newRow("edit, caret inside") << Control(makeEdit) << Caret;
    QTest::newRow("edit, caret at the start") << Control(makeEdit) << 0;
}

void TestTextAccessible::theCaretsAttributeRunIsTheWholeText() {
    // A screen reader asks for the run at the caret (-2) to say how the text
    // it reads looks.
    QFETCH(Control, make);
    QFETCH(int, caret);
    QAccessibleTextInterface* text = show(make, Value);
    QVERIFY(text);
    text->setCursorPosition(caret);
    int start = 42;
    int end = 42;
    const QString atCaret = text->attributes(-2, &start, &end);
    QCOMPARE(start, 0);
    QCOMPARE(end, End);
    QCOMPARE(atCaret, text->attributes(caret, &start, &end));
}

void TestTextAccessible::specialOffsetsMoveTheCaretAndTheSelection_data() {
    QTest::addColumn<Control>("make");
    QTest::newRow("memo") << Control(makeMemo);
    QTest::newRow("edit") << Control(makeEdit);
}

void TestTextAccessible::specialOffsetsMoveTheCaretAndTheSelection() {
    QFETCH(Control, make);
    QAccessibleTextInterface* text = show(make, Value);
    QVERIFY(text);
    text->setCursorPosition(-1);
    QCOMPARE(text->cursorPosition(), End);
    text->setCursorPosition(Caret);
    // From the caret to the end.
    text->setSelection(0, -2, -1);
    int start = 0;
    int end = 0;
    text->selection(0, &start, &end);
    QCOMPARE(start, Caret);
    QCOMPARE(end, End);
    auto* editable = QAccessible::queryAccessibleInterface(control)->editableTextInterface();
    editable->insertText(-1, QStringLiteral("7"));
    QCOMPARE(text->text(0, -1), QStringLiteral("12 3457"));
}

void TestTextAccessible::aRunOfRectanglesInOneRequestIsBounded_data() {
    QTest::addColumn<Control>("make");
    QTest::addColumn<QString>("value");
    constexpr int Run = accessibility::TextAnswerBounds::MaxRectRun;
    // The memo's in lines like a batch's, the edit's in one.
    QString lines;
    for (int i = 0; i < Run / 32 + 10; ++i) {
        lines += QStringLiteral("1234567,  ABCDEFGHJKLMNPQRSTUV,\n");
    }
    QTest::newRow("memo") << Control(makeMemo) << lines;
    QTest::newRow("edit") << Control(makeEdit) << QString(Run + 10, u'7');
}

void TestTextAccessible::aRunOfRectanglesInOneRequestIsBounded() {
    // The toolkit's bridge measures a range character by character, all in
    // one request; the whole text of a large memo would keep the program
    // busy for minutes.
    QFETCH(Control, make);
    QFETCH(QString, value);
    constexpr int Run = accessibility::TextAnswerBounds::MaxRectRun;
    QAccessibleTextInterface* text = show(make, value);
    QVERIFY(text);
    QCoreApplication::processEvents();
    for (int i = 0; i < Run; ++i) {
        QVERIFY(!text->characterRect(i).isNull());
    }
    QVERIFY(text->characterRect(Run).isNull());
    QVERIFY(text->characterRect(Run + 1).isNull());
    // Any other question, or the next request, is answered again.
    QVERIFY(!text->characterRect(5).isNull());
    QVERIFY(!text->characterRect(6).isNull());
    QCoreApplication::processEvents();
    QVERIFY(!text->characterRect(7).isNull());
}

// A request bent rather than answered as asked, and what the accessibility
// log says of it when its debug lines are on.
using Request = std::function<void(QAccessibleTextInterface*)>;
Q_DECLARE_METATYPE(Request)

void TestTextAccessible::aBentRequestIsLogged_data() {
    QTest::addColumn<Control>("make");
    QTest::addColumn<QString>("value");
    QTest::addColumn<Request>("request");
    QTest::addColumn<QString>("said");
    constexpr int Run = accessibility::TextAnswerBounds::MaxRectRun;
    const QString longer(Run + 10, QLatin1Char('7'));
    const std::pair<const char*, Control> controls[] = {{"memo", makeMemo}, {"edit", makeEdit}};
    for (const auto& [kind, make] : controls) {
        QTest::addRow("%s: a caret past the end", kind)
            << make << Value
            << Request([](QAccessibleTextInterface* text) { text->setCursorPosition(99); })
            << "offset 99 is outside the text of 6 units: taken as 6";
        QTest::addRow("%s: a word before the start", kind)
            << make << Value << Request([](QAccessibleTextInterface* text) {
                   int start = 0;
                   int end = 0;
                   text->textAtOffset(-5, QAccessible::WordBoundary, &start, &end);
               })
            << "offset -5 is outside the text of 6 units: no item";
        QTest::addRow("%s: a rectangle run past its bound", kind)
            << make << longer << Request([](QAccessibleTextInterface* text) {
                   for (int i = 0; i <= Run + 2; ++i) {
                       text->characterRect(i);
                   }
               })
            << QStringLiteral("rectangles from offset %1 on left empty").arg(Run);
    }
}

void TestTextAccessible::aBentRequestIsLogged() {
    QFETCH(Control, make);
    QFETCH(QString, value);
    QFETCH(Request, request);
    QFETCH(QString, said);
    QAccessibleTextInterface* text = show(make, value);
    QVERIFY(text);
    QCoreApplication::processEvents();
    QLoggingCategory::setFilterRules(QStringLiteral("pwbatch.accessibility.debug=true"));
    const auto off = qScopeGuard([] { QLoggingCategory::setFilterRules(QString()); });
    // Said once, whatever else the request bends.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QRegularExpression::escape(said)));
    QTest::failOnWarning(QRegularExpression(QRegularExpression::escape(said)));
    request(text);
}

QTEST_MAIN(TestTextAccessible)
#include "tst_textaccessible.moc"
