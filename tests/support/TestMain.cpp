#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "support/TempHome.h"

// Every test program runs with its home, configuration and XDG folders in a temporary
// folder, so that no test reads or writes the user's own files.
int main(int argc, char** argv) {
    static kelvo::test::TempFolder processHome("kelvo-test-home");
    ::setenv("HOME", processHome.path().c_str(), 1);
    ::setenv("KELVO_HOME", processHome.path().c_str(), 1);
    ::setenv("XDG_DATA_HOME", (processHome.path() + "/data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (processHome.path() + "/config").c_str(), 1);
    ::setenv("KELVO_CONFIG", "", 1);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
