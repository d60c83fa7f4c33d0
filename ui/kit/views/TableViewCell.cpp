/*
 * Builds a table row as a content view holding a picture and two labels, placed by layoutSubviews
 * from the style, the accessory and the size, then paints the background, the selection fill, a
 * bottom separator and the accessory glyph. Selection and highlight both pass through
 * showSelectionLook, which under the blue style turns the labels white and later gives them back
 * their earlier colours. A left press highlights the cell; the release clears it and, when it
 * lands inside the cell, calls tapped_.
 */
#include "ui/kit/views/TableViewCell.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "ui/kit/views/ImageView.h"
#include "ui/kit/views/Label.h"

namespace kelvo {

namespace {
constexpr int kMargin = 10;
constexpr int kAccessoryWidth = 30;
constexpr int kTextFontSize = 18;
constexpr int kDetailFontSize = 14;
const QColor kBlueSelection(0x3D, 0x8B, 0xF0);
const QColor kGraySelection(0xD9, 0xD9, 0xD9);
const QColor kSeparator(0xE0, 0xE0, 0xE0);
const QColor kAccessoryGrey(0x8E, 0x8E, 0x93);
const QColor kCheckmarkBlue(0x2F, 0x7B, 0xE5);
}  // namespace

TableViewCell::TableViewCell(const QString& reuseIdentifier, Style style, QWidget* parent)
    : QWidget(parent),
      reuseIdentifier_(reuseIdentifier),
      style_(style),
      contentView_(new QWidget(this)),
      imageView_(new ImageView(contentView_)),
      textLabel_(new Label(contentView_)),
      detailTextLabel_(new Label(contentView_)) {
    textLabel_->setFontSize(kTextFontSize, true);
    textLabel_->setTextColor(Qt::black);
    detailTextLabel_->setFontSize(kDetailFontSize);
    detailTextLabel_->setTextColor(style == Style::Value1 ? QColor(0x38, 0x75, 0xD7)
                                                          : QColor(0x80, 0x80, 0x80));
    if (style == Style::Value1) {
        detailTextLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    // Lets presses on the picture pass through the image view, so they can reach the cell's own
    // mouse handlers.
    imageView_->setAttribute(Qt::WA_TransparentForMouseEvents);
    layoutSubviews();
}

void TableViewCell::setAccessoryType(Accessory accessory) {
    accessory_ = accessory;
    // The accessory takes a kAccessoryWidth strip at the right, so the content view and the labels
    // must be placed again.
    layoutSubviews();
    update();
}

void TableViewCell::setSelectionStyle(SelectionStyle style) {
    selectionStyle_ = style;
    showSelectionLook();
}

void TableViewCell::setSelected(bool selected) {
    if (selected_ != selected) {
        selected_ = selected;
        showSelectionLook();
    }
}

void TableViewCell::setHighlighted(bool highlighted) {
    if (highlighted_ != highlighted) {
        highlighted_ = highlighted;
        showSelectionLook();
    }
}

// The labels go white only for a selected or highlighted cell with the blue style. Their colours
// are saved only on the change to white and put back on the change away. labelsWhite_ keeps a
// highlight followed by a selection from saving white as the colours to restore.
void TableViewCell::showSelectionLook() {
    bool white = (selected_ || highlighted_) && selectionStyle_ == SelectionStyle::Blue;
    if (white != labelsWhite_) {
        if (white) {
            textColour_ = textLabel_->textColor();
            detailColour_ = detailTextLabel_->textColor();
            textLabel_->setTextColor(Qt::white);
            detailTextLabel_->setTextColor(Qt::white);
        } else {
            textLabel_->setTextColor(textColour_);
            detailTextLabel_->setTextColor(detailColour_);
        }
        labelsWhite_ = white;
    }
    update();
}

void TableViewCell::setBackgroundColor(const QColor& colour) {
    background_ = colour;
    update();
}

void TableViewCell::setSeparatorVisible(bool visible) {
    separatorVisible_ = visible;
    update();
}

// Going through the setters gives the labels back their saved colours if the blue look was
// showing.
void TableViewCell::prepareForReuse() {
    setHighlighted(false);
    setSelected(false);
}

// Example: a 320 by 44 cell with an accessory and a picture gets right 290, a 34-point picture at
// (10, 5) and x 54, so textWidth is 226. Value1 then gives the text 135 points and the detail 90
// starting at 189, integer division dropping one point.
void TableViewCell::layoutSubviews() {
    int w = width();
    int h = height();
    int right = accessory_ == Accessory::None ? w : w - kAccessoryWidth;
    contentView_->setGeometry(0, 0, right, h);
    int x = kMargin;
    if (!imageView_->image().isNull()) {
        int side = std::max(0, h - kMargin);
        imageView_->setGeometry(kMargin, (h - side) / 2, side, side);
        x += side + kMargin;
    } else {
        imageView_->setGeometry(0, 0, 0, 0);
    }
    int textWidth = std::max(0, right - x - kMargin);
    switch (style_) {
        case Style::Default:
            textLabel_->setGeometry(x, 0, textWidth, h);
            detailTextLabel_->setGeometry(0, 0, 0, 0);
            break;
        case Style::Subtitle:
            textLabel_->setGeometry(x, 0, textWidth, h * 3 / 5);
            // The detail starts 2 points above the text label's bottom, so with h 44 the text
            // spans 0 to 26 and the detail 24 to 41.
            detailTextLabel_->setGeometry(x, h * 3 / 5 - 2, textWidth, h * 2 / 5);
            break;
        case Style::Value1:
            textLabel_->setGeometry(x, 0, textWidth * 3 / 5, h);
            detailTextLabel_->setGeometry(x + textWidth * 3 / 5, 0, textWidth * 2 / 5, h);
            break;
    }
}

void TableViewCell::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutSubviews();
}

void TableViewCell::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (background_.alpha() > 0) {
        painter.fillRect(rect(), background_);
    }
    // Drawn over the background but under the separator and the accessory; any style other than
    // Blue and None fills gray.
    if ((selected_ || highlighted_) && selectionStyle_ != SelectionStyle::None) {
        painter.fillRect(rect(),
                         selectionStyle_ == SelectionStyle::Blue ? kBlueSelection : kGraySelection);
    }
    if (separatorVisible_) {
        painter.fillRect(QRect(0, height() - 1, width(), 1), kSeparator);
    }
    if (accessory_ == Accessory::None) {
        return;
    }
    painter.setRenderHint(QPainter::Antialiasing);
    // The middle of the accessory strip, for example x 305 and y 22 for a 320 by 44 cell.
    QPointF centre(width() - kAccessoryWidth / 2.0, height() / 2.0);
    QPainterPath mark;
    // A grey right-pointing chevron; otherwise, Checkmark being the only other accessory left, a
    // blue tick.
    if (accessory_ == Accessory::DisclosureIndicator) {
        mark.moveTo(centre + QPointF(-3, -6));
        mark.lineTo(centre + QPointF(3, 0));
        mark.lineTo(centre + QPointF(-3, 6));
        painter.setPen(QPen(kAccessoryGrey, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    } else {
        mark.moveTo(centre + QPointF(-6, 0));
        mark.lineTo(centre + QPointF(-2, 5));
        mark.lineTo(centre + QPointF(6, -6));
        painter.setPen(QPen(kCheckmarkBlue, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    }
    painter.drawPath(mark);
}

void TableViewCell::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    setHighlighted(true);
    event->accept();
}

void TableViewCell::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    setHighlighted(false);
    event->accept();
    // a release away from the cell (a drag that scrolled, a finger that slid off) selects
    // nothing; the table may reuse or drop this cell from inside tapped_, so it comes last
    if (rect().contains(event->position().toPoint()) && tapped_) {
        // Called through a copy, so the callable stays alive if the handler reassigns tapped_ or
        // drops the cell while it runs.
        auto tapped = tapped_;
        tapped(this);
    }
}

}  // namespace kelvo
