// The application shell: failure reports, the guard, the message box and the
// message loop services.
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "FormFixture.h"
#include "OwnProcess.h"
#include "rtl/SysUtils.h"
#include "shell/FailureReport.h"

// A handler body, and a way of closing a box, as table columns.
using Action = std::function<void()>;
using BoxAction = std::function<void(QDialog*)>;
// The test tables keep their cells through Qt's meta-type system, so both aliases are declared to
// it, at global scope and ahead of the addColumn and QFETCH calls that use them.
Q_DECLARE_METATYPE(Action)
Q_DECLARE_METATYPE(BoxAction)

namespace {

// Counts the paint events that reach a widget while it lives.
class PaintCounter : public QObject {
public:
    // Both the widget and the counter belong to the caller and must outlive this object: the
    // filter writes through the reference, and the destructor still calls into the widget.
    PaintCounter(QWidget* widget, int& paints) : widget_(widget), paints_(paints) {
        widget_->installEventFilter(this);
    }
    ~PaintCounter() override { widget_->removeEventFilter(this); }

protected:
    // Counts a paint before the widget handles it. Returning false passes the event on, so the
    // widget paints as usual.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == widget_ && event->type() == QEvent::Paint) {
            ++paints_;
        }
        return false;
    }

private:
    QWidget* widget_;
    int& paints_;
};

} // namespace

// Qt Test runs the private slots in the order they are declared, and a slot ending in _data
// supplies the rows for the slot of the same name. The tests share the global Application.
class TestShell : public QObject {
    Q_OBJECT
private slots:
    void reportText_data();
    void reportText();
    void guardReportsFailures_data();
    void guardReportsFailures();
    void abortIsSilent();
    void connectedHandlerIsGuarded();
    void messageBoxLooksPlain();
    void messageBoxCloses_data();
    void messageBoxCloses();
    void mainWindowBlockedWhileBoxIsOpen();
    void processMessagesHandlesPending();
    void processMessagesDoesNotWait();
    // Sets the terminate flag for good: runs in a process of its own.
    void terminateClosesOpenBox();
};

// The rows fit one rule: a full stop is added when the last character's code is above that of the
// full stop itself, 0x2E. So the comma (0x2C) and hyphen (0x2D) stay as they are, while the slash
// (0x2F), digits, colon, question mark and letters gain one.
void TestShell::reportText_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("ends in a letter") << "abc"
                                      << "abc.";
    QTest::newRow("ends in a digit") << "abc 1"
                                     << "abc 1.";
    QTest::newRow("ends in a full stop") << "abc."
                                         << "abc.";
    QTest::newRow("ends in a question mark") << "why?"
                                             << "why?.";
    QTest::newRow("ends in a colon") << "see:"
                                     << "see:.";
    QTest::newRow("ends in a comma") << "a,"
                                     << "a,";
    QTest::newRow("ends in a hyphen") << "a-"
                                      << "a-";
    QTest::newRow("ends in an exclamation mark") << "a!"
                                                 << "a!";
    QTest::newRow("ends in a parenthesis") << "(a)"
                                           << "(a)";
    QTest::newRow("ends in a blank") << "a "
                                     << "a ";
    QTest::newRow("ends in an apostrophe") << "''x''"
                                           << "''x''";
    QTest::newRow("ends in a slash") << "a/"
                                     << "a/.";
    QTest::newRow("ends in a Chinese character")
        << QString::fromUtf16(u"處理中") << QString::fromUtf16(u"處理中.");
    // The full-width stop is U+3002, far above 0x2E, so it counts like a letter and a second stop
    // follows it.
    QTest::newRow("ends in a full-width full stop")
        << QString::fromUtf16(u"好。") << QString::fromUtf16(u"好。.");
    // There is no last character to judge, so nothing is added.
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("conversion failure") << "''abc'' is not a valid integer value"
                                        << "''abc'' is not a valid integer value.";
}

void TestShell::reportText() {
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QCOMPARE(shell::ReportText(message), shown);
}

// The failures differ in type, and the expected texts have been through the same ending rule as in
// reportText: "went wrong" gains a stop, "stopped." keeps its single one.
void TestShell::guardReportsFailures_data() {
    QTest::addColumn<Action>("failing");
    QTest::addColumn<QString>("shown");
    QTest::newRow("conversion failure")
        << Action([] { rtl::StrToInt(u"x"); }) << "''x'' is not a valid integer value.";
    QTest::newRow("plain failure")
        << Action([] { throw rtl::Exception(std::u16string(u"went wrong")); }) << "went wrong.";
    QTest::newRow("failure ending in a stop")
        << Action([] { throw rtl::EConvertError(std::u16string(u"stopped.")); }) << "stopped.";
    QTest::newRow("standard library failure")
        << Action([] { throw std::runtime_error("std failure"); }) << "std failure.";
}

void TestShell::guardReportsFailures() {
    QFETCH(Action, failing);
    QFETCH(QString, shown);
    // Made before the guard runs, so that it is already watching when the report comes up.
    MessageWatcher watcher;
    bool after = false;
    Application->Guard([&] {
        failing();
        after = true;
    });
    QVERIFY(!after); // the rest of the handler does not run
    // Comparing whole lists also proves that there was exactly one report.
    QCOMPARE(watcher.texts, QStringList{shown});
    QCOMPARE(watcher.titles, QStringList{QString()});
}

void TestShell::abortIsSilent() {
    MessageWatcher watcher;
    // The guard has to swallow this one: if it got out, it would leave the test function as an
    // uncaught exception.
    Application->Guard([] { throw rtl::EAbort(); });
    // Gives a box that was merely scheduled time to appear; checking at once could pass too early.
    QTest::qWait(30);
    QVERIFY(watcher.texts.isEmpty());
}

void TestShell::connectedHandlerIsGuarded() {
    MessageWatcher watcher;
    QPushButton button;
    int runs = 0;
    // Qt does not support exceptions that escape a slot into the signal's emission, so the failure
    // has to be caught inside the connected handler.
    Application->Connect(&button, &QPushButton::clicked, &button, [&] {
        ++runs;
        throw rtl::Exception(std::u16string(u"from a click"));
    });
    // click() emits the signal directly, so the handler has run by the time it returns.
    button.click();
    button.click();
    QCOMPARE(runs, 2); // the loop goes on after each report
    QCOMPARE(watcher.texts, (QStringList{"from a click.", "from a click."}));
}

void TestShell::messageBoxLooksPlain() {
    // The starting values are ones the checks below reject, so the test fails if the timer's body
    // never gets to fill them in.
    QString title = "unset";
    int buttons = -1;
    QString buttonText;
    bool isDefault = false;
    bool hasIcon = true;
    Qt::WindowFlags flags;
    // Set up before ShowMessage, which does not return until the box is closed. The timer fires
    // inside the box's own event loop, and what it reads is copied out for checking afterwards.
    QTimer::singleShot(20, this, [&] {
        auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        QVERIFY(box);
        title = box->windowTitle();
        flags = box->windowFlags();
        const auto all = box->findChildren<QPushButton*>();
        buttons = all.size();
        buttonText = all.value(0)->text();
        isDefault = all.value(0)->isDefault();
        hasIcon = !all.value(0)->icon().isNull();
        QCOMPARE(box->windowModality(), Qt::ApplicationModal);
        // Ends the box's loop, which lets ShowMessage return.
        box->accept();
    });
    Application->ShowMessage("plain");
    QCOMPARE(title, QString());
    QCOMPARE(buttons, 1);
    QCOMPARE(buttonText, QStringLiteral("OK"));
    QVERIFY(isDefault);
    QVERIFY(!hasIcon);
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(!(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
}

void TestShell::messageBoxCloses_data() {
    QTest::addColumn<BoxAction>("closing");
    QTest::newRow("Enter") << BoxAction([](QDialog* box) { QTest::keyClick(box, Qt::Key_Return); });
    QTest::newRow("Esc") << BoxAction([](QDialog* box) { QTest::keyClick(box, Qt::Key_Escape); });
    QTest::newRow("OK button") << BoxAction(
        [](QDialog* box) { QTest::mouseClick(box->findChild<QPushButton*>(), Qt::LeftButton); });
    QTest::newRow("close box") << BoxAction([](QDialog* box) { box->close(); });
}

void TestShell::messageBoxCloses() {
    QFETCH(BoxAction, closing);
    bool seen = false;
    QTimer::singleShot(20, this, [&] {
        auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        QVERIFY(box);
        seen = true;
        closing(box);
    });
    // If the way of closing under test has no effect, ShowMessage would block for good. After five
    // seconds this timer rejects the box, so the row fails instead of hanging.
    QTimer failsafe;
    failsafe.setSingleShot(true);
    bool timedOut = false;
    connect(&failsafe, &QTimer::timeout, this, [&] {
        timedOut = true;
        if (auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            box->reject();
        }
    });
    failsafe.start(5000);
    Application->ShowMessage("close me");
    QVERIFY(seen);
    QVERIFY(!timedOut);
}

void TestShell::mainWindowBlockedWhileBoxIsOpen() {
    QWidget window;
    auto* button = new QPushButton("b", &window);
    window.show();
    // The window must be on screen first, since the test needs its native handle for clicks and
    // real paint events.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QSignalSpy clicks(button, &QPushButton::clicked);
    bool blocked = false;
    bool repainted = false;
    QTimer::singleShot(20, this, [&] {
        blocked = QApplication::activeModalWidget() != nullptr;
        // Through the window system, where a modal box blocks input.
        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, button->geometry().center());
        // The window behind the box still paints: a paint event reaches it.
        int paints = 0;
        // Installed before update(), which only schedules a paint; the wait that follows runs the
        // events that deliver it.
        PaintCounter counter(&window, paints);
        window.update();
        repainted = QTest::qWaitFor([&] { return paints > 0; }, 5000);
        QApplication::activeModalWidget()->close();
    });
    Application->ShowMessage("modal");
    QVERIFY(blocked);
    QVERIFY(repainted);
    QCOMPARE(clicks.count(), 0);
    // The same click at the same point now counts, which shows that the earlier one missed because
    // of the box and not because of its position. The button is a direct child, so its geometry is
    // already in window coordinates.
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, button->geometry().center());
    QCOMPARE(clicks.count(), 1);
}

void TestShell::processMessagesHandlesPending() {
    int handled = 0;
    const auto handle = [&] { ++handled; };
    QMetaObject::invokeMethod(this, handle, Qt::QueuedConnection);
    QMetaObject::invokeMethod(this, handle, Qt::QueuedConnection);
    // Queued calls wait in the event queue, so neither has run yet; a single ProcessMessages call
    // must then handle both.
    QCOMPARE(handled, 0);
    Application->ProcessMessages();
    QCOMPARE(handled, 2);
}

void TestShell::processMessagesDoesNotWait() {
    Application->ProcessMessages(); // drain
    bool fired = false;
    QTimer::singleShot(3000, this, [&] { fired = true; });
    Application->ProcessMessages();
    // Waiting for the next message would have meant waiting for the timer.
    QVERIFY(!fired);
}

void TestShell::terminateClosesOpenBox() {
    PW_RUN_IN_OWN_PROCESS();
    QVERIFY(!Application->Terminated());
    // Terminate is called from within the open box's loop and has to close that box, so that
    // ShowMessage returns before the five-second failsafe steps in.
    QTimer::singleShot(20, this, [] { Application->Terminate(); });
    QTimer failsafe;
    bool timedOut = false;
    connect(&failsafe, &QTimer::timeout, this, [&] {
        timedOut = true;
        if (auto* box = QApplication::activeModalWidget()) {
            box->close();
        }
    });
    failsafe.start(5000);
    Application->ShowMessage("closed by terminate");
    QVERIFY(!timedOut);
    QVERIFY(Application->Terminated());
    // With the flag set, a new box closes at once.
    MessageWatcher watcher;
    Application->ShowMessage("never shown");
    QVERIFY(watcher.texts.isEmpty());
}

PW_APP_TEST_MAIN(TestShell)
#include "tst_shell.moc"
