#pragma once

#include <functional>

#include <QWidget>

namespace kelvo {

class ImageView;
class Label;

// A row of a TableView: a picture, a text label and a detail label laid out by the style,
// an accessory at the right end, the selection highlight (blue turns the labels white) and
// a separator line, over a white background unless told otherwise. Screens that
// lay out a row themselves put their subviews in contentView(). Cells made with a reuse
// identifier are kept by the table when they scroll away and handed out again by
// TableView::dequeueReusableCell.
class TableViewCell : public QWidget {
    Q_OBJECT
  public:
    // Default: text only; Subtitle: the detail under the text; Value1: the detail at the right.
    enum class Style { Default, Subtitle, Value1 };
    enum class Accessory { None, DisclosureIndicator, Checkmark };
    enum class SelectionStyle { None, Blue, Gray };

    explicit TableViewCell(const QString& reuseIdentifier = QString(), Style style = Style::Default,
                           QWidget* parent = nullptr);

    const QString& reuseIdentifier() const { return reuseIdentifier_; }
    QWidget* contentView() const { return contentView_; }
    Label* textLabel() const { return textLabel_; }
    Label* detailTextLabel() const { return detailTextLabel_; }
    ImageView* imageView() const { return imageView_; }

    void setAccessoryType(Accessory accessory);
    Accessory accessoryType() const { return accessory_; }
    void setSelectionStyle(SelectionStyle style);
    SelectionStyle selectionStyle() const { return selectionStyle_; }
    void setSelected(bool selected);
    bool isSelected() const { return selected_; }
    // Pressed: shown like selected while the finger is down.
    void setHighlighted(bool highlighted);
    bool isHighlighted() const { return highlighted_; }
    void setSeparatorVisible(bool visible);
    // Transparent lets the table's own background show.
    void setBackgroundColor(const QColor& colour);
    QColor backgroundColor() const { return background_; }

    // The table calls this before it hands the cell out again; the default clears the
    // highlight and the selection.
    virtual void prepareForReuse();
    // Places the picture, the labels and the content view for the cell's size and picture.
    virtual void layoutSubviews();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    friend class TableView;

    void showSelectionLook();

    QString reuseIdentifier_;
    Style style_;
    QWidget* contentView_;
    ImageView* imageView_;
    Label* textLabel_;
    Label* detailTextLabel_;
    Accessory accessory_ = Accessory::None;
    SelectionStyle selectionStyle_ = SelectionStyle::Blue;
    bool selected_ = false;
    bool highlighted_ = false;
    bool separatorVisible_ = true;
    QColor background_ = Qt::white;
    // The labels' own colours while the blue selection shows them white.
    bool labelsWhite_ = false;
    QColor textColour_;
    QColor detailColour_;
    // Set by the table that shows the cell: a tap on the cell selects its row.
    std::function<void(TableViewCell*)> tapped_;
};

}  // namespace kelvo
