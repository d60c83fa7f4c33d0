#pragma once

#include <QRect>
#include <QWidget>

#include "ui/main/CellLayout.h"

namespace kelvo {

class Button;

// The two row layouts of the folder list, "TableViewCell" (landscape) and "TableViewCell2"
// (portrait), with their numbered elements: 1 check box, 2 icon, 3 name, 4 size, 5 time,
// 6 downloaded marker. The marker sits on the icon's top right corner; nothing else
// overlaps. The rows are a CellLayout table.
class FileCellLayout : public CellRows<FileCellLayout> {
  public:
    enum Tag {
        kCheckBox = 1,
        kIcon = 2,
        kName = 3,
        kSize = 4,
        kTime = 5,
        kMarker = 6,
    };

    static constexpr const char* kCheckBoxPicture = "记住我选匡";
    static constexpr const char* kCheckedPicture = "记住我勾选对号";
    // Element 6 shows this unless told otherwise: the file is on the device.
    static constexpr const char* kMarkerPicture = "图钉图标2";

    // The table of the row's elements.
    static const CellLayout& table();

    static Button* checkBox(QWidget* content) { return CellLayout::button(content, kCheckBox); }
};

}  // namespace kelvo
