#include "platform/widgets/Display.h"

#include <wayland-client.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <string_view>
#include <vector>

namespace platform {

namespace {

// The value of Qt's own option (-name value, or --name value), the last one given; or null.
const char* QtOption(int argc, char** argv, std::string_view name) {
    const char* value = nullptr;
    for (int i = 1; i + 1 < argc; ++i) {
        std::string_view argument = argv[i];
        if (argument.starts_with("--"))
            argument.remove_prefix(1);
        if (argument.starts_with('-') && argument.substr(1) == name)
            value = argv[++i];
    }
    return value;
}

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// The platforms Qt may try, in its notation: "name[:options]" separated by ';'.
std::vector<std::string> Platforms(int argc, char** argv) {
    const char* option = QtOption(argc, argv, "platform");
    const std::string list = option ? option : Environment("QT_QPA_PLATFORM");
    std::vector<std::string> platforms;
    std::string_view rest = list;
    while (!rest.empty()) {
        const std::string_view entry = rest.substr(0, rest.find(';'));
        rest.remove_prefix(std::min(rest.size(), entry.size() + 1));
        if (!entry.empty())
            platforms.emplace_back(entry.substr(0, entry.find(':')));
    }
    return platforms;
}

bool IsX11(std::string_view platform) {
    return platform == "xcb";
}
bool IsWayland(std::string_view platform) {
    return platform.starts_with("wayland");
}

// Why X11 cannot be used, or empty when its display answers.
std::string X11Problem(int argc, char** argv) {
    const char* option = QtOption(argc, argv, "display");
    const std::string name = option ? option : Environment("DISPLAY");
    if (name.empty())
        return "DISPLAY is not set";
    xcb_connection_t* connection = xcb_connect(name.c_str(), nullptr);
    const bool failed = xcb_connection_has_error(connection) != 0;
    xcb_disconnect(connection);
    return failed ? "the X display " + name + " does not answer" : "";
}

// Why Wayland cannot be used, or empty when its compositor answers.
std::string WaylandProblem() {
    const std::string name = Environment("WAYLAND_DISPLAY");
    if (name.empty())
        return "WAYLAND_DISPLAY is not set";
    // libwayland would complain on stderr itself; the program says it in its own one line.
    if (!name.starts_with('/') && Environment("XDG_RUNTIME_DIR").empty())
        return "the Wayland display " + name + " cannot be found without XDG_RUNTIME_DIR";
    wl_display* display = wl_display_connect(name.c_str());
    if (!display)
        return "the Wayland display " + name + " does not answer";
    wl_display_disconnect(display);
    return "";
}

} // namespace

std::string DisplayProblem(int argc, char** argv) {
    std::vector<std::string> platforms = Platforms(argc, argv);
    if (platforms.empty())
        platforms = {"xcb", "wayland"};
    std::string problems;
    for (const std::string& platform : platforms) {
        std::string problem;
        if (IsX11(platform))
            problem = X11Problem(argc, argv);
        else if (IsWayland(platform))
            problem = WaylandProblem();
        if (problem.empty())
            return "";
        problems += (problems.empty() ? "" : ", ") + problem;
    }
    return "no display to show the window on (" + problems + ")";
}

} // namespace platform
