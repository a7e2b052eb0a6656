// The memo's selection and clipboard: what a copy, a cut or a drop gives is
// exactly what was selected, and the memo's own ways of selecting (which
// only offer the selection) land where the control's own commands land.
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QInputMethodEvent>
#include <QLoggingCategory>
#include <QMenu>
#include <QMimeData>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <system_error>

#include "clipboard/CopiedText.h"
#include "clipboard/PipeTransfer.h"
#include "clipboard/SelectionOffer.h"
#include "clipboard/SelectionText.h"
#include "clipboard/WaylandServingLoop.h"
#include "memo/Memo.h"
#include "rtl/ScratchFile.h"

namespace {

using Sci = QsciScintillaBase;

// The length is asked for first, and the buffer gets one byte more for the NUL that SCI_GETTEXT
// writes at the end. Taking that byte off by count, instead of reading up to the first NUL, keeps
// a NUL inside the text.
QString textOf(const QsciScintillaBase& control) {
    const long length = control.SendScintilla(Sci::SCI_GETLENGTH);
    QByteArray bytes(length + 1, '\0');
    control.SendScintilla(Sci::SCI_GETTEXT, static_cast<unsigned long>(length + 1),
                          static_cast<void*>(bytes.data()));
    bytes.chop(1);
    return QString::fromUtf8(bytes);
}

// SCI_SETTEXT reads up to the first NUL, so text holding one has to go in another way, as the NUL
// test does with SCI_APPENDTEXT. Emptying the undo buffer makes the fill itself impossible to
// undo: a Ctrl+Z in a test takes back that test's own edits, and a freshly filled memo has nothing
// to undo.
void setTextOf(QsciScintillaBase& control, const QString& text) {
    const QByteArray bytes = text.toUtf8();
    control.SendScintilla(Sci::SCI_SETTEXT, 0UL, bytes.constData());
    control.SendScintilla(Sci::SCI_EMPTYUNDOBUFFER);
}

// The selected text as the control itself reads it.
QString selectedByControl(const QsciScintillaBase& control) {
    // With a null buffer SCI_GETSELTEXT copies nothing and returns the size to allow for. The
    // buffer is zeroed and one byte larger, so it ends with a NUL whether or not that size counts
    // one, and the conversion below stops there.
    const long size = control.SendScintilla(Sci::SCI_GETSELTEXT, 0UL, static_cast<void*>(nullptr));
    QByteArray bytes(size + 1, '\0');
    control.SendScintilla(Sci::SCI_GETSELTEXT, 0UL, static_cast<void*>(bytes.data()));
    return QString::fromUtf8(bytes.constData());
}

// Key names as QKeySequence reads them ("Shift+Down"), one press each.
void press(QWidget* widget, const QStringList& keys) {
    // The keys go to the widget in list order, each pressed and let go before the next, so every
    // key acts on the caret and selection the one before it left. Just the first combination of a
    // name is used: "Ctrl+K, Ctrl+C" would press Ctrl+K alone.
    for (const QString& name : keys) {
        const QKeyCombination key = QKeySequence(name)[0];
        QTest::keyClick(widget, key.key(), key.keyboardModifiers());
    }
}

// Made for joining with other keys: QStringList{"Right"} + times(2, "Shift+Right") is one step
// right and then two that select.
QStringList times(int n, const QString& key) {
    QStringList keys;
    for (int i = 0; i < n; ++i) {
        keys << key;
    }
    return keys;
}

// Characters typed one key each, as a keyboard of any layout gives them.
void type(QWidget* widget, const QString& text) {
    // One QChar is one UTF-16 unit, so a character beyond 16 bits, such as 😀, would arrive as two
    // halves in two key events. Text with such characters goes through commit instead. Key_unknown
    // leaves the event's text as the one thing that says what was typed.
    for (const QChar c : text) {
        QKeyEvent down(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &down);
        QKeyEvent up(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &up);
    }
}

// Text as an input method (an emoji picker, a Chinese input method) commits it.
void commit(QWidget* widget, const QString& text) {
    // The whole string arrives in a single event with no key press, so characters of two UTF-16
    // units stay whole.
    QInputMethodEvent event;
    event.setCommitString(text);
    QApplication::sendEvent(widget, &event);
}

// The point of a byte position on screen, in the control's viewport, in the
// middle of its line.
QPoint pointOf(const QsciScintillaBase& control, long position) {
    // The control gives the top of the line, and half a line's height is added so that a click
    // cannot fall on the border with the line above. The point is in view coordinates, so it holds
    // until the view scrolls.
    const long x = control.SendScintilla(Sci::SCI_POINTXFROMPOSITION, 0UL, position);
    const long y = control.SendScintilla(Sci::SCI_POINTYFROMPOSITION, 0UL, position);
    const long height = control.SendScintilla(Sci::SCI_TEXTHEIGHT, 0UL, 0L);
    return {static_cast<int>(x), static_cast<int>(y + height / 2)};
}

long positionOf(const QsciScintillaBase& control, int line, int column) {
    return control.SendScintilla(Sci::SCI_FINDCOLUMN, static_cast<unsigned long>(line),
                                 static_cast<long>(column));
}

QString clipboardText() {
    return QGuiApplication::clipboard()->text();
}

// The files without a name this process holds open in folder, with their sizes.
QList<qint64> namelessFilesIn(const QString& folder) {
    // Linux shows an open file that has no name as a link whose target ends in " (deleted)". The
    // target is a real path, so folder must have its symbolic links resolved already, or nothing
    // matches. The size is read through the descriptor's own entry, as the target's path leads
    // nowhere.
    QList<qint64> sizes;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QFileInfo& fd :
         fds.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot)) {
        const QString target = fd.symLinkTarget();
        if (target.startsWith(folder + QLatin1Char('/')) && target.endsWith(" (deleted)")) {
            sizes << QFileInfo(fd.absoluteFilePath()).size();
        }
    }
    return sizes;
}

// Bytes no piece of a transfer repeats at the same place: byte i is i's
// low byte mixed with its third byte.
QByteArray pattern(qsizetype size) {
    // With the low byte alone the pattern would repeat every 256 bytes, and a piece of 65,536
    // bytes sent twice or left out would look right where it stands. The third byte tells such
    // pieces apart: byte 0 is 0x5a, byte 65,536 is 0x5b.
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>((i & 0xff) ^ ((i >> 16) & 0xff) ^ 0x5a);
    }
    return bytes;
}

// A copy of bytes, in memory or in a nameless file.
std::shared_ptr<const clipboard::CopiedBytes> copyOf(const QByteArray& bytes, bool inFile) {
    if (!inFile) {
        return std::make_shared<clipboard::CopiedBytes>(bytes);
    }
    // The file is filled first and then moved into the copy, which owns it from there on; nobody
    // can append to it through this function afterwards.
    auto file = std::make_unique<rtl::ScratchFile>();
    file->Append(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    return std::make_shared<clipboard::CopiedBytes>(std::move(file));
}

// Both ends of a pipe, each -1 if it could not be made, which a test checks through read. The
// destructor closes the read end alone: the write end is handed to a PipeTransfer, and closing it
// here as well could close an unrelated descriptor that has since got the same number.
struct Pipe {
    int read = -1;
    int write = -1;
    Pipe() {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) == 0) {
            read = ends[0];
            write = ends[1];
        }
    }
    ~Pipe() {
        if (read >= 0) {
            close(read);
        }
    }
};

// A signal is pending when it was raised while blocked. A SIGPIPE left so would strike as soon as
// the thread unblocks it, so a write that blocks the signal must also take it back. sigismember
// gives 1 for a member, 0 for none and -1 for an error.
bool pipeSignalPending() {
    sigset_t pending;
    sigpending(&pending);
    return sigismember(&pending, SIGPIPE) == 1;
}

// Five lines and 83 bytes in UTF-8: 19, 19, 31, 1 and 13, line ends included. They hold characters
// of one, two, three and four bytes, an empty line and a last line without a line end. Many tests
// count columns and key presses in this text, so changing it changes their expected values.
const QString Lines = QStringLiteral("0,  ZKRFRYDVECLH, \n"
                                     "1,  FBTWQXHKAAJE, \n"
                                     "2,  αβγ 中文 😀𝄞 end\n"
                                     "\n"
                                     "4,  last line");

} // namespace

// Qt Test runs each private slot as a test, once for every row its _data slot adds, with init
// before and cleanup after each run. No row therefore sees the text, the selection or the undo
// steps of another. A slot without a _data partner runs once.
class TestClipboard : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void keysExtendAsTheControlDoes_data();
    void keysExtendAsTheControlDoes();
    void shiftClickExtendsAsTheControlDoes();
    void selectAllSelectsEverythingAsTheControlDoes();
    void copyGivesTheSelection_data();
    void copyGivesTheSelection();
    void typedTextCopiesBackExactly();
    void blockCopyGivesEachLinesPart_data();
    void blockCopyGivesEachLinesPart();
    void blockPastesAsABlock();
    void copyOfNothingChangesNothing();
    void nulIsCopiedAsTheControlCopiesIt();
    void cutTakesTheTextAndUndoBringsItBack();
    void pasteOfOwnCopyIsExact();
    void largeCopyLivesInANamelessFileUntilReplaced();
    void selectionOfferReadsTheSelectionWhenAsked();
    void selectionSnapshotIsTakenOnceWhileTheSelectionStands_data();
    void selectionSnapshotIsTakenOnceWhileTheSelectionStands();
    void snapshotInSlicesLetsTheWindowGoOn_data();
    void snapshotInSlicesLetsTheWindowGoOn();
    void inputMethodIsToldTheCaretsLineAndABoundedSelection();
    void contextMenuCarriesOutItsItems();
    void dropInsertsTheDraggedText_data();
    void dropInsertsTheDraggedText();
    void scratchFileGivesBackWhatWasWritten();
    void transferGoesOnAsItsReaderReads_data();
    void transferGoesOnAsItsReaderReads();
    void transferEndsWhenItsReaderGoesAway_data();
    void transferEndsWhenItsReaderGoesAway();
    void servingLoopRefusesTasksOnceItHasEnded_data();
    void servingLoopRefusesTasksOnceItHasEnded();

private:
    // The memo, and the same control with nothing of the memo's, as reference.
    std::unique_ptr<TMemo> memo;
    std::unique_ptr<QsciScintillaBase> reference;
};

// The tests compare caret places, the first visible line and the effect of clicks between the two
// controls, so both need the same size, face, margins and line-end mode. A difference in line
// height alone would make Shift+PgDown land on different lines.
void TestClipboard::init() {
    memo = std::make_unique<TMemo>();
    // A fixed-pitch face: a block's columns are then characters.
    memo->setFont(QFont(QStringLiteral("DejaVu Sans Mono"), 10));
    memo->resize(400, 300);
    reference = std::make_unique<QsciScintillaBase>();
    reference->resize(400, 300);
    reference->SendScintilla(Sci::SCI_SETCODEPAGE, Sci::SC_CP_UTF8);
    reference->SendScintilla(Sci::SCI_SETEOLMODE, Sci::SC_EOL_LF);
    reference->SendScintilla(Sci::SCI_SETSCROLLWIDTHTRACKING, 1L);
    reference->SendScintilla(Sci::SCI_SETSCROLLWIDTH, 1L);
    for (int margin = 0; margin < 5; ++margin) {
        reference->SendScintilla(Sci::SCI_SETMARGINWIDTHN, margin, 0L);
    }
    reference->SendScintilla(Sci::SCI_SETMARGINLEFT, 0, 2L);
    reference->SendScintilla(Sci::SCI_SETMARGINRIGHT, 0, 2L);
    // The reference takes the face and the size the memo's default style really has, read back
    // from the control, so the two agree even where the font asked for above was replaced by
    // another.
    char face[256] = {};
    memo->SendScintilla(Sci::SCI_STYLEGETFONT, Sci::STYLE_DEFAULT, static_cast<void*>(face));
    reference->SendScintilla(Sci::SCI_STYLESETFONT, Sci::STYLE_DEFAULT, face);
    reference->SendScintilla(
        Sci::SCI_STYLESETSIZEFRACTIONAL, Sci::STYLE_DEFAULT,
        memo->SendScintilla(Sci::SCI_STYLEGETSIZEFRACTIONAL, Sci::STYLE_DEFAULT));
    // This copies the default style to all the others, so it has to come after the face and the
    // size are set; styles filled before would keep the old ones.
    reference->SendScintilla(Sci::SCI_STYLECLEARALL);
    memo->show();
    reference->show();
    // Keys, clicks and the places of characters depend on a window that is laid out and shown, so
    // no test starts before both are.
    QVERIFY(QTest::qWaitForWindowExposed(memo.get()));
    QVERIFY(QTest::qWaitForWindowExposed(reference.get()));
    // A known text to start from: a test that finds "before" afterwards knows that nothing was
    // copied. It also means there is something to paste from the start.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
}

// Both controls go before the next init makes new ones. A test may have destroyed the memo itself,
// as the one for the selection offer does; resetting an empty pointer does nothing.
void TestClipboard::cleanup() {
    reference.reset();
    memo.reset();
}

void TestClipboard::keysExtendAsTheControlDoes_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("keys");
    // 10,002 characters on the first line, far wider than the window, so that Shift+End has to
    // travel a long way; the "z" below gives Shift+Down a line to go to.
    const QString longLine = QString(10000, QLatin1Char('x')) + QStringLiteral(" y\nz");
    QStringList lines;
    for (int i = 0; i < 200; ++i) {
        lines << QStringLiteral("%1,  line").arg(i);
    }
    const QString many = lines.join(QLatin1Char('\n'));
    QTest::newRow("characters right")
        << Lines << QStringList{"Down", "Right", "Shift+Right", "Shift+Right", "Shift+Right"};
    QTest::newRow("characters left over a four-byte one")
        << Lines
        << QStringList{"Down",       "Down",       "End",        "Shift+Left", "Shift+Left",
                       "Shift+Left", "Shift+Left", "Shift+Left", "Shift+Left"};
    QTest::newRow("lines down, then the line's end")
        << Lines << QStringList{"Right", "Right", "Shift+Down", "Shift+Down", "Shift+End"};
    QTest::newRow("lines up from the end")
        << Lines << QStringList{"Ctrl+End", "Shift+Up", "Shift+Up", "Shift+Home"};
    QTest::newRow("to the end of the text") << Lines << QStringList{"Down", "Shift+Ctrl+End"};
    QTest::newRow("to the start of the text")
        << Lines << QStringList{"Ctrl+End", "Left", "Shift+Ctrl+Home"};
    QTest::newRow("words") << Lines
                           << QStringList{"Down", "Down", "Shift+Ctrl+Right", "Shift+Ctrl+Right",
                                          "Shift+Ctrl+Right"};
    QTest::newRow("grown, then shrunk")
        << Lines << QStringList{"Shift+Down", "Shift+Down", "Shift+Down", "Shift+Up", "Shift+Left"};
    // The caret starts at position 0, so none of these keys can move it and the selection stays
    // empty. The test then has no copied text to compare.
    QTest::newRow("nowhere to go") << Lines << QStringList{"Shift+Up", "Shift+Left", "Shift+Home"};
    // 200 lines do not fit in a window 300 pixels high, so the page keys have to scroll, which the
    // comparison of the first visible line checks.
    QTest::newRow("pages") << many
                           << QStringList{"Down", "Shift+PgDown", "Shift+PgDown", "Shift+PgUp"};
    QTest::newRow("a long line") << longLine
                                 << QStringList{"Shift+End", "Shift+Down", "Shift+Ctrl+Left"};
    // Select all leaves the caret at the start and the anchor at the end, so Shift+Down here takes
    // lines away from the front of the selection instead of adding any.
    QTest::newRow("after select all") << Lines << QStringList{"Ctrl+A", "Shift+Down", "Shift+Down"};
}

// The same keys go to both controls, and anchor and caret are compared one by one: start and end
// alone would not show a selection made in the wrong direction, which the next Shift key would
// extend from the wrong side.
void TestClipboard::keysExtendAsTheControlDoes() {
    QFETCH(QString, text);
    QFETCH(QStringList, keys);
    setTextOf(*memo, text);
    setTextOf(*reference, text);
    press(memo.get(), keys);
    press(reference.get(), keys);
    QCOMPARE(memo->SendScintilla(Sci::SCI_GETANCHOR), reference->SendScintilla(Sci::SCI_GETANCHOR));
    QCOMPARE(memo->SendScintilla(Sci::SCI_GETCURRENTPOS),
             reference->SendScintilla(Sci::SCI_GETCURRENTPOS));
    QCOMPARE(memo->SendScintilla(Sci::SCI_GETFIRSTVISIBLELINE),
             reference->SendScintilla(Sci::SCI_GETFIRSTVISIBLELINE));
    // Extending must leave one plain selection; a second range would be copied and typed into as
    // well.
    QCOMPARE(memo->SendScintilla(Sci::SCI_GETSELECTIONS), 1L);
    // And a copy gives what the control has selected.
    const QString selected = selectedByControl(*memo);
    press(memo.get(), {"Ctrl+C"});
    // With nothing selected Ctrl+C leaves the clipboard as it was, so it would still hold "before"
    // and not an empty text.
    if (!selected.isEmpty()) {
        QCOMPARE(clipboardText(), selected);
    }
}

void TestClipboard::shiftClickExtendsAsTheControlDoes() {
    for (QsciScintillaBase* control :
         {static_cast<QsciScintillaBase*>(memo.get()), reference.get()}) {
        setTextOf(*control, Lines);
        QWidget* view = control->viewport();
        QTest::mouseClick(view, Qt::LeftButton, {}, pointOf(*control, positionOf(*control, 1, 6)));
        QTest::mouseClick(view, Qt::LeftButton, Qt::ShiftModifier,
                          pointOf(*control, positionOf(*control, 2, 9)));
    }
    QCOMPARE(memo->SendScintilla(Sci::SCI_GETANCHOR), positionOf(*memo, 1, 6));
    QCOMPARE(memo->SendScintilla(Sci::SCI_GETANCHOR), reference->SendScintilla(Sci::SCI_GETANCHOR));
    QCOMPARE(memo->SendScintilla(Sci::SCI_GETCURRENTPOS),
             reference->SendScintilla(Sci::SCI_GETCURRENTPOS));
    // A shift-click backwards, and a press that is let go elsewhere.
    for (QsciScintillaBase* control :
         {static_cast<QsciScintillaBase*>(memo.get()), reference.get()}) {
        QWidget* view = control->viewport();
        QTest::mouseClick(view, Qt::LeftButton, Qt::ShiftModifier,
                          pointOf(*control, positionOf(*control, 0, 3)));
        QTest::mousePress(view, Qt::LeftButton, Qt::ShiftModifier,
                          pointOf(*control, positionOf(*control, 4, 2)));
        QTest::mouseRelease(view, Qt::LeftButton, Qt::ShiftModifier,
                            pointOf(*control, positionOf(*control, 4, 5)));
    }
    QCOMPARE(memo->SendScintilla(Sci::SCI_GETANCHOR), reference->SendScintilla(Sci::SCI_GETANCHOR));
    QCOMPARE(memo->SendScintilla(Sci::SCI_GETCURRENTPOS),
             reference->SendScintilla(Sci::SCI_GETCURRENTPOS));
    press(memo.get(), {"Ctrl+C"});
    QCOMPARE(clipboardText(), QStringLiteral("TWQXHKAAJE, \n2,  αβγ 中文 😀𝄞 end\n\n4,  l"));
}

void TestClipboard::selectAllSelectsEverythingAsTheControlDoes() {
    setTextOf(*memo, Lines);
    setTextOf(*reference, Lines);
    press(memo.get(), {"Down", "Ctrl+A"});
    press(reference.get(), {"Down", "Ctrl+A"});
    // Start and end show that everything is selected; anchor and caret below show that it is
    // selected in the control's own direction, on which a following Shift key depends.
    QCOMPARE(memo->SendScintilla(Sci::SCI_GETSELECTIONSTART), 0L);
    QCOMPARE(memo->SendScintilla(Sci::SCI_GETSELECTIONEND),
             memo->SendScintilla(Sci::SCI_GETLENGTH));
    QCOMPARE(memo->SendScintilla(Sci::SCI_GETANCHOR), reference->SendScintilla(Sci::SCI_GETANCHOR));
    QCOMPARE(memo->SendScintilla(Sci::SCI_GETCURRENTPOS),
             reference->SendScintilla(Sci::SCI_GETCURRENTPOS));
    press(memo.get(), {"Ctrl+C"});
    QCOMPARE(clipboardText(), Lines);
    // An empty memo has nothing to select and nothing to copy.
    setTextOf(*memo, QString());
    press(memo.get(), {"Ctrl+A", "Ctrl+C"});
    // The clipboard still has the copy made before the memo was emptied: copying an empty
    // selection must not replace it with an empty text.
    QCOMPARE(clipboardText(), Lines);
}

void TestClipboard::copyGivesTheSelection_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QString>("expected");
    // Four steps pass "0,  " and two more select "ZK".
    QTest::newRow("part of a line")
        << Lines << QStringList{"Right", "Right", "Right", "Right", "Shift+Right", "Shift+Right"}
        << "ZK";
    QTest::newRow("across a line end")
        << Lines << (QStringList{"Down", "End", "Left", "Left"} + times(9, "Shift+Right"))
        << QStringLiteral(", \n2,  αβ");
    QTest::newRow("characters of two, three and four bytes")
        << Lines
        << QStringList{"Down",           "Down", "End", "Shift+Ctrl+Left", "Shift+Ctrl+Left",
                       "Shift+Ctrl+Left"}
        << QStringLiteral("中文 😀𝄞 end");
    QTest::newRow("an empty line between")
        << Lines << QStringList{"Down", "Down", "End", "Shift+Down", "Shift+Down", "Shift+End"}
        << QStringLiteral("\n\n4,  last line");
    QTest::newRow("the last line, without a line end")
        << Lines << QStringList{"Ctrl+End", "Shift+Home"} << QStringLiteral("4,  last line");
    const QString wide = QString(70000, QChar(0x4E2D)); // 210,000 bytes on one line
    QTest::newRow("a line of 70,000 characters")
        << QStringLiteral("a\n") + wide + QStringLiteral("\nb") << QStringList{"Down", "Shift+Down"}
        << wide + QLatin1Char('\n');
}

void TestClipboard::copyGivesTheSelection() {
    QFETCH(QString, text);
    QFETCH(QStringList, keys);
    QFETCH(QString, expected);
    setTextOf(*memo, text);
    press(memo.get(), keys);
    press(memo.get(), {"Ctrl+C"});
    QCOMPARE(clipboardText(), expected);
    // Ctrl+Insert is the same command.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    press(memo.get(), {"Ctrl+Ins"});
    QCOMPARE(clipboardText(), expected);
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    // The bytes under the UTF-8 type must be the text's own, with no terminator and no mark in
    // front. The rectangular format has to be missing, or a paste would insert an ordinary copy as
    // a block.
    QCOMPARE(data->data(QStringLiteral("text/plain;charset=utf-8")), expected.toUtf8());
    QVERIFY(!data->hasFormat(clipboard::TextMimeData::RectangularFormat));
}

// Three ways into the memo are mixed here: key events with text, real keys such as Return, and
// committed strings. What counts is that the text and its copy are the same, whichever way each
// part came.
void TestClipboard::typedTextCopiesBackExactly() {
    memo->setFocus();
    type(memo.get(), QStringLiteral("Grüße, ünïcödé"));
    QTest::keyClick(memo.get(), Qt::Key_Return);
    type(memo.get(), QStringLiteral("密碼 ΑΒΓ"));
    commit(memo.get(), QStringLiteral(" 😀 𝄞 🀄"));
    QTest::keyClick(memo.get(), Qt::Key_Return);
    // The control lays the line out again for each committed character.
    const QString longLine = QString(1000, QChar(0x00E9)) + QString(1000, QLatin1Char('z'));
    commit(memo.get(), longLine);
    QTest::keyClick(memo.get(), Qt::Key_Return);
    QTest::keyClick(memo.get(), Qt::Key_Return);
    QTest::keyClicks(memo.get(), QStringLiteral("end"));
    const QString typed =
        QStringLiteral("Grüße, ünïcödé\n密碼 ΑΒΓ 😀 𝄞 🀄\n") + longLine + QStringLiteral("\n\nend");
    QCOMPARE(textOf(*memo), typed);
    press(memo.get(), {"Ctrl+A", "Ctrl+C"});
    QCOMPARE(clipboardText(), typed);
    // The last character of the second line only: four bytes.
    press(memo.get(), {"Ctrl+Home", "Down", "End", "Shift+Left", "Ctrl+C"});
    QCOMPARE(clipboardText(), QStringLiteral("🀄"));
}

void TestClipboard::blockCopyGivesEachLinesPart_data() {
    QTest::addColumn<Qt::KeyboardModifiers>("modifier");
    QTest::addColumn<bool>("byKeys");
    QTest::newRow("alt and a drag") << Qt::KeyboardModifiers(Qt::AltModifier) << false;
    QTest::newRow("ctrl and a drag") << Qt::KeyboardModifiers(Qt::ControlModifier) << false;
    QTest::newRow("alt, shift and arrows") << Qt::KeyboardModifiers() << true;
}

void TestClipboard::blockCopyGivesEachLinesPart() {
    QFETCH(Qt::KeyboardModifiers, modifier);
    QFETCH(bool, byKeys);
    const QStringList lines{"0123456789", "abc", "ABCDEFGHIJ", "", "xyzxyzxyzxyz"};
    setTextOf(*memo, lines.join(QLatin1Char('\n')));
    if (byKeys) {
        press(memo.get(), QStringList{"Right", "Right"} + times(4, "Alt+Shift+Down") +
                              times(3, "Alt+Shift+Right"));
    } else {
        QWidget* view = memo->viewport();
        const QPoint from = pointOf(*memo, positionOf(*memo, 0, 2));
        const QPoint to = pointOf(*memo, positionOf(*memo, 4, 5));
        QTest::mousePress(view, Qt::LeftButton, modifier, from);
        // The control follows one move in five of a drag.
        for (int step = 1; step <= 10; ++step) {
            QTest::mouseMove(view, from + (to - from) * std::min(step, 5) / 5);
        }
        QTest::mouseRelease(view, Qt::LeftButton, modifier, to);
    }
    QVERIFY(memo->SendScintilla(Sci::SCI_SELECTIONISRECTANGLE));
    // Columns 2 to 5 of each line, whatever of them the line has.
    QString expected;
    for (const QString& line : lines) {
        expected += line.mid(2, 3) + QLatin1Char('\n');
    }
    press(memo.get(), {"Ctrl+C"});
    QCOMPARE(clipboardText(), expected);
    QVERIFY(QGuiApplication::clipboard()->mimeData()->hasFormat(
        clipboard::TextMimeData::RectangularFormat));
}

// The block is "234", "c" and "CDE". Pasted at the start of the text it adds no lines: "234" goes
// before "0123456789", "c" before "abc" and "CDE" before "ABCDEFGHIJ". An ordinary paste would
// have put three new lines on top.
void TestClipboard::blockPastesAsABlock() {
    const QStringList lines{"0123456789", "abc", "ABCDEFGHIJ", "", "xyzxyzxyzxyz"};
    setTextOf(*memo, lines.join(QLatin1Char('\n')));
    press(memo.get(),
          QStringList{"Right", "Right"} + times(2, "Alt+Shift+Down") + times(3, "Alt+Shift+Right"));
    press(memo.get(), {"Ctrl+C", "Ctrl+Home", "Ctrl+V"});
    // Each copied line part goes in front of one line.
    QCOMPARE(textOf(*memo), QStringLiteral("2340123456789\ncabc\nCDEABCDEFGHIJ\n\nxyzxyzxyzxyz"));
}

void TestClipboard::copyOfNothingChangesNothing() {
    setTextOf(*memo, Lines);
    // The object is compared and not just its text: a copy that set the same text again, or an
    // empty one, would put another object in its place.
    const QMimeData* before = QGuiApplication::clipboard()->mimeData();
    for (const char* key : {"Down", "Right", "Ctrl+C", "Ctrl+Ins", "Ctrl+X", "Shift+Del"}) {
        press(memo.get(), {key});
        QVERIFY2(QGuiApplication::clipboard()->mimeData() == before, key);
    }
    QCOMPARE(clipboardText(), QStringLiteral("before"));
    QCOMPARE(textOf(*memo), Lines);
    // A block of no width across two lines selects nothing either.
    press(memo.get(), {"Ctrl+Home", "Right", "Alt+Shift+Down"});
    QVERIFY(memo->SendScintilla(Sci::SCI_SELECTIONISRECTANGLE));
    press(memo.get(), {"Ctrl+C"});
    QVERIFY(QGuiApplication::clipboard()->mimeData() == before);
}

void TestClipboard::nulIsCopiedAsTheControlCopiesIt() {
    // A NUL would end the text for many readers; the control makes it a space.
    const char text[] = "a\0b\nc";
    for (QsciScintillaBase* control :
         {static_cast<QsciScintillaBase*>(memo.get()), reference.get()}) {
        // The length is given, so the NUL does not end the text: the array has six bytes, and the
        // five without its terminator are added to each control.
        control->SendScintilla(Sci::SCI_APPENDTEXT, sizeof text - 1, text);
    }
    // The reference copies first and says what is right. The clipboard is then set back, or its
    // text would still be there to satisfy the second comparison.
    press(reference.get(), {"Ctrl+A", "Ctrl+C"});
    const QString byControl = clipboardText();
    QCOMPARE(byControl, QStringLiteral("a b\nc"));
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    press(memo.get(), {"Ctrl+A", "Ctrl+C"});
    QCOMPARE(clipboardText(), byControl);
}

void TestClipboard::cutTakesTheTextAndUndoBringsItBack() {
    setTextOf(*memo, Lines);
    press(memo.get(), {"Down", "Shift+Down", "Ctrl+X"});
    QCOMPARE(clipboardText(), QStringLiteral("1,  FBTWQXHKAAJE, \n"));
    QString without = Lines;
    without.remove(QStringLiteral("1,  FBTWQXHKAAJE, \n"));
    QCOMPARE(textOf(*memo), without);
    press(memo.get(), {"Ctrl+Z"});
    QCOMPARE(textOf(*memo), Lines);
    press(memo.get(), {"Ctrl+Y"});
    QCOMPARE(textOf(*memo), without);
    // Shift+Delete is the same command; a read-only memo keeps its text.
    press(memo.get(), {"Ctrl+Z", "Ctrl+End", "Shift+Home", "Shift+Del"});
    QCOMPARE(clipboardText(), QStringLiteral("4,  last line"));
    press(memo.get(), {"Ctrl+Z", "Ctrl+A"});
    // Everything is selected and the memo is read-only: the cut must neither remove the text nor
    // put it on the clipboard, which keeps the line cut before.
    memo->SendScintilla(Sci::SCI_SETREADONLY, 1L);
    press(memo.get(), {"Ctrl+X"});
    QCOMPARE(textOf(*memo), Lines);
    QCOMPARE(clipboardText(), QStringLiteral("4,  last line"));
}

void TestClipboard::pasteOfOwnCopyIsExact() {
    setTextOf(*memo, Lines);
    // The copied line has its line end, so after the new line made by Return the pasted text ends
    // with an empty line.
    press(memo.get(), {"Down", "Down", "Shift+Down", "Ctrl+C", "Ctrl+End", "Return", "Ctrl+V"});
    QCOMPARE(textOf(*memo), Lines + QStringLiteral("\n2,  αβγ 中文 😀𝄞 end\n"));
    // Typing over a selection made the memo's way replaces it, in one undo step.
    press(memo.get(), {"Ctrl+A"});
    type(memo.get(), QStringLiteral("ü"));
    QCOMPARE(textOf(*memo), QStringLiteral("ü"));
    // A single undo has to take back the "ü" and bring back the whole text. If the removal and the
    // typing were two steps, the memo would be empty here.
    press(memo.get(), {"Ctrl+Z"});
    QCOMPARE(textOf(*memo), Lines + QStringLiteral("\n2,  αβγ 中文 😀𝄞 end\n"));
}

void TestClipboard::largeCopyLivesInANamelessFileUntilReplaced() {
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QByteArray previous = qgetenv("TMPDIR");
    // The folder has to be set before the copy is made, as this is where its file is looked for.
    // The guard puts the old value back on every way out, also when a failed check returns early,
    // so that later tests do not use a folder that is gone.
    qputenv("TMPDIR", QFile::encodeName(folder.path()));
    const auto restore = qScopeGuard([&previous] { qputenv("TMPDIR", previous); });
    QStringList lines;
    for (int i = 0; i < 100000; ++i) {
        lines << QStringLiteral("%1,  ÄBCDEFGHJKLMNPQRSTUV, ").arg(i);
    }
    const QString text = lines.join(QLatin1Char('\n'));
    // The text has 3,188,889 bytes: 26 for each of the 100,000 lines, 488,890 digits and 99,999
    // line ends. If the limit for a file were raised above that, this line would fail rather than
    // let the test pass without a file.
    QVERIFY(text.toUtf8().size() > qsizetype{clipboard::CopiedText::FileFrom});
    setTextOf(*memo, text);
    // The descriptor's link shows the real path, so a temporary folder reached through a symbolic
    // link would otherwise match nothing, and the checks for an empty list would pass for no
    // reason.
    const QString realFolder = QFileInfo(folder.path()).canonicalFilePath();
    QCOMPARE(namelessFilesIn(realFolder), QList<qint64>{});
    press(memo.get(), {"Ctrl+A", "Ctrl+C"});
    // One file of exactly the text's size in bytes: no terminator in it, and no second file for
    // another format.
    QCOMPARE(namelessFilesIn(realFolder), QList<qint64>{text.toUtf8().size()});
    QCOMPARE(clipboardText(), text);
    // It stays what was copied when the memo's text is replaced.
    setTextOf(*memo, QStringLiteral("new"));
    QCOMPARE(clipboardText(), text);
    // Another copy replaces it, and the file goes.
    press(memo.get(), {"Ctrl+A", "Ctrl+C"});
    QCOMPARE(clipboardText(), QStringLiteral("new"));
    // "new" is short and stays in memory. The earlier file has no name, so closing its last
    // descriptor is enough to remove it, and the empty list shows that no one holds it open.
    QCOMPARE(namelessFilesIn(realFolder), QList<qint64>{});
}

void TestClipboard::selectionOfferReadsTheSelectionWhenAsked() {
    setTextOf(*memo, Lines);
    // The offer is made while nothing is selected and then kept. Its answers follow the selection
    // as it changes, so nothing is read when the offer is made but when it is asked.
    auto offer = std::make_unique<clipboard::SelectionOffer>(*memo);
    QVERIFY(!offer->hasText());
    QCOMPARE(offer->formats(), QStringList{});
    press(memo.get(), {"Shift+Down"});
    QCOMPARE(offer->text(), QStringLiteral("0,  ZKRFRYDVECLH, \n"));
    press(memo.get(), {"Shift+Down", "Shift+Right", "Shift+Right"});
    QCOMPARE(offer->text(), QStringLiteral("0,  ZKRFRYDVECLH, \n1,  FBTWQXHKAAJE, \n2,"));
    // Adding Alt turns the plain selection into a block, and the same offer now has the
    // rectangular format as well.
    press(memo.get(), {"Alt+Shift+Right"});
    QVERIFY(offer->hasFormat(clipboard::TextMimeData::RectangularFormat));
    // Nothing selected: nothing offered.
    press(memo.get(), {"Right"});
    QVERIFY(!offer->hasText());
    // Fixed as it stands, it keeps that whatever happens to the selection.
    press(memo.get(), {"Ctrl+A"});
    // From here on the offer stands for the whole text, though the next key takes the selection
    // away. Without this it would offer nothing, as the check just before showed.
    offer->Freeze();
    press(memo.get(), {"Right"});
    QCOMPARE(offer->text(), Lines);
    // A memo whose text is replaced, or that is gone, offers nothing.
    auto live = std::make_unique<clipboard::SelectionOffer>(*memo);
    press(memo.get(), {"Ctrl+A"});
    QVERIFY(live->hasText());
    memo->Lines().Clear();
    QVERIFY(!live->hasText());
    setTextOf(*memo, Lines);
    press(memo.get(), {"Ctrl+A"});
    // The offer outlives the memo it reads from, as a clipboard may keep it when the window is
    // gone. It has to notice and answer with no text and no bytes rather than reach for the
    // control.
    memo.reset();
    QVERIFY(!live->hasText());
    QCOMPARE(live->data(QStringLiteral("text/plain")), QByteArray());
}

// What happens to the memo between two requests for its selection. The data rows carry the value
// as an int, which QFETCH can read without registering a type of its own, and in the test in
// slices -1 stands beside these values.
enum class Between { Nothing, Extend, EditInPlace, Collapse, Refill };

// The memo's text replaced in bulk, as a run replaces it (SCN_MODIFIED masked).
void refill(TMemo& memo, const QString& text) {
    // As the notifications are masked, a snapshot cannot learn of the refill from them. The
    // callers therefore use the memo's own snapshot and not one made in the test.
    memo.Lines().BeginUpdate();
    memo.Lines().Clear();
    memo.Lines().Add(text.toUtf8().toStdString());
    memo.Lines().EndUpdate();
}

// Text of the same length in bytes and lines as text, every ASCII letter
// another: a run of the same counts.
QString sameCountsOtherText(const QString& text) {
    // FBTWQXHKAAJE becomes fbtwqxhkaaje and "end" becomes "END", one byte for one byte. Digits,
    // αβγ, 中文 and "last line" stay, and so do the line ends, so that the sizes and places of both
    // texts agree.
    QString other = text.toLower();
    other.replace(QStringLiteral("end"), QStringLiteral("END"));
    return other;
}

void TestClipboard::selectionSnapshotIsTakenOnceWhileTheSelectionStands_data() {
    QTest::addColumn<int>("copies"); // of Lines, one after another
    QTest::addColumn<QStringList>("select");
    QTest::addColumn<int>("between");
    QTest::addColumn<bool>("same");
    QTest::addColumn<bool>("inFile");
    // Over a mebibyte: the copy goes to a file.
    const int large = (1 << 20) / static_cast<int>(Lines.toUtf8().size()) + 1;
    // The second line with its line end and the "2" of the third: 20 bytes, which stay in memory.
    const QStringList lines{"Down", "Shift+Down", "Shift+Right"};
    // Select all puts the caret at the start, so Shift+Right drops the first character. Another
    // Shift+Right can then change the selection again, which the "extended, large" row needs.
    const QStringList all{"Ctrl+A", "Shift+Right"};
    QTest::newRow("unchanged") << 1 << lines << int(Between::Nothing) << true << false;
    QTest::newRow("unchanged, large") << large << all << int(Between::Nothing) << true << true;
    QTest::newRow("extended") << 1 << lines << int(Between::Extend) << false << false;
    QTest::newRow("extended, large") << large << all << int(Between::Extend) << false << true;
    // The same length, the same places, another text.
    QTest::newRow("edited in place") << 1 << lines << int(Between::EditInPlace) << false << false;
    QTest::newRow("nothing selected") << 1 << lines << int(Between::Collapse) << false << false;
    QTest::newRow("refilled with the same counts, selected again")
        << 1 << lines << int(Between::Refill) << false << false;
}

void TestClipboard::selectionSnapshotIsTakenOnceWhileTheSelectionStands() {
    QFETCH(int, copies);
    QFETCH(QStringList, select);
    QFETCH(int, between);
    QFETCH(bool, same);
    QFETCH(bool, inFile);
    QString text = Lines;
    for (int i = 1; i < copies; ++i) {
        text += QLatin1Char('\n') + Lines;
    }
    setTextOf(*memo, text);
    // The memo's own, which its bulk fills reach.
    clipboard::SelectionSnapshot& snapshot = memo->Clipboard().PrimarySnapshot();
    // With nothing selected there is no copy at all, a null pointer and not an empty one.
    QVERIFY(!snapshot.Take());
    press(memo.get(), select);
    const auto first = snapshot.Take();
    QVERIFY(first);
    QCOMPARE(first->InFile(), inFile);
    QCOMPARE(QString::fromUtf8(first->Whole()), selectedByControl(*memo));
    switch (static_cast<Between>(between)) {
    case Between::Nothing:
        break;
    case Between::Extend:
        press(memo.get(), {"Shift+Right"});
        break;
    case Between::EditInPlace: {
        const long start = memo->SendScintilla(Sci::SCI_GETSELECTIONSTART);
        const long end = memo->SendScintilla(Sci::SCI_GETSELECTIONEND);
        // One byte is replaced by one other, the third of the selection. Start and end stay the
        // same, as the two checks below confirm, so a snapshot that went by places alone would
        // wrongly give the old text again.
        memo->SendScintilla(Sci::SCI_SETTARGETRANGE, static_cast<unsigned long>(start + 2),
                            start + 3);
        memo->SendScintilla(Sci::SCI_REPLACETARGET, 1UL, "x");
        QCOMPARE(memo->SendScintilla(Sci::SCI_GETSELECTIONSTART), start);
        QCOMPARE(memo->SendScintilla(Sci::SCI_GETSELECTIONEND), end);
        break;
    }
    case Between::Collapse:
        press(memo.get(), {"Right"});
        QVERIFY(!snapshot.Take());
        // There is no second copy to compare, so the test ends here for this row.
        return;
    case Between::Refill: {
        const QString other = sameCountsOtherText(text);
        QCOMPARE(other.toUtf8().size(), text.toUtf8().size());
        refill(*memo, other);
        // From the start, as the first time (the caret's column is kept).
        press(memo.get(), QStringList{"Ctrl+Home"} + select);
        // The second line and the first character of the third, of the new text.
        QCOMPARE(selectedByControl(*memo), other.section(QLatin1Char('\n'), 1, 1) +
                                               QLatin1Char('\n') +
                                               other.section(QLatin1Char('\n'), 2, 2).left(1));
        break;
    }
    }
    const auto second = snapshot.Take();
    QVERIFY(second);
    // The pointers are compared, not the bytes: the same object means that the control was not
    // read again. first is still held here, so a new copy cannot happen to get its address.
    QCOMPARE(second == first, same);
    QCOMPARE(QString::fromUtf8(second->Whole()), selectedByControl(*memo));
}

void TestClipboard::snapshotInSlicesLetsTheWindowGoOn_data() {
    QTest::addColumn<int>("between"); // Between, or -1 for a copy asked for at once
    QTest::newRow("nothing") << int(Between::Nothing);
    QTest::newRow("extended") << int(Between::Extend);
    QTest::newRow("edited in place") << int(Between::EditInPlace);
    QTest::newRow("nothing selected") << int(Between::Collapse);
    QTest::newRow("refilled with the same counts, selected again") << int(Between::Refill);
    QTest::newRow("asked for at once") << -1;
}

void TestClipboard::snapshotInSlicesLetsTheWindowGoOn() {
    QFETCH(int, between);
    // Four mebibytes and more, read a mebibyte a turn.
    const int copies = (4 << 20) / static_cast<int>(Lines.toUtf8().size()) + 1;
    QString text = Lines;
    for (int i = 1; i < copies; ++i) {
        text += QLatin1Char('\n') + Lines;
    }
    setTextOf(*memo, text);
    // From the start of the second line to the end: 4,244,836 bytes, all but the 19 of the first
    // line.
    const QStringList select{"Down", "Ctrl+Shift+End"};
    press(memo.get(), select);
    // The memo's own, which its bulk fills reach.
    clipboard::SelectionSnapshot& snapshot = memo->Clipboard().PrimarySnapshot();
    int told = 0;
    std::shared_ptr<const clipboard::CopiedBytes> bytes;
    // The callback gets the bytes when they are complete, or null if the selection went away. It
    // writes to this function's variables, so it must have been called before the test returns;
    // the wait further down sees to that.
    snapshot.TakeInSlices(
        [&](std::shared_ptr<const clipboard::CopiedBytes> taken) {
            ++told;
            bytes = std::move(taken);
        },
        std::chrono::nanoseconds(0));
    // The call came back before the copy was complete. Had it read everything at once, the
    // callback would have run already.
    QCOMPARE(told, 0);
    int turns = 0;
    QTimer other;
    // A timer of interval 0 fires whenever the event loop comes round. It stands for the window's
    // other work and counts the turns it gets while the copy is being read.
    other.setInterval(0);
    connect(&other, &QTimer::timeout, [&turns] { ++turns; });
    other.start();
    switch (between) {
    case int(Between::Nothing):
        break;
    case int(Between::Extend):
        press(memo.get(), {"Shift+Up"});
        break;
    case int(Between::EditInPlace): {
        const long start = memo->SendScintilla(Sci::SCI_GETSELECTIONSTART);
        // The change falls in the part that is read first, at the same length, so what was read
        // before it must not end up in the finished copy.
        memo->SendScintilla(Sci::SCI_SETTARGETRANGE, static_cast<unsigned long>(start + 2),
                            start + 3);
        memo->SendScintilla(Sci::SCI_REPLACETARGET, 1UL, "x");
        break;
    }
    case int(Between::Collapse):
        press(memo.get(), {"Right"});
        break;
    case int(Between::Refill):
        // Taken in part: a mebibyte of the four and more.
        QVERIFY(!bytes);
        text = sameCountsOtherText(text);
        refill(*memo, text);
        // From the start, as the first time (the caret's column is kept).
        press(memo.get(), QStringList{"Ctrl+Home"} + select);
        break;
    // The row that asks at once: Take finishes the pending reading itself, and the waiting
    // callback is told before it returns. Both get the same object, so the selection is not copied
    // twice.
    default: {
        const auto now = snapshot.Take();
        QCOMPARE(told, 1);
        QVERIFY(now);
        QCOMPARE(now, bytes);
        break;
    }
    }
    // The wait runs the event loop, and that is where the remaining slices are read. One call is
    // due in every row, also when there is nothing left to give.
    QTRY_COMPARE_WITH_TIMEOUT(told, 1, 60000);
    if (between == int(Between::Collapse)) {
        QVERIFY(!bytes);
        return;
    }
    QVERIFY(bytes);
    QVERIFY(bytes->InFile());
    QCOMPARE(QString::fromUtf8(bytes->Whole()), selectedByControl(*memo));
    if (between == int(Between::Refill)) {
        // All of the new text but its first line, none of the old.
        QCOMPARE(QString::fromUtf8(bytes->Whole()), text.mid(text.indexOf(QLatin1Char('\n')) + 1));
    }
    if (between != -1) {
        // Not asked of the row with -1, where the copy was complete before the event loop had a
        // chance to run.
        QVERIFY2(turns > 0, "the window's other work waited for the whole copy");
        // Taken once: asked again, it is there at once.
        snapshot.TakeInSlices([&](std::shared_ptr<const clipboard::CopiedBytes> again) {
            ++told;
            QCOMPARE(again, bytes);
        });
        QCOMPARE(told, 2);
    }
}

void TestClipboard::inputMethodIsToldTheCaretsLineAndABoundedSelection() {
    // As an input method asks, through the toolkit.
    const auto told = [this](Qt::InputMethodQuery what) {
        QInputMethodQueryEvent query(what);
        QApplication::sendEvent(memo.get(), &query);
        return query.value(what);
    };
    setTextOf(*memo, Lines);
    press(memo.get(), {"Down", "Right", "Right", "Right", "Right"});
    QCOMPARE(told(Qt::ImSurroundingText).toString(), QStringLiteral("1,  FBTWQXHKAAJE, "));
    QCOMPARE(told(Qt::ImCursorPosition).toInt(), 4);
    QCOMPARE(told(Qt::ImCurrentSelection).toString(), QString());
    press(memo.get(), {"Shift+Right", "Shift+Right"});
    QCOMPARE(told(Qt::ImCursorPosition).toInt(), 6);
    QCOMPARE(told(Qt::ImAnchorPosition).toInt(), 4);
    QCOMPARE(told(Qt::ImCurrentSelection).toString(), QStringLiteral("FB"));
    // Places count as the toolkit counts: two for a character beyond 16 bits.
    press(memo.get(),
          {"Down", "End", "Shift+Left", "Shift+Left", "Shift+Left", "Shift+Left", "Shift+Left"});
    QCOMPARE(told(Qt::ImSurroundingText).toString(), QStringLiteral("2,  αβγ 中文 😀𝄞 end"));
    QCOMPARE(told(Qt::ImCursorPosition).toInt(), QStringLiteral("2,  αβγ 中文 😀").size());
    QCOMPARE(told(Qt::ImCurrentSelection).toString(), QStringLiteral("𝄞 end"));
    // Every line selected, 210,000 bytes on the caret's line: at most 64 KiB
    // of either, no character cut.
    setTextOf(*memo, QStringLiteral("a\n") + QString(70000, QChar(0x4E2D)) + QStringLiteral("\nb"));
    press(memo.get(), {"Ctrl+A"});
    // The "a" and its line end take 2 bytes, which leaves 65,534 for characters of three: 21,844
    // of them, 65,534 bytes in all. One more would come to 65,537, beyond the limit.
    QCOMPARE(told(Qt::ImCurrentSelection).toString(),
             QStringLiteral("a\n") + QString((65536 - 2) / 3, QChar(0x4E2D)));
    press(memo.get(), {"Down", "End", "Left"});
    const QString around = told(Qt::ImSurroundingText).toString();
    // 65,536 / 3 is 21,845 characters, or 65,535 bytes. The caret stands one character before the
    // end of the line, and its place is the last but one in the given text: the part is taken from
    // around the caret, not from the line's start.
    QCOMPARE(around, QString(65536 / 3, QChar(0x4E2D)));
    QCOMPARE(told(Qt::ImCursorPosition).toInt(), around.size() - 1);
    press(memo.get(), {"Home"});
    // The line is one character repeated, so the part at its start reads the same as the part at
    // its end. The caret's place, now 0, shows that the part moved with it.
    QCOMPARE(told(Qt::ImSurroundingText).toString(), around);
    QCOMPARE(told(Qt::ImCursorPosition).toInt(), 0);
}

void TestClipboard::contextMenuCarriesOutItsItems() {
    setTextOf(*memo, Lines);
    // Sending the event has to return with the menu still open, for the code below to look at it
    // and trigger its items. Menus closed earlier may still be children of the memo, so the last
    // one is taken, the newest.
    const auto menuAt = [this] {
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(10, 10),
                                memo->mapToGlobal(QPoint(10, 10)));
        QApplication::sendEvent(memo->viewport(), &event);
        const QList<QMenu*> menus = memo->findChildren<QMenu*>();
        return menus.isEmpty() ? nullptr : menus.last();
    };
    // Gives null for a name the menu does not have. The list of items is compared first, so the
    // names used below are known to be there.
    const auto item = [](QMenu* menu, const QString& text) -> QAction* {
        for (QAction* action : menu->actions()) {
            if (action->text() == text) {
                return action;
            }
        }
        return nullptr;
    };
    QMenu* menu = menuAt();
    QVERIFY(menu);
    QStringList items;
    for (QAction* action : menu->actions()) {
        items << action->text();
    }
    // The empty texts are the separators, so the comparison fixes the groups and their order as
    // well.
    QCOMPARE(items,
             (QStringList{"Undo", "Redo", "", "Cut", "Copy", "Paste", "Delete", "", "Select All"}));
    // Nothing selected, nothing done yet: only paste and select all.
    for (const char* name : {"Undo", "Redo", "Cut", "Copy", "Delete"}) {
        QVERIFY2(!item(menu, name)->isEnabled(), qPrintable(name));
    }
    // The clipboard has the "before" that init put there; with nothing to paste this would prove
    // little.
    QVERIFY(item(menu, "Paste")->isEnabled());
    item(menu, "Select All")->trigger();
    menu->close();
    QCOMPARE(selectedByControl(*memo), Lines);
    menu = menuAt();
    QVERIFY(item(menu, "Copy")->isEnabled());
    item(menu, "Copy")->trigger();
    menu->close();
    QCOMPARE(clipboardText(), Lines);
    menu = menuAt();
    // Select all was done two menus earlier: copying and opening the menu again must both leave
    // the selection in place for Delete to take everything.
    item(menu, "Delete")->trigger();
    menu->close();
    QCOMPARE(textOf(*memo), QString());
    menu = menuAt();
    QVERIFY(item(menu, "Undo")->isEnabled());
    item(menu, "Undo")->trigger();
    menu->close();
    QCOMPARE(textOf(*memo), Lines);
}

void TestClipboard::dropInsertsTheDraggedText_data() {
    QTest::addColumn<bool>("own");
    QTest::addColumn<bool>("block");
    QTest::addColumn<QString>("expected");
    QTest::newRow("from another program")
        << false << false << "0,  ZKRFRYDVECLH, \nü😀\n1,  FBTWQXHKAAJE, ";
    QTest::newRow("from this memo")
        << true << false << "0,  ZKRFRYDVECLH, \nü😀\n1,  FBTWQXHKAAJE, ";
    QTest::newRow("a block from this memo")
        << true << true << "0,  ZKRFRYDVECLH, \nü😀1,  FBTWQXHKAAJE, ";
}

void TestClipboard::dropInsertsTheDraggedText() {
    QFETCH(bool, own);
    QFETCH(bool, block);
    QFETCH(QString, expected);
    setTextOf(*memo, QStringLiteral("0,  ZKRFRYDVECLH, \n1,  FBTWQXHKAAJE, "));
    const QString dragged = QStringLiteral("ü😀\n");
    std::unique_ptr<QMimeData> data;
    if (own) {
        // The memo's own drags carry a CopiedText, which knows whether it is a block. The other
        // branch stands for a program that offers nothing but plain text.
        data = std::make_unique<clipboard::CopiedText>(dragged.toUtf8(), block);
    } else {
        data = std::make_unique<QMimeData>();
        data->setText(dragged);
    }
    const QPoint at = pointOf(*memo, positionOf(*memo, 1, 0));
    QWidget* view = memo->viewport();
    QDragEnterEvent enter(at, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &enter);
    QDragMoveEvent move(at, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &move);
    QVERIFY(move.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &drop);
    QCOMPARE(textOf(*memo), expected);
}

void TestClipboard::scratchFileGivesBackWhatWasWritten() {
    rtl::ScratchFile file;
    QCOMPARE(file.Size(), std::size_t{0});
    QByteArray written;
    // The pieces grow by 997 bytes, from 2 to 38,885, and come to 777,740 in all, so their borders
    // fall at uneven places. Each ends with a NUL, which must be kept like any other byte.
    for (int piece = 0; piece < 40; ++piece) {
        const QByteArray bytes = QByteArray(piece * 997 + 1, char('a' + piece % 26)) + '\0';
        file.Append(bytes.constData(), static_cast<std::size_t>(bytes.size()));
        written += bytes;
    }
    QCOMPARE(file.Size(), static_cast<std::size_t>(written.size()));
    QByteArray whole(written.size(), '\0');
    file.Read(0, whole.data(), file.Size());
    QCOMPARE(whole, written);
    QByteArray middle(1000, '\0');
    file.Read(300000, middle.data(), 1000);
    QCOMPARE(middle, written.mid(300000, 1000));
    // The last byte is there but the one after it is not. Reading past the end has to throw, since
    // a caller given fewer bytes without a word would pass on whatever its buffer held.
    QVERIFY_THROWS_EXCEPTION(std::system_error, file.Read(file.Size() - 1, middle.data(), 2));
}

void TestClipboard::transferGoesOnAsItsReaderReads_data() {
    QTest::addColumn<bool>("inFile");
    QTest::addColumn<int>("size");
    QTest::newRow("memory, many pieces") << false << 1'000'003;
    // The large sizes are no multiple of a page or of a pipe's usual capacity, so the last piece
    // is a short one.
    QTest::newRow("file, many pieces") << true << 3'000'017;
    QTest::newRow("file, less than the pipe holds") << true << 1000;
    // Nothing to send is a transfer too: it is done at the first Pump, and its reader meets the
    // end at once.
    QTest::newRow("memory, nothing") << false << 0;
}

void TestClipboard::transferGoesOnAsItsReaderReads() {
    QFETCH(bool, inFile);
    QFETCH(int, size);
    const QByteArray sent = pattern(size);
    Pipe pipe;
    QVERIFY(pipe.read >= 0);
    // The capacity is asked for and not assumed, as the system may set it. With 65,536 and
    // 1,000,003 bytes to send, Sent stays at 65,536 through all three rounds below; with 1000
    // bytes the first round is already done.
    const int holds = fcntl(pipe.write, F_GETPIPE_SZ);
    clipboard::PipeTransfer transfer(pipe.write, copyOf(sent, inFile));
    // A reader that has not read yet: the transfer fills the pipe and comes
    // back instead of waiting, again and again.
    for (int i = 0; i < 3; ++i) {
        const auto state = transfer.Pump();
        QCOMPARE(state, size <= holds ? clipboard::PipeTransfer::State::Done
                                      : clipboard::PipeTransfer::State::Writing);
        QCOMPARE(transfer.Sent(), std::min<std::size_t>(size, holds));
    }
    // The reader reads on, a little at a time: it gets every byte, in order,
    // and then the end.
    QByteArray got;
    char buffer[10'007];
    for (;;) {
        // Zero bytes mean that the write end is closed, and neither the test nor Pipe closes it:
        // the transfer has to do so when it is done. If it did not, this read would wait for ever
        // after the last byte.
        const ssize_t n = read(pipe.read, buffer, sizeof buffer);
        QVERIFY(n >= 0);
        if (n == 0) {
            break;
        }
        got.append(buffer, n);
        // Each read makes room and each Pump fills it again. Without this the reader would empty
        // the pipe once and then wait for bytes that nobody writes.
        transfer.Pump();
    }
    QCOMPARE(got.size(), sent.size());
    QVERIFY(got == sent);
    QCOMPARE(transfer.Pump(), clipboard::PipeTransfer::State::Done);
}

void TestClipboard::transferEndsWhenItsReaderGoesAway_data() {
    QTest::addColumn<bool>("inFile");
    QTest::addColumn<bool>("readFirst");
    QTest::newRow("memory, gone before reading") << false << false;
    QTest::newRow("file, gone after a part") << true << true;
}

void TestClipboard::transferEndsWhenItsReaderGoesAway() {
    QFETCH(bool, inFile);
    QFETCH(bool, readFirst);
    const QByteArray sent = pattern(2'000'000);
    // Held by pointer so that the read end can be closed in the middle of the test, while the
    // transfer goes on with the write end.
    auto pipe = std::make_unique<Pipe>();
    clipboard::PipeTransfer transfer(pipe->write, copyOf(sent, inFile));
    // 2,000,000 bytes are more than the pipe takes, so the transfer is still under way when its
    // reader goes.
    QCOMPARE(transfer.Pump(), clipboard::PipeTransfer::State::Writing);
    if (readFirst) {
        char buffer[4096];
        QCOMPARE(read(pipe->read, buffer, sizeof buffer), ssize_t{sizeof buffer});
    }
    pipe.reset(); // the reader closes its end
    // The write meets a closed pipe: the transfer ends, and the pipe's signal
    // (which would end this process) is neither delivered nor left pending.
    QCOMPARE(transfer.Pump(), clipboard::PipeTransfer::State::Failed);
    QCOMPARE(transfer.Error(), EPIPE);
    QVERIFY(!pipeSignalPending());
    QVERIFY(transfer.Sent() < static_cast<std::size_t>(sent.size()));
    // A failed transfer stays failed: asked again, it must not write to a descriptor it has given
    // up.
    QCOMPARE(transfer.Pump(), clipboard::PipeTransfer::State::Failed);
}

void TestClipboard::servingLoopRefusesTasksOnceItHasEnded_data() {
    QTest::addColumn<bool>("served");
    QTest::newRow("the compositor gone before the loop starts") << false;
    QTest::newRow("the compositor gone after a task was served") << true;
}

void TestClipboard::servingLoopRefusesTasksOnceItHasEnded() {
    QFETCH(bool, served);
    // A connection whose compositor is the other end of a socket pair,
    // closed below: the loop sees the socket hang up and ends by itself.
    int ends[2];
    QCOMPARE(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    // The connection takes over its end of the pair and closes it when disconnected, so the test
    // closes the other end alone. The guard stands before the loop so that, on an early return
    // too, the loop is destroyed first and the display it reads from after it.
    wl_display* display = wl_display_connect_to_fd(ends[0]);
    QVERIFY(display);
    const auto disconnect = qScopeGuard([display] { wl_display_disconnect(display); });
    auto loop = clipboard::WaylandServingLoop::Make(display);
    QVERIFY(loop);
    // And it says why, once.
    QLoggingCategory::setFilterRules(QStringLiteral("pwbatch.clipboard.debug=true"));
    const auto quiet = qScopeGuard([] { QLoggingCategory::setFilterRules(QString()); });
    QTest::ignoreMessage(QtDebugMsg,
                         QRegularExpression(QStringLiteral("^the Wayland serving thread ended: "
                                                           "wl_display_read_events failed: .+$")));
    // Atomic, as the loop calls back from its own thread while the test reads the value here.
    std::atomic<bool> cleared = false;
    loop->Start([&cleared] { cleared = true; });
    if (served) {
        std::atomic<bool> ran = false;
        // One task is accepted and run before the compositor goes, so this row ends a loop that
        // has already been at work and not one that has hardly begun.
        QVERIFY(loop->Post([&ran] { ran = true; }));
        QTRY_VERIFY_WITH_TIMEOUT(ran, 30000);
    }
    close(ends[1]);
    QTRY_VERIFY_WITH_TIMEOUT(loop->Ended(), 30000);
    // There is no wait for this one: the callback given to Start must have run by the time Ended
    // says true.
    QVERIFY(cleared);
    // A copy handed over now is refused, and not held: nobody would serve it.
    auto bytes = std::make_shared<const clipboard::CopiedBytes>(QByteArray("a copy"));
    const std::weak_ptr<const clipboard::CopiedBytes> held = bytes;
    bool ran = false;
    // The bytes are moved into the task, which then has the one strong reference. The weak pointer
    // can therefore tell whether the refused task was destroyed at once or is still kept in some
    // queue.
    QVERIFY(!loop->Post([bytes = std::move(bytes), &ran] { ran = bytes != nullptr; }));
    QVERIFY(held.expired());
    // The loop is destroyed before the last check, so a refused task that was run while clearing
    // up would be noticed too.
    loop.reset();
    QVERIFY(!ran);
}

// Makes the QApplication that widgets need and runs the tests. The generated include after it
// belongs here because the class with Q_OBJECT is declared in this source and not in a header.
QTEST_MAIN(TestClipboard)
#include "tst_clipboard.moc"
