/*
 * Checks the shared UserInfo object and its table form. userInfo() must return one instance for
 * all calls here, with a current-time text fixed at the first call. Each call replaces the target
 * it holds, which it keeps without owning it. bean2Dict turns a plain UserInfo into nine text
 * entries that leave the target out.
 */
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "app/Target.h"
#include "beans/Data2Json.h"
#include "service/UserInfo.h"
#include "support/TempHome.h"

namespace kelvo {
namespace {

TEST(UserInfoBean, OneInstanceWithATimestampTakenOnce) {
    test::TempHome home;
    auto first = UserInfo::userInfo(nullptr);
    auto second = UserInfo::userInfo(nullptr);
    EXPECT_EQ(first, second);
    ASSERT_TRUE(first->currentTime.has_value());
    const std::string& time = *first->currentTime;
    EXPECT_FALSE(time.empty());
    // Digits only, so the std::stoll below reads the whole text and not just a leading part of it.
    EXPECT_EQ(time.find_first_not_of("0123456789"), std::string::npos) << time;
    EXPECT_GT(std::stoll(time), 1600000000LL);
    EXPECT_EQ(second->currentTime, time);
}

TEST(UserInfoBean, EveryCallSetsTheTargetAndNoneClearsIt) {
    test::TempHome home;
    auto a = std::make_shared<Target>();
    auto b = std::make_shared<Target>();
    EXPECT_EQ(UserInfo::userInfo(a)->target(), a);
    EXPECT_EQ(UserInfo::userInfo(b)->target(), b);
    EXPECT_EQ(UserInfo::userInfo(nullptr)->target(), nullptr);
}

TEST(UserInfoBean, TargetIsNotOwned) {
    test::TempHome home;
    auto target = std::make_shared<Target>();
    auto info = UserInfo::userInfo(target);
    // Dropping the last owner must empty target(), so the info holds no strong reference to it.
    target.reset();
    EXPECT_EQ(info->target(), nullptr);
}

TEST(UserInfoBean, FieldTableHasTheAccountTextsAndAnUnmappedTarget) {
    test::TempHome home;
    UserInfo info;
    info.spacecapacity = "10737418240";
    info.productname = "标准版";
    Json dict = Data2Json::bean2Dict(info);
    EXPECT_EQ(dict.size(), 9u);
    EXPECT_EQ(dict["spacecapacity"], "10737418240");
    EXPECT_EQ(dict["productname"], "标准版");
    // A field left unset shows as the text (null) rather than being left out of the table.
    EXPECT_EQ(dict["uid"], "(null)");
    EXPECT_FALSE(dict.contains("target"));
}

}  // namespace
}  // namespace kelvo
