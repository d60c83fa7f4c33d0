/*
 * Builds a table row's widgets from its element table and places them for an orientation. The
 * constructor keeps the elements and their tags in table order. build() makes one widget per
 * element under `content`, tags it, lifts the markers over the rest and then calls apply().
 * apply() finds each element again by its tag and sets its frame, so it can re-place a reused
 * cell.
 */
#include "ui/main/CellLayout.h"

#include <algorithm>

#include "ui/kit/views/Button.h"
#include "ui/kit/views/ImageView.h"
#include "ui/kit/views/Label.h"
#include "ui/kit/views/View.h"

namespace kelvo {

namespace {

const QColor kNameColour(0x1B, 0x1F, 0x24);
const QColor kDetailColour(0x6B, 0x72, 0x7D);

// Each widget is parented to `content`; a kind that no case handles still gets a plain QWidget.
QWidget* make(QWidget* content, const CellLayout::Element& element) {
    using Kind = CellLayout::Kind;
    switch (element.kind) {
        case Kind::CheckBox: {
            auto* check = new Button(content);
            check->setImage(element.picture);
            check->setImage(element.selectedPicture, Button::State::Selected);
            return check;
        }
        case Kind::Picture:
            return new ImageView(content);
        case Kind::Marker: {
            auto* marker = new ImageView(content);
            marker->setImage(element.picture);
            marker->hide();
            return marker;
        }
        case Kind::Hidden: {
            auto* hidden = new QWidget(content);
            hidden->hide();
            return hidden;
        }
        case Kind::Name:
        case Kind::Detail: {
            const bool name = element.kind == Kind::Name;
            auto* label = new Label(content);
            label->setFontSize(name ? CellLayout::kNameFontSize : CellLayout::kDetailFontSize);
            label->setTextColor(name ? kNameColour : kDetailColour);
            label->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            return label;
        }
    }
    return new QWidget(content);
}

}  // namespace

// tags_ keeps the table's order, which is what begin()/end() hand out as building order.
CellLayout::CellLayout(std::initializer_list<Element> elements) : elements_(elements) {
    for (const Element& element : elements_) {
        tags_.push_back(element.tag);
    }
}

int CellLayout::contentWidth(bool landscape) {
    // The 30-point accessory is taken off the table's width: 994 in landscape, 738 in portrait.
    return landscape ? 1024 - 30 : 768 - 30;
}

QRect CellLayout::frame(int tag, bool landscape) const {
    auto found = std::find_if(elements_.begin(), elements_.end(),
                              [tag](const Element& element) { return element.tag == tag; });
    if (found == elements_.end()) {
        return {};
    }
    return landscape ? found->landscape : found->portrait;
}

void CellLayout::build(QWidget* content, bool landscape) const {
    std::vector<QWidget*> markers;
    for (const Element& element : elements_) {
        QWidget* made = make(content, element);
        View::setTag(made, element.tag);
        if (element.kind == Kind::Marker) {
            markers.push_back(made);
        }
    }
    // Markers are raised only after every element exists; raising each one as it is made would let
    // elements made later cover it.
    for (QWidget* marker : markers) {
        marker->raise();
    }
    apply(content, landscape);
}

void CellLayout::apply(QWidget* content, bool landscape) const {
    for (const Element& element : elements_) {
        // A tag with no view under `content` is skipped, not placed.
        if (QWidget* view = View::viewWithTag(content, element.tag)) {
            View::setFrame(view, landscape ? element.landscape : element.portrait);
        }
    }
}

Button* CellLayout::button(QWidget* content, int tag) {
    // The caller must ask for a CheckBox tag; the cast does not check the view's kind.
    return static_cast<Button*>(View::viewWithTag(content, tag));
}

ImageView* CellLayout::imageView(QWidget* content, int tag) {
    return static_cast<ImageView*>(View::viewWithTag(content, tag));
}

Label* CellLayout::label(QWidget* content, int tag) {
    return static_cast<Label*>(View::viewWithTag(content, tag));
}

}  // namespace kelvo
