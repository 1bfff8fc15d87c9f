// The display the application object will show its windows on. Qt aborts the program when its
// platform cannot reach a display, so the program asks first: through libxcb for X11 and
// libwayland-client for Wayland, following Qt's own choice of platform (its -platform and -display
// options, QT_QPA_PLATFORM). A platform that needs no display server (offscreen, vnc, eglfs, ...)
// is left to Qt.
#pragma once

#include <string>

namespace platform {

// Empty when a display answers or none is needed; otherwise one line saying what is missing.
std::string DisplayProblem(int argc, char** argv);

} // namespace platform
