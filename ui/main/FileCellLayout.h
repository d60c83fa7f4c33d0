#pragma once

#include <QRect>
#include <QWidget>

#include "ui/main/CellLayout.h"

namespace kelvo {

class Button;
class ImageView;
class Label;

// The two row layouts of the folder list, "TableViewCell" (landscape) and "TableViewCell2"
// (portrait), with their numbered elements: 1 check box, 2 icon, 3 name, 4 size, 5 time,
// 6 downloaded marker. The marker sits on the icon's top right corner; nothing else
// overlaps. The rows are a CellLayout table.
class FileCellLayout {
  public:
    enum Tag {
        kCheckBox = 1,
        kIcon = 2,
        kName = 3,
        kSize = 4,
        kTime = 5,
        kMarker = 6,
    };

    static constexpr const char* kLandscapeName = CellLayout::kLandscapeName;
    static constexpr const char* kPortraitName = CellLayout::kPortraitName;
    static constexpr int kRowHeight = CellLayout::kRowHeight;
    static constexpr int kHeaderSizeShift = CellLayout::kHeaderSizeShift;
    static constexpr int kNameFontSize = CellLayout::kNameFontSize;
    static constexpr int kDetailFontSize = CellLayout::kDetailFontSize;
    static constexpr const char* kCheckBoxPicture = "记住我选匡";
    static constexpr const char* kCheckedPicture = "记住我勾选对号";
    // Element 6 shows this unless told otherwise: the file is on the device.
    static constexpr const char* kMarkerPicture = "图钉图标2";

    // The table of the row's elements.
    static const CellLayout& table();

    static const char* name(bool landscape) { return CellLayout::name(landscape); }
    static QRect frame(int tag, bool landscape) { return table().frame(tag, landscape); }
    static int contentWidth(bool landscape) { return CellLayout::contentWidth(landscape); }
    static const int* begin() { return table().begin(); }
    static const int* end() { return table().end(); }
    static void build(QWidget* content, bool landscape) { table().build(content, landscape); }
    static void apply(QWidget* content, bool landscape) { table().apply(content, landscape); }

    static Button* checkBox(QWidget* content) { return CellLayout::button(content, kCheckBox); }
    static ImageView* imageView(QWidget* content, int tag) {
        return CellLayout::imageView(content, tag);
    }
    static Label* label(QWidget* content, int tag) { return CellLayout::label(content, tag); }
};

}  // namespace kelvo
