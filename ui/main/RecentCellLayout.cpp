#include "ui/main/RecentCellLayout.h"

#include <array>
#include <map>

#include "ui/kit/views/ImageView.h"
#include "ui/kit/views/Label.h"
#include "ui/kit/views/View.h"

namespace kelvo {

namespace {

struct Place {
    QRect landscape;
    QRect portrait;
};

constexpr std::array<int, 6> kTags{RecentCellLayout::kMarker,  RecentCellLayout::kSource,
                                   RecentCellLayout::kPicture, RecentCellLayout::kName,
                                   RecentCellLayout::kSize,    RecentCellLayout::kTime};

// A row is 1024 or 768 wide less the 30-point accessory; the time column holds
// "yyyy-MM-dd HH:mm" at the detail size.
const std::map<int, Place>& places() {
    static const std::map<int, Place> table{
        {RecentCellLayout::kMarker, {{4, 19, 22, 22}, {4, 19, 22, 22}}},
        {RecentCellLayout::kSource, {{30, 0, 110, 60}, {28, 0, 88, 60}}},
        {RecentCellLayout::kPicture, {{146, 6, 48, 48}, {120, 6, 48, 48}}},
        {RecentCellLayout::kName, {{204, 0, 390, 60}, {176, 0, 252, 60}}},
        {RecentCellLayout::kSize, {{604, 0, 150, 60}, {436, 0, 110, 60}}},
        {RecentCellLayout::kTime, {{774, 0, 200, 60}, {560, 0, 170, 60}}},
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

QRect RecentCellLayout::frame(int tag, bool landscape) {
    const Place& place = places().at(tag);
    return landscape ? place.landscape : place.portrait;
}

int RecentCellLayout::contentWidth(bool landscape) {
    return landscape ? 1024 - 30 : 768 - 30;
}

const int* RecentCellLayout::begin() {
    return kTags.data();
}

const int* RecentCellLayout::end() {
    return kTags.data() + kTags.size();
}

void RecentCellLayout::build(QWidget* content, bool landscape) {
    auto* marker = new QWidget(content);
    View::setTag(marker, kMarker);
    marker->hide();
    const QColor detail(0x6B, 0x72, 0x7D);
    rowLabel(content, kSource, kDetailFontSize, detail);
    auto* picture = new ImageView(content);
    View::setTag(picture, kPicture);
    rowLabel(content, kName, kNameFontSize, QColor(0x1B, 0x1F, 0x24));
    rowLabel(content, kSize, kDetailFontSize, detail);
    rowLabel(content, kTime, kDetailFontSize, detail);
    apply(content, landscape);
}

void RecentCellLayout::apply(QWidget* content, bool landscape) {
    for (int tag : kTags) {
        if (QWidget* element = View::viewWithTag(content, tag)) {
            View::setFrame(element, frame(tag, landscape));
        }
    }
}

ImageView* RecentCellLayout::picture(QWidget* content) {
    return static_cast<ImageView*>(View::viewWithTag(content, kPicture));
}

Label* RecentCellLayout::label(QWidget* content, int tag) {
    return static_cast<Label*>(View::viewWithTag(content, tag));
}

}  // namespace kelvo
