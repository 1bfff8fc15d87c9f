// The display the application object will show its windows on, and Qt's platform for it. Qt aborts
// the program when its platform cannot reach a display or its plugin is not installed, so the
// program asks first: through libxcb for X11 and libwayland-client for Wayland, and through the
// plugins' own descriptions for what is installed. It follows Qt's own choices (its -platform,
// -platformpluginpath and -display options, QT_QPA_PLATFORM, QT_QPA_PLATFORM_PLUGIN_PATH); where
// none is given, Wayland comes first in a Wayland session (as Qt has it, apart from GNOME's), X11
// first otherwise, and the other is taken when the first is missing. A platform that needs no
// display server (offscreen, vnc, eglfs, ...) only needs its plugin.
#pragma once

#include <memory>
#include <string>

struct xcb_connection_t;

namespace platform {

struct XcbDisconnect {
    void operator()(xcb_connection_t* connection) const;
};
using XcbConnection = std::unique_ptr<xcb_connection_t, XcbDisconnect>;

struct DisplayChoice {
    // The platform for Qt's -platform option, with its own options ("wayland", "xcb:..."); empty
    // when there is a problem.
    std::string fPlatform;
    // Empty when a display answers or none is needed; otherwise one line saying what is missing.
    std::string fProblem;
    // The connection that found the X display answering, to be kept until Qt has its own: an X
    // server resets when its last client leaves and turns away whoever connects meanwhile, and a
    // bare one (as xinit or a kiosk session starts it) has no client but this program.
    XcbConnection fX11Check;
};

DisplayChoice ChooseDisplay(int argc, char** argv);

} // namespace platform
