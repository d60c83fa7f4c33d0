#pragma once

namespace kelvo {

// The sections of the main screen, each known by the number of its button in the bottom bar
// (MyKelvoLayout draws the buttons; the numbers are also the tags of the buttons).
enum Section : int {
    kDiskSection = 101,      // the user's storage, rooted at "/Netdisk"
    kSyncSection = 102,      // the sync folder "Syncbox"
    kAlbumSection = 103,     // the photo album and its backup
    kRecentSection = 104,    // the files uploaded lately
    kHistorySection = 105,   // the files opened before
    kSettingsSection = 106,  // the settings pages
};

// The two sections that show a folder in the folder browser.
constexpr bool isFolderSection(int section) {
    return section == kDiskSection || section == kSyncSection;
}

}  // namespace kelvo
