// The entry of test programs that need the application object and its window system.
#include "ErrorBoxWatcher.h"
#include "toolkit/widgets/Application.h"

#include <gtest/gtest.h>

int main(int argc, char* argv[]) {
    // Headless unless a test run asks for a real window system.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    TApplication application(argv[0]);
    ::testing::InitGoogleTest(&argc, argv);
    // No test may hang on an error box it did not expect: one left up for long is closed,
    // and the test that raised it fails.
    TErrorBoxWatcher lastResort(3000);
    lastResort.WhileShown = [](const TErrorBoxWatcher::TSeen& box) {
        ADD_FAILURE() << "unexpected error box: " << box.Text.toStdString();
    };
    return RUN_ALL_TESTS();
}
