// The program's entry: the application object creates the window and runs the message loop; the
// window is destroyed once the loop has ended (its own clean-up first, then its components).
#include "VuUnit.h"
#include "platform/widgets/Application.h"

#include <memory>

int main(int argc, char** argv) {
    // On X11 the window's pixels go with each update rather than through memory shared with the
    // server: the window is small and is updated once a buffer, and sharing would cost a round trip
    // to the server before each buffer's update and a completion event after it.
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM"))
        qputenv("QT_XCB_NO_MITSHM", "1");
    platform::TApplication application(argc, argv);
    application.SetTitle(QStringLiteral("Tonvale"));
    application.setDesktopFileName(QStringLiteral(TONVALE_APP_ID));
    application.CreateForm(VuForm);
    const std::unique_ptr<TVuForm> window(VuForm);
    const int result = application.Run();
    return result;
}
