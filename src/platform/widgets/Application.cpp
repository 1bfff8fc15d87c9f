/*
 * Runs the Qt event loop around the main window and catches exceptions that escape an event's
 * delivery, so that a failed handler leads to an error box and the loop goes on.
 */
#include "platform/widgets/Application.h"

#include <QMessageBox>

namespace platform {

namespace {
TApplication* gApplication = nullptr;
}

TApplication* Application() {
    return gApplication;
}

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
    gApplication = this;
}

// Without a main window the loop still runs.
int TApplication::Run() {
    if (fMainForm)
        fMainForm->show();
    return exec();
}

void TApplication::ProcessMessages() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void TApplication::HandleException(const std::exception* error) {
    const QString text = error ? QString::fromUtf8(error->what()) : QStringLiteral("Unknown error");
    QMessageBox box(QMessageBox::Critical, Title(), text, QMessageBox::Ok, activeWindow());
    box.exec();
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        HandleException(&error);
    } catch (...) {
        HandleException(nullptr);
    }
    // Reached only after an exception: the event then counts as not handled.
    return false;
}

} // namespace platform
