/*
 * Tests how LocalStore names, writes, reads and lists the traces it keeps for each file in a
 * document folder. Path builders return an optional path that is empty for unsafe or reserved
 * names. The information file is size, URL and parent path joined by "#.#", and parseFileInfo
 * splits it back. scan lists downloads in progress and large previews as records, and historyScan
 * adds picture-library URLs. removeStaleTemporaries deletes old leftover temporary files. Pure
 * path tests use the fixed folder "/docs", which need not exist; the rest work in a TempFolder.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <string>

#include <gtest/gtest.h>

#include "app/IZENTCommon.h"
#include "app/Paths.h"
#include "files/FileInfo.h"
#include "files/LocalStore.h"
#include "support/TempHome.h"

namespace kelvo {
namespace {

using test::readFile;
using test::TempFolder;
using test::TempHome;
using test::writeFile;

// the scan's records by name, so tests do not depend on the file system's order
Json byName(const Json& records) {
    // Each record must hold a string "name"; a later record with the same name replaces an earlier
    // one, so duplicates would shrink the map.
    Json map = Json::object();
    for (const Json& record : records) {
        map[record["name"].get<std::string>()] = record;
    }
    return map;
}

TEST(LocalStoreTest, TracesOfAName) {
    LocalStore store("/docs");
    // Each trace is the name plus a suffix, or a box prefix WxH before the name; only the 265x200
    // and 48x48 boxes stay in the folder itself.
    EXPECT_EQ(store.completeFile("report.doc"), "/docs/report.doc");
    EXPECT_EQ(store.partialFile("report.doc"), "/docs/report.doc.download");
    EXPECT_EQ(store.fileInfoFile("report.doc"), "/docs/report.doc.fileinfo");
    EXPECT_EQ(store.thumbnailFile("report.doc"), "/docs/report.doc.thumbnail");
    EXPECT_EQ(store.largePreview("report.doc"), "/docs/265x200report.doc");
    EXPECT_EQ(store.smallPreview("report.doc"), "/docs/48x48report.doc");
    EXPECT_EQ(store.preview(265, 200, "a.jpg"), "/docs/265x200a.jpg");
    EXPECT_EQ(store.preview(48, 48, "a.jpg"), "/docs/48x48a.jpg");
    // every other box is a display copy, kept apart from the names of downloads
    EXPECT_EQ(store.preview(265, 198.4, "a.jpg"), "/docs/display/265x198a.jpg");
    // The cache's own name is reserved, so it gets no preview path even under display/.
    EXPECT_EQ(store.preview(1024, 768, "chahe.data"), std::nullopt);
    // ".download" in the middle of a name is not a partial file's suffix; the suffix is appended
    // all the same.
    EXPECT_EQ(store.partialFile("a.download.txt"), "/docs/a.download.txt.download");
    EXPECT_EQ(store.chaheFile(), "/docs/chahe.data");
    EXPECT_EQ(store.backupMapFile(), "/docs/backIphoto.data");
    EXPECT_EQ(store.viewerListFile(), "/docs/backFileList.data");
    EXPECT_EQ(store.hintMarkerFile(), "/docs/isShow.data");
}

TEST(LocalStoreTest, UnsafeNamesGetNoPath) {
    // The std::string length 8 keeps the NUL and the text after it, so a check that stops at the
    // first NUL would see only "nul".
    const std::string names[] = {"",     ".",           "..",   "a/b",
                                 "../x", "/etc/passwd", "a\\b", std::string("nul\0.txt", 8)};
    LocalStore store("/docs");
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(store.completeFile(name));
        EXPECT_FALSE(store.partialFile(name));
        EXPECT_FALSE(store.fileInfoFile(name));
        EXPECT_FALSE(store.thumbnailFile(name));
        EXPECT_FALSE(store.largePreview(name));
        EXPECT_FALSE(store.smallPreview(name));
        FileInfo file;
        file.setName(name);
        // writeFileInfo refuses these names too, so no information file can be created for them.
        EXPECT_FALSE(store.writeFileInfo(file));
    }
}

TEST(LocalStoreTest, CurrentStoreIsTheDocumentFolder) {
    TempHome home;
    EXPECT_EQ(LocalStore::current().folder(), Paths::baseFolder());
    IZENTCommon::userPath("alice@example.com");
    // The account name is used as the folder name with "@" and "." unchanged.
    EXPECT_EQ(LocalStore::current().folder(), Paths::baseFolder() + "/alice@example.com");
}

TEST(LocalStoreTest, InformationFileRoundTrip) {
    TempFolder folder;
    LocalStore store(folder.path());
    struct Case {
        Json size;
        const char* parent;
        const char* name;
        const char* text;
        const char* readSize;
    };
    // The size is given as a number, as a string, beyond 32 bits and empty. The last name itself
    // contains the "#.#" separator, and it still round-trips because everything after the second
    // separator is the parent.
    const Case cases[] = {
        {1234, "/Netdisk/Docs/", "a.txt", "1234#.#http://h/f?t=1#.#/Netdisk/Docs/a.txt", "1234"},
        {"1234", "/Netdisk/Docs/", "a.txt", "1234#.#http://h/f?t=1#.#/Netdisk/Docs/a.txt", "1234"},
        {int64_t{6442450944}, "/Netdisk/", "disk.img",
         "6442450944#.#http://h/f?t=1#.#/Netdisk/disk.img", "6442450944"},
        {"", "/Netdisk/", "报告#.#2012.doc", "#.#http://h/f?t=1#.#/Netdisk/报告#.#2012.doc", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        FileInfo file;
        file.setName(c.name);
        file.setSize(c.size);
        file.setUrl("http://h/f?t=1");
        file.setParent(c.parent);
        ASSERT_TRUE(store.writeFileInfo(file));
        // The text is size, URL and parent+name joined by "#.#"; a numeric size is written in
        // decimal.
        EXPECT_EQ(readFile(*store.fileInfoFile(c.name)), c.text);
        auto fields = store.readFileInfo(c.name);
        ASSERT_TRUE(fields);
        // The size always reads back as a string, and "parent" reads back as the full path, parent
        // plus name.
        EXPECT_EQ((*fields)["size"], c.readSize);
        EXPECT_EQ((*fields)["url"], "http://h/f?t=1");
        EXPECT_EQ((*fields)["parent"], std::string(c.parent) + c.name);
    }
    // A name with no information file reads as an empty optional rather than empty fields.
    EXPECT_FALSE(store.readFileInfo("absent.txt"));
}

TEST(LocalStoreTest, ShortInformationFilesReadWhatTheyHold) {
    struct Case {
        const char* text;
        const char* size;
        const char* url;
        const char* parent;
    };
    // Fields missing from a short text read as empty strings, and a trailing separator leaves an
    // empty parent. Everything after the second separator is the parent, so
    // "1#.#u#.#/Netdisk/a#.#b" keeps "/Netdisk/a#.#b" whole.
    const Case cases[] = {
        {"", "", "", ""},
        {"1234", "1234", "", ""},
        {"1234#.#http://h/f", "1234", "http://h/f", ""},
        {"1234#.#http://h/f#.#", "1234", "http://h/f", ""},
        {"#.##.#", "", "", ""},
        {"1#.#u#.#/Netdisk/a#.#b", "1", "u", "/Netdisk/a#.#b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Json fields = LocalStore::parseFileInfo(c.text);
        EXPECT_EQ(fields["size"], c.size);
        EXPECT_EQ(fields["url"], c.url);
        EXPECT_EQ(fields["parent"], c.parent);
    }
}

TEST(LocalStoreTest, ScanFindsPartialFilesAndLargePreviews) {
    TempFolder folder;
    const std::string& f = folder.path();
    writeFile(f + "/a.txt.download", "abc");
    writeFile(f + "/a.txt.fileinfo", "1234#.#http://h/a#.#/Netdisk/Docs/a.txt");
    writeFile(f + "/265x200b.png", "png");
    writeFile(f + "/c.pdf", "pdf");
    // c.pdf is complete, with only a small preview and a thumbnail, so the scan does not list it;
    // chahe.data is not listed either.
    writeFile(f + "/48x48c.pdf", "png");
    writeFile(f + "/c.pdf.thumbnail", "png");
    writeFile(f + "/chahe.data", "");
    // a partial file whose information file is missing or short is still listed
    writeFile(f + "/lost.doc.download", "x");
    writeFile(f + "/short.doc.download", "x");
    writeFile(f + "/short.doc.fileinfo", "99#.#http://h/s");
    // entries that only look like traces
    writeFile(f + "/.download", "x");
    writeFile(f + "/265x200", "x");
    ASSERT_EQ(::mkdir((f + "/folder.download").c_str(), 0700), 0);
    ASSERT_EQ(::symlink("/etc/hostname", (f + "/link.txt.download").c_str()), 0);
    // Listed under the name after the 265x200 prefix; '?', '=' and '&' in a name are kept as they
    // are.
    writeFile(f + "/265x200asset.JPG?id=42&ext=JPG", "png");
    // the temporary files of pictures being written, or left by a crash
    writeFile(f + "/265x200b.png.tmp-Ab12Cd", "half a png");
    writeFile(f + "/265x200d.jpg.tmp-000000", "");

    LocalStore store(f);
    Json scan = byName(store.scan());
    // A partial download's record carries the information file's size, URL and parent, empty where
    // missing or short. A preview-only record carries only its name and the preview's own path as
    // URL.
    Json expected = {
        {"a.txt",
         {{"name", "a.txt"},
          {"size", "1234"},
          {"url", "http://h/a"},
          {"parent", "/Netdisk/Docs/a.txt"}}},
        {"b.png", {{"name", "b.png"}, {"url", f + "/265x200b.png"}}},
        {"lost.doc", {{"name", "lost.doc"}, {"size", ""}, {"url", ""}, {"parent", ""}}},
        {"short.doc",
         {{"name", "short.doc"}, {"size", "99"}, {"url", "http://h/s"}, {"parent", ""}}},
        {"asset.JPG?id=42&ext=JPG",
         {{"name", "asset.JPG?id=42&ext=JPG"}, {"url", f + "/265x200asset.JPG?id=42&ext=JPG"}}},
    };
    // Equal counts plus every expected name present means the scan listed nothing else.
    ASSERT_EQ(scan.size(), expected.size());
    for (auto& [name, record] : expected.items()) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(scan.contains(name));
        EXPECT_EQ(scan[name], record);
    }

    // historyScan gives the same records, except that a preview whose name has the asset query
    // form gets an assets-library URL built from that name.
    Json history = byName(store.historyScan());
    EXPECT_EQ(history["asset.JPG?id=42&ext=JPG"]["url"],
              "assets-library://asset/asset.JPG?id=42&ext=JPG");
    EXPECT_EQ(history["b.png"]["url"], f + "/265x200b.png");
    EXPECT_EQ(history["a.txt"], expected["a.txt"]);
}

TEST(LocalStoreTest, ReservedNamesGetNoPath) {
    LocalStore store("/docs");
    // The store's own files and folders, and names that would clash with trace names: a partial
    // suffix, a box prefix or a temporary suffix.
    for (const char* name : {"backIphoto.data", "chahe.data", "data", "history", "a.download",
                             "265x200a.png", "a.tmp-Ab12Cd"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(store.completeFile(name));
        EXPECT_FALSE(store.partialFile(name));
        EXPECT_FALSE(store.largePreview(name));
    }
}

// What a crash left between writing a file aside and renaming it goes at the next start; a
// write still in progress (young) stays.
TEST(LocalStoreTest, StaleTemporaryFilesAreRemoved) {
    TempFolder folder;
    const std::string& f = folder.path();
    const char* old[] = {"265x200a.png.tmp-Ab12Cd", "chahe.data.tmp-x1Y2z3"};
    const char* kept[] = {"a.png", "report.tmp-1", "a.txt.download", "265x200a.png"};
    for (const char* name : old) {
        writeFile(f + "/" + name, "x");
        // times[0] with UTIME_OMIT leaves the access time; times[1] sets the modification time an
        // hour back, so these two count as stale.
        struct timespec times[2] = {{0, UTIME_OMIT}, {::time(nullptr) - 3600, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, (f + "/" + name).c_str(), times, 0), 0);
    }
    for (const char* name : kept) {
        // Written just now, so none of these is old, whatever its name.
        writeFile(f + "/" + name, "x");
    }
    // A temporary name, but young, so it stays as a write still in progress.
    writeFile(f + "/backIphoto.data.tmp-qQ9wW8", "a write in progress");
    ASSERT_EQ(::mkdir((f + "/folder.tmp-abcdef").c_str(), 0700), 0);

    // The return value counts the removed files: the two aged ones, not the folder with a
    // temporary name.
    EXPECT_EQ(LocalStore(f).removeStaleTemporaries(), 2);
    for (const char* name : old) {
        EXPECT_FALSE(Paths::exists(f + "/" + name)) << name;
    }
    for (const char* name : kept) {
        EXPECT_TRUE(Paths::exists(f + "/" + name)) << name;
    }
    EXPECT_TRUE(Paths::exists(f + "/backIphoto.data.tmp-qQ9wW8"));
    EXPECT_TRUE(Paths::isFolder(f + "/folder.tmp-abcdef"));
}

TEST(LocalStoreTest, ScanOfAMissingFolderIsEmpty) {
    // A missing folder scans as an empty list rather than failing.
    EXPECT_TRUE(LocalStore("/nonexistent/kelvo/folder").scan().empty());
}

}  // namespace
}  // namespace kelvo
