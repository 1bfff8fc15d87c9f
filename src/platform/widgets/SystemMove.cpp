#include "platform/widgets/SystemMove.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <QtGlobal>
#if QT_VERSION < QT_VERSION_CHECK(6, 8, 1)
#include <QCursor>
#include <qpa/qwindowsysteminterface.h>
#endif

namespace platform {

void StartSystemMove(QWidget& window) {
    // Each of Qt's Wayland platforms ("wayland", "wayland-egl", ...) is named so.
    if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        return;
    QWindow* handle = window.windowHandle();
    if (!handle || !handle->startSystemMove())
        return;
#if QT_VERSION < QT_VERSION_CHECK(6, 8, 1)
    // Queued behind the press being handled, at the pointer's place (where Qt saw the press), with
    // any other button still held.
    const QPoint at = QCursor::pos(handle->screen());
    QWindowSystemInterface::handleMouseEvent(
        handle, handle->mapFromGlobal(at), at, QGuiApplication::mouseButtons() & ~Qt::LeftButton,
        Qt::LeftButton, QEvent::MouseButtonRelease, QGuiApplication::keyboardModifiers());
#endif
}

} // namespace platform
