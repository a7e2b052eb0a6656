#include "shell/Application.h"

#include <QWindow>

#include "shell/FailureReport.h"
#include "shell/Fonts.h"
#include "shell/MessageBox.h"
#include "shell/StartupMessages.h"

TApplication* Application = nullptr;

namespace {

// Posted by Terminate; whichever loop takes it ends the message box in hand.
const QEvent::Type QuitMessage = static_cast<QEvent::Type>(QEvent::registerEventType());

// Runs before QGuiApplication loads its platform plugin and opens the display (a base-class
// argument is the only place that early); returns argc unchanged.
int& holdStartupMessages(int& argc) {
    shell::HoldStartupMessages();
    return argc;
}

} // namespace

TApplication::TApplication(int& argc, char** argv) : QApplication(holdStartupMessages(argc), argv) {
    shell::ReleaseStartupMessages();
    Application = this;
    setApplicationName(QStringLiteral("pwbatch"));
    setApplicationVersion(QStringLiteral(PWBATCH_VERSION));
    // The application's title is empty; QWidget::setWindowTitle would
    // otherwise add applicationDisplayName to every empty caption.
    setApplicationDisplayName(QLatin1String(""));
    setQuitOnLastWindowClosed(false);
}

TApplication::~TApplication() {
    // The main window belongs to the application and goes first.
    ownedMainForm_.reset();
    mainForm_ = nullptr;
    if (clearReference_) {
        clearReference_();
    }
    Application = nullptr;
}

void TApplication::Initialize() {
    shell::PrepareFonts();
}

void TApplication::Run() {
    if (createMainForm_ && !mainForm_) {
        ownedMainForm_ = createMainForm_();
        SetMainForm(ownedMainForm_.get());
        mainForm_->show();
    }
    while (!terminated_) {
        processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
}

void TApplication::SetMainForm(QWidget* form) {
    if (mainForm_) {
        mainForm_->removeEventFilter(this);
    }
    mainForm_ = form;
    if (mainForm_) {
        mainForm_->installEventFilter(this);
    }
}

bool TApplication::eventFilter(QObject* watched, QEvent* e) {
    if (watched == mainForm_ && e->type() == QEvent::Close) {
        // Closing the main window ends the program once the message in hand
        // is done; the window stays until the normal end.
        e->ignore();
        Terminate();
        return true;
    }
    return QApplication::eventFilter(watched, e);
}

void TApplication::Terminate() {
    terminated_ = true;
    postEvent(this, new QEvent(QuitMessage));
}

void TApplication::ProcessMessages() {
    processEvents(QEventLoop::AllEvents);
}

void TApplication::Guard(const std::function<void()>& action) {
    try {
        action();
    } catch (...) {
        HandleException(std::current_exception());
    }
}

void TApplication::HandleException(std::exception_ptr failure) {
    const shell::Failure f = shell::DescribeFailure(failure);
    if (!f.Silent) {
        ShowException(f.Message);
    }
}

void TApplication::ShowException(const QString& message) {
    ShowMessage(shell::ReportText(message));
}

void TApplication::ShowMessage(const QString& text) {
    if (terminated_) {
        return; // closes at once, as if cancelled
    }
    shell::MessageBox box(text);
    // The box belongs to the main window, so that the windowing system keeps
    // it above that window (without this, X11 falls back to the application's
    // window group and Wayland to nothing). It has no parent widget, so the
    // toolkit still centres it on the screen where it may place windows.
    if (mainForm_ && mainForm_->windowHandle()) {
        box.winId();
        box.windowHandle()->setTransientParent(mainForm_->windowHandle());
    }
    openMessage_ = &box;
    box.exec();
    openMessage_ = nullptr;
}

bool TApplication::event(QEvent* e) {
    if (e->type() == QuitMessage) {
        if (openMessage_) {
            openMessage_->reject();
        }
        return true;
    }
    if (e->type() == QEvent::Quit) {
        // A quit from outside (session end) is a terminate request, not a
        // request to close every window first.
        Terminate();
        return true;
    }
    return QApplication::event(e);
}

bool TApplication::notify(QObject* receiver, QEvent* e) {
    // Handlers are guarded where they are connected; this is the last net for
    // a failure from any other handler, so it never reaches QCoreApplication's own
    // exception path (qFatal after an exception in an event handler).
    try {
        return QApplication::notify(receiver, e);
    } catch (...) {
        HandleException(std::current_exception());
        return true;
    }
}
