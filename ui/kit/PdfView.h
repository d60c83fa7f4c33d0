#pragma once

#include <QImage>
#include <QSize>
#include <QString>
#include <QWidget>

class QPdfDocument;
class QPdfView;

namespace kelvo {

// A PDF shown whole: every page one below the other with a small gap, scrolled vertically
// and fitted to the view's width, which it follows when the view is resized.
class PdfView : public QWidget {
    Q_OBJECT
  public:
    // The gap between pages and around them, in points.
    static constexpr int kPageGap = 8;

    explicit PdfView(QWidget* parent = nullptr);

    // Opens the file; false when it is no readable PDF or has no page (the view stays
    // empty then).
    bool load(const QString& file);
    int pageCount() const;
    // The first screen of the document as the view shows it when opened: the first page
    // fitted to the width of `screen`, over white, cut to the screen's height. Null when no
    // document is open.
    QImage firstScreen(QSize screen) const;

    QPdfView* pdfView() const { return view_; }

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    QPdfDocument* document_;
    QPdfView* view_;
};

}  // namespace kelvo
