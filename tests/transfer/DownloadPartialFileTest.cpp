#include <gtest/gtest.h>
#include <unistd.h>

#include "app/Md5.h"
#include "app/Paths.h"
#include "support/TempHome.h"
#include "transfer/DownloadPartialFile.h"

namespace kelvo::test {
namespace {

using Append = DownloadPartialFile::Append;

TEST(DownloadPartialFileTest, ChunksBuildTheFileAndItsDigest) {
    TempFolder folder;
    std::string path = folder.path() + "/a.bin.download";
    DownloadPartialFile partial(path, true);
    ASSERT_TRUE(partial.adopt());
    EXPECT_EQ(partial.size(), 0);
    EXPECT_EQ(partial.append("hello "), Append::Created);
    EXPECT_EQ(partial.append("world"), Append::Appended);
    EXPECT_EQ(readFile(path), "hello world");
    EXPECT_EQ(partial.size(), 11);
    EXPECT_EQ(partial.digest(), Md5::of("hello world"));
}

TEST(DownloadPartialFileTest, AdoptedContentIsHashedOnce) {
    TempFolder folder;
    std::string path = folder.path() + "/a.bin.download";
    writeFile(path, "hello ");
    DownloadPartialFile partial(path, true);
    ASSERT_TRUE(partial.adopt());
    EXPECT_EQ(partial.size(), 6);
    EXPECT_EQ(partial.append("world"), Append::Appended);
    EXPECT_EQ(partial.digest(), Md5::of("hello world"));
}

TEST(DownloadPartialFileTest, TruncateStartsFileAndDigestOver) {
    TempFolder folder;
    std::string path = folder.path() + "/a.bin.download";
    writeFile(path, "stale bytes");
    DownloadPartialFile partial(path, true);
    ASSERT_TRUE(partial.adopt());
    ASSERT_TRUE(partial.truncate());
    EXPECT_EQ(partial.append("fresh"), Append::Appended);
    EXPECT_EQ(readFile(path), "fresh");
    EXPECT_EQ(partial.digest(), Md5::of("fresh"));
}

TEST(DownloadPartialFileTest, FileChangedUnderTheTransferIsNotWritten) {
    struct Case {
        const char* what;
        void (*change)(const std::string& path);
        std::optional<std::string> left;  // the file afterwards; none: absent
    };
    const Case cases[] = {
        {"removed", [](const std::string& path) { ::unlink(path.c_str()); }, std::nullopt},
        {"grown", [](const std::string& path) { writeFile(path, "abcdefXYZ"); }, "abcdefXYZ"},
        {"shrunk", [](const std::string& path) { writeFile(path, "ab"); }, "ab"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        std::string path = folder.path() + "/a.bin.download";
        DownloadPartialFile partial(path, false);
        ASSERT_TRUE(partial.adopt());
        ASSERT_EQ(partial.append("abcdef"), Append::Created);
        c.change(path);
        EXPECT_EQ(partial.append("more"), Append::Failed);
        EXPECT_FALSE(partial.error().empty());
        if (c.left) {
            EXPECT_EQ(readFile(path), *c.left);
        } else {
            EXPECT_FALSE(Paths::exists(path));
        }
    }
}

TEST(DownloadPartialFileTest, SizesPastTwoGibibytesAreKept) {
    TempFolder folder;
    std::string path = folder.path() + "/huge.download";
    writeFile(path, "");
    const int64_t have = 5LL << 30;
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(have)), 0);  // sparse
    DownloadPartialFile partial(path, false);
    ASSERT_TRUE(partial.adopt());
    EXPECT_EQ(partial.size(), have);
    EXPECT_EQ(partial.append("tail"), Append::Appended);
    EXPECT_EQ(partial.size(), have + 4);
    EXPECT_EQ(Paths::fileSize(path), have + 4);
}

}  // namespace
}  // namespace kelvo::test
