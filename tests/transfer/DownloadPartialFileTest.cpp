/*
 * Unit tests of DownloadPartialFile, the writer of a download's partial file. adopt takes over
 * what is already on disk, either directly or from a separate read; append adds received chunks
 * and reports Created, Appended or Failed; truncate starts over; digest gives the MD5 of
 * everything adopted and appended when hashing is on. The cases cover a digest that matches
 * Md5::of the whole content, refusal to write when the file changed on disk between appends, reads
 * stopped by a callback or pointed at a folder, and sizes beyond 32-bit range.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/Md5.h"
#include "app/Paths.h"
#include "support/TempHome.h"
#include "transfer/DownloadPartialFile.h"

namespace kelvo::test {
namespace {

using Append = DownloadPartialFile::Append;

// The second constructor argument turns hashing on; adopting a missing file gives size 0, the
// first append reports Created and later ones Appended.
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

// Bytes already on disk enter the digest when adopted, so appending "world" after adopting "hello
// " must give the digest of the whole "hello world".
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

// After truncate both the file and the digest restart from empty, and the stale bytes leave no
// trace in either.
TEST(DownloadPartialFileTest, TruncateStartsFileAndDigestOver) {
    TempFolder folder;
    std::string path = folder.path() + "/a.bin.download";
    writeFile(path, "stale bytes");
    DownloadPartialFile partial(path, true);
    ASSERT_TRUE(partial.adopt());
    ASSERT_TRUE(partial.truncate());
    // truncate leaves the file in place, so the next append reports Appended rather than Created.
    EXPECT_EQ(partial.append("fresh"), Append::Appended);
    EXPECT_EQ(readFile(path), "fresh");
    EXPECT_EQ(partial.digest(), Md5::of("fresh"));
}

// With hashing off, the writer notices a file that was removed, grown or shrunk between two
// appends: the second append fails with an error, and the file is left as the change made it.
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

// read can run apart from the writer, and adopt(reading) takes over its size and, when hashing,
// its digest; an absent file reads as ok with size 0.
TEST(DownloadPartialFileTest, ReadingMadeApartIsAdoptedLater) {
    struct Case {
        const char* what;
        bool hashing;
        bool exists;
    };
    const Case cases[] = {
        {"hashed", true, true},
        {"size only", false, true},
        {"absent", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        std::string path = folder.path() + "/a.bin.download";
        if (c.exists) {
            writeFile(path, "hello ");
        }
        auto reading = DownloadPartialFile::read(path, c.hashing);
        ASSERT_TRUE(reading.ok);
        DownloadPartialFile partial(path, c.hashing);
        ASSERT_TRUE(partial.adopt(std::move(reading)));
        EXPECT_EQ(partial.size(), c.exists ? 6 : 0);
        // Created or Appended are both accepted, depending on whether the file existed; only
        // Failed is ruled out.
        EXPECT_NE(partial.append("world"), Append::Failed);
        EXPECT_EQ(readFile(path), c.exists ? "hello world" : "world");
        if (c.hashing) {
            EXPECT_EQ(partial.digest(), Md5::of(c.exists ? "hello world" : "world"));
        }
    }
}

// A 3 MiB file (3 << 20 bytes) read with a callback that stops it, and a folder in place of a
// file, both give ok false and an error made of a fixed prefix followed by the path; adopting that
// reading passes the error on and leaves size 0 and the digest of nothing.
TEST(DownloadPartialFileTest, ReadingThatFailedOrStoppedAdoptsNothing) {
    TempFolder folder;
    const std::string stopped = folder.path() + "/stopped.download";
    writeFile(stopped, std::string(3 << 20, 'x'));
    const std::string notAFile = folder.path() + "/folder.download";
    ASSERT_EQ(::mkdir(notAFile.c_str(), 0700), 0);
    struct Case {
        const char* what;
        std::string path;
        int chunksAllowed;
        std::string errorStart;
    };
    const Case cases[] = {
        {"stopped after a chunk", stopped, 1, "读取被中止: "},
        {"not a regular file", notAFile, 100, "不是普通文件: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int asked = 0;
        // The callback returns true for its first chunksAllowed calls and false after that.
        auto reading =
            DownloadPartialFile::read(c.path, true, [&] { return ++asked <= c.chunksAllowed; });
        EXPECT_FALSE(reading.ok);
        EXPECT_EQ(reading.error, c.errorStart + c.path);
        DownloadPartialFile partial(c.path, true);
        EXPECT_FALSE(partial.adopt(std::move(reading)));
        EXPECT_EQ(partial.error(), c.errorStart + c.path);
        EXPECT_EQ(partial.size(), 0);
        // nothing of the interrupted read is left in the digest
        EXPECT_EQ(partial.digest(), Md5::of(""));
    }
}

// 5LL << 30 is 5368709120 bytes, beyond a 32-bit int; truncate makes a sparse file of that size
// without writing it, and size, append and Paths::fileSize must all carry the 64-bit value,
// 5368709124 after the 4-byte tail.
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
