/*
 * Tests recursive put and get of whole folder trees end to end. plant() builds local trees and
 * returns the Tree map it wrote, localTree() reads local trees back, and remoteTree() walks ls
 * --json recursively. Comparing these maps checks files by MD5, folders including empty ones, and
 * symbolic links in a single equality. The tests cover conflict rules for taken names, entries put
 * must skip or fail on, resuming a cut folder get, and links in the target. Names the service
 * should never send are planted straight into its database with the sqlite3 program.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CliFixture.h"
#include "app/Md5.h"
#include "app/Paths.h"
#include "app/Value.h"
#include "files/FileInfo.h"
#include "support/Patience.h"

namespace kelvo::test {
namespace {

// A tree of files and folders: relative path -> the MD5 of a file, or "/" for a folder, or
// "-> target" for a symbolic link.
using Tree = std::map<std::string, std::string>;
using Files = std::map<std::string, std::string>;
// The value for a folder in a Tree. A hex MD5 or a "-> target" string can never equal it.
constexpr const char* kFolder = "/";

// Lowercases byte by byte through unsigned char, so bytes above 0x7F reach tolower as valid
// values. remoteTree lowers the service's md5 with it before it is compared with Md5::of values.
std::string lowered(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

// The tree on this machine under `root`.
Tree localTree(const std::string& root, const std::string& prefix = "") {
    // A root that cannot be opened gives an empty tree, which is what an untouched folder is
    // compared against as Tree{}.
    Tree tree;
    DIR* dir = ::opendir(root.c_str());
    if (!dir) {
        return tree;
    }
    // readdir returns entries in no set order; the std::map keys sort them, so comparisons do not
    // depend on it.
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        const std::string path = root + "/" + name;
        const std::string relative = prefix + name;
        struct stat info {};
        ::lstat(path.c_str(), &info);
        if (S_ISLNK(info.st_mode)) {
            char target[4096] = {};
            // readlink does not add a terminating zero and returns -1 on error. The buffer keeps
            // one byte spare, and the length is clamped at 0, so an error records "-> ".
            const ssize_t length = ::readlink(path.c_str(), target, sizeof target - 1);
            tree[relative] = "-> " + std::string(target, std::max<ssize_t>(length, 0));
        } else if (S_ISDIR(info.st_mode)) {
            tree[relative] = kFolder;
            // Recursing with prefix "relative/" gives nested keys such as tree/sub/y.bin.
            for (auto& [below, what] : localTree(path, relative + "/")) {
                tree[below] = what;
            }
        } else {
            tree[relative] = Md5::of(readFile(path));
        }
    }
    ::closedir(dir);
    return tree;
}

// Runs the sqlite3 program on a database; false when it is not there or fails.
bool sqlite(const std::string& database, const std::string& statements) {
    // The sqlite3 program runs in a child process so that its output and exit status can be
    // controlled.
    const pid_t pid = ::fork();
    if (pid == 0) {
        // In the child, standard output and error go to /dev/null. execlp runs sqlite3 with a 5000
        // ms busy timeout ahead of the statements, and _exit(127) ends the child if sqlite3 cannot
        // be started.
        const int quiet = ::open("/dev/null", O_WRONLY);
        ::dup2(quiet, STDOUT_FILENO);
        ::dup2(quiet, STDERR_FILENO);
        ::execlp("sqlite3", "sqlite3", database.c_str(), ".timeout 5000", statements.c_str(),
                 static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Any exit other than a normal status 0, including 127 for a missing program, gives false,
    // which the caller turns into a skip.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// kelvo signed in as alice, with local trees to put and folders to get into.
class TreeTransferTest : public CliFixture {
  protected:
    void SetUp() override {
        // Unlike TransferCommandsTest, no configuration text is passed; if the service cannot
        // start, the test is skipped before signing in.
        startService({});
        if (IsSkipped()) {
            return;
        }
        logIn();
    }

    // Every local path lives under the fixture's folder.
    std::string local(const std::string& name) const { return folder_.path() + "/" + name; }

    // Writes the files under `root`, and the empty folders; returns the tree they make.
    static Tree plant(const std::string& root, const Files& files,
                      const std::vector<std::string>& emptyFolders = {}) {
        // Writes each file and creates its folders, recording every file by MD5 and every folder
        // as kFolder. The root itself is made but never recorded, so keys stay relative to it.
        Tree tree;
        // Records and creates each ancestor of a relative path: for tree/sub/y.bin, that is tree
        // and tree/sub. An empty folder is passed with a trailing slash, as tree/empty/, so the
        // folder itself counts as an ancestor and is made too.
        auto folders = [&tree, &root](const std::string& relative) {
            for (std::size_t slash = relative.find('/'); slash != std::string::npos;
                 slash = relative.find('/', slash + 1)) {
                tree[relative.substr(0, slash)] = kFolder;
                Paths::ensureFolder(root + "/" + relative.substr(0, slash));
            }
        };
        Paths::ensureFolder(root);
        for (const auto& [relative, bytes] : files) {
            folders(relative);
            writeFile(root + "/" + relative, bytes);
            tree[relative] = Md5::of(bytes);
        }
        for (const auto& relative : emptyFolders) {
            folders(relative + "/");
        }
        return tree;
    }

    // The service's tree under `folder`, as kelvo ls --json gives it.
    Tree remoteTree(const std::string& folder, const std::string& prefix = "") const {
        // An unparsable listing yields a one-entry tree naming the folder, so a comparison fails
        // and shows which folder could not be listed instead of passing as empty.
        Tree tree;
        Json records = Json::parse(ok({"ls", folder, "--json"}), nullptr, false);
        if (!records.is_array()) {
            return {{"<no listing>", folder}};
        }
        for (const auto& record : records) {
            const std::string name = record.value("name", "?");
            // Directories are recursed into with "name/" added to the prefix. Everything else is
            // recorded by its lowercased md5, or "?" when the record has none.
            if (record.value("type", "") == "Directory") {
                tree[prefix + name] = kFolder;
                for (auto& [below, what] : remoteTree(folder + "/" + name, prefix + name + "/")) {
                    tree[below] = what;
                }
            } else {
                tree[prefix + name] = lowered(record.value("md5", "?"));
            }
        }
        return tree;
    }

    // Sums the byte sizes of the planted files for the summary lines.
    static int64_t bytesOf(const Files& files) {
        int64_t total = 0;
        for (const auto& [relative, bytes] : files) {
            total += static_cast<int64_t>(bytes.size());
        }
        return total;
    }
};

TEST_F(TreeTransferTest, PutSendsFilesAndNestedFoldersWhole) {
    const std::string src = local("src");
    const Files files = {
        {"a.txt", "alpha"},
        {"b.bin", noise(2 * kMiB + 77, 21)},
        {"tree/x.txt", "x"},
        {"tree/sub/y.bin", noise(5000, 22)},
        {"tree/sub/deeper/z.txt", "zed"},
    };
    const Tree expected = plant(src, files, {"tree/empty"});
    const std::string a = src + "/a.txt";
    const std::string b = src + "/b.bin";
    const std::string tree = src + "/tree";
    // The total here is 5 + 2097229 + 1 + 5000 + 3 = 2102238 bytes, which is shown as 2.0 MiB; the
    // empty folder adds no file to the count of 5.
    const std::string summary = "上传完成: 5 个文件, 共 2.0 MiB (" +
                                std::to_string(bytesOf(files)) + " 字节), 跳过 0 个, 失败 0 个\n";
    struct Case {
        std::vector<std::string> args;
        std::string folder;
    };
    const Case cases[] = {
        {{"put", a, b, tree, "--to", "up"}, "/Netdisk/up"},
        // the last path names no local entry: it is the service's folder
        {{"put", a, b, tree, "/Netdisk/again"}, "/Netdisk/again"},
    };
    // Each case gets a freshly made folder, so both ways of naming the target must give the same
    // remote tree.
    for (const auto& c : cases) {
        ok({"mkdir", c.folder});
        Outcome run = kelvo(c.args);
        ASSERT_EQ(run.code, 0) << describe(c.args, run);
        EXPECT_NE(run.out.find(summary), std::string::npos) << describe(c.args, run);
        EXPECT_NE(run.out.find("已上传 " + c.folder + "/tree/sub/deeper/z.txt\n"),
                  std::string::npos)
            << describe(c.args, run);
        // The remote tree must equal what plant returned, so tree/empty must exist on the service
        // too.
        EXPECT_EQ(remoteTree(c.folder), expected) << describe(c.args, run);
    }
}

TEST_F(TreeTransferTest, EachConflictRuleSettlesATakenName) {
    const std::string before = local("before");
    const std::string after = local("after");
    // d is a file in the first upload but a folder in the second, so each rule must also settle a
    // file standing in the way of a folder.
    plant(before, {{"a.txt", "old a"}, {".rc", "old rc"}, {"d", "old d"}});
    plant(after, {{"a.txt", "new a"}, {".rc", "new rc"}, {"d/inner.txt", "inner"}});
    const std::vector<std::string> names = {"a.txt", ".rc", "d"};
    // What the first upload leaves behind, and what a refused or skipped second upload must not
    // change.
    const Tree untouched = {
        {"a.txt", Md5::of("old a")}, {".rc", Md5::of("old rc")}, {"d", Md5::of("old d")}};
    struct Case {
        std::vector<std::string> rule;
        int code;
        Tree tree;
        std::string summary;
    };
    // Without a rule, the whole put is refused with exit 1 and three failures; skip leaves all
    // three names alone. rename adds a numbered copy before the extension, and replace overwrites
    // in place. The 16 bytes are "new a" (5) + "new rc" (6) + "inner" (5).
    const Case cases[] = {
        {{}, 1, untouched, "上传结束: 0 个文件, 共 0 字节, 跳过 0 个, 失败 3 个\n"},
        {{"--on-conflict", "skip"},
         0,
         untouched,
         "上传完成: 0 个文件, 共 0 字节, 跳过 3 个, 失败 0 个\n"},
        {{"--on-conflict", "rename"},
         0,
         {{"a.txt", Md5::of("old a")},
          {"a (1).txt", Md5::of("new a")},
          {".rc", Md5::of("old rc")},
          {".rc (1)", Md5::of("new rc")},
          {"d", Md5::of("old d")},
          {"d (1)", kFolder},
          {"d (1)/inner.txt", Md5::of("inner")}},
         "上传完成: 3 个文件, 共 16 字节, 跳过 0 个, 失败 0 个\n"},
        // ".rc" cannot be reached by a rename, which keeps an extension: it is replaced in
        // place; a file in the way of a folder goes
        {{"--on-conflict", "replace"},
         0,
         {{"a.txt", Md5::of("new a")},
          {".rc", Md5::of("new rc")},
          {"d", kFolder},
          {"d/inner.txt", Md5::of("inner")}},
         "上传完成: 3 个文件, 共 16 字节, 跳过 0 个, 失败 0 个\n"},
    };
    // Each rule gets its own folder, case0 to case3, so earlier cases leave nothing in its way.
    int number = 0;
    for (const auto& c : cases) {
        const std::string folder = "/Netdisk/case" + std::to_string(number++);
        ok({"mkdir", folder});
        std::vector<std::string> first = {"put", "--to", folder};
        std::vector<std::string> args = {"put", "--to", folder};
        for (const auto& name : names) {
            first.push_back(before + "/" + name);
            args.push_back(after + "/" + name);
        }
        // The first upload puts the old contents under all three names.
        ok(first);
        // The rule flags go after the paths.
        args.insert(args.end(), c.rule.begin(), c.rule.end());
        service_->clearRequests();
        Outcome run = kelvo(args);
        EXPECT_EQ(run.code, c.code) << describe(args, run);
        EXPECT_NE(run.out.find(c.summary), std::string::npos) << describe(args, run);
        EXPECT_EQ(remoteTree(folder), c.tree) << describe(args, run);
        if (c.rule.empty()) {
            // refused before any content was sent
            EXPECT_NE(run.err.find("目标文件夹下面包含同名文件: " + folder + "/a.txt\n"),
                      std::string::npos)
                << describe(args, run);
            EXPECT_EQ(service_->requestsOf("mox.vfs.upauth"), Json::array());
            EXPECT_EQ(service_->requestsOf("up_blk"), Json::array());
        }
    }
}

TEST_F(TreeTransferTest, PutSaysWhatItCannotSendAndSendsTheRest) {
    const std::string p = local("p");
    // bad\x01name.txt carries a control byte in its name, which put must refuse to send.
    plant(p, {{"ok.txt", "fine"},
              {"locked.txt", "secret"},
              {"bad\x01name.txt", "x"},
              {"shut/inner.txt", "in"}});
    const std::string outside = local("outside");
    plant(outside, {{"secret.txt", "not to be sent"}});
    // link.txt points at a file outside the tree and linkdir at a folder outside it; both must be
    // skipped, never followed.
    ASSERT_EQ(::symlink((outside + "/secret.txt").c_str(), (p + "/link.txt").c_str()), 0);
    ASSERT_EQ(::symlink(outside.c_str(), (p + "/linkdir").c_str()), 0);
    ASSERT_EQ(::mkfifo((p + "/pipe").c_str(), 0600), 0);
    const bool canHide = makeUnreadable(p + "/locked.txt") && makeUnreadable(p + "/shut");

    struct Hazard {
        std::string said;
        bool fails;
    };
    // The two links, the pipe and the bad name are skipped without counting as failures.
    std::vector<Hazard> hazards = {
        {"符号链接, 已跳过: " + p + "/link.txt\n", false},
        {"符号链接, 已跳过: " + p + "/linkdir\n", false},
        {"不是普通文件, 已跳过: " + p + "/pipe\n", false},
        // standard error shows the control character escaped
        {"名称不合法, 已跳过: " + p + "/bad\\x01name.txt\n", false},
    };
    // Only p and ok.txt arrive. When read access cannot be taken away, the locked file and shut
    // folder go up as ordinary entries.
    Tree expected = {{"p", kFolder}, {"p/ok.txt", Md5::of("fine")}};
    if (canHide) {
        hazards.push_back({"无法读取文件 " + p + "/locked.txt: Permission denied\n", true});
        hazards.push_back({"无法打开文件夹 " + p + "/shut: Permission denied\n", true});
    } else {
        expected["p/locked.txt"] = Md5::of("secret");
        expected["p/shut"] = kFolder;
        expected["p/shut/inner.txt"] = Md5::of("in");
    }
    ok({"mkdir", "hazards"});
    const std::vector<std::string> args = {"put", p, "--to", "hazards"};
    Outcome run = kelvo(args);
    ::chmod((p + "/shut").c_str(), 0700);
    // failing is 0 or 2, and it decides both the exit code and the failure count in the summary.
    const auto failing =
        std::count_if(hazards.begin(), hazards.end(), [](const Hazard& h) { return h.fails; });
    EXPECT_EQ(run.code, failing > 0 ? 1 : 0) << describe(args, run);
    for (const auto& hazard : hazards) {
        EXPECT_NE(run.err.find(hazard.said), std::string::npos)
            << hazard.said << describe(args, run);
    }
    // The skipped count is 4 in every case: the two links, the pipe and the bad name.
    EXPECT_NE(run.out.find(", 跳过 4 个, 失败 " + std::to_string(failing) + " 个\n"),
              std::string::npos)
        << describe(args, run);
    EXPECT_EQ(remoteTree("/Netdisk/hazards"), expected) << describe(args, run);
    if (!canHide) {
        GTEST_SKIP() << "a file without read permission is readable here";
    }
}

TEST_F(TreeTransferTest, GetRecursiveMakesANestedFolderAgainByteForByte) {
    const Files files = {
        {"g/x.txt", "x"},
        {"g/sub/y.bin", noise(3 * kMiB + 9, 31)},
        {"g/sub/deeper/z.txt", "zed"},
    };
    // Besides the three files, the expected tree holds the folders g, g/sub, g/sub/deeper and the
    // empty g/sub/empty.
    const Tree expected = plant(local("src"), files, {"g/sub/empty"});
    ok({"put", local("src") + "/g"});
    const std::string out = local("out");
    Paths::ensureFolder(out);
    struct Case {
        std::vector<std::string> args;
        // where a file of the tree lands
        std::function<std::string(const std::string& relative)> place;
    };
    // Without --to, each file lands directly in documents() under its last name component; with
    // --to, the folder structure is rebuilt under out.
    const Case cases[] = {
        {{"get", "-r", "g"},
         [this](const std::string& relative) {
             return documents() + "/" + Paths::lastComponent(relative);
         }},
        {{"get", "-r", "/Netdisk/g", "--to", out},
         [&out](const std::string& relative) { return out + "/" + relative; }},
    };
    // 1 + 3145737 + 3 = 3145741 bytes, which is shown as 3.0 MiB.
    const std::string summary = "下载完成: 3 个文件, 共 3.0 MiB (" +
                                std::to_string(bytesOf(files)) + " 字节), 跳过 0 个, 失败 0 个\n";
    for (const auto& c : cases) {
        Outcome run = kelvo(c.args);
        ASSERT_EQ(run.code, 0) << describe(c.args, run);
        EXPECT_NE(run.out.find(summary), std::string::npos) << describe(c.args, run);
        for (const auto& [relative, bytes] : files) {
            EXPECT_NE(run.out.find(c.place(relative) + "\n"), std::string::npos)
                << relative << describe(c.args, run);
            EXPECT_TRUE(readFile(c.place(relative)) == bytes) << relative;
        }
    }
    // the folders too, the empty one with them
    EXPECT_EQ(localTree(out), expected);
}

TEST_F(TreeTransferTest, WithoutATargetFolderASecondFileOfAFetchedNameFails) {
    // Both files are named x.txt. Without --to they map to the same documents path, so the second
    // of them fails with a hint to use --to.
    plant(local("src"), {{"dup/x.txt", "first"}, {"dup/sub/x.txt", "other"}});
    ok({"put", local("src") + "/dup"});
    const std::vector<std::string> args = {"get", "-r", "dup"};
    Outcome run = kelvo(args);
    EXPECT_EQ(run.code, 1) << describe(args, run);
    EXPECT_NE(run.err.find("文档文件夹中已有本次下载的同名文件, 请用 --to 保留文件夹结构: "
                           "/Netdisk/dup/"),
              std::string::npos)
        << describe(args, run);
    EXPECT_NE(run.out.find(", 跳过 0 个, 失败 1 个\n"), std::string::npos) << describe(args, run);
    const std::string kept = readFile(documents() + "/x.txt");
    // Which of the two is kept depends on the order the files are fetched in, so either content is
    // accepted.
    EXPECT_TRUE(kept == "first" || kept == "other") << kept;
}

TEST_F(TreeTransferTest, AnInterruptedFolderGetResumesWhereItStopped) {
    const std::string big = noise(4 * kMiB + 321, 41);
    plant(local("src"), {{"r/big.bin", big}, {"r/small.txt", "small"}});
    ok({"put", local("src") + "/r"});
    const std::string out = local("out");
    Paths::ensureFolder(out);
    const std::vector<std::string> args = {"get", "-r", "r", "--to", out};
    // The partial file lives in documents() even when --to is given.
    const std::string partial = documents() + "/big.bin.download";

    ASSERT_TRUE(service_->server().setFaults(R"({"dropAfter":1500000})"));
    Outcome cut = kelvo(args);
    ASSERT_TRUE(service_->server().resetFaults());
    // The cut file makes the run exit with 1, but the files after it are still fetched.
    EXPECT_EQ(cut.code, 1) << describe(args, cut);
    EXPECT_NE(cut.err.find("未能下载 /Netdisk/r/big.bin\n"), std::string::npos)
        << describe(args, cut);
    // the next file went on
    EXPECT_EQ(readFile(out + "/r/small.txt"), "small");
    // The cut file is not placed in the target until it is complete.
    EXPECT_FALSE(Paths::exists(out + "/r/big.bin"));
    const int64_t have = Paths::fileSize(partial);
    ASSERT_GT(have, 0);
    ASSERT_LT(have, static_cast<int64_t>(big.size()));

    service_->clearRequests();
    Outcome resumed = kelvo(args);
    ASSERT_EQ(resumed.code, 0) << describe(args, resumed);
    EXPECT_TRUE(readFile(out + "/r/big.bin") == big);
    Json transfers = Json::array();
    for (const auto& request : service_->requestsOf("download")) {
        if (request.value("method", "") == "POST") {
            transfers.push_back(request);
        }
    }
    // the small file was there already; the big one asked for the rest alone
    ASSERT_EQ(transfers.size(), 1u) << service_->requestsOf("download").dump();
    // The one POST asks for the bytes from the partial file's length to the end.
    EXPECT_EQ(transfers[0]["headers"].value("Range", ""), "bytes=" + std::to_string(have) + "-");
}

TEST_F(TreeTransferTest, NamesTheServiceMustNotSendStayOutOfTheTarget) {
    plant(local("src"), {{"h/good.txt", "good"},
                         {"h/up.txt", "up"},
                         {"h/root.txt", "root"},
                         {"h/blank.txt", "blank"},
                         {"h/sub/in.txt", "in"}});
    // Each upload tells its result on standard output.
    ok({"put", local("src") + "/h"});
    // the service refuses such names; its database is made to hold them all the same
    const std::string absolute = local("absolute.txt");
    // Planted in turn: a name climbing out of the target, an absolute path, an empty name, and a
    // folder renamed "..".
    const std::pair<std::string, std::string> renames[] = {
        {"/Netdisk/h/up.txt", "../../escape.txt"},
        {"/Netdisk/h/root.txt", absolute},
        {"/Netdisk/h/blank.txt", ""},
        {"/Netdisk/h/sub", ".."},
    };
    std::string statements;
    for (const auto& [path, name] : renames) {
        // One UPDATE per entry, joined into a single statement string for sqlite3.
        statements += "UPDATE entries SET name = '" + name + "' WHERE path = '" + path + "';";
    }
    // The service's database file sits under the fixture's folder; without a working sqlite3
    // program the test is skipped.
    if (!sqlite(folder_.path() + "/data/kelvo-server.db", statements)) {
        GTEST_SKIP() << "no sqlite3 program to plant the names with";
    }
    const std::string out = local("out");
    Paths::ensureFolder(out);
    const std::vector<std::string> args = {"get", "-r", "h", "--to", out};
    Outcome run = kelvo(args);
    // The run still succeeds; only h and good.txt arrive.
    EXPECT_EQ(run.code, 0) << describe(args, run);
    EXPECT_EQ(localTree(out), (Tree{{"h", kFolder}, {"h/good.txt", Md5::of("good")}}))
        << describe(args, run);
    // None of the planted names reached disk. For example, ../../escape.txt from out/h would
    // resolve to escape.txt beside out in the fixture's folder, and sub renamed ".." would put
    // in.txt directly in out.
    for (const std::string& path :
         {folder_.path() + "/escape.txt", absolute, folder_.path() + "/in.txt", out + "/in.txt"}) {
        EXPECT_FALSE(Paths::exists(path)) << path;
    }
}

TEST_F(TreeTransferTest, GetRecursiveNeverWritesThroughALinkInTheTarget) {
    plant(local("src"), {{"t/f.txt", "fresh"}, {"t/sub/in.txt", "in"}});
    ok({"put", local("src") + "/t"});
    const std::string out = local("out");
    Paths::ensureFolder(out + "/t");
    const std::string outside = local("outside");
    Paths::ensureFolder(outside);
    const std::string victim = local("victim.txt");
    writeFile(victim, "kept");
    // In the target, t/sub is a link to outside and t/f.txt a link to victim. get must neither
    // enter the first nor write through the second.
    ASSERT_EQ(::symlink(outside.c_str(), (out + "/t/sub").c_str()), 0);
    ASSERT_EQ(::symlink(victim.c_str(), (out + "/t/f.txt").c_str()), 0);

    const std::vector<std::string> args = {"get", "-r", "t", "--to", out};
    Outcome run = kelvo(args);
    // Refusing to enter the linked folder counts as a failure, so the exit code is 1.
    EXPECT_EQ(run.code, 1) << describe(args, run);
    EXPECT_NE(run.err.find("符号链接, 不进入: " + out + "/t/sub\n"), std::string::npos)
        << describe(args, run);
    EXPECT_EQ(readFile(victim), "kept");
    EXPECT_EQ(localTree(outside), Tree{});
    // f.txt ends as a regular file with the fetched bytes in place of the link, while sub stays
    // the same link to outside.
    EXPECT_EQ(localTree(out + "/t"), (Tree{{"f.txt", Md5::of("fresh")}, {"sub", "-> " + outside}}));
}

}  // namespace
}  // namespace kelvo::test
