// Entry of the UI test programs: under Wine without a window manager they
// rerun themselves once with unmanaged windows, then run the tests with the
// shared environment.
#include "ui_driver.h"

using q32test::RerunWithUnmanagedWindows;
using q32test::UiEnvironment;

int main(int argc, char **argv) {
    int exitCode = 0;
    if (RerunWithUnmanagedWindows(&exitCode))
        return exitCode;
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new UiEnvironment);
    return RUN_ALL_TESTS();
}
