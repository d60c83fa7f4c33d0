/*
 * Tests SingleInstance, which lets one program claim a home folder. The first claim returns First;
 * a later claim on the same home returns Second and makes the first instance's callback run from
 * the run loop, and a different home has its own socket name and claims First. A socket left by a
 * program that ended is taken over, and a symbolic link at the lock path makes the claim fail
 * without creating the link's target.
 */
#include "ui/kit/desktop/SingleInstance.h"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <QLocalServer>

#include "app/RunLoop.h"
#include "support/Patience.h"
#include "support/TempHome.h"

namespace kelvo {
namespace {

TEST(SingleInstance, ASecondStartOnTheSameHomeRaisesTheFirstAndAnotherHomeRunsBeside) {
    test::TempFolder home;
    test::TempFolder other;
    int raised = 0;
    std::string error;
    SingleInstance first(home.path(), [&] { ++raised; });
    ASSERT_EQ(first.claim(&error), SingleInstance::Role::First) << error;

    // the same home, spelt another way
    SingleInstance second(home.path() + "/./", [] { FAIL() << "the second raised"; });
    EXPECT_EQ(second.claim(&error), SingleInstance::Role::Second) << error;
    // The first instance's callback runs from the main run loop, so the test waits for it instead
    // of checking at once.
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return raised == 1; }, test::kWaitSeconds));

    SingleInstance beside(other.path(), [] {});
    EXPECT_EQ(beside.claim(&error), SingleInstance::Role::First) << error;
    EXPECT_NE(SingleInstance::socketName(home.path()), SingleInstance::socketName(other.path()));
}

TEST(SingleInstance, AHomeLeftByAProgramThatEndedIsTakenAgain) {
    test::TempFolder home;
    std::string error;
    {
        SingleInstance ended(home.path(), [] {});
        ASSERT_EQ(ended.claim(&error), SingleInstance::Role::First) << error;
    }
    // a socket file left behind, as by a program that was killed
    QLocalServer stale;
    stale.listen(SingleInstance::socketName(home.path()));
    stale.close();
    int raised = 0;
    SingleInstance again(home.path(), [&] { ++raised; });
    ASSERT_EQ(again.claim(&error), SingleInstance::Role::First) << error;
    SingleInstance later(home.path(), [] {});
    EXPECT_EQ(later.claim(&error), SingleInstance::Role::Second) << error;
    EXPECT_TRUE(RunLoop::main().runUntil([&] { return raised == 1; }, test::kWaitSeconds));
}

TEST(SingleInstance, ALinkInPlaceOfTheLockIsNotFollowed) {
    test::TempFolder home;
    test::TempFolder elsewhere;
    const std::string target = elsewhere.path() + "/victim";
    // tablet.lock is replaced by a link to a path that does not exist; the claim must fail, name
    // the lock in its error, and leave the target uncreated.
    std::filesystem::create_symlink(target, home.path() + "/tablet.lock");
    std::string error;
    SingleInstance instance(home.path(), [] {});
    EXPECT_EQ(instance.claim(&error), SingleInstance::Role::Failed);
    EXPECT_NE(error.find("tablet.lock"), std::string::npos) << error;
    EXPECT_FALSE(std::filesystem::exists(target));
}

}  // namespace
}  // namespace kelvo
