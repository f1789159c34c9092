// The entry of test programs that need the application object and its window system.
#include "toolkit/Application.h"

#include <gtest/gtest.h>

int main(int argc, char* argv[]) {
    // Headless unless a test run asks for a real window system.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    TApplication application(argv[0]);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
