#include "platform/widgets/Display.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QPluginLoader>
#include <QStringList>

#include <cctype>
#include <cstdlib>
#include <string_view>
#include <vector>

#include <wayland-client.h>
#include <xcb/xcb.h>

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

// Whether the session is a Wayland one in which the program takes Wayland first: not GNOME's, where
// it takes X11 through XWayland first, as Qt 5 did (Qt 6 itself takes Wayland there).
bool WaylandFirst() {
    std::string desktops =
        Environment("XDG_CURRENT_DESKTOP") + ":" + Environment("XDG_SESSION_DESKTOP");
    for (char& letter : desktops)
        letter = static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
    const bool wayland =
        !Environment("WAYLAND_DISPLAY").empty() || Environment("XDG_SESSION_TYPE") == "wayland";
    return wayland && desktops.find("gnome") == std::string::npos;
}

// The platforms Qt may try, in its notation: "name[:options]" separated by ';'. Without a choice
// of the user's, X11 and Wayland in the session's order.
std::vector<std::string> Platforms(int argc, char** argv) {
    const char* option = QtOption(argc, argv, "platform");
    const std::string list = option ? option : Environment("QT_QPA_PLATFORM");
    std::vector<std::string> platforms;
    std::string_view rest = list;
    while (!rest.empty()) {
        const std::string_view entry = rest.substr(0, rest.find(';'));
        rest.remove_prefix(std::min(rest.size(), entry.size() + 1));
        if (!entry.empty())
            platforms.emplace_back(entry);
    }
    if (platforms.empty())
        platforms = WaylandFirst() ? std::vector<std::string>{"wayland", "xcb"}
                                   : std::vector<std::string>{"xcb", "wayland"};
    return platforms;
}

// The folders Qt looks for platform plugins in, in its order: the platform plugin path given,
// then "platforms" in each library path (QT_PLUGIN_PATH's and Qt's own).
QStringList PluginFolders(int argc, char** argv) {
    QStringList folders;
    const char* option = QtOption(argc, argv, "platformpluginpath");
    const QString given = option ? QString::fromLocal8Bit(option)
                                 : qEnvironmentVariable("QT_QPA_PLATFORM_PLUGIN_PATH");
    if (!given.isEmpty())
        folders << given;
    for (const QString& path : QCoreApplication::libraryPaths())
        folders << path + QStringLiteral("/platforms");
    return folders;
}

// Whether a platform plugin for the name (case-insensitive, as Qt matches it) is installed. Read
// from each plugin's description, which Qt reads without loading the plugin.
bool HasPlugin(const std::string& name, const QStringList& folders) {
    const QString wanted = QString::fromStdString(name).toLower();
    for (const QString& folder : folders) {
        const QDir dir(folder);
        for (const QString& file : dir.entryList(QDir::Files)) {
            const QJsonObject description = QPluginLoader(dir.filePath(file)).metaData();
            if (!description.value(QStringLiteral("IID"))
                     .toString()
                     .startsWith(QStringLiteral(
                         "org.qt-project.Qt.QPA.QPlatformIntegrationFactoryInterface")))
                continue;
            const QJsonArray keys = description.value(QStringLiteral("MetaData"))
                                        .toObject()
                                        .value(QStringLiteral("Keys"))
                                        .toArray();
            for (const auto& key : keys)
                if (key.toString().toLower() == wanted)
                    return true;
        }
    }
    return false;
}

bool IsX11(std::string_view platform) {
    return platform == "xcb";
}
bool IsWayland(std::string_view platform) {
    return platform.starts_with("wayland");
}

// Why X11 cannot be used, or empty when its display answers; then `answered` is the connection.
std::string X11Problem(int argc, char** argv, XcbConnection& answered) {
    const char* option = QtOption(argc, argv, "display");
    const std::string name = option ? option : Environment("DISPLAY");
    if (name.empty())
        return "DISPLAY is not set";
    XcbConnection connection(xcb_connect(name.c_str(), nullptr));
    if (xcb_connection_has_error(connection.get()))
        return "the X display " + name + " does not answer";
    answered = std::move(connection);
    return "";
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

void XcbDisconnect::operator()(xcb_connection_t* connection) const {
    xcb_disconnect(connection);
}

DisplayChoice ChooseDisplay(int argc, char** argv) {
    const QStringList folders = PluginFolders(argc, argv);
    std::string problems;
    for (const std::string& platform : Platforms(argc, argv)) {
        const std::string name = platform.substr(0, platform.find(':'));
        std::string problem;
        XcbConnection x11;
        if (IsX11(name))
            problem = X11Problem(argc, argv, x11);
        else if (IsWayland(name))
            problem = WaylandProblem();
        if (problem.empty() && !HasPlugin(name, folders))
            problem = "Qt's platform plugin '" + name + "' is not installed";
        if (problem.empty())
            return {platform, "", std::move(x11)};
        problems += (problems.empty() ? "" : ", ") + problem;
    }
    return {"", "no display to show the window on (" + problems + ")", nullptr};
}

} // namespace platform
