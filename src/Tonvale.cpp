// The program's entry: the application object creates the window and runs the message loop; the
// window is destroyed once the loop has ended (its own clean-up first, then its components).
#include "VuUnit.h"
#include "platform/Application.h"

#include <memory>

int main(int argc, char** argv) {
    platform::TApplication application(argc, argv);
    application.SetTitle(QStringLiteral("Tonvale"));
    application.setDesktopFileName(QStringLiteral(TONVALE_APP_ID));
    application.CreateForm(VuForm);
    const std::unique_ptr<TVuForm> window(VuForm);
    const int result = application.Run();
    return result;
}
