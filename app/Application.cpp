#include "app/Application.h"

#include <QDialog>
#include <QFont>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QWindow>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "rtl/SysUtils.h"

TApplication* Application = nullptr;

namespace {

// Posted by Terminate; whichever loop takes it ends the message box in hand.
const QEvent::Type QuitMessage = static_cast<QEvent::Type>(QEvent::registerEventType());

// The message box's text: wraps at its width (inside long words too) and
// grows with the text up to most of the screen, then scrolls.
class MessageText : public QTextEdit {
public:
    MessageText(const QString& text, int maxWidth, int maxHeight) {
        setReadOnly(true);
        setFrameShape(QFrame::NoFrame);
        setLineWrapMode(QTextEdit::WidgetWidth);
        setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        setPlainText(text);
        viewport()->setAutoFillBackground(false);
        setAttribute(Qt::WA_TranslucentBackground);
        setFocusPolicy(Qt::NoFocus);
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        document()->setDocumentMargin(0);

        const int ideal = static_cast<int>(document()->idealWidth()) + 2;
        const int width = qMax(1, qMin(ideal, maxWidth));
        document()->setTextWidth(width);
        const int height = qMin(static_cast<int>(document()->size().height()) + 2, maxHeight);
        setFixedSize(width + (height == maxHeight ? verticalScrollBar()->sizeHint().width() : 0),
                     height);
    }
};

// Messages the toolkit gives while it opens the display, held back so that a
// failure to open one ends in one clear line.
QtMessageHandler previousHandler = nullptr;
QList<std::pair<QtMsgType, QString>>* heldMessages = nullptr;

void startupMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtFatalMsg) {
        // Name the display of the platform that was asked for: Wayland's when
        // the program was told to run on Wayland, X11's otherwise.
        const char* platform = std::getenv("QT_QPA_PLATFORM");
        const bool wayland = platform && std::strncmp(platform, "wayland", 7) == 0;
        const char* variable = wayland ? "WAYLAND_DISPLAY" : "DISPLAY";
        const char* display = std::getenv(variable);
        const std::string which =
            display && *display ? display : std::string(variable) + " is not set";
        std::fprintf(stderr, "pwbatch: cannot show the window: no display could be opened (%s)\n",
                     which.c_str());
        std::_Exit(1);
    }
    heldMessages->append({type, message});
}

} // namespace

int& TApplication::guardStartup(int& argc) {
    heldMessages = new QList<std::pair<QtMsgType, QString>>;
    previousHandler = qInstallMessageHandler(startupMessages);
    return argc;
}

TApplication::TApplication(int& argc, char** argv) : QApplication(guardStartup(argc), argv) {
    qInstallMessageHandler(previousHandler);
    for (const auto& [type, message] : *heldMessages) {
        qt_message_output(type, QMessageLogContext(), message);
    }
    delete heldMessages;
    heldMessages = nullptr;
    Application = this;
    setApplicationName(QStringLiteral("pwbatch"));
    setApplicationVersion(QStringLiteral("1.0.0.0"));
    // Wayland has no window icons: the compositor finds the icon and the menu
    // entry by the app id, which the toolkit takes from this name.
    setDesktopFileName(QStringLiteral(PWBATCH_APP_ID));
    setQuitOnLastWindowClosed(false);
}

TApplication::~TApplication() {
    // The main window belongs to the application and goes first.
    if (ownsMainForm_) {
        delete mainForm_;
    }
    mainForm_ = nullptr;
    if (clearReference_) {
        clearReference_();
    }
    Application = nullptr;
}

void TApplication::Initialize() {
    // The description names a Traditional Chinese Ming face by its Chinese
    // name; map it to the one Debian ships.
    QFont::insertSubstitutions(QStringLiteral("新細明體"),
                               {QStringLiteral("AR PL UMing TW"), QStringLiteral("AR PL UMing HK"),
                                QStringLiteral("AR PL UMing CN")});
    // A Tahoma-metric face is shipped outside the font path on some systems;
    // take its regular and bold files from there when fontconfig lacks it.
    if (!QFontDatabase::families().contains(QStringLiteral("Tahoma"))) {
        for (const char* file :
             {"/usr/share/wine/fonts/tahoma.ttf", "/usr/share/wine/fonts/tahomabd.ttf"}) {
            QFontDatabase::addApplicationFont(QString::fromLatin1(file));
        }
    }
}

void TApplication::Run() {
    if (createMainForm_ && !mainForm_) {
        SetMainForm(createMainForm_());
        ownsMainForm_ = true;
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
    try {
        std::rethrow_exception(failure);
    } catch (const rtl::EAbort&) {
    } catch (const rtl::Exception& e) {
        ShowException(QString::fromStdU16String(e.Message()));
    } catch (const std::bad_alloc&) {
        ShowException(QStringLiteral("There is not enough memory for this"));
    } catch (const std::exception& e) {
        ShowException(QString::fromUtf8(e.what()));
    } catch (...) {
        ShowException(QStringLiteral("An unknown failure occurred"));
    }
}

QString TApplication::ReportText(const QString& message) {
    if (!message.isEmpty() && message.back().unicode() > u'.') {
        return message + QLatin1Char('.');
    }
    return message;
}

void TApplication::ShowException(const QString& message) {
    ShowMessage(ReportText(message));
}

void TApplication::ShowMessage(const QString& text) {
    if (terminated_) {
        return; // closes at once, as if cancelled
    }
    QDialog box;
    box.setWindowTitle(QString());
    box.setWindowModality(Qt::ApplicationModal);
    box.setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                       Qt::MSWindowsFixedSizeDialogHint);
    const QRect screen =
        (primaryScreen() ? primaryScreen()->availableGeometry() : QRect(0, 0, 1024, 768));
    auto* message = new MessageText(text, screen.width() / 2, screen.height() * 3 / 4);
    message->setObjectName(QStringLiteral("MessageText"));
    message->setAccessibleName(text.left(1000));
    auto* ok = new QPushButton(QStringLiteral("OK"));
    ok->setObjectName(QStringLiteral("OK"));
    ok->setIcon(QIcon()); // a plain button, whatever the style likes to add
    ok->setDefault(true);
    ok->setAutoDefault(true);
    QObject::connect(ok, &QPushButton::clicked, &box, &QDialog::accept);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(&box);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(message);
    layout->addLayout(buttons);
    ok->setFocus();
    // The box belongs to the main window, so that the windowing system keeps
    // it above that window (without this, X11 falls back to the application's
    // window group and Wayland to nothing). It has no parent widget, so the
    // toolkit still centres it on the screen where it may place windows.
    if (mainForm_ && mainForm_->windowHandle()) {
        box.winId();
        box.windowHandle()->setTransientParent(mainForm_->windowHandle());
    }

    openMessage_ = &box;
    // Esc and the close box reject the dialog; both only close it.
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
    // a failure from any other handler, so it never reaches the toolkit's own
    // exception path.
    try {
        return QApplication::notify(receiver, e);
    } catch (...) {
        HandleException(std::current_exception());
        return true;
    }
}
