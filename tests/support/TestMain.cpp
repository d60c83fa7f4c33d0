/*
 * Isolates the process's home folders before gtest starts and any test runs.
 */
#include <gtest/gtest.h>

#include "support/TempHome.h"

int main(int argc, char** argv) {
    kelvo::test::isolateProcessHome();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
