// The program's entry: the options are read and checked, then the application object creates the
// window and runs the message loop; the window is destroyed once the loop has ended (its own
// clean-up first, then its components).
#include "CommandLine.h"
#include "VuUnit.h"
#include "platform/wavein/CaptureSource.h"
#include "platform/wavein/SoundServerSources.h"
#include "platform/widgets/Application.h"
#include "platform/widgets/Display.h"

#include <clocale>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

// Bad input: exit code 2, as command-line programs give it.
constexpr int kBadInput = 2;
constexpr int kNoDisplay = 1;

int Refuse(const QString& error, int code) {
    std::fprintf(stderr, "tonvale: %s\n", qPrintable(error));
    return code;
}

// The program's arguments, and after them (Qt takes the last -platform given) the platform chosen
// for the display that answers, or with no display Qt's offscreen platform: the options can still
// be read, --help shown and bad input refused, where Qt would otherwise abort.
std::vector<char*> ApplicationArguments(int argc, char** argv, std::string& platform) {
    static char platformOption[] = "-platform";
    static char offscreen[] = "offscreen";
    std::vector<char*> arguments(argv, argv + argc);
    arguments.insert(arguments.end(),
                     {platformOption, platform.empty() ? offscreen : platform.data()});
    arguments.push_back(nullptr);
    return arguments;
}

// Qt's platform settings for a small window updated once a buffer, unless the user has set them.
void TuneDisplayUpdates() {
    // On X11 the window's pixels go with each update rather than through memory shared with the
    // server: sharing would cost a round trip to the server before each buffer's update and a
    // completion event after it.
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM"))
        qputenv("QT_XCB_NO_MITSHM", "1");
    // On Wayland, Qt checks every 100 ms after an update whether the compositor has answered its
    // frame callback, taking the window for hidden if not; compositors answer within milliseconds,
    // so each check only wakes the program, up to ten times a second while the picture moves.
    // Checked once a second, a hidden window still stops being drawn within a second.
    if (!qEnvironmentVariableIsSet("QT_WAYLAND_FRAME_CALLBACK_TIMEOUT"))
        qputenv("QT_WAYLAND_FRAME_CALLBACK_TIMEOUT", "1000");
}

} // namespace

int main(int argc, char** argv) {
    TuneDisplayUpdates();
    platform::DisplayChoice display = platform::ChooseDisplay(argc, argv);
    std::vector<char*> arguments = ApplicationArguments(argc, argv, display.fPlatform);
    int count = static_cast<int>(arguments.size()) - 1;
    platform::TApplication application(count, arguments.data());
    display.fX11Check.reset(); // Qt is connected now
    // libmpv refuses a locale whose numbers are not written as in C; the application object has
    // just set the user's.
    std::setlocale(LC_NUMERIC, "C");
    application.SetTitle(QStringLiteral("Tonvale"));
    application.setDesktopFileName(QStringLiteral(TONVALE_APP_ID));
    application.setApplicationVersion(QStringLiteral(TONVALE_VERSION));

    CommandLine commandLine;
    if (!commandLine.Parse(application.arguments()))
        return Refuse(commandLine.Error(), kBadInput);
    if (commandLine.TextRequested()) {
        commandLine.ShowRequestedText();
        return 0;
    }
    if (commandLine.NeedsSoundServer() &&
        !commandLine.CheckSource(platform::AskSoundServerSources()))
        return Refuse(commandLine.Error(), kBadInput);
    if (!display.fProblem.empty())
        return Refuse(QString::fromStdString(display.fProblem), kNoDisplay);
    platform::SetCaptureSource(commandLine.Source());

    application.CreateForm(VuForm);
    const std::unique_ptr<TVuForm> window(VuForm);
    const int result = application.Run();
    return result;
}
