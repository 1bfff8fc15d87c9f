#include "platform/widgets/Application.h"

#include <QDeadlineTimer>
#include <QMessageBox>
#include <QTimer>

#include <algorithm>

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

// Not a nested QEventLoop: entering one drops a quit already posted (the window closed just
// before), and the application's quit would end it early. `wake` only ends the wait at the
// deadline; it is armed again should it ever fire before.
void TApplication::ProcessMessagesFor(std::chrono::milliseconds duration) {
    const QDeadlineTimer deadline(duration, Qt::PreciseTimer);
    QTimer wake;
    wake.setTimerType(Qt::PreciseTimer);
    wake.setSingleShot(true);
    while (!deadline.hasExpired()) {
        if (!wake.isActive())
            wake.start(std::max<qint64>(deadline.remainingTime(), 1));
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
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
