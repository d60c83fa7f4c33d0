#pragma once

#include <functional>

#include <QImage>
#include <QSize>
#include <QString>

#include "ui/viewer/ViewerPage.h"

namespace kelvo {

class ActivityIndicator;
class Label;
class PdfView;
class WebView;

// The viewer's page for a document of the document folder, on white over the whole page.
// A PDF is shown by the PDF view; an office document is first converted to a kept PDF
// (OfficeConverter) and then shown the same way; anything else a browser shows goes to the
// web view, as an untrusted page: no scripts, no address off the document folder, and no
// navigating away. A file that is not one of the folder's, or that cannot be shown, gives
// a centred message instead, and the page stays.
//
// One second after the load ended the page writes the file's large preview
// ("265x200<name>" in the document folder): a picture of the first screen, or the
// "不支持的格式" picture when the load failed. A PDF is read, and its preview drawn and
// written, on a picture worker: the main loop only shows what is ready.
class DocumentPage : public ViewerPage {
    Q_OBJECT
  public:
    enum class Showing { Nothing, Converting, Pdf, Web, Message };

    static constexpr int kPreviewDelayMilliseconds = 1000;

    DocumentPage(const QString& path, QSize page, QWidget* parent = nullptr);

    // Runs once, on the main loop and never inside the constructor, when the load ended.
    void onLoaded(std::function<void(bool ok)> loaded) { loaded_ = std::move(loaded); }
    // Runs once the large preview has been written (or refused by its name).
    void onPreview(std::function<void()> previewed) { previewed_ = std::move(previewed); }

    void layoutForSize(QSize size, int orientation) override;
    void zoom(int step) override;

    Showing showing() const { return showing_; }
    // The shown PDF's pages; 0 while none is shown.
    int pdfPageCount() const;
    // The centred text while converting or after a failure.
    QString messageText() const;
    WebView* webView() const { return webView_; }
    PdfView* pdfView() const { return pdfView_; }

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void open();
    void openPdf(const QString& file);
    void openOffice(const QString& file);
    void openWeb(const QString& file);
    void fail(const QString& text);
    void showPart(Showing showing);
    void layoutParts();
    void loadEnded(bool ok);
    void writePreview();

    Showing showing_ = Showing::Nothing;
    bool ended_ = false;
    bool ok_ = false;
    PdfView* pdfView_ = nullptr;
    // the PDF shown, or being opened
    QString pdfFile_;
    WebView* webView_ = nullptr;
    ActivityIndicator* indicator_ = nullptr;
    Label* message_;
    std::function<void(bool)> loaded_;
    std::function<void()> previewed_;
};

}  // namespace kelvo
