// A window dragged by the compositor, where a window cannot place itself (Qt's Wayland platforms):
// the drag that a left press begins is handed to the compositor (QWindow::startSystemMove), which
// moves the window until the button is let go and keeps that release to itself. Before 6.8.1, Qt's
// Wayland platform never hears of it: Qt takes the button as still held, hands every later move to
// the widget that had the press, and arms no tooltip until the next click. So there, once the
// compositor has the drag, Qt is told of the release through its window-system interface, as a
// platform plugin reports input; later Qt sends that release itself. Where the window moves itself
// (X11), nothing is handed over.
#pragma once

class QWidget;

namespace platform {

// Hands the drag that the left press under way begins on the window to the compositor, where the
// compositor moves windows, and releases the left button in Qt.
void StartSystemMove(QWidget& window);

} // namespace platform
