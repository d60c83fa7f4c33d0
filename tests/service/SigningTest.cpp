/*
 * Checks how service calls are signed and addressed. For each call built by CallIndex, the signing
 * text is a secret followed by name-value pairs sorted by name. The signature is the MD5 of that
 * text in the call's chosen case, and it ends the address as mox_key. Further cases pin the sort
 * order, empty values, values escaped in addresses but raw in signing texts, and the address rule
 * of UrlEscape.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/IZENTCommon.h"
#include "service/CallIndex.h"
#include "service/Signer.h"
#include "service/UrlEscape.h"

namespace kelvo {
namespace {

const std::string S = "SECRET";
const std::string T = "1700000000";
const std::string I = "SID42";
// These JSON texts pass through unchanged: their inner spaces stay in the signing text and become
// %20 only in the address.
const std::string kFields =
    R"(["size", "createTime", "modifyTime", "url","fileCount", "dirCount", "md5"])";
const std::string kAttrs =
    R"(["product.spacecapacity", "profile.usedspacecapacity","profile.spaceextcapacity","product.fileuploadsize","user.username","user.uid","product.productname"])";

// Upload calls sign with their own secret, UPSECRET, in place of S. The other values reappear in
// the expected texts as mox_tstr, mox_filename, mox_fid and mox_fsize.
CallIndex::Upload upload() {
    return {"http://127.0.0.1:9000", "UPSECRET", T, "TSTR", "a.jpg", "f00d", "1234"};
}

struct Row {
    const char* operation;
    ServiceCall call;
    std::string signingText;
};

// In each expected text the names appear in byte order. For example, attrs comes before mox_sid,
// and height before mox_sid ('h' < 'm'). Path, reserve and width come after mox_ts, because they
// start with letters after 'm'.
TEST(Signing, EveryCallOfTheIndexSignsItsTemplate) {
    const std::vector<Row> rows = {
        {"mox.auth.createClient", CallIndex::createClient(S, "DEV", "1001", T),
         S + "deviceDEVmox_app1001mox_svcmox.auth.createClientmox_ts" + T + "type1"},
        {"sign-in", CallIndex::signIn(S, "CLIENT", "1001", T),
         S + "clientCLIENTmox_app1001mox_ts" + T},
        {"mox.user.getInfo", CallIndex::getInfo(S, I, T, kAttrs),
         S + "attrs" + kAttrs + "mox_sid" + I + "mox_svcmox.user.getInfomox_ts" + T},
        {"mox.auth.forgotPassword", CallIndex::forgotPassword(S, "alice", T),
         S + "accountalicemox_app48257mox_svcmox.auth.forgotPasswordmox_ts" + T},
        {"mox.auth.update",
         CallIndex::authUpdate(S, "alice", R"({"password":"n"})", "KEY", "1001", T),
         S +
             "accountaliceattributes{\"password\":\"n\"}keyKEYmox_app1001mox_svcmox.auth.updatemox_"
             "ts" +
             T},
        {"mox.vfs.lsdir", CallIndex::lsdir(S, I, T, kFields, "/Netdisk/照片"),
         S + "fields" + kFields + "mox_sid" + I + "mox_svcmox.vfs.lsdirmox_ts" + T +
             "path/Netdisk/照片"},
        {"mox.vfs.getattr", CallIndex::getattr(S, I, T, kFields, R"(["/Netdisk/a.txt"])"),
         S + "fields" + kFields + "files[\"/Netdisk/a.txt\"]mox_sid" + I +
             "mox_svcmox.vfs.getattrmox_ts" + T},
        {"mox.vfs.rmfile", CallIndex::rmfile(S, I, T, R"(["/Netdisk/a.txt"])"),
         S + "files[\"/Netdisk/a.txt\"]mox_sid" + I + "mox_svcmox.vfs.rmfilemox_ts" + T +
             "reservetrue"},
        {"mox.vfs.movefile",
         CallIndex::movefile(S, I, T, R"(["/Netdisk/a.txt"])", "/Netdisk/b.txt"),
         S + "files[\"/Netdisk/a.txt\"]mox_sid" + I + "mox_svcmox.vfs.movefilemox_ts" + T +
             "path/Netdisk/b.txt"},
        {"mox.vfs.setattr", CallIndex::setattr(S, I, T, R"({"/Netdisk":{"update":[]}})"),
         S + "files{\"/Netdisk\":{\"update\":[]}}mox_sid" + I + "mox_svcmox.vfs.setattrmox_ts" + T},
        {"mox.vfs.mkfile",
         CallIndex::mkfile(S, I, T, R"([{"type":"Directory","name":"/Netdisk/x"}])"),
         S + "files[{\"type\":\"Directory\",\"name\":\"/Netdisk/x\"}]mox_sid" + I +
             "mox_svcmox.vfs.mkfilemox_ts" + T},
        {"mox.vfs.upauth", CallIndex::upauth(S, I, T, "kelvo-tablet"),
         S + "cnamekelvo-tabletmox_sid" + I + "mox_svcmox.vfs.upauthmox_ts" + T},
        {"mox.vfs.fpe.image.resize", CallIndex::imageResize(S, I, T, R"(["/Netdisk/a.png"])"),
         S + "files[\"/Netdisk/a.png\"]height48mox_sid" + I +
             "mox_svcmox.vfs.fpe.image.resizemox_ts" + T + "width48"},
        {"upload start", CallIndex::upInit(upload()),
         "UPSECRETmox_app1mox_fidf00dmox_filenamea.jpgmox_fmtJSONmox_fsize1234mox_tconmox_ts" + T +
             "mox_tstrTSTRmox_ver1.0"},
        {"upload resume", CallIndex::upRetcon(upload(), "0-99", "abc"),
         "UPSECRETmox_app1mox_fconabcmox_fidf00dmox_filenamea.jpgmox_fmtJSONmox_fsize1234mox_"
         "range0-99mox_tconmox_ts" +
             T + "mox_tstrTSTRmox_ver1.0"},
        {"upload block", CallIndex::upBlk(upload(), "0-99"),
         "UPSECRETmox_app1mox_fidf00dmox_filenamea.jpgmox_fmtJSONmox_fsize1234mox_range0-99mox_"
         "tconmox_ts" +
             T + "mox_tstrTSTRmox_ver1.0"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.operation);
        EXPECT_EQ(row.call.signingText(), row.signingText);
        // The digest is taken from the expected text, not from the call's own, so the hashing is
        // checked apart from the text.
        std::string lower = IZENTCommon::md5(row.signingText);
        // Calls whose signatureKind is Lower use the lower-case hex digest as it is; every other
        // kind is compared with the same digest in upper case.
        if (row.call.signatureKind == ServiceCall::Signature::Lower) {
            EXPECT_EQ(row.call.signature(), lower);
        } else {
            std::string upper = lower;
            for (char& c : upper) {
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            }
            EXPECT_EQ(row.call.signature(), upper);
        }
        // the signature is always the last parameter of the address
        std::string url = row.call.url();
        // rfind('&') + 1 starts at the last parameter, so this fails if mox_key stands anywhere
        // but at the end.
        EXPECT_EQ(url.substr(url.rfind('&') + 1), "mox_key=" + row.call.signature());
    }
}

TEST(Signing, Md5IsLowercaseHexAndStopsAtNul) {
    EXPECT_EQ(IZENTCommon::md5(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(IZENTCommon::md5("abc"), "900150983cd24fb0d6963f7d28e17f72");
    // md5 of the seven bytes "abc\0def" equals md5 of "abc", so md5 hashes only up to the first
    // NUL. dataMD5 gives a different digest for the same bytes, so it reads past the NUL.
    EXPECT_EQ(IZENTCommon::md5(std::string("abc\0def", 7)), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(IZENTCommon::dataMD5(std::string("abc\0def", 7)), "a5e4d5963ae44c1f4bfb37b1a3d55a3c");
}

// mox_key is left out of the signing text, and names compare byte by byte. Fields comes before
// files ('e' < 'l'), and mox_ts before mox_tstr because a prefix sorts first.
TEST(Signing, NamesSortByteByByteWithPrefixesFirst) {
    CallParams params = {
        {"mox_tstr", "b"}, {"mox_ts", "a"}, {"files", "f"}, {"fields", "x"}, {"mox_key", "never"}};
    EXPECT_EQ(Signer::signingText("K", params), "Kfieldsxfilesfmox_tsamox_tstrb");
}

// An empty value adds only its name: mox_tcon with "" becomes "mox_tcon", still placed after "a1"
// by the sort.
TEST(Signing, EmptyValueContributesItsNameAlone) {
    EXPECT_EQ(Signer::signingText("K", {{"mox_tcon", ""}, {"a", "1"}}), "Ka1mox_tcon");
}

// In the address each value is percent-escaped while commas and slashes stay. For example, quotes
// become %22, spaces %20, brackets %5B and %5D, and the UTF-8 bytes of 照片 %E7%85%A7%E7%89%87. The
// signature is still computed over the raw values.
TEST(ServiceAddress, ListingEscapesValuesButSignsThemRaw) {
    ServiceCall call = CallIndex::lsdir(S, I, T, kFields, "/Netdisk/照片");
    EXPECT_EQ(call.url(),
              "http://127.0.0.1:8580/rest.php?fields=%5B%22size%22,%20%22createTime%22,%20"
              "%22modifyTime%22,%20%22url%22,%22fileCount%22,%20%22dirCount%22,%20%22md5%22%5D"
              "&mox_sid=SID42&mox_svc=mox.vfs.lsdir&mox_ts=1700000000"
              "&path=/Netdisk/%E7%85%A7%E7%89%87&mox_key=" +
                  call.signature());
}

// This call's address is not in sorted order: mox_svc comes first, then account, attributes, key,
// mox_app and mox_ts, and the signature is cut off at "&mox_key=".
TEST(ServiceAddress, PasswordChangeKeepsItsOwnParameterOrder) {
    ServiceCall call = CallIndex::authUpdate(S, "alice", "{}", "KEY", "1001", T);
    EXPECT_EQ(call.url().substr(0, call.url().find("&mox_key=")),
              "http://127.0.0.1:8580/rest.php?mox_svc=mox.auth.update&account=alice"
              "&attributes=%7B%7D&key=KEY&mox_app=1001&mox_ts=1700000000");
}

// Recovery sends mox_app=73515 but signs with mox_app48257, so the signed value is not read back
// from the address.
TEST(ServiceAddress, RecoverySendsOneNumberAndSignsAnother) {
    ServiceCall call = CallIndex::forgotPassword(S, "alice", T);
    EXPECT_NE(call.url().find("mox_app=73515&"), std::string::npos);
    EXPECT_NE(call.signingText().find("mox_app48257"), std::string::npos);
}

TEST(ServiceAddress, ReservedMarksInAValueAreEscapedInsideIt) {
    // Each of & = + # ? % inside a value is escaped, so it cannot end the parameter early or start
    // a fragment. The signing text keeps the raw name, and unescape restores it exactly.
    const std::string name = "/Netdisk/a&b=c+d#e?f%g.txt";
    ServiceCall call = CallIndex::lsdir(S, I, T, "[]", name);
    EXPECT_NE(call.url().find("&path=/Netdisk/a%26b%3Dc%2Bd%23e%3Ff%25g.txt&"), std::string::npos);
    EXPECT_NE(call.signingText().find("path" + name), std::string::npos);
    EXPECT_EQ(UrlEscape::unescape(UrlEscape::escapeValue(name)), name);
}

TEST(ServiceAddress, JsonTextsInValuesAreEscapedAsJson) {
    // filesText wraps one path in a JSON array, escaping quotes and backslashes; non-ASCII
    // characters pass through unescaped.
    EXPECT_EQ(CallIndex::filesText(R"(/Netdisk/say "hi"\x)"), R"(["/Netdisk/say \"hi\"\\x"])");
    EXPECT_EQ(CallIndex::filesText("/Netdisk/照片"), "[\"/Netdisk/照片\"]");
}

struct EscapeCase {
    const char* input;
    const char* url;
};

// escapeUrl keeps reserved marks such as & = ? + as they are. It escapes spaces, the characters of
// the third case, non-ASCII bytes and '#'. A '%' already followed by two hex digits is kept, while
// a lone '%' becomes %25.
TEST(UrlEscapeRule, AddressRuleLeavesMarksAndEscapesTheExcluded) {
    const EscapeCase cases[] = {
        {"http://h/a b", "http://h/a%20b"},
        {"http://h/?a=1&b=2+3", "http://h/?a=1&b=2+3"},
        {"http://h/<>{}|\\^[]`\"", "http://h/%3C%3E%7B%7D%7C%5C%5E%5B%5D%60%22"},
        {"http://h/!$&'()*+,-./:;=?@_~", "http://h/!$&'()*+,-./:;=?@_~"},
        {"http://h/照", "http://h/%E7%85%A7"},
        {"http://h/50%25", "http://h/50%25"},
        {"http://h/100%", "http://h/100%25"},
        {"http://h/#x", "http://h/%23x"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UrlEscape::escapeUrl(c.input), c.url) << c.input;
    }
}

TEST(Timestamp, IsWholeSecondsSince1970) {
    // Only the form is checked: a non-empty run of digits larger than T, since the exact clock
    // value cannot be known.
    std::string ts = Signer::timestamp();
    ASSERT_FALSE(ts.empty());
    EXPECT_EQ(ts.find_first_not_of("0123456789"), std::string::npos);
    EXPECT_GT(std::stoll(ts), 1700000000LL);
}

}  // namespace
}  // namespace kelvo
