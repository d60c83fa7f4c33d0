#include "ui/viewer/DocumentPage.h"

#include <algorithm>
#include <optional>

#include <QFileInfo>
#include <QPalette>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include "app/AccountSession.h"
#include "app/RunLoop.h"
#include "ui/kit/desktop/DocumentFile.h"
#include "ui/kit/documents/OfficeConverter.h"
#include "ui/kit/documents/PdfView.h"
#include "ui/kit/documents/WebView.h"
#include "ui/kit/pictures/Images.h"
#include "ui/kit/pictures/PictureWorkers.h"
#include "ui/kit/pictures/Scale.h"
#include "ui/kit/views/ActivityIndicator.h"
#include "ui/kit/views/Label.h"

namespace kelvo {

namespace {

const QString kConverting = QStringLiteral("正在转换文档...");
const QString kCannotOpen = QStringLiteral("文件无法打开");
const QString kUnsupportedPicture = QStringLiteral("不支持的格式");
constexpr int kIndicatorGap = 12;

bool isDocumentFolderFile(const QUrl& url) {
    return url.isLocalFile() && DocumentFile::checked(url.toLocalFile()).has_value();
}

// The page of one downloaded document, which is not to be trusted: it runs no script,
// reads no other file and no network address (a picture from a server would tell it that,
// and when, the file was opened), and never leaves the document, whether by a link, a
// refresh or a form.
class DocumentWebPage : public QWebEnginePage {
  public:
    DocumentWebPage(const QString& document, QObject* parent)
        : QWebEnginePage(parent), document_(document) {
        QWebEngineSettings* web = settings();
        web->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
        web->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
        web->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
        web->setAttribute(QWebEngineSettings::PluginsEnabled, false);
        web->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
        // text files carry no character set; the documents of this client are UTF-8
        web->setDefaultTextEncoding(QStringLiteral("utf-8"));
    }

  protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override {
        if (!isMainFrame) {
            return url.scheme() == QLatin1String("data") || isDocumentFolderFile(url);
        }
        return url.isLocalFile() && QFileInfo(url.toLocalFile()).canonicalFilePath() == document_;
    }

  private:
    QString document_;
};

}  // namespace

DocumentPage::DocumentPage(const QString& path, QSize page, QWidget* parent)
    : ViewerPage(Kind::Document, path, page, parent), message_(new Label(this)) {
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, Qt::white);
    setPalette(colours);
    message_->setFontSize(16);
    message_->setTextColor(QColor(0x70, 0x70, 0x70));
    message_->setTextAlignment(Qt::AlignCenter);
    message_->setWordWrap(true);
    message_->hide();
    open();
    layoutParts();
}

void DocumentPage::open() {
    std::optional<QString> file = DocumentFile::checked(path());
    if (!file) {
        fail(kCannotOpen);
    } else if (QFileInfo(*file).suffix().toLower() == QLatin1String("pdf")) {
        openPdf(*file);
    } else if (OfficeConverter::isOfficeDocument(*file)) {
        openOffice(*file);
    } else {
        openWeb(*file);
    }
}

void DocumentPage::openPdf(const QString& file) {
    if (!pdfView_) {
        pdfView_ = new PdfView(this);
        pdfView_->hide();
    }
    pdfFile_ = file;
    // read on a worker; the view is the page's child, so a page that went hears nothing
    pdfView_->open(file, [this](bool ok) {
        if (!ok) {
            fail(kCannotOpen);
            return;
        }
        showPart(Showing::Pdf);
        loadEnded(true);
    });
}

void DocumentPage::openOffice(const QString& file) {
    indicator_ = new ActivityIndicator(ActivityIndicator::Style::Gray, this);
    indicator_->startAnimating();
    message_->setText(kConverting);
    showPart(Showing::Converting);
    // bound to the page: a page that goes first stops the conversion and gets no answer
    OfficeConverter().convert(file, this, [this](const OfficeConverter::Result& result) {
        indicator_->stopAnimating();
        if (result.ok()) {
            openPdf(result.pdf);
        } else {
            fail(result.text);
        }
    });
}

void DocumentPage::openWeb(const QString& file) {
    webView_ = new WebView(this);
    QWebEngineView* engine = webView_->engineView();
    engine->setPage(new DocumentWebPage(file, engine));
    webView_->setScalesPageToFit(true);
    // only the first outcome counts: a refused navigation later must not undo the page
    webView_->onFinish([this] {
        if (!ended_) {
            loadEnded(true);
        }
    });
    webView_->onFail([this](const QString& error) {
        if (!ended_) {
            fail(error);
        }
    });
    showPart(Showing::Web);
    webView_->loadRequest(QUrl::fromLocalFile(file));
}

void DocumentPage::fail(const QString& text) {
    message_->setText(text);
    showPart(Showing::Message);
    loadEnded(false);
}

void DocumentPage::showPart(Showing showing) {
    showing_ = showing;
    if (pdfView_) {
        pdfView_->setVisible(showing == Showing::Pdf);
    }
    if (webView_) {
        webView_->setVisible(showing == Showing::Web);
    }
    if (indicator_) {
        indicator_->setVisible(showing == Showing::Converting);
    }
    message_->setVisible(showing == Showing::Converting || showing == Showing::Message);
    layoutParts();
}

void DocumentPage::zoom(int step) {
    if (pdfView_ && pdfView_->isVisible()) {
        pdfView_->zoom(step);
    } else if (webView_ && webView_->isVisible()) {
        webView_->zoom(step);
    }
}

void DocumentPage::layoutForSize(QSize size, int orientation) {
    ViewerPage::layoutForSize(size, orientation);
    layoutParts();
}

void DocumentPage::resizeEvent(QResizeEvent* event) {
    ViewerPage::resizeEvent(event);
    layoutParts();
}

void DocumentPage::layoutParts() {
    QRect whole(QPoint(0, 0), size());
    if (pdfView_) {
        pdfView_->setGeometry(whole);
    }
    if (webView_) {
        webView_->setGeometry(whole);
    }
    int textHeight = message_->heightForWidth(whole.width());
    textHeight = std::max(textHeight, message_->sizeHint().height());
    if (showing_ == Showing::Converting && indicator_) {
        QSize spinner = indicator_->sizeHint();
        int top = (whole.height() - spinner.height() - kIndicatorGap - textHeight) / 2;
        indicator_->setGeometry(QRect(QPoint((whole.width() - spinner.width()) / 2, top), spinner));
        message_->setGeometry(0, top + spinner.height() + kIndicatorGap, whole.width(), textHeight);
    } else {
        message_->setGeometry(0, (whole.height() - textHeight) / 2, whole.width(), textHeight);
    }
}

int DocumentPage::pdfPageCount() const {
    return showing_ == Showing::Pdf && pdfView_ ? pdfView_->pageCount() : 0;
}

QString DocumentPage::messageText() const {
    return message_->isVisibleTo(this) ? message_->text() : QString();
}

void DocumentPage::loadEnded(bool ok) {
    if (ended_) {
        return;
    }
    ended_ = true;
    ok_ = ok;
    // both timers belong to the page: a page deleted meanwhile hears and writes nothing
    QTimer::singleShot(0, this, [this] {
        if (loaded_) {
            loaded_(ok_);
        }
    });
    QTimer::singleShot(kPreviewDelayMilliseconds, this, [this] { writePreview(); });
}

void DocumentPage::writePreview() {
    // a web page is photographed here (only the main thread may); a PDF's first page is drawn,
    // and either is scaled, encoded and written, on a worker
    const QImage shown =
        ok_ && showing_ == Showing::Web ? Scale::imageFristPageFromWebView(webView_) : QImage();
    const QString pdf = ok_ && showing_ == Showing::Pdf ? pdfFile_ : QString();
    const QImage unsupported = Images::loadImage(kUnsupportedPicture).toImage();
    const QSize screen = size();
    const QString name = fileName();
    // the preview goes into the folder of the account that opened the page, never the next's
    std::shared_ptr<const AccountSession> session = AccountSession::current();
    QPointer<DocumentPage> page(this);
    PictureWorkers::pool()->start([shown, pdf, unsupported, screen, name, session, page] {
        QImage picture = pdf.isEmpty() ? shown : PdfView::firstScreenOf(pdf, screen);
        if (picture.isNull()) {
            picture = unsupported;
        }
        if (!session->ended()) {
            Scale::thumbnailOfSize(picture, QSizeF(kPreviewWidth, kPreviewHeight), name);
        }
        RunLoop::main().post([page] {
            if (page && page->previewed_) {
                page->previewed_();
            }
        });
    });
}

}  // namespace kelvo
