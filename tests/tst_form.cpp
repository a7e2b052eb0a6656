// The main window as built from its description: controls, fonts, focus,
// sizes and how the button is activated.
#include <QAccessible>
#include <QClipboard>
#include <QFontInfo>
#include <QListView>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <limits>

#include "FormFixture.h"
#include "controls/ListBox.h"
#include "controls/StdCtrls.h"
#include "memo/Memo.h"
#include "window/Unit1.h"

namespace {

// The window's controls in creation order, as its description lists them.
const QStringList ControlOrder = {"Label1",   "Label2",    "Label3",   "LBL_START",   "LBL_END",
                                  "Memo1",    "edt_nPswd", "edt_nChr", "chkbox_PSWD", "Button1",
                                  "ListBox1", "Label4",    "Label5",   "Label6"};

} // namespace

// Checks a freshly built TForm1_FM from the outside: geometry, texts, fonts, keyboard focus,
// button activation and the accessibility tree. Qt Test calls init before and cleanup after every
// test function and every data row, so a test may change texts, resize the window or cut the
// button's connections without touching the next one. The table-driven tests find their control by
// object name, the others mostly go through the form's public fields. ControlOrder is the shared
// reference for both the widget order and the accessible children.
class TestForm : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void windowProperties();
    // Qt Test pairs a slot with the one of the same name ending in _data, and runs the plain slot
    // once per row of that table. Renaming one without the other breaks the pair.
    void controls_data();
    void controls();
    void creationOrderIsDrawingOrder();
    void initialValues();
    void fonts_data();
    void fonts();
    void captionsWrapInTheirBox();
    void focusOrder();
    void labelsAndListNeverTakeFocus();
    void resizeMovesNothing();
    void autoSizedLabelGrowsToTheRight_data();
    void autoSizedLabelGrowsToTheRight();
    void buttonActivation_data();
    void buttonActivation();
    void editBoxesTakeAnyLength_data();
    void editBoxesTakeAnyLength();
    void doubleClickIsTwoClicks();
    void accessibleNames_data();
    void accessibleNames();
    void accessibleChildrenAreTheControlsThenTheStatus();

private:
    // Set only between init and cleanup. The controls are children of the form and die with it, so
    // no pointer to one may be kept from one test to the next.
    std::unique_ptr<TForm1_FM> form;
};

void TestForm::init() {
    form = std::make_unique<TForm1_FM>();
    form->show();
    // show() only requests the window. Waiting for exposure lets the tests work on one that is
    // really on the screen, and a failure here makes Qt Test skip the test function.
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
}

void TestForm::cleanup() {
    // Destroys the form now. Left to the assignment in init, the old form would still be alive
    // while the new one is being built, because make_unique runs first.
    form.reset();
}

void TestForm::windowProperties() {
    // The title has two spaces between the second and third words, and the comparison is exact.
    QCOMPARE(form->windowTitle(), QStringLiteral("FIRE MONKEY  TEST"));
    QCOMPARE(form->size(), QSize(600, 400));
    QCOMPARE(form->palette().color(QPalette::Window), QColor(0xF1, 0xF1, 0xF1));
    QVERIFY(form->autoFillBackground());
    QCOMPARE(form->layoutDirection(), Qt::LeftToRight);
    // Without a layout the controls keep the absolute positions they were given, which
    // resizeMovesNothing depends on.
    QVERIFY(form->layout() == nullptr);
    const Qt::WindowFlags flags = form->windowFlags();
    QVERIFY(!(flags & Qt::WindowStaysOnTopHint));
    QVERIFY(!(flags & Qt::FramelessWindowHint));
    QCOMPARE(form->windowState(), Qt::WindowNoState);
    // The application icon, every size of it.
    const QList<QSize> sizes = form->windowIcon().availableSizes();
    // Each listed size has to be present, while further sizes in the icon do no harm. On failure
    // the message is the missing side length.
    for (const int side : {16, 24, 32, 48, 256}) {
        QVERIFY2(sizes.contains(QSize(side, side)), qPrintable(QString::number(side)));
    }
    // Every pixel of the client area not covered by a control is the background.
    const QImage shot = form->grab().toImage();
    // The points are two opposite corners of the 600 by 400 window and one that lies left of the
    // memo, which starts at x 104, and below the list box, whose 257 rows from y 104 end at 360.
    // Moving a control over one of them breaks the check. The image is addressed in device pixels,
    // so the coordinates match the window's at a scale factor of 1.
    QCOMPARE(shot.pixelColor(2, 2), QColor(0xF1, 0xF1, 0xF1));
    QCOMPARE(shot.pixelColor(598, 398), QColor(0xF1, 0xF1, 0xF1));
    QCOMPARE(shot.pixelColor(20, 380), QColor(0xF1, 0xF1, 0xF1));
}

void TestForm::controls_data() {
    // Values are streamed into a row in the order the columns are added here, and QFETCH looks
    // them up by these names, so names, types and order must stay in step with controls().
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<bool>("visible");
    QTest::addColumn<QString>("text");
    const auto row = [](const char* name, const char* kind, int x, int y, int w, int h,
                        bool visible, const QString& text) {
        // The control's name serves twice, as the row's tag in the test output and as the object
        // name to search for.
        QTest::newRow(name) << QString::fromLatin1(name) << QString::fromLatin1(kind)
                            << QRect(x, y, w, h) << visible << text;
    };
    row("Label1", "TLabel", 8, 16, 129, 33, true, QString::fromUtf16(u"亂數產生"));
    row("Label2", "TLabel", 328, 16, 50, 14, true, QString::fromUtf16(u"開始時間"));
    row("Label3", "TLabel", 328, 40, 50, 14, true, QString::fromUtf16(u"結束時間"));
    // Half pixels in the description's measures are rounded up.
    row("LBL_START", "TLabel", 392, 16, 60, 14, true, "LBL_START");
    row("LBL_END", "TLabel", 392, 40, 49, 14, true, "LBL_END");
    row("Memo1", "TMemo", 104, 88, 209, 305, true, "");
    row("edt_nPswd", "TEdit", 472, 72, 57, 22, true, "500");
    row("edt_nChr", "TEdit", 472, 104, 57, 22, true, "20");
    row("chkbox_PSWD", "TCheckBox", 328, 136, 265, 19, true,
        QString::fromUtf16(u"軟體重新載入時,密碼亂數產生不重複原規則"));
    row("Button1", "TButton", 344, 192, 217, 22, true,
        QString::fromUtf16(u"1. 產生 A..Z,排除 I(73),O(79)"));
    // The one row that expects a hidden control.
    row("ListBox1", "TListBox", 56, 104, 33, 257, false, "");
    row("Label4", "TLabel", 328, 80, 120, 15, true, QString::fromUtf16(u"產生幾組密碼"));
    row("Label5", "TLabel", 328, 112, 120, 15, true, QString::fromUtf16(u"單組密碼幾位元(字)"));
    row("Label6", "TLabel", 16, 48, 272, 20, true, "XE2 FIREMONKEY (WIN 64 BITS)");
}

void TestForm::controls() {
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(QRect, geometry);
    QFETCH(bool, visible);
    QFETCH(QString, text);
    // Searching direct children only also proves that the control sits on the form itself and not
    // inside another control.
    auto* widget = form->findChild<QWidget*>(name, Qt::FindDirectChildrenOnly);
    QVERIFY2(widget, qPrintable(name));
    // The meta-object gives the name of the most derived class that has Q_OBJECT. A control class
    // without that macro would report its base class here.
    QCOMPARE(QString::fromLatin1(widget->metaObject()->className()), kind);
    QCOMPARE(widget->geometry(), geometry);
    // isVisible() is true only when the parent is shown too, so this relies on init having shown
    // the form.
    QCOMPARE(widget->isVisible(), visible);
    // The whole control has to fit. The memo, for example, ends at 88 + 305 = 393 of 400 pixels in
    // height, and the check box at 328 + 265 = 593 of 600 in width.
    QVERIFY(form->rect().contains(widget->geometry()));
    // The memo and the list box match none of these branches, so their text column is not
    // compared. initialValues checks that both start empty.
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        QCOMPARE(label->text(), text);
    } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        QCOMPARE(edit->text(), text);
        QVERIFY(!edit->isReadOnly());
        QCOMPARE(edit->echoMode(), QLineEdit::Normal);
        QCOMPARE(edit->validator(), nullptr);
        QCOMPARE(edit->maxLength(), std::numeric_limits<int>::max()); // no limit
    } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        QCOMPARE(button->text(), text);
    }
}

void TestForm::creationOrderIsDrawingOrder() {
    const QStringList& order = ControlOrder;
    QStringList children;
    // children() also holds objects that are not widgets, hence the filter. Qt paints siblings in
    // the order of this list, later ones on top, and raise() or lower() would change it. Comparing
    // whole lists also catches an extra or missing widget.
    for (QObject* child : form->children()) {
        if (child->isWidgetType()) {
            children << child->objectName();
        }
    }
    QCOMPARE(children, order);
    // The fields point at those same controls.
    const QList<QWidget*> fields = {
        form->Label1,   form->Label2,    form->Label3,   form->LBL_START,   form->LBL_END,
        form->Memo1,    form->edt_nPswd, form->edt_nChr, form->chkbox_PSWD, form->Button1,
        form->ListBox1, form->Label4,    form->Label5,   form->Label6};
    // The fields list is matched to ControlOrder by index, so a new control has to go into the
    // same place in both.
    for (int i = 0; i < fields.size(); ++i) {
        QCOMPARE(fields[i]->objectName(), order[i]);
        QCOMPARE(fields[i]->parentWidget(), form.get());
    }
}

void TestForm::initialValues() {
    QVERIFY(form->chkbox_PSWD->isChecked());
    QVERIFY(!form->Button1->isDown());
    QVERIFY(!form->Button1->isCheckable());
    QVERIFY(!form->Button1->isDefault());
    QVERIFY(!form->Button1->autoDefault());
    QCOMPARE(form->Memo1->Lines().Count(), 0);
    QCOMPARE(form->ListBox1->Items().Count(), 0);
    // The item list and the model that the view reads are asked separately, so that both are known
    // to start empty.
    QCOMPARE(form->ListBox1->model()->rowCount(), 0);
    QVERIFY(!form->Memo1->SendScintilla(QsciScintillaBase::SCI_GETREADONLY));
}

void TestForm::fonts_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("pixelSize");
    QTest::addColumn<bool>("bold");
    QTest::newRow("Label1") << "Label1"
                            << "AR PL UMing TW" << 22 << true;
    QTest::newRow("Label2") << "Label2"
                            << "Tahoma" << 11 << false;
    QTest::newRow("LBL_START") << "LBL_START"
                               << "Tahoma" << 11 << false;
    QTest::newRow("Memo1") << "Memo1"
                           << "AR PL UMing TW" << 8 << false;
    QTest::newRow("edt_nPswd") << "edt_nPswd"
                               << "Tahoma" << 11 << false;
    QTest::newRow("chkbox_PSWD") << "chkbox_PSWD"
                                 << "Tahoma" << 11 << false;
    QTest::newRow("Button1") << "Button1"
                             << "Tahoma" << 11 << false;
    QTest::newRow("Label4") << "Label4"
                            << "Tahoma" << 11 << false;
    QTest::newRow("Label6") << "Label6"
                            << "Tahoma" << 16 << true;
}

void TestForm::fonts() {
    QFETCH(QString, name);
    QFETCH(QString, family);
    QFETCH(int, pixelSize);
    QFETCH(bool, bold);
    auto* widget = form->findChild<QWidget*>(name);
    QVERIFY(widget);
    // pixelSize() is -1 for a font set in points, so this also fails when a control gets a point
    // size, whose height in pixels would vary with the screen's resolution.
    QCOMPARE(widget->font().pixelSize(), pixelSize);
    QCOMPARE(widget->font().bold(), bold);
    // The face the font system really picks, not just the one asked for.
    const QFontInfo info(widget->font());
    // When a family is not available, the font system substitutes another and QFontInfo reports
    // that one. The test therefore needs a system that resolves to exactly these families.
    QCOMPARE(info.family(), family);
    QCOMPARE(info.pixelSize(), pixelSize);
}

void TestForm::captionsWrapInTheirBox() {
    for (TLabel* label : {form->Label4, form->Label5}) {
        QVERIFY(!label->autoSize());
        QVERIFY(label->wordWrap());
        // The mask keeps just the two expected flags, so other alignment flags are ignored.
        QCOMPARE(label->alignment() & (Qt::AlignLeft | Qt::AlignVCenter),
                 Qt::AlignLeft | Qt::AlignVCenter);
        // Three times the caption no longer fits on one line of the box, yet the box must stay at
        // 120 by 15, because these two labels do not size themselves.
        label->setText(label->text() + label->text() + label->text());
        QCOMPARE(label->size(), QSize(120, 15));
    }
    for (TLabel* label :
         {form->Label1, form->Label2, form->Label3, form->LBL_START, form->LBL_END, form->Label6}) {
        QVERIFY2(label->autoSize(), qPrintable(label->objectName()));
        QVERIFY(!label->wordWrap());
    }
}

void TestForm::focusOrder() {
    // Keyboard focus exists only in an active window. Without the wait,
    // QApplication::focusWidget() could be null when the first key is sent.
    form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    form->Memo1->setFocus();
    const QList<QWidget*> order = {form->Memo1, form->edt_nPswd, form->edt_nChr, form->chkbox_PSWD,
                                   form->Button1};
    // Focus starts at index 0, so the first Tab leads to index 1. Step 5 gives 5 % 5 = 0, the wrap
    // from the button back to the memo, and step 10 ends the second round on the memo.
    for (int step = 1; step <= 2 * order.size(); ++step) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), order[step % order.size()]);
    }
    // Walks the same two rounds backwards. The first step is 9, index 4, so going back from the
    // memo must land on the button, and step 0 ends on the memo again.
    for (int step = 2 * order.size() - 1; step >= 0; --step) {
        // Qt delivers Shift+Tab as its own key, Key_Backtab, with the Shift modifier still set.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), order[step % order.size()]);
    }
    // Tab in the memo moved the focus and typed nothing.
    QCOMPARE(form->Memo1->Lines().Count(), 0);
}

void TestForm::labelsAndListNeverTakeFocus() {
    // The casts give the braced list a single element type, which the range-based for loop needs
    // to deduce it.
    for (QWidget* w : {static_cast<QWidget*>(form->Label1), static_cast<QWidget*>(form->Label2),
                       static_cast<QWidget*>(form->Label3), static_cast<QWidget*>(form->LBL_START),
                       static_cast<QWidget*>(form->LBL_END), static_cast<QWidget*>(form->Label4),
                       static_cast<QWidget*>(form->Label5), static_cast<QWidget*>(form->Label6),
                       static_cast<QWidget*>(form->ListBox1)}) {
        QCOMPARE(w->focusPolicy(), Qt::NoFocus);
    }
    // Still hidden and unfocusable with many items.
    form->ListBox1->Items().Append(100000, 0, [](char* out) { std::fill_n(out, 100000, 'A'); });
    QVERIFY(!form->ListBox1->isVisible());
    // A focus policy limits Tab and mouse clicks but does not stop a direct setFocus(). Here the
    // list stays without focus because it is hidden.
    form->ListBox1->setFocus();
    QVERIFY(!form->ListBox1->hasFocus());
}

void TestForm::resizeMovesNothing() {
    QList<QRect> before;
    for (QWidget* w : form->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        before << w->geometry();
    }
    // The first size is too small for many controls, for example the button, which starts at x
    // 344. The last is the starting size, so shrinking and growing must leave no trace either.
    for (const QSize size : {QSize(300, 200), QSize(1000, 800), QSize(600, 400)}) {
        form->resize(size);
        // Runs the event loop briefly, so that work queued by the resize is done before the
        // positions are read.
        QTest::qWait(1);
        QList<QRect> after;
        for (QWidget* w : form->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            after << w->geometry();
        }
        QCOMPARE(after, before);
    }
}

void TestForm::autoSizedLabelGrowsToTheRight_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::newRow("start timestamp") << "LBL_START"
                                     << "12/15/26 11:59:59 PM";
    QTest::newRow("busy text") << "LBL_END" << QString::fromUtf16(u"處理中......");
    QTest::newRow("caption") << "Label2" << QString::fromUtf16(u"開始時間開始時間開始時間");
}

void TestForm::autoSizedLabelGrowsToTheRight() {
    QFETCH(QString, name);
    QFETCH(QString, text);
    auto* label = form->findChild<TLabel*>(name);
    const QRect before = label->geometry();
    label->setText(text);
    QCOMPARE(label->pos(), before.topLeft());
    // Every text in the table has to be wider than the label's first box, such as the 60 pixels of
    // LBL_START, or this fails without any fault in the sizing.
    QVERIFY2(label->width() > before.width(), qPrintable(QString::number(label->width())));
    // The width must equal the measured text exactly, so a margin or indent added to the label
    // would show up here.
    QCOMPARE(label->width(), label->fontMetrics().size(Qt::TextSingleLine, text).width());
    // Shrinks back as well, and an empty text leaves no width.
    label->setText(QString());
    QCOMPARE(label->pos(), before.topLeft());
    QCOMPARE(label->width(), 0);
}

void TestForm::buttonActivation_data() {
    QTest::addColumn<QString>("focus");
    QTest::addColumn<Qt::Key>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<int>("clicks");
    // A bare Qt::NoModifier is a single enum value, not the flags type of the column, and a test
    // row must match its column's type exactly.
    const Qt::KeyboardModifiers none = Qt::NoModifier;
    // The keypad's Enter arrives with the keypad modifier, as X11 and Wayland send it.
    const Qt::KeyboardModifiers keypad = Qt::KeypadModifier;
    QTest::newRow("Enter on the button") << "Button1" << Qt::Key_Return << none << 1;
    QTest::newRow("keypad Enter on the button") << "Button1" << Qt::Key_Enter << keypad << 1;
    QTest::newRow("Space on the button") << "Button1" << Qt::Key_Space << none << 1;
    QTest::newRow("Ctrl+Enter on the button")
        << "Button1" << Qt::Key_Return << Qt::KeyboardModifiers(Qt::ControlModifier) << 0;
    // From here on the focus is away from the button, and no key may reach it. This is the effect
    // of the button being neither default nor auto-default, as initialValues checks.
    QTest::newRow("Enter in the count box") << "edt_nPswd" << Qt::Key_Return << none << 0;
    QTest::newRow("keypad Enter in the count box") << "edt_nPswd" << Qt::Key_Enter << keypad << 0;
    QTest::newRow("Enter in the letters box") << "edt_nChr" << Qt::Key_Return << none << 0;
    QTest::newRow("Enter on the check box") << "chkbox_PSWD" << Qt::Key_Return << none << 0;
    QTest::newRow("Esc on the count box") << "edt_nPswd" << Qt::Key_Escape << none << 0;
}

void TestForm::buttonActivation() {
    QFETCH(QString, focus);
    QFETCH(Qt::Key, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(int, clicks);
    // The spy is a receiver of its own, so it goes on counting after the connections from the
    // button to the form are removed below.
    QSignalSpy spy(form->Button1, &QAbstractButton::clicked);
    // Keep runs out of this test: only whether the click happens matters here.
    form->Button1->disconnect(form.get());
    auto* target = form->findChild<QWidget*>(focus);
    form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    target->setFocus();
    QTest::keyClick(target, key, modifiers);
    QCOMPARE(spy.count(), clicks);
}

void TestForm::editBoxesTakeAnyLength_data() {
    QTest::addColumn<QString>("box");
    QTest::newRow("count box") << "edt_nPswd";
    QTest::newRow("letters box") << "edt_nChr";
}

void TestForm::editBoxesTakeAnyLength() {
    QFETCH(QString, box);
    auto* edit = form->findChild<QLineEdit*>(box);
    // Past the toolkit's default limit of 32,767 characters, as a paste brings it.
    const QString text = QString(100'000, QLatin1Char('7'));
    // Goes through the clipboard because the length limit of a line edit acts on inserted text.
    // This replaces whatever the system clipboard held.
    QApplication::clipboard()->setText(text);
    edit->setFocus();
    // The paste has to replace the initial text. Otherwise the count box would end up with its
    // "500" as well, 100,003 characters instead of 100,000.
    edit->selectAll();
    edit->paste();
    // Comparing the lengths first reports a cut-off text as two short numbers.
    QCOMPARE(edit->text().size(), text.size());
    QCOMPARE(edit->text(), text);
}

void TestForm::doubleClickIsTwoClicks() {
    form->Button1->disconnect(form.get());
    int clicks = 0;
    // Starts as true so that the check below cannot pass unless the handler ran. Each click
    // overwrites it, so after the second click it holds that click's state.
    bool downAtSecond = true;
    // The handler refers to local variables, while the connection lasts until cleanup destroys the
    // button. Nothing may click the button after this function returns.
    connect(form->Button1, &QAbstractButton::clicked, this, [&] {
        ++clicks;
        downAtSecond = form->Button1->isDown();
    });
    const QPoint centre = form->Button1->rect().center();
    // Press, release, the second press reported as a double-click, release.
    QTest::mousePress(form->Button1, Qt::LeftButton, {}, centre);
    QTest::mouseRelease(form->Button1, Qt::LeftButton, {}, centre);
    QCOMPARE(clicks, 1);
    QTest::mouseDClick(form->Button1, Qt::LeftButton, {}, centre);
    QCOMPARE(clicks, 2); // on the press, before any release
    // The button must already count as released while its second click is being handled.
    QVERIFY(!downAtSecond);
    QTest::mouseRelease(form->Button1, Qt::LeftButton, {}, centre);
    QCOMPARE(clicks, 2); // the release ending the double-click starts nothing
    QVERIFY(!form->Button1->isDown());
    // The button works normally afterwards.
    QTest::mouseClick(form->Button1, Qt::LeftButton, {}, centre);
    QCOMPARE(clicks, 3);
}

void TestForm::accessibleNames_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("spoken");
    // The edit boxes have no caption of their own. The expected names are the texts of Label4 and
    // Label5, so a changed caption has to be changed here too.
    QTest::newRow("count box by its caption") << "edt_nPswd" << QString::fromUtf16(u"產生幾組密碼");
    QTest::newRow("letters box by its caption")
        << "edt_nChr" << QString::fromUtf16(u"單組密碼幾位元(字)");
    QTest::newRow("check box by its text")
        << "chkbox_PSWD" << QString::fromUtf16(u"軟體重新載入時,密碼亂數產生不重複原規則");
    QTest::newRow("button by its text")
        << "Button1" << QString::fromUtf16(u"1. 產生 A..Z,排除 I(73),O(79)");
    // This name appears in none of the window's visible captions, so only assistive technology
    // presents it.
    QTest::newRow("memo by its own name") << "Memo1" << QString::fromUtf16(u"產生的密碼");
    QTest::newRow("label by its text") << "LBL_START"
                                       << "LBL_START";
}

void TestForm::accessibleNames() {
    QFETCH(QString, name);
    QFETCH(QString, spoken);
    auto* widget = form->findChild<QWidget*>(name);
    // Qt keeps the interface in its own cache and owns it, so it is not deleted here.
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
    QVERIFY(iface);
    QCOMPARE(iface->text(QAccessible::Name), spoken);
}

void TestForm::accessibleChildrenAreTheControlsThenTheStatus() {
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(form.get());
    QVERIFY(window);
    QCOMPARE(window->text(QAccessible::Name), QStringLiteral("FIRE MONKEY  TEST"));
    // With 14 controls the window has 15 accessible children. Indexes 0 to 13 are the controls,
    // including the hidden list box at 10, and 14 is the status.
    QCOMPARE(window->childCount(), ControlOrder.size() + 1);
    for (int i = 0; i < ControlOrder.size(); ++i) {
        QAccessibleInterface* child = window->child(i);
        QVERIFY(child);
        QCOMPARE(child->object()->objectName(), ControlOrder.at(i));
        // child() and indexOfChild() have to be inverses of each other, or a screen reader moving
        // between siblings would lose its place.
        QCOMPARE(window->indexOfChild(child), i);
    }
    // Last, the run's status message: no widget, nothing on the screen, and
    // nothing to say before a run.
    QAccessibleInterface* status = window->child(ControlOrder.size());
    QVERIFY(status);
    QCOMPARE(status->role(), QAccessible::Notification);
    QVERIFY(!status->object()->isWidgetType());
    QVERIFY(status->rect().isEmpty());
    QCOMPARE(status->text(QAccessible::Name), QString());
    QCOMPARE(status->childCount(), 0);
    // The status has to name the window as its parent and be found again at index 14, so that the
    // tree can be walked in both directions.
    QCOMPARE(status->parent(), window);
    QCOMPARE(window->indexOfChild(status), ControlOrder.size());
    // Indexes just outside the range, 15 and -1, must give null and not wrap around or return the
    // status again.
    QCOMPARE(window->child(ControlOrder.size() + 1), nullptr);
    QCOMPARE(window->child(-1), nullptr);
}

// The .moc include has to come after the class. A Q_OBJECT class declared in a .cpp file gets its
// meta-object code from there, and that code needs the full class definition.
PW_APP_TEST_MAIN(TestForm)
#include "tst_form.moc"
