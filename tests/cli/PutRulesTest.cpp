/*
 * Tests the rules of kelvo's upload and download commands without a server. It covers how put
 * splits its paths into local sources and a remote folder, which names the service accepts, and
 * how a free name is made beside taken ones. It also covers a transfer tally's summary line and
 * exit code, and how LocalFolder refuses names and links that would lead out of its folder.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/Paths.h"
#include "cli/LocalFolder.h"
#include "cli/TransferTally.h"
#include "cli/UploadCommands.h"
#include "files/RemoteName.h"
#include "support/TempHome.h"

namespace kelvo::test {
namespace {

TEST(PutRules, TheLastPathIsTheFolderOnlyWhenNothingHereHasItsName) {
    TempFolder here;
    const std::string file = here.file("a.txt", "a");
    const std::string folder = here.path() + "/d";
    ASSERT_TRUE(Paths::ensureFolder(folder));
    const std::string nowhere = here.path() + "/相册";
    struct Case {
        std::vector<std::string> paths;
        std::optional<std::string> to;
        std::vector<std::string> local;
        std::string remote;
    };
    // A last path with no local entry, such as 相册, /Netdisk/up/ or Syncbox/x, becomes the remote
    // folder. The existing folder d stays a source, and the remote folder then defaults to
    // /Netdisk. A lone path stays a source even when it is missing.
    const Case cases[] = {
        {{file}, std::nullopt, {file}, "/Netdisk"},
        {{file, "相册"}, std::nullopt, {file}, "/Netdisk/相册"},
        {{file, "/Netdisk/up/"}, std::nullopt, {file}, "/Netdisk/up"},
        {{file, "Syncbox/x"}, std::nullopt, {file}, "Syncbox/x"},
        {{file, folder}, std::nullopt, {file, folder}, "/Netdisk"},
        {{file, folder, "/Netdisk/up"}, std::nullopt, {file, folder}, "/Netdisk/up"},
        // a path that is not here is still a path to read when the folder is named
        {{file, nowhere}, std::string("up"), {file, nowhere}, "/Netdisk/up"},
        {{nowhere}, std::nullopt, {nowhere}, "/Netdisk"},
    };
    for (const auto& c : cases) {
        const auto split = UploadCommands::splitPaths(c.paths, c.to);
        // The last path goes into the failure message so the failing case can be told apart.
        EXPECT_EQ(split.local, c.local) << c.paths.back();
        EXPECT_EQ(split.folder, c.remote) << c.paths.back();
    }
}

TEST(PutRules, NamesTheServiceTakesAndFreeNames) {
    // 255 bytes is the longest name accepted, and one more byte is refused. Names that are empty,
    // . or .., that hold a slash, backslash, NUL, tab or DEL, or that are not valid UTF-8 are
    // refused too.
    const std::pair<std::string, bool> names[] = {
        {"a.txt", true},
        {"季度报告.pdf", true},
        {".rc", true},
        // a C1 control is a character the service keeps; the terminal shows it escaped
        {"c1\xc2\x9b"
         "2J.txt",
         true},
        {std::string(255, 'n'), true},
        {std::string(256, 'n'), false},
        {"", false},
        {".", false},
        {"..", false},
        {"a/b", false},
        {"a\\b", false},
        {std::string("a\0b", 3), false},
        {"tab\there", false},
        {"del\x7f", false},
        {"\xff.txt", false},
        {"\xc0\xaf", false},          // an overlong "/"
        {"\xed\xa0\x80.txt", false},  // a surrogate
        {"\xe4\xb8", false},          // cut short
    };
    for (const auto& [name, accepted] : names) {
        EXPECT_EQ(RemoteName::accepts(name), accepted) << name;
    }

    struct Free {
        std::string name;
        std::set<std::string> taken;
        std::string free;
        bool renamable;  // the free name can be renamed back onto the name
    };
    // The counter goes before the last extension and takes the lowest unused number: with a.txt, a
    // (1).txt and a (2).txt taken, a (3).txt comes next. a.tar.gz keeps only .gz after the
    // counter. .rc is taken whole as the stem while ..x splits at its last dot, and both are
    // marked not renamable.
    const Free frees[] = {
        {"a.txt", {"a.txt"}, "a (1).txt", true},
        {"a.txt", {"a.txt", "a (1).txt", "a (2).txt"}, "a (3).txt", true},
        {"a.tar.gz", {"a.tar.gz"}, "a.tar (1).gz", true},
        {"Makefile", {"Makefile"}, "Makefile (1)", true},
        {"a.", {"a."}, "a (1).", true},
        {".rc", {".rc"}, ".rc (1)", false},
        {"..x", {"..x"}, ". (1).x", false},
    };
    // The lambda's count, 0 or 1, serves as the taken test.
    for (const auto& f : frees) {
        EXPECT_EQ(
            RemoteName::freeName(f.name, [&f](const std::string& n) { return f.taken.count(n); }),
            f.free)
            << f.name;
        EXPECT_EQ(RemoteName::renamable(f.name), f.renamable) << f.name;
    }
}

TEST(PutRules, TheSummarySaysCountsAndBytes) {
    TransferTally clean;
    clean.moved(1000);
    clean.moved(536);
    clean.skipped();
    TransferTally small;
    small.moved(12);
    TransferTally failing;
    failing.moved(5 * 1024 * 1024);
    failing.failed();
    failing.failed();
    // 1000 + 536 = 1536 bytes shows as 1.5 KiB with the exact count after it, while 12 bytes stays
    // a plain byte count. The failing tally's summary is worded differently and gives exit code 1.
    const std::tuple<const TransferTally*, const char*, std::string, int> cases[] = {
        {&clean, "上传", "上传完成: 2 个文件, 共 1.5 KiB (1536 字节), 跳过 1 个, 失败 0 个", 0},
        {&small, "下载", "下载完成: 1 个文件, 共 12 字节, 跳过 0 个, 失败 0 个", 0},
        {&failing, "下载", "下载结束: 1 个文件, 共 5.0 MiB (5242880 字节), 跳过 0 个, 失败 2 个",
         1},
    };
    for (const auto& [tally, verb, text, code] : cases) {
        EXPECT_EQ(tally->summary(verb), text);
        EXPECT_EQ(tally->exitCode(), code) << text;
    }
}

TEST(LocalFolderTest, NoNameAndNoLinkLeadsOutside) {
    TempFolder here;
    const std::string outside = here.path() + "/outside";
    ASSERT_TRUE(Paths::ensureFolder(outside));
    const std::string victim = here.file("victim.txt", "kept");
    const std::string source = here.file("source.txt", "copied");
    const std::string inside = here.path() + "/inside";
    ASSERT_TRUE(Paths::ensureFolder(inside));
    // Links inside to a folder and to a file outside, plus a named pipe, are the traps that no
    // call may follow.
    ASSERT_EQ(::symlink(outside.c_str(), (inside + "/dir").c_str()), 0);
    ASSERT_EQ(::symlink(victim.c_str(), (inside + "/file").c_str()), 0);
    ASSERT_EQ(::mkfifo((inside + "/pipe").c_str(), 0600), 0);

    std::string error;
    auto folder = LocalFolder::open(inside, &error);
    ASSERT_TRUE(folder) << error;
    // folder() refuses a link even though it points at a folder, as well as .., the empty name and
    // a name with a slash.
    for (const char* name : {"dir", "..", "", "a/b"}) {
        EXPECT_FALSE(folder->folder(name, true, &error)) << name;
    }
    for (const char* name : {"file", "pipe", "..", "a/b"}) {
        // openFile() gives -1 for a link, a pipe, .. and a name with a slash.
        EXPECT_EQ(folder->openFile(name, &error), -1) << name;
    }
    EXPECT_FALSE(folder->copyIn(source, "..", &error));
    // dir/x would pass through the link to outside.
    EXPECT_FALSE(folder->copyIn(source, "dir/x", &error));

    // a copy onto a link replaces the link
    ASSERT_TRUE(folder->copyIn(source, "file", &error)) << error;
    // The link is replaced, not followed: victim.txt keeps its text, and the new entry is a
    // regular file of 6 bytes, the length of copied.
    EXPECT_EQ(readFile(victim), "kept");
    EXPECT_EQ(readFile(inside + "/file"), "copied");
    EXPECT_TRUE(Paths::fileSize(inside + "/file") == 6 && !Paths::isFolder(inside + "/file"));

    auto entries = folder->entries(&error);
    ASSERT_TRUE(entries) << error;
    std::vector<std::pair<std::string, LocalFolder::Kind>> seen;
    for (const auto& entry : *entries) {
        seen.emplace_back(entry.name, entry.kind);
    }
    // Each entry keeps its own kind: the folder link is Link, not a folder, and the pipe is Other.
    const std::vector<std::pair<std::string, LocalFolder::Kind>> expected = {
        {"dir", LocalFolder::Kind::Link},
        {"file", LocalFolder::Kind::File},
        {"pipe", LocalFolder::Kind::Other},
    };
    EXPECT_EQ(seen, expected);
    auto beyond = LocalFolder::open(outside, &error);
    ASSERT_TRUE(beyond) << error;
    // outside must still be empty, so none of the refused calls made anything through the dir
    // link.
    EXPECT_TRUE(beyond->entries(&error)->empty()) << "nothing was made where a link points";
}

}  // namespace
}  // namespace kelvo::test
