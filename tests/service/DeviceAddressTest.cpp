#include <gtest/gtest.h>

#include <string>

#include "app/ConfigFile.h"
#include "app/IZENTCommon.h"
#include "app/NetworkInterfaces.h"
#include "app/RunLoop.h"
#include "service/DeviceAddress.h"
#include "support/LoopbackServer.h"

namespace kelvo {
namespace {

// The echo page answers late; asking for the address must not wait for it: the run loop's
// thread asks when an upload is recorded.
TEST(DeviceAddressTest, TheAddressNeverWaitsForTheEchoPageAndKeepsItsAnswer) {
    test::LoopbackServer echo;
    echo.route("GET", "/cityjson", [&](const httplib::Request&, httplib::Response& res) {
        echo.wait(1.0);
        res.set_content(R"(var returnCitySN = {"cip": "203.0.113.7", "cname": "x"};)",
                        "text/plain");
    });
    ConfigFile config;
    config.set("endpoints", "ip_echo", echo.url("/"));
    ConfigFile::install(config);
    IZENTCommon::session().remove("deviceIPAdress");

    auto addresses = NetworkInterfaces::upIPv4Addresses();
    const std::string standIn = addresses.size() >= 2 ? addresses[1] : "127.0.0.1";
    // answered at once, before the page: the stand-in
    EXPECT_EQ(DeviceAddress::current(), standIn);
    EXPECT_EQ(DeviceAddress::current(), standIn);  // one look-up on its way, not two
    ASSERT_TRUE(RunLoop::main().runUntil(
        [] { return IZENTCommon::session().get("deviceIPAdress").has_value(); }, 15));
    EXPECT_EQ(DeviceAddress::current(), "203.0.113.7");
    EXPECT_EQ(DeviceAddress::lookUpNow(), "203.0.113.7");
    EXPECT_EQ(echo.requests().size(), 1u);

    IZENTCommon::session().remove("deviceIPAdress");
    ConfigFile::install(ConfigFile());
}

TEST(DeviceAddressTest, WithoutAnEchoServiceTheSecondInterfaceStandsInAndIsKept) {
    ConfigFile::install(ConfigFile());
    IZENTCommon::session().remove("deviceIPAdress");
    auto addresses = NetworkInterfaces::upIPv4Addresses();
    std::string expected = addresses.size() >= 2 ? addresses[1] : "127.0.0.1";
    EXPECT_EQ(DeviceAddress::lookUpNow(), expected);
    IZENTCommon::session().set("deviceIPAdress", "9.9.9.9");
    EXPECT_EQ(DeviceAddress::lookUpNow(), "9.9.9.9");
    EXPECT_EQ(DeviceAddress::current(), "9.9.9.9");
    IZENTCommon::session().remove("deviceIPAdress");
}

}  // namespace
}  // namespace kelvo
