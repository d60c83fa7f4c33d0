/*
 * Checks the parts of an upload that can be built without a server: the multipart body and its
 * content type, a body streamed from content in pieces, block boundaries, the quoting of file
 * names, the file entry of the creation call, folder and full paths, and the check of an upload
 * server address.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "transfer/FileUpload.h"
#include "transfer/UploadContent.h"
#include "transfer/UploadForm.h"

namespace kelvo {
namespace {

TEST(UploadFormTest, BodyIsExactlyTheFieldsThenTheFileThenTheClosingLine) {
    // Fields keep the given order, and an empty value still gets its own part with an empty line.
    const CallParams fields = {{"mox_app", "1"}, {"mox_tcon", ""}, {"mox_filename", "照片.jpg"}};
    // Length 6 keeps the NUL; the bytes hold a CRLF and "--" to show the file part is copied raw
    // and not escaped.
    const std::string bytes("\x00\x01\r\n--", 6);
    // Each delimiter line is "--" before the boundary, which is ten dashes and the id, so twelve
    // dashes here.
    const std::string D = "------------7b0123456789";
    const std::string expected =
        D + "\r\n" + "Content-Disposition: form-data; name=\"mox_app\"\r\n\r\n1\r\n" +  //
        D + "\r\n" + "Content-Disposition: form-data; name=\"mox_tcon\"\r\n\r\n\r\n" +  //
        D + "\r\n" +
        "Content-Disposition: form-data; name=\"mox_filename\"\r\n\r\n照片.jpg\r\n" +  //
        D + "\r\n" + "Content-Disposition: form-data; name=\"file\";filename=\"照片.jpg\"\r\n" +
        "Content-Type: application/octet-stream\r\n\r\n" + bytes + "\r\n" +  //
        D + "--\r\n";
    // The file part names the field "file" with filename right after the semicolon and no space,
    // and the body ends with the delimiter followed by "--".
    EXPECT_EQ(UploadForm::body("7b0123456789", fields, "照片.jpg", bytes), expected);
    EXPECT_EQ(UploadForm::contentType("7b0123456789"),
              "multipart/form-data; boundary=----------7b0123456789");
}

// The streamed body is byte for byte the body of the range, whatever pieces the network
// asks for, and a content that lost the range's bytes fails the read instead of sending less.
TEST(UploadFormTest, StreamedBodyIsTheBodyOfTheRangeInAnyPieces) {
    std::string bytes;
    for (int i = 0; i < 5000; ++i) {
        bytes += static_cast<char>(i * 131 % 251);
    }
    auto content = UploadContent::ofBytes(bytes);
    const CallParams fields = {{"mox_app", "1"}, {"mox_range", "1000-3999"}};
    // The inclusive range 1000-3999 is 3000 bytes, matching substr(1000, 3000) above.
    const UploadRange range{1000, 3999};
    const std::string expected = UploadForm::body("7b0123456789", fields, "a.jpg",
                                                  std::string_view(bytes).substr(1000, 3000));
    auto source = UploadForm::streamed("7b0123456789", fields, "a.jpg", content, range);
    // The source's size is known before any read: the length of the whole body for that range.
    ASSERT_EQ(source->size, static_cast<int64_t>(expected.size()));
    for (std::size_t piece :
         {std::size_t(1), std::size_t(7), std::size_t(100), std::size_t(4096), expected.size()}) {
        SCOPED_TRACE(piece);
        std::string sent;
        for (int64_t offset = 0; offset < source->size;) {
            // The last step is cut to what remains, so every piece size covers the body exactly
            // once.
            std::size_t step = std::min<std::size_t>(piece, source->size - offset);
            std::string buffer(step, '\0');
            ASSERT_TRUE(source->read(offset, buffer.data(), step));
            sent += buffer;
            offset += static_cast<int64_t>(step);
        }
        EXPECT_EQ(sent, expected);
    }
    std::string beyond(1, '\0');
    // A read starting at the size has no bytes to give and fails.
    EXPECT_FALSE(source->read(source->size, beyond.data(), 1));
    // 4000-5999 runs past the 5000 bytes of the content; the source is still made, but reading its
    // body fails instead of sending fewer bytes.
    auto outside = UploadForm::streamed("7b0123456789", fields, "a.jpg", content, {4000, 5999});
    std::string all(static_cast<std::size_t>(outside->size), '\0');
    EXPECT_FALSE(outside->read(0, all.data(), all.size()));
}

TEST(UploadFormTest, EveryBlockGetsAFreshTwelveCharacterBoundary) {
    std::set<std::string> seen;
    // Fifty ids, each 12 characters long: "7b" and then ten uppercase hex digits, none repeated.
    for (int i = 0; i < 50; ++i) {
        const std::string id = UploadForm::newBoundaryId();
        EXPECT_EQ(id.size(), 12u);
        EXPECT_EQ(id.substr(0, 2), "7b");
        EXPECT_EQ(id.find_first_not_of("0123456789ABCDEF", 2), std::string::npos) << id;
        EXPECT_TRUE(seen.insert(id).second) << "boundary used twice: " << id;
    }
}

TEST(UploadFormTest, QuotesAndLineBreaksCannotEndTheFileNameHeader) {
    // The quote, CR and LF become %22, %0D and %0A, so the name can neither close the filename
    // quote nor start a new header line; spaces, dots and dashes stay.
    EXPECT_EQ(UploadForm::quotedName("a\"b\r\nc.jpg"), "a%22b%0D%0Ac.jpg");
    EXPECT_EQ(UploadForm::quotedName("2024-05-01 10.00.00.JPG"), "2024-05-01 10.00.00.JPG");
}

TEST(UploadFormTest, FileEntryOfTheCreationCall) {
    // One timestamp fills createTime, accessTime and modifyTime; every value is a JSON string, the
    // quote in the name is escaped, and the object sits alone in an array.
    EXPECT_EQ(FileUpload::mkfileEntry("1700000000", "/Netdisk/a\"b.txt", "0123abcd", "/up/x", "42"),
              "[{\"createTime\":\"1700000000\",\"accessTime\":\"1700000000\","
              "\"name\":\"/Netdisk/a\\\"b.txt\",\"kelvo.Status\":\"0\",\"md5\":\"0123abcd\","
              "\"type\":\"File\",\"modifyTime\":\"1700000000\",\"url\":\"/up/x\","
              "\"size\":\"42\",\"merge\":\"false\"}]");
}

TEST(UploadFormTest, FoldersAndFullPaths) {
    struct Case {
        const char* folder;
        const char* name;
        const char* folderPath;
        const char* fullPath;
    };
    const Case cases[] = {
        {"Netdisk/照片", "a.jpg", "/Netdisk/照片", "/Netdisk/照片/a.jpg"},
        {"/Netdisk", "a.jpg", "/Netdisk", "/Netdisk/a.jpg"},
        {"/Netdisk/", "a.jpg", "/Netdisk/", "/Netdisk/a.jpg"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        // folderPath adds a missing leading slash and keeps a trailing one; fullPath then joins
        // the name without doubling that slash.
        EXPECT_EQ(FileUpload::folderPath(c.folder), c.folderPath);
        EXPECT_EQ(FileUpload::fullPath(FileUpload::folderPath(c.folder), c.name), c.fullPath);
    }
}

TEST(UploadFormTest, UploadServerAddressMustBeAHostAndPort) {
    struct Case {
        const char* host;
        bool ok;
    };
    // A bare host, host:port and bracketed IPv6 with a port pass; an empty text or one with a
    // slash, @, query or space fails.
    const Case cases[] = {{"127.0.0.1:8580", true}, {"up.example.invalid", true},
                          {"[::1]:80", true},       {"", false},
                          {"a/b", false},           {"user@host", false},
                          {"host:80/x?y=", false},  {"host name", false}};
    for (const auto& c : cases) {
        EXPECT_EQ(FileUpload::isHostPort(c.host), c.ok) << c.host;
    }
}

}  // namespace
}  // namespace kelvo
