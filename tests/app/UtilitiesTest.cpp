/*
 * Covers IZENTCommon helpers and the Paths and NetworkInterfaces predicates beneath them: UUID and
 * device identifiers, and picking an address out of an echo page. Other tests decide from an
 * interface list whether the link counts as Wi-Fi, check file MD5 digests, and find a file by name
 * under the document folder without leaving it. File-system tests work inside a TempHome or
 * TempFolder, so the document folder starts empty. The last test shows ConfigFile::install
 * replacing the configuration that deviceModel reads first.
 */
#include <dirent.h>

#include <filesystem>
#include <regex>
#include <set>

#include <gtest/gtest.h>

#include "app/ConfigFile.h"
#include "app/IZENTCommon.h"
#include "app/Md5.h"
#include "app/NetworkInterfaces.h"
#include "app/Paths.h"
#include "support/TempHome.h"

namespace kelvo {
namespace {

namespace fs = std::filesystem;

TEST(Utilities, UuidIsFreshUppercase36Characters) {
    // Hex digits must be uppercase, and all 100 identifiers must differ.
    std::regex form("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$");
    std::set<std::string> seen;
    for (int i = 0; i < 100; ++i) {
        std::string id = IZENTCommon::uuid();
        EXPECT_TRUE(std::regex_match(id, form)) << id;
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 100u);
}

TEST(Utilities, DeviceIdIsStableWithoutDashes) {
    std::string id = IZENTCommon::deviceID();
    EXPECT_FALSE(id.empty());
    EXPECT_EQ(id.find('-'), std::string::npos);
    // A second call returns the same text, so the ID is stable within a run.
    EXPECT_EQ(IZENTCommon::deviceID(), id);
    EXPECT_EQ(IZENTCommon::version(), KELVO_VERSION);
}

TEST(Utilities, EchoPageGivesTheAddressAfterTheMarker) {
    // Only the spaced form with a closing quote yields an address; the compact form, an
    // unterminated value and empty text all give no value.
    EXPECT_EQ(
        IZENTCommon::addressFromEchoPage(R"(var returnCitySN = {"cip": "1.2.3.4", "cid": "x"};)"),
        "1.2.3.4");
    EXPECT_FALSE(IZENTCommon::addressFromEchoPage(R"({"cip":"1.2.3.4"})").has_value());
    EXPECT_FALSE(IZENTCommon::addressFromEchoPage(R"({"cip": "1.2.3.4)").has_value());
    EXPECT_FALSE(IZENTCommon::addressFromEchoPage("").has_value());
}

// Builds an interface that passes each check by default (up, IPv4, carrier, physical unless
// loopback), so a case changes only the property it tests.
NetworkInterfaces::Interface iface(const char* name, bool wireless = false, int arp = 1,
                                   const char* driver = "", bool loopback = false) {
    NetworkInterfaces::Interface i;
    i.name = name;
    i.up = true;
    i.loopback = loopback;
    i.hasIPv4 = true;
    i.carrier = true;
    i.physical = !loopback;
    i.wireless = wireless;
    i.arpType = arp;
    i.driver = driver;
    return i;
}

TEST(Utilities, WifiMeansAPhysicalLinkWithCarrierButNeverCellular) {
    // The loopback entry present in most cases never qualifies on its own.
    auto lo = iface("lo", false, 772, "", true);
    auto down = iface("eth1");
    down.up = false;
    auto unplugged = iface("enp3s0");
    unplugged.carrier = false;
    // virtual interfaces have no device behind them, whatever their link type says
    auto virtualOf = [](const char* name) {
        auto i = iface(name);
        i.physical = false;
        return i;
    };
    struct Case {
        const char* what;
        std::vector<NetworkInterfaces::Interface> interfaces;
        bool wifi;
    };
    // Wired Ethernet counts here. Cellular and ppp link types, USB tethering found by driver or
    // name, virtual links, and links that are down or unplugged do not. One qualifying interface
    // is enough, even beside cellular or virtual ones.
    const Case cases[] = {
        {"wireless", {lo, iface("wlp2s0", true)}, true},
        {"wired", {lo, iface("enp3s0")}, true},
        {"loopback only", {lo}, false},
        {"cellular modem only", {lo, iface("wwan0", false, 519)}, false},
        {"ppp only", {lo, iface("ppp0", false, 512)}, false},
        {"usb tethering", {lo, iface("enx001122", false, 1, "rndis_host")}, false},
        {"usb named", {lo, iface("usb0")}, false},
        {"down wired", {lo, down}, false},
        {"wired without a cable", {lo, unplugged}, false},
        {"container bridge and veth on cellular",
         {lo, virtualOf("docker0"), virtualOf("veth1a2b"), virtualOf("br-5f3"),
          iface("wwan0", false, 519)},
         false},
        {"tunnel", {lo, virtualOf("tun0")}, false},
        {"container bridge beside wireless",
         {lo, virtualOf("docker0"), iface("wlan0", true)},
         true},
        {"cellular and wired", {lo, iface("wwan0", false, 519), iface("eth0")}, true},
        {"nothing", {}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NetworkInterfaces::isWifi(c.interfaces), c.wifi) << c.what;
    }
}

TEST(Utilities, FileDigestReadsTheWholeFile) {
    test::TempHome home;
    std::string empty = home.path() + "/empty";
    test::writeFile(empty, "");
    // That is the MD5 of empty input. A missing path and a folder give no value instead of a
    // digest.
    EXPECT_EQ(IZENTCommon::fileMD5(empty), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_FALSE(IZENTCommon::fileMD5(home.path() + "/missing").has_value());
    EXPECT_FALSE(IZENTCommon::fileMD5(home.path()).has_value());
    // larger than one read, not a multiple of it
    std::string big((3 << 20) + 17, '\0');
    for (std::size_t i = 0; i < big.size(); ++i) {
        big[i] = static_cast<char>(i * 31 + 7);
    }
    test::writeFile(home.path() + "/big", big);
    EXPECT_EQ(IZENTCommon::fileMD5(home.path() + "/big"), Md5::of(big));
    // Splitting the input over two update calls must give the same digest as hashing it whole.
    Md5 streamed;
    streamed.update(big.substr(0, 1000));
    streamed.update(big.substr(1000));
    EXPECT_EQ(streamed.hexDigest(), Md5::of(big));
}

TEST(Utilities, FindingAFileByNameInTheDocumentFolder) {
    test::TempHome home;
    std::string docs = IZENTCommon::documentFolder();
    ASSERT_TRUE(Paths::ensureFolder(docs + "/history/deeper"));
    ASSERT_TRUE(Paths::ensureFolder(docs + "/photos"));
    test::writeFile(docs + "/history/deeper/report.doc", "x");
    test::writeFile(docs + "/.DS_Store", "x");
    // Folders are found as well as files, at any depth; the .DS_Store entry is never found,
    // although it exists.
    EXPECT_EQ(IZENTCommon::get_filename("photos"), docs + "/photos");
    EXPECT_EQ(IZENTCommon::get_filename("report.doc"), docs + "/history/deeper/report.doc");
    EXPECT_EQ(IZENTCommon::get_filename("absent.txt"), "");
    EXPECT_EQ(IZENTCommon::get_filename(".DS_Store"), "");
    EXPECT_TRUE(IZENTCommon::is_file_exist("report.doc"));
    EXPECT_FALSE(IZENTCommon::is_file_exist("absent.txt"));
    // With the folder's own path as the name, the folder itself is returned; a folder that does
    // not exist gives no value.
    EXPECT_EQ(IZENTCommon::listFileName(docs, docs), docs);
    EXPECT_FALSE(IZENTCommon::listFileName(docs + "/none", "x").has_value());
    // names that would address something outside the folder find nothing
    for (const char* hostile : {"..", "../..", "/etc/passwd", ""}) {
        EXPECT_EQ(IZENTCommon::get_filename(hostile), "") << hostile;
    }
}

TEST(Utilities, SearchDoesNotFollowLinksOutOfTheFolder) {
    test::TempHome home;
    test::TempFolder outside;
    test::writeFile(outside.path() + "/secret.txt", "x");
    std::string docs = IZENTCommon::documentFolder();
    ASSERT_TRUE(Paths::ensureFolder(docs));
    // The link points outside the document folder, so neither the link nor the file behind it may
    // be found.
    fs::create_directory_symlink(outside.path(), docs + "/link");
    EXPECT_EQ(IZENTCommon::get_filename("secret.txt"), "");
    EXPECT_EQ(IZENTCommon::get_filename("link"), "");
    // a link to its own folder would be walked into for ever
    ASSERT_TRUE(Paths::ensureFolder(docs + "/loop"));
    fs::create_directory_symlink(docs + "/loop", docs + "/loop/again");
    EXPECT_EQ(IZENTCommon::get_filename("nowhere.txt"), "");
}

// Some file systems report no entry types; the walk then asks each entry itself, and a link
// to a folder must still not count as one.
TEST(Utilities, EntriesOfUnknownTypeAreFoldersOnlyWhenTheyAreNoLinks) {
    // Every DT_UNKNOWN case forces the check to inspect the path itself: a real folder, a link to
    // it, a file and a missing name. The link must read as a link and never as a folder.
    test::TempFolder folder;
    ASSERT_TRUE(Paths::ensureFolder(folder.path() + "/real"));
    fs::create_directory_symlink(folder.path() + "/real", folder.path() + "/link");
    test::writeFile(folder.path() + "/file", "x");
    const struct {
        const char* name;
        unsigned char type;
        bool folder;
        bool link;
    } cases[] = {
        {"real", DT_UNKNOWN, true, false},  {"link", DT_UNKNOWN, false, true},
        {"file", DT_UNKNOWN, false, false}, {"gone", DT_UNKNOWN, false, false},
        {"real", DT_DIR, true, false},      {"link", DT_LNK, false, true},
    };
    for (const auto& c : cases) {
        const std::string path = folder.path() + "/" + c.name;
        EXPECT_EQ(Paths::isFolderEntry(c.type, path), c.folder) << c.name << " " << int(c.type);
        EXPECT_EQ(Paths::isLinkEntry(c.type, path), c.link) << c.name << " " << int(c.type);
    }
}

TEST(Utilities, DeviceModelComesFromTheConfigurationFirst) {
    ConfigFile config;
    config.set("device", "model", "Kelvo Pad");
    // install replaces the configuration. A configured model wins, and an empty configuration
    // still yields some model text.
    ConfigFile::install(config);
    EXPECT_EQ(IZENTCommon::deviceModel(), "Kelvo Pad");
    ConfigFile::install(ConfigFile());
    EXPECT_FALSE(IZENTCommon::deviceModel().empty());
}

}  // namespace
}  // namespace kelvo
