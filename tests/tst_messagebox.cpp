// The message box's text: its wrap, its size and what a copy of it gives.
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QFontMetricsF>
#include <QMimeData>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

#include "accessibility/AccessibleFactory.h"
#include "shell/MessageBox.h"
#include "shell/MessageText.h"

namespace {

// Own line breaks and inserted ones both count as line ends here. An empty text still gives a list
// with one empty string, which is what the "empty" row expects.
QStringList linesOf(const shell::WrappedText& wrapped) {
    return wrapped.Text.split(QLatin1Char('\n'));
}

int halfScreen() {
    return QApplication::primaryScreen()->availableGeometry().width() / 2;
}

} // namespace

// Each test with a _data twin runs once per row of that twin. The wrap tests call WrapText
// directly; the others build a real MessageBox and look at the MessageText found inside it, so
// they also cover how the box uses the wrapped text.
class TestMessageBox : public QObject {
    Q_OBJECT
private slots:
    // As the program does, through its one door.
    void initTestCase() { accessibility::InstallAccessibleFactory(); }
    void wrap_data();
    void wrap();
    void softBreaksAreOnlyTheInsertedOnes();
    void boxFitsItsText_data();
    void boxFitsItsText();
    void copyGivesTheTextAsGiven();
    void boxIsAnAlertNamedByItsMessage_data();
    void boxIsAnAlertNamedByItsMessage();
};

// Widths are counted in advances of 'w', measured here, so the rows say in
// characters where the lines must break.
void TestMessageBox::wrap_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<qreal>("widthInW");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("fits on one line") << "www" << 5.5 << QStringList{"www"};
    QTest::newRow("exactly fits") << "wwwww" << 5.0 << QStringList{"wwwww"};
    // With room for 5.5 advances, five letters fit on a line, so 12 letters split as 5, 5 and 2.
    QTest::newRow("one long word breaks anywhere")
        << QString(12, 'w') << 5.5 << QStringList{"wwwww", "wwwww", "ww"};
    // A third "ww" on the first line would need six w plus two blanks, more than the 6 available.
    // The blank at the break stays on the first line, so no character is lost.
    QTest::newRow("breaks after the last blank that fits")
        << "ww ww ww ww" << 6.0 << QStringList{"ww ww ", "ww ww"};
    // The five blanks stay on the first line even where they run past the width; none of them may
    // open the next line.
    QTest::newRow("blanks hang at the end of a line")
        << "wwww     ww" << 5.0 << QStringList{"wwww     ", "ww"};
    // The long word starts on a fresh line although there is room left after "ww ", and only then
    // is it cut, 5 and 5.
    QTest::newRow("a long word after a short one")
        << "ww wwwwwwwwww" << 5.5 << QStringList{"ww ", "wwwww", "wwwww"};
    QTest::newRow("own line breaks stay") << "ww\nww" << 5.5 << QStringList{"ww", "ww"};
    QTest::newRow("empty") << "" << 5.5 << QStringList{""};
}

void TestMessageBox::wrap() {
    QFETCH(QString, text);
    QFETCH(qreal, widthInW);
    QFETCH(QStringList, lines);
    const QFont font = QApplication::font();
    const qreal w = QFontMetricsF(font).horizontalAdvance(QLatin1Char('w'));
    // The extra 0.01 absorbs floating-point rounding, so that five letters in a width of exactly
    // five still count as fitting.
    QCOMPARE(linesOf(shell::WrapText(text, font, widthInW * w + 0.01)), lines);
}

// Taking out the characters at the SoftBreaks positions must give back the given text, including
// its own line break, which must not be listed as soft.
void TestMessageBox::softBreaksAreOnlyTheInsertedOnes() {
    const QFont font = QApplication::font();
    const qreal w = QFontMetricsF(font).horizontalAdvance(QLatin1Char('w'));
    // A surrogate pair and a combining mark are never split from their base.
    const QString text = QString::fromUtf16(u"ww\nwwww\U0001F600e\u0301wwwwwww");
    const shell::WrappedText wrapped = shell::WrapText(text, font, 3.5 * w);
    QString rejoined = wrapped.Text;
    // The positions index the wrapped text with all its breaks in place. Going from the last to
    // the first keeps the remaining positions valid, since a removal only shifts what lies behind
    // it.
    for (auto it = wrapped.SoftBreaks.rbegin(); it != wrapped.SoftBreaks.rend(); ++it) {
        QCOMPARE(rejoined.at(*it), QLatin1Char('\n'));
        rejoined.remove(*it, 1);
    }
    QCOMPARE(rejoined, text);
    for (const qsizetype at : wrapped.SoftBreaks) {
        // The character after a soft break opens the new line. A low surrogate or a mark there
        // would mean that the break had cut it from what comes before it.
        QVERIFY(!wrapped.Text.at(at + 1).isLowSurrogate());
        QVERIFY(!wrapped.Text.at(at + 1).isMark());
    }
}

void TestMessageBox::boxFitsItsText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("oneLine");
    QTest::addColumn<bool>("scrolls");
    // The longest piece a line may not end inside: a line broken after its
    // last blank that fits is short of the box by less than the next word;
    // a word longer than a line breaks anywhere, within one letter.
    QTest::addColumn<QString>("unbroken");
    QTest::newRow("short") << "''abc'' is not a valid integer value." << true << false << "";
    QTest::newRow("one long word") << QString(300, 'w') << false << false << "";
    QTest::newRow("many words") << QString("word ").repeated(100) << false << false << "word";
    QTest::newRow("a megabyte of digits")
        << "''" + QString(1'000'000, '7') + "'' is not a valid integer value." << false << true
        << "";
}

void TestMessageBox::boxFitsItsText() {
    QFETCH(QString, text);
    QFETCH(bool, oneLine);
    QFETCH(bool, scrolls);
    QFETCH(QString, unbroken);
    shell::MessageBox box(text);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    auto* view = box.findChild<shell::MessageText*>();
    QVERIFY(view);
    QCOMPARE(view->Message(), text);
    const QFontMetricsF metrics(view->font());
    const qreal lineWidth = metrics.horizontalAdvance(text);
    const int half = halfScreen();
    const int scrollBar = scrolls ? view->verticalScrollBar()->sizeHint().width() : 0;
    // As wide as the text on one line, up to half the screen, never wider.
    const qreal shortBy = std::max(metrics.maxWidth(), metrics.horizontalAdvance(unbroken));
    QVERIFY2(view->width() - scrollBar >= std::min<qreal>(lineWidth, half - shortBy),
             qPrintable(QString("%1 < min(%2, %3 - %4)")
                            .arg(view->width())
                            .arg(lineWidth)
                            .arg(half)
                            .arg(shortBy)));
    QVERIFY2(view->width() - scrollBar <= half + 4, qPrintable(QString::number(view->width())));
    const int lines = view->document()->blockCount();
    QCOMPARE(lines == 1, oneLine);
    const int tallest = QApplication::primaryScreen()->availableGeometry().height() * 3 / 4;
    QVERIFY(view->height() <= tallest);
    // Either every line is in view, or the text scrolls.
    const qreal lineHeight = view->document()->firstBlock().layout()->boundingRect().height();
    QCOMPARE(view->viewport()->height() < lines * lineHeight, scrolls);
    QCOMPARE(view->verticalScrollBar()->isVisible(), scrolls);
    // Nothing to scroll unless it has to.
    QCOMPARE(view->verticalScrollBar()->maximum() > 0, scrolls);
}

void TestMessageBox::copyGivesTheTextAsGiven() {
    const QString text = QString("word ").repeated(300) + QString(500, 'x');
    shell::MessageBox box(text);
    auto* view = box.findChild<shell::MessageText*>();
    // The text has no line break of its own, so this proves that soft breaks are present; without
    // them the copy checks below would show nothing. The box is not shown, so the text must
    // already be wrapped after construction.
    QVERIFY(view->document()->blockCount() > 3);
    view->selectAll();
    view->copy();
    QCOMPARE(QApplication::clipboard()->text(), text);
    // A selection across soft breaks, from inside the text.
    QTextCursor cursor = view->textCursor();
    cursor.setPosition(3);
    // characterCount also counts the document's closing paragraph separator, so minus 4 ends the
    // selection three characters before the end. With three skipped at the front, six of the 2000
    // characters are missing from the copy.
    cursor.setPosition(view->document()->characterCount() - 4, QTextCursor::KeepAnchor);
    view->setTextCursor(cursor);
    view->copy();
    QCOMPARE(QApplication::clipboard()->text(), text.mid(3, text.size() - 6));
}

// A screen reader speaks an alert's name as the box opens: the message, or
// for a long one its first thousand characters, never half a character.
void TestMessageBox::boxIsAnAlertNamedByItsMessage_data() {
    // One character to the reader but two UTF-16 units in a QString, which is what the bound of
    // 1000 counts.
    const QString face = QString::fromUtf16(u"\U0001F600");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("name");
    QTest::newRow("short") << "''abc'' is not a valid integer value."
                           << "''abc'' is not a valid integer value.";
    QTest::newRow("non-ASCII") << QString::fromUtf16(u"''\uFF15'' is not a valid integer value.")
                               << QString::fromUtf16(u"''\uFF15'' is not a valid integer value.");
    QTest::newRow("exactly a thousand") << QString(1000, 'x') << QString(1000, 'x');
    QTest::newRow("one more") << QString(1001, 'x') << QString(1000, 'x');
    // The two quotes count towards the bound, which leaves 998 digits.
    QTest::newRow("a megabyte of digits")
        << "''" + QString(1'000'000, '7') + "'' is not a valid integer value."
        << "''" + QString(998, '7');
    // The pair takes units 1000 and 1001. Cutting at 1000 would keep half of it, so the name ends
    // at 999. In the next row the pair takes units 999 and 1000 and stays whole.
    QTest::newRow("a pair across the bound")
        << QString(999, 'x') + face + "tail" << QString(999, 'x');
    QTest::newRow("a pair just inside")
        << QString(998, 'x') + face + "tail" << QString(998, 'x') + face;
}

void TestMessageBox::boxIsAnAlertNamedByItsMessage() {
    QFETCH(QString, text);
    QFETCH(QString, name);
    shell::MessageBox box(text);
    // Qt keeps the interface in its own cache, so the test must not delete it.
    QAccessibleInterface* alert = QAccessible::queryAccessibleInterface(&box);
    QVERIFY(alert);
    QCOMPARE(alert->role(), QAccessible::AlertMessage);
    QCOMPARE(alert->text(QAccessible::Name), name);
    // Its children are still the text, then the button.
    QCOMPARE(alert->childCount(), 2);
    QCOMPARE(alert->child(0)->object(), box.findChild<shell::MessageText*>());
    QCOMPARE(alert->child(0)->text(QAccessible::Name), name);
    QCOMPARE(alert->child(1)->text(QAccessible::Name), QStringLiteral("OK"));
    QCOMPARE(alert->child(1)->role(), QAccessible::PushButton);
}

// Creates the QApplication that the fonts, widgets, screen and clipboard used above depend on.
QTEST_MAIN(TestMessageBox)
#include "tst_messagebox.moc"
