#pragma once
// The application object: start-up, the message loop, the report of failures
// that escape a handler, and the end of the program.

#include <QApplication>
#include <QPointer>

#include <exception>
#include <functional>
#include <memory>

class QDialog;

class TApplication : public QApplication {
    Q_OBJECT
public:
    TApplication(int& argc, char** argv);
    ~TApplication() override;

    // Prepares fonts; nothing else depends on it.
    void Initialize();

    // Registers the main window class and the reference that will hold it;
    // nothing is created until Run.
    // The window is created from args when Run creates it.
    template <class Form, class... Args> void CreateForm(Form*& reference, Args... args) {
        createMainForm_ = [&reference, args...]() -> std::unique_ptr<QWidget> {
            auto form = std::make_unique<Form>(args...);
            reference = form.get();
            return form;
        };
        clearReference_ = [&reference] { reference = nullptr; };
    }

    // Creates the registered window hidden, shows it as the main window and
    // handles messages until Terminate; blocks while nothing is pending.
    void Run();

    // Sets the terminate flag and posts the quit message; the handler that
    // calls it goes on, and the loop ends after the message in hand.
    void Terminate();
    bool Terminated() const { return terminated_; }

    // Handles every pending message and returns as soon as none is left.
    void ProcessMessages();

    // Reports the failure in hand (an EAbort silently) and returns.
    void HandleException(std::exception_ptr failure);
    // Shows the failure's message with a full stop added where it lacks one.
    void ShowException(const QString& message);
    // The modal message box: empty caption, no icon, one OK button.
    void ShowMessage(const QString& text);

    // Makes form the main window: closing it terminates the application.
    // Run does this for the window it creates.
    void SetMainForm(QWidget* form);

    // Connects signal to handler with the window guard around it: a failure
    // escaping handler goes to HandleException, never into the toolkit.
    template <class Sender, class Signal>
    QMetaObject::Connection Connect(Sender* sender, Signal signal, QObject* context,
                                    std::function<void()> handler) {
        return QObject::connect(sender, signal, context,
                                [this, handler = std::move(handler)] { Guard(handler); });
    }
    // Runs action inside the window guard.
    void Guard(const std::function<void()>& action);

    bool notify(QObject* receiver, QEvent* event) override;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<std::unique_ptr<QWidget>()> createMainForm_;
    std::function<void()> clearReference_;
    std::unique_ptr<QWidget> ownedMainForm_;
    QWidget* mainForm_ = nullptr;
    bool terminated_ = false;
    QPointer<QDialog> openMessage_;
};

// The one application object of the process.
extern TApplication* Application;
