/*
 * Exercises block uploads, downloads with ranges, thumbnails and the test-only control endpoints,
 * mostly through ServerFixture, whose alice_ and bob_ peers hold sessions and whose control() peer
 * drives /_control/. The upload conversation is observed through the step statuses that
 * ServerPeer::upload collects; downloads go through fetch, which posts to the path of a file URL
 * with the device headers; thumbnail calls answer with text that holds an http: address. Switches
 * set through /_control/faults stay on until reset, so tests that set them reset around their use.
 * The tests without the fixture start their own ServerProcess for request records, restart and
 * demo data.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <png.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "ServerFixture.h"
#include "server/DemoSeed.h"
#include "server/Thumbnailer.h"

namespace kelvo::server::test {
namespace {

class TransferTest : public ServerFixture {
  protected:
    static std::string content(std::size_t size, unsigned seed) {
        return DemoSeed::noise(size, seed);
    }
    // Headers are taken by value so the caller's set stays unchanged; httplib::Headers is a
    // multimap, so insert adds DI and cname even if the caller already gave them.
    ServerPeer::Reply fetch(ServerPeer& peer, const std::string& url,
                            httplib::Headers headers = {}) {
        headers.insert({"DI", ServerPeer::kDi});
        headers.insert({"cname", ServerPeer::kDi});
        // The download is a POST to the path part of the file URL; scheme and host are dropped.
        return peer.post(ServerPeer::pathOfUrl(url), headers);
    }
};

TEST_F(TransferTest, UploadInBlocksThenDownloadTheSameBytes) {
    // 3 * 4096 + 100 = 12388 bytes: three full blocks and one of 100 bytes, hence four block
    // requests before FIN.
    const std::string bytes = content(3 * 4096 + 100, 1);
    std::vector<std::string> statuses;
    const auto made = alice_->upload("/Netdisk", "blocks.bin", bytes, &statuses);
    EXPECT_TRUE(made["failList"].empty()) << made;
    EXPECT_EQ(made["successList"][0]["name"], "/Netdisk/blocks.bin");
    const std::vector<std::string> expected = {"REQBLK", "REQBLK", "REQBLK", "REQBLK", "FIN"};
    EXPECT_EQ(statuses, expected);
    const auto reply =
        fetch(*alice_, alice_->fileUrl("/Netdisk", "blocks.bin"), {{"token", alice_->session}});
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, bytes);
}

TEST_F(TransferTest, ContentAlreadyHeldFinishesAtOnce) {
    const std::string bytes = content(9000, 2);
    ASSERT_TRUE(alice_->upload("/Netdisk", "first.bin", bytes)["failList"].empty());
    std::vector<std::string> statuses;
    // The second upload names content the account already holds, so the service asks for no block
    // and finishes at once, in another folder and under another name.
    const auto again = alice_->upload("/Netdisk/我的文件", "copy.bin", bytes, &statuses);
    EXPECT_EQ(statuses, std::vector<std::string>{"FIN"});
    EXPECT_TRUE(again["failList"].empty()) << again;
    // The same name in the same folder is refused with the service's same-name message.
    const auto sameName = alice_->upload("/Netdisk", "first.bin", bytes);
    ASSERT_EQ(sameName["failList"].size(), 1u);
    EXPECT_EQ(sameName["failList"][0]["errMsg"], "目标文件夹下面包含同名文件");
}

TEST_F(TransferTest, ContentOfAnotherAccountIsSentInFullNotGivenForItsHash) {
    // 2 * 4096 + 7 bytes make three blocks, matching the three REQBLK expected for Bob.
    const std::string bytes = content(2 * 4096 + 7, 9);
    ASSERT_TRUE(alice_->upload("/Netdisk", "hers.bin", bytes)["failList"].empty());
    // Bob names the same MD5 and size: the service asks him for every block
    std::vector<std::string> statuses;
    const auto made = bob_->upload("/Netdisk", "his.bin", bytes, &statuses);
    const std::vector<std::string> expected = {"REQBLK", "REQBLK", "REQBLK", "FIN"};
    EXPECT_EQ(statuses, expected);
    EXPECT_TRUE(made["failList"].empty()) << made;
    // from then on he holds it too
    statuses.clear();
    // Once Bob has sent the bytes, his account holds them and a new upload needs no block.
    EXPECT_TRUE(bob_->upload("/Netdisk", "again.bin", bytes, &statuses)["failList"].empty());
    EXPECT_EQ(statuses, std::vector<std::string>{"FIN"});
}

TEST_F(TransferTest, InterruptedUploadResumesThroughAContentCheck) {
    const std::string bytes = content(5 * 4096, 3);
    // Five blocks, stopped after two: the answer names the third block as next, bytes 8192 to 8192
    // + 4095 = 12287.
    const auto stopped = alice_->upload("/Netdisk", "resumed.bin", bytes, nullptr, 2);
    EXPECT_EQ(stopped["mox_range"], "8192-12287") << stopped;
    std::vector<std::string> statuses;
    // The resumed upload opens with a content check (REQTCON) and then asks only for the 5 - 2 = 3
    // missing blocks.
    const auto made = alice_->upload("/Netdisk", "resumed.bin", bytes, &statuses);
    ASSERT_FALSE(statuses.empty());
    EXPECT_EQ(statuses.front(), "REQTCON");
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), "REQBLK"), 3);
    EXPECT_TRUE(made["failList"].empty()) << made;
    EXPECT_EQ(fetch(*alice_, alice_->fileUrl("/Netdisk", "resumed.bin")).body, bytes);
}

TEST_F(TransferTest, UploadStepsRefuseBadSignaturesAndOversizedBlocks) {
    // upauth yields the upload token (mox_tstr) and the upload secret; a wrong secret is set first
    // so that only the signature can be what up_init refuses.
    const auto auth = alice_->call("mox.vfs.upauth", {{"cname", ServerPeer::kDi}});
    alice_->uploadSecret = "not-the-secret";
    alice_->uploadTstr = auth["mox_tstr"];
    const ServerPeer::Params base = {{"mox_app", "1"},          {"mox_ts", "1"},
                                     {"mox_fmt", "JSON"},       {"mox_ver", "1.0"},
                                     {"mox_tcon", ""},          {"mox_tstr", alice_->uploadTstr},
                                     {"mox_filename", "x.bin"}, {"mox_fid", ServerPeer::md5("x")},
                                     {"mox_fsize", "1"}};
    EXPECT_TRUE(alice_->uploadStep("up_init", base).contains("error"));
    alice_->uploadSecret = auth["secret"];
    ServerPeer::Params big = base;
    // Index 8 is mox_fsize and index 6 is mox_filename, as laid out in base; reordering base
    // breaks both edits.
    big[8].second = "100000";
    big.push_back({"mox_range", "0-8191"});
    // An 8192-byte block for range 0-8191 is refused although the declared size of 100000 would
    // hold it.
    EXPECT_TRUE(alice_->uploadBlock(big, std::string(8192, 'x')).contains("error"));
    ServerPeer::Params badName = base;
    badName[6].second = "../x.bin";
    EXPECT_TRUE(alice_->uploadStep("up_init", badName).contains("error"));
}

TEST_F(TransferTest, RangesAreHonoured) {
    const std::string bytes = content(1000, 4);
    ASSERT_TRUE(alice_->upload("/Netdisk", "ranges.bin", bytes)["failList"].empty());
    const std::string url = alice_->fileUrl("/Netdisk", "ranges.bin");
    struct Case {
        std::string range;
        int status;
        std::string body;
        std::string contentRange;
    };
    const Case cases[] = {
        {"", 200, bytes, ""},
        {"bytes=400-", 206, bytes.substr(400), "bytes 400-999/1000"},
        {"bytes=0-9", 206, bytes.substr(0, 10), "bytes 0-9/1000"},
        {"bytes=-5", 206, bytes.substr(995), "bytes 995-999/1000"},
        {"bytes=999-5000", 206, bytes.substr(999), "bytes 999-999/1000"},
        {"bytes=1000-", 416, "", "bytes */1000"},
    };
    for (const auto& c : cases) {
        httplib::Headers headers = {{"token", alice_->session}};
        if (!c.range.empty()) {
            headers.insert({"Range", c.range});
        }
        const auto reply = fetch(*alice_, url, headers);
        EXPECT_EQ(reply.status, c.status) << c.range;
        EXPECT_EQ(reply.body, c.body) << c.range;
        const auto found = reply.headers.find("Content-Range");
        EXPECT_EQ(found == reply.headers.end() ? "" : found->second, c.contentRange) << c.range;
    }
}

TEST_F(TransferTest, AddressesBelongToTheirAccount) {
    ASSERT_TRUE(alice_->upload("/Netdisk", "private.txt", "alice's secret")["failList"].empty());
    const std::string url = alice_->fileUrl("/Netdisk", "private.txt");
    // Bob's own session does not open Alice's address: 403.
    EXPECT_EQ(fetch(*bob_, url, {{"token", bob_->session}}).status, 403);
    EXPECT_EQ(fetch(*alice_, url, {{"token", alice_->session}}).body, "alice's secret");
    std::string forged = url;
    // Changes the URL's last character, '0' to '1' and any other to '0', so the address differs
    // from every issued one and yields 404.
    forged[forged.size() - 1] = forged.back() == '0' ? '1' : '0';
    EXPECT_EQ(fetch(*alice_, forged, {{"token", alice_->session}}).status, 404);
    // Bob holds no grant for Alice's content: naming it by its MD5 alone makes no entry.
    const nlohmann::json entry = {{"name", "/Netdisk/stolen.txt"},
                                  {"type", "File"},
                                  {"md5", ServerPeer::md5("alice's secret")},
                                  {"size", "14"},
                                  {"url", "x"},
                                  {"merge", "false"}};
    // An mkfile entry that names Alice's MD5 and size, without Bob having sent the bytes, lands in
    // failList.
    const auto stolen =
        bob_->call("mox.vfs.mkfile", {{"files", nlohmann::json::array({entry}).dump()}});
    EXPECT_EQ(stolen["failList"].size(), 1u) << stolen;
}

// One call names the same content many times, among entries that fail: the failures undo
// only themselves, the others are all listed, and their sizes count in the space used.
TEST_F(TransferTest, ACallOfManyEntriesKeepsEveryOneThatIsValid) {
    const std::string bytes = "held once, named many times";
    ASSERT_TRUE(alice_->upload("/Netdisk", "seed.txt", bytes)["failList"].empty());
    auto used = [&] {
        return alice_->call("mox.user.getInfo", {{"attrs", R"(["profile.usedspacecapacity"])"}})
            .value("profile.usedspacecapacity", -1LL);
    };
    const long long before = used();
    nlohmann::json files = nlohmann::json::array();
    for (int i = 0; i < 40; ++i) {
        files.push_back({{"name", "/Netdisk/copies/" + std::to_string(i) + ".txt"},
                         {"type", "File"},
                         {"md5", ServerPeer::md5(bytes)},
                         {"size", std::to_string(bytes.size())}});
    }
    // The directory goes first so the copies below it can be made in the same call; after this
    // insert, files[1] is the first copy.
    files.insert(files.begin(), nlohmann::json{{"name", "/Netdisk/copies"}, {"type", "Directory"}});
    // The repeated copy name and other.txt, whose content was never uploaded, are the two expected
    // failures; the directory and the 40 copies are the 41 successes.
    files.push_back(files[1]);  // the same name again
    files.push_back({{"name", "/Netdisk/copies/other.txt"},
                     {"type", "File"},
                     {"md5", ServerPeer::md5("never uploaded")},
                     {"size", "14"}});
    const auto made = alice_->call("mox.vfs.mkfile", {{"files", files.dump()}});
    EXPECT_EQ(made["successList"].size(), 41u) << made.dump().substr(0, 300);
    EXPECT_EQ(made["failList"].size(), 2u) << made["failList"];
    const auto listing =
        alice_->call("mox.vfs.lsdir", {{"fields", R"(["size"])"}, {"path", "/Netdisk/copies"}});
    EXPECT_EQ(listing["childList"].size(), 40u);
    // The text is 27 bytes, so 40 copies add 40 * 27 = 1080 bytes of used space, although the
    // content is stored once.
    EXPECT_EQ(used(), before + 40 * static_cast<long long>(bytes.size()));
}

TEST_F(TransferTest, FaultSwitchesShapeTheAnswers) {
    ASSERT_TRUE(alice_->upload("/Netdisk", "faults.bin", content(5000, 5))["failList"].empty());
    const std::string url = alice_->fileUrl("/Netdisk", "faults.bin");
    ServerPeer control = ServerFixture::control();
    // Each switch is set alone: reset first, then post; the status tells whether the switch was
    // accepted.
    auto set = [&](const std::string& json) {
        control.post("/_control/faults/reset");
        return control.post("/_control/faults", {}, json, "application/json").status;
    };
    const char* fields = R"(["size"])";
    // failCount 1 fails just one call: the first lsdir answers 500 and the next one 200.
    ASSERT_EQ(set(R"({"failCall":"mox.vfs.lsdir","failCount":1})"), 200);
    EXPECT_EQ(
        alice_->get(alice_->callTarget("mox.vfs.lsdir", {{"fields", fields}, {"path", "/Netdisk"}}))
            .status,
        500);
    EXPECT_EQ(
        alice_->get(alice_->callTarget("mox.vfs.lsdir", {{"fields", fields}, {"path", "/Netdisk"}}))
            .status,
        200);

    set(R"({"notJsonCall":"mox.vfs.lsdir"})");
    // With notJsonCall the answer body does not parse as JSON, and call returns a discarded value.
    EXPECT_TRUE(
        alice_->call("mox.vfs.lsdir", {{"fields", fields}, {"path", "/Netdisk"}}).is_discarded());

    set(R"({"ignoreRange":true})");
    // With ignoreRange, a Range request gets 200 and all 5000 bytes.
    const auto whole = fetch(*alice_, url, {{"Range", "bytes=100-"}});
    EXPECT_EQ(whole.status, 200);
    EXPECT_EQ(whole.body.size(), 5000u);

    set(R"({"expireUrls":true})");
    const auto expired = fetch(*alice_, url);
    // With expireUrls, a download is redirected to /redirect.html, which itself answers 200.
    EXPECT_EQ(expired.status, 302);
    EXPECT_NE(expired.headers.find("Location")->second.find("/redirect.html"), std::string::npos);
    EXPECT_EQ(alice_->get("/redirect.html").status, 200);

    set(R"({"dropAfter":1000})");
    const auto dropped = fetch(*alice_, url);
    // dropAfter 1000 ends the download early, so fewer than 5000 bytes arrive.
    EXPECT_LT(dropped.body.size(), 5000u);

    set(R"({"refuseSignIn":true})");
    // With refuseSignIn, the fixture's sign-in yields a peer with no session.
    EXPECT_TRUE(signedIn("alice", "alice-pass")->session.empty());
    // An unknown switch name is refused with 400.
    EXPECT_EQ(set(R"({"noSuchSwitch":1})"), 400);
    control.post("/_control/faults/reset");
}

// A ranged answer as the client sees it: status, body and Content-Range, for each range asked
// while one switch is on; a request without "Range" is never touched by these switches.
class RangeSwitchTest : public TransferTest {
  protected:
    struct Case {
        std::string range;
        int status;
        std::string body;
        std::string contentRange;
    };
    // Resets, sets the switches and reads them back before any download, so a switch the server
    // ignored fails here rather than in the cases; the switches are reset again at the end.
    void expectAnswers(const std::string& switches, const std::vector<Case>& cases) {
        ServerPeer control = ServerFixture::control();
        control.post("/_control/faults/reset");
        ASSERT_EQ(control.post("/_control/faults", {}, switches, "application/json").status, 200);
        // Reads back the first key of the switches object; with a single switch that is the switch
        // itself, and a missing key counts as false.
        EXPECT_EQ(nlohmann::json::parse(control.get("/_control/faults").body)
                      .value(nlohmann::json::parse(switches).begin().key(), false),
                  true);
        for (const auto& c : cases) {
            SCOPED_TRACE(switches + " " + c.range);
            httplib::Headers headers = {{"token", alice_->session}};
            if (!c.range.empty()) {
                headers.insert({"Range", c.range});
            }
            const auto reply = fetch(*alice_, url_, headers);
            EXPECT_EQ(reply.status, c.status);
            // EXPECT_TRUE on the comparison keeps a mismatch report to the body's size instead of
            // printing up to 1000 bytes.
            EXPECT_TRUE(reply.body == c.body) << reply.body.size() << " bytes";
            const auto found = reply.headers.find("Content-Range");
            EXPECT_EQ(found == reply.headers.end() ? "" : found->second, c.contentRange);
        }
        control.post("/_control/faults/reset");
    }
    // Each test uploads under its own name, so one test's file never stands in for another's.
    void SetUp() override {
        TransferTest::SetUp();
        const std::string name =
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ".bin";
        ASSERT_TRUE(alice_->upload("/Netdisk", name, bytes_)["failList"].empty());
        url_ = alice_->fileUrl("/Netdisk", name);
    }
    // Member initialisers run in the constructor, before SetUp, so bytes_ is ready when SetUp
    // uploads it.
    const std::string bytes_ = content(1000, 6);
    std::string url_;
};

TEST_F(RangeSwitchTest, WrongContentRangeServesTheBytesOfTheRangeItNames) {
    // The served range is the asked one moved one byte later, with a matching Content-Range: "0-"
    // gives bytes 1-999, "10-19" gives 11-20; a start of 1000 stays unsatisfiable.
    expectAnswers(R"({"wrongContentRange":true})",
                  {
                      {"", 200, bytes_, ""},
                      {"bytes=0-", 206, bytes_.substr(1), "bytes 1-999/1000"},
                      {"bytes=400-", 206, bytes_.substr(401), "bytes 401-999/1000"},
                      {"bytes=10-19", 206, bytes_.substr(11, 10), "bytes 11-20/1000"},
                      // the last byte has no byte after it: the range starts one earlier
                      {"bytes=999-", 206, bytes_.substr(998), "bytes 998-999/1000"},
                      {"bytes=1000-", 416, "", "bytes */1000"},
                  });
}

TEST_F(RangeSwitchTest, RangeNotSatisfiableRefusesEveryRange) {
    expectAnswers(R"({"rangeNotSatisfiable":true})", {
                                                         {"", 200, bytes_, ""},
                                                         {"bytes=0-", 416, "", "bytes */1000"},
                                                         {"bytes=400-", 416, "", "bytes */1000"},
                                                         {"bytes=-5", 416, "", "bytes */1000"},
                                                     });
}

// A failure answered before the block was read leaves the block on the connection, where the
// server would take it for the next request and answer that with 400. A client that keeps its
// connections would read that 400 as the answer to its own next call: the failure must end the
// connection. The block is sent as clients may, after the server's "100 Continue".
TEST_F(TransferTest, AFailureAnsweredBeforeTheBlockIsReadEndsTheConnection) {
    ServerPeer control = ServerFixture::control();
    // Makes the block step fail, so the server answers 500 "internal server error" to the raw
    // request below.
    control.post("/_control/faults", {}, R"({"failCall":"up_blk"})", "application/json");
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port()));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // A 10-second receive timeout turns a server that never answers into a failed recv instead of
    // a hung test.
    const timeval limit{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    auto sendAll = [fd](const std::string& bytes) {
        return ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
               static_cast<ssize_t>(bytes.size());
    };
    // the server may send its answer together with the "100 Continue"
    std::string received;
    // received grows across calls, so text that came with an earlier read, such as the 500 sent
    // together with the 100 Continue, counts too.
    auto receiveUntil = [fd, &received](const std::string& text) {
        char buffer[4096];
        while (received.find(text) == std::string::npos) {
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) {
                return false;
            }
            received.append(buffer, static_cast<std::size_t>(n));
        }
        return true;
    };
    const std::string body =
        "--b\r\nContent-Disposition: form-data; name=\"file\"; filename=\"f\"\r\n\r\n" +
        std::string(3000, 'x') + "\r\n--b--\r\n";
    // The head asks for 100-continue and the body is held back until the server's go-ahead.
    ASSERT_TRUE(
        sendAll("POST /up/up_blk HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                "Content-Type: multipart/form-data; boundary=b\r\n"
                "Content-Length: " +
                std::to_string(body.size()) + "\r\nExpect: 100-continue\r\n\r\n"));
    const std::string goOn = "HTTP/1.1 100 Continue\r\n\r\n";
    ASSERT_TRUE(receiveUntil(goOn)) << received;
    ASSERT_TRUE(sendAll(body));
    EXPECT_TRUE(receiveUntil("internal server error")) << received;
    ::close(fd);
    // Only what follows the 100 Continue is the real answer; find cannot miss here, since
    // receiveUntil found that text.
    const std::string refused = received.substr(received.find(goOn) + goOn.size());
    EXPECT_EQ(refused.rfind("HTTP/1.1 500", 0), 0u) << received;
    // Connection: close tells a keeping client not to send its next call on this connection, where
    // the unread block still waits.
    EXPECT_NE(refused.find("\r\nConnection: close\r\n"), std::string::npos) << received;
}

TEST_F(TransferTest, RequestsAreRecordedForTests) {
    ServerPeer control = ServerFixture::control();
    control.post("/_control/requests/clear");
    alice_->call("mox.vfs.lsdir", {{"fields", R"(["size"])"}, {"path", "/Netdisk/我的文件"}});
    // Clearing first leaves the single lsdir as the only record.
    const auto records = control.get("/_control/requests").json();
    ASSERT_EQ(records.size(), 1u) << records;
    EXPECT_EQ(records[0]["call"], "mox.vfs.lsdir");
    // The path is recorded decoded, as the client gave it before escaping.
    EXPECT_EQ(records[0]["params"]["path"], "/Netdisk/我的文件");
    EXPECT_EQ(records[0]["headers"]["DI"], ServerPeer::kDi);
}

TEST_F(TransferTest, ThumbnailIsA48PixelPngFoundByTheClientsRule) {
    const auto png = Thumbnailer::encodePng(DemoSeed::picture(120, 80, 10));
    ASSERT_TRUE(png);
    ASSERT_TRUE(alice_->upload("/Netdisk", "pic.png", *png)["failList"].empty());
    // The doubled slash in "/Netdisk//pic.png" is sent as such and still finds the uploaded
    // picture.
    const auto reply = alice_->get(alice_->callTarget(
        "mox.vfs.fpe.image.resize",
        {{"files", R"(["/Netdisk//pic.png"])"}, {"height", "48"}, {"width", "48"}}));
    const std::size_t at = reply.body.find("http:");
    ASSERT_NE(at, std::string::npos) << reply.body;
    // The address runs from "http:" to two characters before the body's end; those two characters
    // follow the address in the answer.
    const std::string address = reply.body.substr(at, reply.body.size() - at - 2);
    const auto thumb = alice_->get(ServerPeer::pathOfUrl(address));
    ASSERT_EQ(thumb.status, 200) << address;
    std::string error;
    const auto image = Thumbnailer::decode(thumb.body, &error);
    ASSERT_TRUE(image) << error;
    EXPECT_EQ(image->width, 48);
    EXPECT_EQ(image->height, 48);
    const auto text =
        alice_->call("mox.vfs.fpe.image.resize",
                     {{"files", R"(["/Netdisk/faults.bin"])"}, {"height", "48"}, {"width", "48"}});
    // The same call for /Netdisk/faults.bin answers with an error.
    EXPECT_TRUE(text.contains("error"));
}

// A PNG of side x side black pixels, written row by row: a few hundred kilobytes that claim
// side * side * 4 bytes once decoded.
std::string blackPng(int side) {
    std::string bytes;
    // No setjmp error handling is set, so libpng's default error handling applies.
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(
        png, &bytes,
        [](png_structp p, png_bytep data, png_size_t length) {
            static_cast<std::string*>(png_get_io_ptr(p))
                ->append(reinterpret_cast<const char*>(data), length);
        },
        nullptr);
    png_set_IHDR(png, info, side, side, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_filter(png, 0, PNG_FILTER_NONE);
    png_write_info(png, info);
    // A zero-filled row: every pixel has all four channels 0.
    std::vector<png_byte> row(static_cast<std::size_t>(side) * 4);
    // With no filter and identical zero rows, the deflate stream stays small; side 8192 claims
    // 8192 * 8192 * 4 = 268435456 bytes, 256 MiB, once decoded.
    for (int y = 0; y < side; ++y) {
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return bytes;
}

// A small JPEG whose frame header claims width x height.
std::string claimingJpeg(int width, int height) {
    std::string bytes = DemoSeed::jpeg(DemoSeed::picture(16, 16, 50), 1);
    // Starts after the two-byte SOI marker; at + 9 < size keeps all four written bytes inside the
    // string.
    for (std::size_t at = 2; at + 9 < bytes.size(); ++at) {
        // Masking with 0xfe matches 0xC0 and 0xC1 alone; after marker, length and precision, the
        // frame header holds height at offsets 5 and 6 and width at 7 and 8, each big-endian, so
        // 60000 fits in its two bytes.
        if (static_cast<unsigned char>(bytes[at]) == 0xff &&
            (static_cast<unsigned char>(bytes[at + 1]) & 0xfe) == 0xc0) {  // SOF0, SOF1
            bytes[at + 5] = static_cast<char>(height >> 8);
            bytes[at + 6] = static_cast<char>(height & 0xff);
            bytes[at + 7] = static_cast<char>(width >> 8);
            bytes[at + 8] = static_cast<char>(width & 0xff);
            break;
        }
    }
    return bytes;
}

// The peak resident size of a process, in kilobytes.
long long peakKilobytes(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            // VmHWM is in kilobytes; stoll skips the leading blanks and stops at " kB".
            return std::stoll(line.substr(6));
        }
    }
    // -1 when the file cannot be read or has no VmHWM line, which the caller's ASSERT_GT rejects.
    return -1;
}

TEST_F(TransferTest, PicturesThatClaimBillionsOfPixelsAreRefusedBeforeTheyAreDecoded) {
    const struct {
        const char* name;
        std::string bytes;
    } bombs[] = {
        {"bomb.png", blackPng(8192)},
        {"bomb.jpg", claimingJpeg(60000, 60000)},
    };
    const long long before = peakKilobytes(server_->pid());
    ASSERT_GT(before, 0);
    for (const auto& bomb : bombs) {
        SCOPED_TRACE(bomb.name);
        // Each file stays under 1 MiB, so the size of what was sent cannot explain a refusal.
        ASSERT_LT(bomb.bytes.size(), 1u << 20);
        ASSERT_TRUE(alice_->upload("/Netdisk", bomb.name, bomb.bytes)["failList"].empty());
        const auto reply = alice_->get(
            alice_->callTarget("mox.vfs.fpe.image.resize",
                               {{"files", std::string(R"(["/Netdisk/)") + bomb.name + "\"]"},
                                {"height", "48"},
                                {"width", "48"}}));
        const std::size_t at = reply.body.find("http:");
        ASSERT_NE(at, std::string::npos) << reply.body;
        const auto thumb =
            alice_->get(ServerPeer::pathOfUrl(reply.body.substr(at, reply.body.size() - at - 2)));
        // 415 with Thumbnailer::kTooLarge: the picture is refused by what it claims, not after
        // decoding.
        EXPECT_EQ(thumb.status, 415);
        EXPECT_NE(thumb.body.find(Thumbnailer::kTooLarge), std::string::npos) << thumb.body;
    }
    // decoded, the PNG alone would take 256 MiB
    EXPECT_LT(peakKilobytes(server_->pid()) - before, 64 * 1024);
}

// Checks that the server records a request while its answer is still being sent.
TEST(RequestRecordTest, ARequestIsOnTheRecordBeforeItsAnswerIsWhollySent) {
    kelvo::test::TempFolder folder("kelvo-server-record");
    // more than the loopback connection holds, so the answer cannot be wholly sent while its
    // reader waits
    const std::string local = folder.path() + "/big.bin";
    std::ofstream(local, std::ios::binary).close();
    // resize_file makes a 64 MiB file of zeros, 64 << 20 = 67108864 bytes.
    std::filesystem::resize_file(local, 64 << 20);
    kelvo::test::ServerProcess server(
        folder.path() + "/data",
        {"--add-user", "dora:dora-pass", "--import", "dora:/Netdisk/big.bin=" + local});
    ASSERT_TRUE(server.running());
    ServerPeer peer(server.port());
    peer.registerClient();
    ASSERT_TRUE(peer.signIn("dora", "dora-pass").contains("session"));
    const std::string url = peer.fileUrl("/Netdisk", "big.bin");
    ASSERT_FALSE(url.empty());

    ServerPeer control(server.port(), server.controlToken());
    control.post("/_control/requests/clear");
    httplib::Client reader("127.0.0.1", server.port());
    nlohmann::json records;
    // reads the record on the first bytes of the body, then leaves the rest unread
    reader.Get(ServerPeer::pathOfUrl(url), {{"DI", ServerPeer::kDi}},
               [&](const char*, std::size_t) {
                   records = control.get("/_control/requests").json();
                   return false;
               });
    ASSERT_TRUE(records.is_array()) << records;
    ASSERT_EQ(records.size(), 1u) << records;
    EXPECT_EQ(records[0]["call"], "download");
    // The record already holds the answer's status while the body is still going out.
    EXPECT_EQ(records[0]["status"], 200);
}

TEST(ThumbnailerTest, SidewaysJpegIsTurnedUpright) {
    const std::string sideways = DemoSeed::jpeg(DemoSeed::picture(64, 32, 0), 6);
    // EXIF orientation 6 is a quarter turn, so a 64 x 32 picture decodes as 32 x 64.
    EXPECT_EQ(Thumbnailer::jpegOrientation(sideways), 6);
    std::string error;
    const auto image = Thumbnailer::decode(sideways, &error);
    ASSERT_TRUE(image) << error;
    EXPECT_EQ(image->width, 32);
    EXPECT_EQ(image->height, 64);
}

TEST(ServerRestartTest, EverythingSurvivesARestartWithTheSameData) {
    kelvo::test::TempFolder folder("kelvo-server-restart");
    const std::string data = folder.path() + "/data";
    std::string session;
    std::string secret;
    const std::string bytes = DemoSeed::noise(10000, 9);
    {
        kelvo::test::ServerProcess server(data, {"--add-user", "carol:carol-pass"});
        ASSERT_TRUE(server.running());
        ServerPeer peer(server.port());
        peer.registerClient();
        ASSERT_TRUE(peer.signIn("carol", "carol-pass").contains("session"));
        ASSERT_TRUE(peer.upload("/Netdisk", "kept.bin", bytes)["failList"].empty());
        peer.call("mox.vfs.mkfile",
                  {{"files", R"([{"type":"Directory","name":"/Netdisk/留下"}])"}});
        session = peer.session;
        secret = peer.secret;
        const int status = server.stop();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    // No --add-user here, so carol's account can only come from the stored data.
    kelvo::test::ServerProcess server(data);
    ASSERT_TRUE(server.running());
    ServerPeer peer(server.port());
    // The old session and secret are used without a new sign-in, so sessions survive the restart
    // too.
    peer.session = session;
    peer.secret = secret;
    const auto listing =
        peer.call("mox.vfs.lsdir", {{"fields", R"(["size","url"])"}, {"path", "/Netdisk"}});
    std::vector<std::string> names;
    for (const auto& e : listing.value("childList", nlohmann::json::array())) {
        names.push_back(e["name"]);
    }
    EXPECT_NE(std::find(names.begin(), names.end(), "kept.bin"), names.end()) << listing;
    EXPECT_NE(std::find(names.begin(), names.end(), "留下"), names.end());
    // The stored bytes come back unchanged from the new process.
    EXPECT_EQ(peer.post(ServerPeer::pathOfUrl(peer.fileUrl("/Netdisk", "kept.bin"))).body, bytes);
    ServerPeer again(server.port());
    // A new registration and sign-in with the old password still work.
    again.registerClient();
    EXPECT_TRUE(again.signIn("carol", "carol-pass").contains("session"));
}

TEST(ServerDemoTest, DemoAccountHoldsTheDemoTree) {
    kelvo::test::TempFolder folder("kelvo-server-demo");
    kelvo::test::ServerProcess server(folder.path() + "/data", {"--demo"});
    ASSERT_TRUE(server.running());
    ServerPeer peer(server.port());
    peer.registerClient();
    ASSERT_TRUE(peer.signIn("demo", "demo123").contains("session"));
    const char* fields =
        R"(["size", "createTime", "modifyTime", "url","fileCount", "dirCount", "md5"])";
    auto names = [&](const std::string& path) {
        // Maps each child's name to its size from the listing; a missing childList gives an empty
        // map.
        std::map<std::string, long long> out;
        const auto listing = peer.call("mox.vfs.lsdir", {{"fields", fields}, {"path", path}});
        for (const auto& e : listing.value("childList", nlohmann::json::array())) {
            out[e["name"]] = e["size"];
        }
        return out;
    };
    const auto root = names("/Netdisk");
    for (const char* name : {"我的文件", "我收到的文件", "空文件夹", "文档", "图片", "Projects"}) {
        EXPECT_TRUE(root.count(name)) << name;
    }
    EXPECT_TRUE(names("/Netdisk/空文件夹").empty());
    // The entry is looked up by name; an absent name reads as 0 and fails the check.
    EXPECT_GT(names("/Netdisk/大文件")["dataset.bin"], 10LL * 1024 * 1024);
    EXPECT_GE(names("Syncbox").size(), 2u);
    const auto pictures = names("/Netdisk/图片");
    EXPECT_TRUE(pictures.count("竖拍.jpg"));
}

}  // namespace
}  // namespace kelvo::server::test
