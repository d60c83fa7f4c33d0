#pragma once

#include <string>

namespace kelvo {

// The title and width of the back button for the folder a "parent" path names: the
// folder's last path component, shortened to "first four..last two" when it is long. A
// section's root ("/Netdisk", "/Syncbox") is called by the section's name; a folder deeper
// down keeps its own name, even one called "Network". Pure: it reads nothing but its
// arguments.
class BackTitle {
  public:
    static constexpr int kBaseWidth = 116;
    // Added to the width of a shortened title: entering a folder, going up.
    static constexpr int kEnteringIncrement = 36;
    static constexpr int kGoingUpIncrement = 18;
    // Above this many wide characters (two narrow ones count as one) the title is shortened.
    static constexpr int kMaxWideCharacters = 8;
    static constexpr const char* kMyDiskTitle = "我的网盘";
    static constexpr const char* kSyncTitle = "Lumo";

    // `myDisk`: section 101 is shown (else the sync folder's section).
    static BackTitle forParent(const std::string& parent, bool myDisk, int increment);

    // A path of one component: "/Netdisk" (any name beginning "Net") or "Syncbox".
    static bool isSectionRoot(const std::string& parent);

    std::string title;
    int width = kBaseWidth;
};

}  // namespace kelvo
