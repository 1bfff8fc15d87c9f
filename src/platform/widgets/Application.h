// The application object: it creates the main window, runs the message loop, lets long-running
// handlers keep messages flowing (ProcessMessages, ProcessMessagesFor), and is the default error
// handler: an exception that escapes any event handler becomes a modal error box with its text,
// titled with the application's title, and the loop carries on. Over QApplication, whose nested
// loops (modal dialogs, message boxes, processEvents) keep delivering posted messages.
#pragma once

#include <QApplication>
#include <QString>

#include <chrono>
#include <exception>
#include <new>

namespace platform {

class TApplication : public QApplication {
public:
    TApplication(int& argc, char** argv);

    QString Title() const { return applicationDisplayName(); }
    void SetTitle(const QString& title) { setApplicationDisplayName(title); }

    // Creates the main window: the reference is set before the window is constructed, so that
    // it already names the window while the window builds itself.
    template <class TForm> void CreateForm(TForm*& reference) {
        void* memory = ::operator new(sizeof(TForm));
        reference = static_cast<TForm*>(memory);
        try {
            new (memory) TForm();
        } catch (...) {
            reference = nullptr;
            ::operator delete(memory);
            throw;
        }
        fMainForm = reference;
    }

    // Shows the main window and handles messages until it is closed.
    int Run();

    static void ProcessMessages();
    // Handles every message as it comes, as ProcessMessages does, until `duration` has passed,
    // sleeping while none is pending.
    static void ProcessMessagesFor(std::chrono::milliseconds duration);
    // Shows the error box for an exception that reached the application.
    void HandleException(const std::exception* error);

    // The last resort for exceptions that no handler call caught.
    bool notify(QObject* receiver, QEvent* event) override;

private:
    QWidget* fMainForm = nullptr;
};

// The one application object, while it exists.
TApplication* Application();

// Runs an event handler of the system. An exception that escapes it goes to the default error
// handler right here, so that it never unwinds through the toolkit's own frames.
template <class Handler> void CallHandler(Handler&& handler) noexcept {
    try {
        handler();
    } catch (const std::exception& error) {
        if (TApplication* application = Application())
            application->HandleException(&error);
    } catch (...) {
        if (TApplication* application = Application())
            application->HandleException(nullptr);
    }
}

} // namespace platform
