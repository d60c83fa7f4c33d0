#pragma once

#include <cstdint>
#include <functional>

#include <QImage>
#include <QSize>
#include <QString>
#include <QWidget>

class QPdfDocument;
class QPdfView;

namespace kelvo {

// A PDF shown whole: every page one below the other with a small gap, scrolled vertically
// and fitted to the view's width, which it follows when the view is resized. Nothing of a
// document is read on the main thread: it is opened on a picture worker and its pages are
// drawn on the PDF view's own render thread.
class PdfView : public QWidget {
    Q_OBJECT
  public:
    // The gap between pages and around them, in points.
    static constexpr int kPageGap = 8;

    explicit PdfView(QWidget* parent = nullptr);
    ~PdfView() override;

    // Opens the file on a picture worker and shows it when it is read. `opened` runs on the
    // main loop with false when it is no readable PDF or has no page (the view is empty
    // then); it never runs when the view went first or a later open replaced this one.
    void open(const QString& file, std::function<void(bool ok)> opened);
    int pageCount() const;
    // A step in (1) or out (-1), or back to the page fitted to the width (0).
    void zoom(int step);

    // The first screen of the document as the view shows it when opened: the first page
    // fitted to the width of `screen`, over white, cut to the screen's height. Null when the
    // file is no readable PDF. Reads the file itself: meant for a worker thread.
    static QImage firstScreenOf(const QString& file, QSize screen);

    QPdfView* pdfView() const { return view_; }

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void adopt(QPdfDocument* document);

    QPdfDocument* document_ = nullptr;
    QPdfView* view_;
    std::uint64_t opening_ = 0;
};

}  // namespace kelvo
