#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <string>

#include "app/Md5.h"
#include "support/TempHome.h"
#include "transfer/BackupMap.h"
#include "transfer/BackupRun.h"
#include "transfer/PhotoDigests.h"
#include "transfer/PhotoLibrary.h"

namespace kelvo::test {
namespace {

// An album of one folder, a backup map and a digest file in a temporary folder.
class PhotoIdentityTest : public ::testing::Test {
  protected:
    PhotoLibrary::Photo photo(const std::string& name, const std::string& bytes) {
        const std::string path = folder_.path() + "/" + name;
        writeFile(path, bytes);
        return {name, path, PhotoLibrary::addressOf(path)};
    }
    bool backedUp(const PhotoLibrary::Photo& shot, const BackupRun::Listed& listed) {
        BackupMap map(mapPath());
        PhotoDigests digests(digestsPath());
        const bool result = BackupRun::isBackedUp(shot, map, listed, digests);
        digests.save();
        return result;
    }
    std::string mapPath() const { return folder_.path() + "/backIphoto.data"; }
    std::string digestsPath() const { return folder_.path() + "/photoDigests.data"; }

    TempFolder folder_;
};

TEST_F(PhotoIdentityTest, APhotoEditedAfterItsBackupIsNotBackedUp) {
    const auto shot = photo("a.jpg", "the first picture");
    BackupMap map(mapPath());
    ASSERT_TRUE(map.set(*BackupMap::contentKey(Md5::of("the first picture"), shot.address),
                        "2026-01-01 10.00.00.JPG"));
    const BackupRun::Listed listed = {{"2026-01-01 10.00.00.JPG", Md5::of("the first picture")}};
    EXPECT_TRUE(backedUp(shot, listed));

    // edited in place: other bytes, another time
    writeFile(shot.path, "the picture, retouched");
    struct timespec later[2] = {{0, UTIME_OMIT}, {2000000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, shot.path.c_str(), later, 0), 0);
    EXPECT_FALSE(backedUp(shot, listed));
}

// Maps written before content keys name photos by address; they still count for a photo
// whose bytes are what the service holds, and not for one edited since.
TEST_F(PhotoIdentityTest, AnOlderMapKeyedByAddressIsReadAsItWas) {
    const auto shot = photo("old.jpg", "backed up long ago");
    BackupMap map(mapPath());
    ASSERT_TRUE(map.set(*BackupMap::photoKey(shot.address), "2012-05-01 09.00.00.JPG"));
    EXPECT_TRUE(backedUp(shot, {{"2012-05-01 09.00.00.JPG", Md5::of("backed up long ago")}}));
    // a listing without digests takes the name alone, as before
    EXPECT_TRUE(backedUp(shot, {{"2012-05-01 09.00.00.JPG", ""}}));
    EXPECT_FALSE(backedUp(shot, {{"2012-05-01 09.00.00.JPG", Md5::of("something else")}}));
    EXPECT_FALSE(backedUp(shot, {}));
}

TEST_F(PhotoIdentityTest, APhotoMovedWithinTheAlbumIsStillBackedUp) {
    const auto before = photo("IMG_1.JPG", "same bytes");
    BackupMap map(mapPath());
    ASSERT_TRUE(map.set(*BackupMap::contentKey(Md5::of("same bytes"), before.address), "n.JPG"));
    const auto moved = photo("renamed.JPG", "same bytes");
    EXPECT_TRUE(backedUp(moved, {{"n.JPG", Md5::of("same bytes")}}));
}

// A photo whose size and time are unchanged is not read again.
TEST_F(PhotoIdentityTest, DigestsAreReadOnceUntilThePhotoChanges) {
    const auto shot = photo("p.jpg", "AAAA");
    struct stat before {};
    ASSERT_EQ(::stat(shot.path.c_str(), &before), 0);
    {
        PhotoDigests digests(digestsPath());
        EXPECT_EQ(digests.of(shot.path), Md5::of("AAAA"));
        ASSERT_TRUE(digests.save());
    }
    // the same size and time with other bytes: the kept digest answers
    writeFile(shot.path, "BBBB");
    struct timespec same[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, shot.path.c_str(), same, 0), 0);
    PhotoDigests kept(digestsPath());
    EXPECT_EQ(kept.of(shot.path), Md5::of("AAAA"));
    // a new time: read again
    struct timespec later[2] = {{0, UTIME_OMIT}, {before.st_mtim.tv_sec + 5, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, shot.path.c_str(), later, 0), 0);
    EXPECT_EQ(kept.of(shot.path), Md5::of("BBBB"));
    // a damaged digest file is no digest file
    writeFile(digestsPath(), "{not json");
    PhotoDigests damaged(digestsPath());
    EXPECT_EQ(damaged.of(shot.path), Md5::of("BBBB"));
    EXPECT_FALSE(damaged.of(folder_.path() + "/missing.jpg"));
}

TEST(PhotoIdentityKeys, ContentKeyIsTheDigestWithThePhotosExtension) {
    const std::string address = "assets-library://asset/asset.JPG?id=1000000001&ext=JPG";
    EXPECT_EQ(BackupMap::contentKey("0123456789ABCDEF0123456789abcdef", address),
              "0123456789abcdef0123456789abcdef.JPG");
    EXPECT_FALSE(BackupMap::contentKey("not a digest", address));
    EXPECT_FALSE(BackupMap::contentKey(Md5::of("x"), "assets-library://asset/asset.JPG"));
}

}  // namespace
}  // namespace kelvo::test
