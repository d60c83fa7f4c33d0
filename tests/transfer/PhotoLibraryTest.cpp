/*
 * Tests PhotoLibrary in four areas. Listing keeps only picture files in a folder, sorted by name.
 * Addresses are stable and can be looked up again with find. An unreadable folder reports an error
 * that names it. The album folder comes from the config file, then from the user-dirs file, then
 * from $HOME/Pictures.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <regex>

#include "app/ConfigFile.h"
#include "support/TempHome.h"
#include "transfer/BackupMap.h"
#include "transfer/PhotoLibrary.h"

namespace kelvo {
namespace {

std::vector<std::string> names(const std::vector<PhotoLibrary::Photo>& photos) {
    std::vector<std::string> found;
    for (const auto& photo : photos) {
        found.push_back(photo.name);
    }
    return found;
}

TEST(PhotoLibraryTest, PicturesOfTheFolderInNameOrder) {
    test::TempFolder folder;
    for (const char* name :
         {"b.jpg", "a.PNG", "c.txt", ".hidden.jpg", "e.mp4", "B.heic", "照片.jpeg"}) {
        test::writeFile(folder.path() + "/" + name, "x");
    }
    ::mkdir((folder.path() + "/d.jpg").c_str(), 0700);
    auto photos = PhotoLibrary(folder.path()).photos();
    ASSERT_TRUE(photos);
    // c.txt, e.mp4, .hidden.jpg and the directory d.jpg are left out, and extension case does not
    // matter. Names sort by byte: 'B' (0x42) before 'a' (0x61) before 'b', and the UTF-8 name,
    // whose lead byte is above 0x7F, comes last.
    EXPECT_EQ(names(*photos), (std::vector<std::string>{"B.heic", "a.PNG", "b.jpg", "照片.jpeg"}));
    // Index 2 is b.jpg, and its path is the folder joined to the name with one slash.
    EXPECT_EQ((*photos)[2].path, folder.path() + "/b.jpg");
}

TEST(PhotoLibraryTest, AddressesAreStableAndCarryAKeyAndExtension) {
    test::TempFolder folder;
    test::writeFile(folder.path() + "/a.jpg", "x");
    test::writeFile(folder.path() + "/b.png", "y");
    PhotoLibrary library(folder.path());
    auto first = library.photos();
    auto second = library.photos();
    ASSERT_TRUE(first && second);
    // The \1 backreference requires the ext parameter to repeat the upper-cased extension in the
    // asset name.
    const std::regex form(
        "assets-library://asset/asset\\.(JPG|PNG)\\?id=[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-"
        "[0-9A-F]{4}-[0-9A-F]{12}&ext=\\1");
    for (std::size_t i = 0; i < first->size(); ++i) {
        const std::string& address = (*first)[i].address;
        EXPECT_TRUE(std::regex_match(address, form)) << address;
        EXPECT_EQ(address, (*second)[i].address);
        auto key = BackupMap::photoKey(address);
        ASSERT_TRUE(key);
        // a.jpg sorts before b.png, so index 0 carries .JPG and index 1 .PNG.
        EXPECT_EQ(key->substr(key->size() - 4), i == 0 ? ".JPG" : ".PNG");
        auto found = library.find(address);
        ASSERT_TRUE(found);
        EXPECT_EQ(found->path, (*first)[i].path);
    }
    EXPECT_NE((*first)[0].address, (*first)[1].address);
    EXPECT_FALSE(library.find("assets-library://asset/asset.JPG?id=NONE&ext=JPG"));
}

TEST(PhotoLibraryTest, AFolderThatCannotBeReadSaysWhy) {
    std::string error;
    // On failure photos() returns an empty result and writes a message that includes the folder
    // path.
    EXPECT_FALSE(PhotoLibrary("/nonexistent/kelvo-album").photos(&error));
    EXPECT_NE(error.find("/nonexistent/kelvo-album"), std::string::npos);
}

TEST(PhotoLibraryTest, PicturesFolderFromUserDirs) {
    struct Case {
        const char* text;
        const char* folder;  // nullptr: none
    };
    // Covers $HOME expansion with and without a suffix, an absolute path, a file with no pictures
    // entry, and a relative value that is rejected.
    const Case cases[] = {
        {"XDG_PICTURES_DIR=\"$HOME/Bilder\"\n", "/home/u/Bilder"},
        {"# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_PICTURES_DIR=\"/srv/photos\"\n",
         "/srv/photos"},
        {"XDG_PICTURES_DIR=\"$HOME\"", "/home/u"},
        {"XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n", nullptr},
        {"XDG_PICTURES_DIR=\"relative\"\n", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto folder = PhotoLibrary::picturesFromUserDirs(c.text, "/home/u");
        if (c.folder) {
            EXPECT_EQ(folder, c.folder);
        } else {
            EXPECT_FALSE(folder);
        }
    }
}

TEST(PhotoLibraryTest, TheConfiguredAlbumElseThePicturesFolder) {
    const std::string home = std::getenv("HOME");
    const std::string config = std::getenv("XDG_CONFIG_HOME");
    const ConfigFile saved = ConfigFile::current();
    // An empty config has no album setting, and removing user-dirs.dirs leaves only the
    // $HOME/Pictures fallback.
    ConfigFile::install(ConfigFile());
    std::remove((config + "/user-dirs.dirs").c_str());
    EXPECT_EQ(PhotoLibrary::current().folder(), home + "/Pictures");

    ::mkdir(config.c_str(), 0700);
    test::writeFile(config + "/user-dirs.dirs", "XDG_PICTURES_DIR=\"$HOME/Fotos\"\n");
    EXPECT_EQ(PhotoLibrary::current().folder(), home + "/Fotos");
    std::remove((config + "/user-dirs.dirs").c_str());

    ConfigFile withAlbum;
    withAlbum.set("device", "album", "/srv/album");
    ConfigFile::install(withAlbum);
    EXPECT_EQ(PhotoLibrary::current().folder(), "/srv/album");
    // Reinstalls the config saved at the start so later tests see it unchanged.
    ConfigFile::install(saved);
}

}  // namespace
}  // namespace kelvo
