#include "ui/main/FileCellLayout.h"

#include <array>
#include <map>

#include "ui/kit/views/Button.h"
#include "ui/kit/views/ImageView.h"
#include "ui/kit/views/Label.h"
#include "ui/kit/views/View.h"

namespace kelvo {

namespace {

struct Place {
    QRect landscape;
    QRect portrait;
};

constexpr std::array<int, 6> kTags{FileCellLayout::kCheckBox, FileCellLayout::kIcon,
                                   FileCellLayout::kMarker,   FileCellLayout::kName,
                                   FileCellLayout::kSize,     FileCellLayout::kTime};

// A row is 1024 or 768 wide less the 30-point accessory; the time column holds
// "yyyy-MM-dd HH:mm:ss" at the detail size.
const std::map<int, Place>& places() {
    static const std::map<int, Place> table{
        {FileCellLayout::kCheckBox, {{16, 19, 22, 22}, {12, 19, 22, 22}}},
        {FileCellLayout::kIcon, {{50, 6, 48, 48}, {44, 6, 48, 48}}},
        {FileCellLayout::kMarker, {{86, 2, 20, 20}, {80, 2, 20, 20}}},
        {FileCellLayout::kName, {{112, 0, 440, 60}, {104, 0, 300, 60}}},
        {FileCellLayout::kSize, {{570, 0, 150, 60}, {414, 0, 120, 60}}},
        {FileCellLayout::kTime, {{740, 0, 230, 60}, {544, 0, 180, 60}}},
    };
    return table;
}

Label* rowLabel(QWidget* content, int tag, int fontSize, const QColor& colour) {
    auto* label = new Label(content);
    View::setTag(label, tag);
    label->setFontSize(fontSize);
    label->setTextColor(colour);
    label->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return label;
}

}  // namespace

QRect FileCellLayout::frame(int tag, bool landscape) {
    const Place& place = places().at(tag);
    return landscape ? place.landscape : place.portrait;
}

int FileCellLayout::contentWidth(bool landscape) {
    return landscape ? 1024 - 30 : 768 - 30;
}

const int* FileCellLayout::begin() {
    return kTags.data();
}

const int* FileCellLayout::end() {
    return kTags.data() + kTags.size();
}

void FileCellLayout::build(QWidget* content, bool landscape) {
    auto* check = new Button(content);
    View::setTag(check, kCheckBox);
    check->setImage(kCheckBoxPicture);
    check->setImage(kCheckedPicture, Button::State::Selected);
    auto* icon = new ImageView(content);
    View::setTag(icon, kIcon);
    auto* marker = new ImageView(content);
    View::setTag(marker, kMarker);
    marker->setImage(kMarkerPicture);
    marker->hide();
    rowLabel(content, kName, kNameFontSize, QColor(0x1B, 0x1F, 0x24));
    rowLabel(content, kSize, kDetailFontSize, QColor(0x6B, 0x72, 0x7D));
    rowLabel(content, kTime, kDetailFontSize, QColor(0x6B, 0x72, 0x7D));
    // the marker lies on the icon
    marker->raise();
    apply(content, landscape);
}

void FileCellLayout::apply(QWidget* content, bool landscape) {
    for (int tag : kTags) {
        if (QWidget* element = View::viewWithTag(content, tag)) {
            View::setFrame(element, frame(tag, landscape));
        }
    }
}

Button* FileCellLayout::checkBox(QWidget* content) {
    return static_cast<Button*>(View::viewWithTag(content, kCheckBox));
}

ImageView* FileCellLayout::imageView(QWidget* content, int tag) {
    return static_cast<ImageView*>(View::viewWithTag(content, tag));
}

Label* FileCellLayout::label(QWidget* content, int tag) {
    return static_cast<Label*>(View::viewWithTag(content, tag));
}

}  // namespace kelvo
