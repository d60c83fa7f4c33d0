#pragma once

#include <initializer_list>
#include <vector>

#include <QRect>
#include <QWidget>

namespace kelvo {

class Button;
class ImageView;
class Label;

// A table row laid out from a table of its elements: what each numbered element is and where
// it stands in either orientation, in the cell's content view (the row less its 30-point
// disclosure accessory). The folder list (FileCellLayout) and the recent uploads
// (RecentCellLayout) are two such tables; the table is read without a cell (frame()), and
// build()/apply() follow it.
class CellLayout {
  public:
    enum class Kind {
        // a check box: its picture, and another when selected
        CheckBox,
        // a picture view, filled by the table
        Picture,
        // a picture view over the others, hidden until the table shows it
        Marker,
        // an empty view that stays hidden
        Hidden,
        // the name, dark at the name's size
        Name,
        // a detail (size, time, source), grey at the detail size
        Detail,
    };
    struct Element {
        int tag;
        Kind kind;
        QRect landscape;
        QRect portrait;
        const char* picture = nullptr;
        const char* selectedPicture = nullptr;
    };

    static constexpr const char* kLandscapeName = "TableViewCell";
    static constexpr const char* kPortraitName = "TableViewCell2";
    static constexpr int kRowHeight = 60;
    // The header's size caption stands this much right of the rows' sizes.
    static constexpr int kHeaderSizeShift = 10;
    static constexpr int kNameFontSize = 17;
    static constexpr int kDetailFontSize = 15;

    CellLayout(std::initializer_list<Element> elements);

    static const char* name(bool landscape) { return landscape ? kLandscapeName : kPortraitName; }
    // The content view's width: the table's width less the accessory.
    static int contentWidth(bool landscape);

    // Where the element of a tag stands in an orientation, in the content view; an empty
    // frame for a tag the row does not have.
    QRect frame(int tag, bool landscape) const;
    // The tags, in building order.
    const int* begin() const { return tags_.data(); }
    const int* end() const { return tags_.data() + tags_.size(); }

    // Makes every element inside `content`, in the table's order, placed for the orientation;
    // markers lie over the rest.
    void build(QWidget* content, bool landscape) const;
    // Places every element for an orientation (a reused cell may come from the other one).
    void apply(QWidget* content, bool landscape) const;

    static Button* button(QWidget* content, int tag);
    static ImageView* imageView(QWidget* content, int tag);
    static Label* label(QWidget* content, int tag);

  private:
    std::vector<Element> elements_;
    std::vector<int> tags_;
};

// The static face of one row table, shared by the tables' classes: `Rows` is the class whose
// table() it reads.
template <typename Rows>
class CellRows {
  public:
    static constexpr const char* kLandscapeName = CellLayout::kLandscapeName;
    static constexpr const char* kPortraitName = CellLayout::kPortraitName;
    static constexpr int kRowHeight = CellLayout::kRowHeight;
    static constexpr int kHeaderSizeShift = CellLayout::kHeaderSizeShift;
    static constexpr int kNameFontSize = CellLayout::kNameFontSize;
    static constexpr int kDetailFontSize = CellLayout::kDetailFontSize;

    static const char* name(bool landscape) { return CellLayout::name(landscape); }
    static int contentWidth(bool landscape) { return CellLayout::contentWidth(landscape); }
    static QRect frame(int tag, bool landscape) { return Rows::table().frame(tag, landscape); }
    static const int* begin() { return Rows::table().begin(); }
    static const int* end() { return Rows::table().end(); }
    static void build(QWidget* content, bool landscape) { Rows::table().build(content, landscape); }
    static void apply(QWidget* content, bool landscape) { Rows::table().apply(content, landscape); }
    static ImageView* imageView(QWidget* content, int tag) {
        return CellLayout::imageView(content, tag);
    }
    static Label* label(QWidget* content, int tag) { return CellLayout::label(content, tag); }
};

}  // namespace kelvo
