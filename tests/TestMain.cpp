// Every test program runs inside the application object on the offscreen platform unless a display
// is chosen explicitly, so widget tests need no display server and see the default error handler.
#include "platform/widgets/Application.h"

#include <gtest/gtest.h>

#include <clocale>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    platform::TApplication application(argc, argv);
    // libmpv refuses a locale whose numbers are not written as in C; the application object has
    // just set the user's.
    std::setlocale(LC_NUMERIC, "C");
    application.SetTitle(QStringLiteral("Tonvale"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
