#pragma once

#include <string>
#include <vector>

#include <QRect>
#include <QWidget>

#include "app/Value.h"

namespace kelvo {

// The elements of the settings pages and their places in both orientations, as (x, y, width,
// height) inside their parent: the content area, or the picture or row they stand on. The
// elements are found by number inside the content area; the password fields keep the numbers
// 1, 2 and 3 the form is read by.
class SettingsLayout {
  public:
    // The nine menu items, in menu order.
    enum Item {
        kAccount,
        kLevel,
        kCapacity,
        kVersion,
        kOnlyWifi,
        kPassword,
        kRights,
        kAbout,
        kFeedback,
        kItemCount,
    };

    enum Tag {
        kOldPassword = 1,
        kNewPassword = 2,
        kConfirmPassword = 3,
        kPicture = 201,
        kText = 202,
        kUsed = 203,
        kFree = 204,
        kWifiRow = 205,
        kWifiPicture = 206,
        kWifiSwitch = 207,
        kOldRow = 211,
        kNewRow = 212,
        kConfirmRow = 213,
        kConfirmButton = 214,
        kOldPicture = 221,
        kNewPicture = 222,
        kConfirmPicture = 223,
    };

    enum class Kind { Picture, Label, Row, Switch, Field, Button };

    struct Element {
        int tag;
        // 0: the content area itself
        int parent;
        Kind kind;
        QRect landscape;
        QRect portrait;
        // pictures and buttons; empty for the other kinds
        const char* landscapePicture;
        const char* portraitPicture;
        // labels: the system font size in points
        double fontSize;
    };

    // The item names as the menu shows them.
    static const char* name(int item);
    // The item of that name, -1 for none.
    static int item(const std::string& name);
    // The menu records: maps with the key "name", in menu order.
    static Json menu();

    // Every element of an item's page, parents before their children.
    static const std::vector<Element>& elements(int item);
    // Portrait is orientation 1 or 2; every other code is landscape.
    static bool isPortrait(int orientation) { return orientation == 1 || orientation == 2; }

    // Makes the item's elements inside `content` for the orientation.
    static void build(QWidget* content, int item, int orientation);
    // Places the item's elements and sets their pictures for the orientation; texts and
    // values stay as they are.
    static void apply(QWidget* content, int item, int orientation);
};

}  // namespace kelvo
