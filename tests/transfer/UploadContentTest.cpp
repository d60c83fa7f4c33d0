/*
 * Checks UploadContent, which gives the size, byte ranges and MD5 digests of an upload's content,
 * whether it comes from a file or from bytes in memory. Both kinds are driven through the same
 * calls and must agree with the bytes they were made from. File content must also refuse paths it
 * cannot read, fail reads and hashes once the file shrank after being opened, stop hashing when
 * its predicate says so, and address positions beyond 2 GiB.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include "app/Md5.h"
#include "support/TempHome.h"
#include "transfer/UploadContent.h"

namespace kelvo {
namespace {

// Makes a repeatable byte string whose values cycle every 251 bytes, so ranges starting at 0,
// 65536 and 262144 begin with different bytes.
std::string pattern(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>((i * 31 + 7) % 251);
    }
    return bytes;
}

TEST(UploadContentTest, FileAndMemoryGiveTheSameRangesAndDigests) {
    test::TempFolder folder;
    const std::string bytes = pattern(300000);
    const std::string path = folder.path() + "/content.bin";
    test::writeFile(path, bytes);
    auto file = UploadContent::ofFile(path);
    auto memory = UploadContent::ofBytes(bytes);
    ASSERT_TRUE(file);
    EXPECT_TRUE(file->isFile());
    EXPECT_FALSE(memory->isFile());
    // Ranges are inclusive at both ends, so {0, 65535} is 65536 bytes and {5, 5} is the single
    // byte at 5; the third ends at the last byte, 299999.
    const UploadRange ranges[] = {{0, 65535}, {65536, 131071}, {262144, 299999}, {5, 5}};
    // The same checks run over both contents, so any difference between the file and memory paths
    // fails for one of them.
    for (const auto* content : {file.get(), memory.get()}) {
        EXPECT_EQ(content->size(), 300000);
        EXPECT_EQ(content->md5(), Md5::of(bytes));
        for (const auto& range : ranges) {
            SCOPED_TRACE(range.text());
            const std::string expected = bytes.substr(static_cast<std::size_t>(range.first),
                                                      static_cast<std::size_t>(range.length()));
            EXPECT_EQ(content->read(range), expected);
            EXPECT_EQ(content->md5Of(range), Md5::of(expected));
        }
        EXPECT_EQ(content->md5OfPrefix(131072), Md5::of(bytes.substr(0, 131072)));
        // A last position of 300000 is one past the final byte, so the read gives no value rather
        // than a shorter string.
        EXPECT_FALSE(content->read({299999, 300000}));  // past the end
    }
}

TEST(UploadContentTest, UnreadablePathsGiveNoContent) {
    test::TempFolder folder;
    ::mkdir((folder.path() + "/a-folder.jpg").c_str(), 0700);
    // A folder and a symlink to a path that was never made sit beside a name that does not exist;
    // ofFile must refuse each of them.
    ASSERT_EQ(
        ::symlink((folder.path() + "/gone").c_str(), (folder.path() + "/dangling.jpg").c_str()), 0);
    for (const char* name : {"/missing.jpg", "/a-folder.jpg", "/dangling.jpg"}) {
        SCOPED_TRACE(name);
        std::string error;
        EXPECT_FALSE(UploadContent::ofFile(folder.path() + name, &error));
        // Each refusal also fills the error text it was given.
        EXPECT_FALSE(error.empty());
    }
}

TEST(UploadContentTest, AFileThatShrinksGivesNoBytesInsteadOfWrongOnes) {
    test::TempFolder folder;
    const std::string path = folder.path() + "/shrinks.bin";
    test::writeFile(path, pattern(100000));
    auto content = UploadContent::ofFile(path);
    ASSERT_TRUE(content);
    // The file is cut to 50000 bytes after the content was made from it, so 65536-99999 no longer
    // exists and the hash can no longer cover 100000 bytes.
    ASSERT_EQ(::truncate(path.c_str(), 50000), 0);
    EXPECT_FALSE(content->read({65536, 99999}));
    EXPECT_FALSE(content->md5());
}

TEST(UploadContentTest, HashingStoppedBetweenChunksGivesNoDigest) {
    test::TempFolder folder;
    const std::string path = folder.path() + "/long.bin";
    test::writeFile(path, pattern(5 << 20));
    auto content = UploadContent::ofFile(path);
    ASSERT_TRUE(content);
    int asked = 0;
    // the first chunk is read, then the hash is told to stop
    auto firstChunkOnly = [&asked] { return ++asked == 1; };
    EXPECT_FALSE(content->md5(firstChunkOnly));
    // A count of 2 shows the predicate is not asked again once it returned false.
    EXPECT_EQ(asked, 2);
    // A predicate that always allows going on gives the digest of all 5 MiB, so a stopped hash
    // leaves the content usable for another.
    EXPECT_EQ(content->md5([] { return true; }), Md5::of(pattern(5 << 20)));
}

// A sparse file of 3 GiB: nothing is written but a marker past 2 GiB, so the test is fast,
// and reading it proves positions and sizes are 64-bit.
TEST(UploadContentTest, FilesOverTwoGibibytesAreAddressedExactly) {
    test::TempFolder folder;
    const std::string path = folder.path() + "/big.bin";
    // 3 << 30 is 3221225472 bytes and at is 2684354560 + 12345 = 2684366905, both beyond the
    // 2147483647 a 32-bit signed position can hold.
    const int64_t size = 3ll << 30;
    const int64_t at = (5ll << 29) + 12345;  // 2.5 GiB and a bit
    const std::string marker = "past two gibibytes";
    int fd = ::open(path.c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, size), 0);
    ASSERT_EQ(::pwrite(fd, marker.data(), marker.size(), at), static_cast<ssize_t>(marker.size()));
    ::close(fd);
    auto content = UploadContent::ofFile(path);
    ASSERT_TRUE(content);
    EXPECT_EQ(content->size(), size);
    // The range starts two bytes before the marker and ends two past its last byte, so zeros from
    // the unwritten holes surround it.
    auto bytes = content->read({at - 2, at + static_cast<int64_t>(marker.size()) + 1});
    ASSERT_TRUE(bytes);
    EXPECT_EQ(*bytes, std::string(2, '\0') + marker + std::string(2, '\0'));
    // The last four bytes lie in the unwritten tail, which a sparse file reads as zeros.
    auto last = content->read({size - 4, size - 1});
    ASSERT_TRUE(last);
    EXPECT_EQ(*last, std::string(4, '\0'));
}

}  // namespace
}  // namespace kelvo
