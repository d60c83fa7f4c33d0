/*
 * Shows a PDF in a QPdfView that this widget owns and keeps sized to itself. Each document is read
 * on a picture worker and handed to the main thread through the main run loop. open numbers each
 * request so that only the latest one's document is adopted. adopt swaps the view's document
 * before deleting the old one. firstScreenOf renders the first page with the view's margins and
 * width, so it can stand in for the view before a document arrives.
 */
#include "ui/kit/documents/PdfView.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include <QPainter>
#include <QPdfDocument>
#include <QPdfView>
#include <QPointer>
#include <QThread>
#include <QThreadPool>

#include "app/RunLoop.h"
#include "ui/kit/pictures/PictureWorkers.h"

namespace kelvo {

namespace {

// The document of `file` when it is a readable PDF with pages; null otherwise.
std::unique_ptr<QPdfDocument> readDocument(const QString& file) {
    // A failed load and a document with zero pages both give null, which every caller here reads
    // as "not a readable PDF".
    auto document = std::make_unique<QPdfDocument>();
    if (document->load(file) != QPdfDocument::Error::None || document->pageCount() < 1) {
        return nullptr;
    }
    return document;
}

}  // namespace

// The spacing and margins are both kPageGap, the same offset that firstScreenOf draws its page at.
PdfView::PdfView(QWidget* parent) : QWidget(parent), view_(new QPdfView(this)) {
    view_->setPageMode(QPdfView::PageMode::MultiPage);
    view_->setZoomMode(QPdfView::ZoomMode::FitToWidth);
    view_->setPageSpacing(kPageGap);
    view_->setDocumentMargins(QMargins(kPageGap, kPageGap, kPageGap, kPageGap));
    view_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view_->setFrameShape(QFrame::NoFrame);
    // The Dark and Window roles are set to the same white that firstScreenOf fills behind its
    // page.
    QPalette palette = view_->palette();
    palette.setColor(QPalette::Dark, Qt::white);
    palette.setColor(QPalette::Window, Qt::white);
    view_->setPalette(palette);
    // The view fills the widget from the start; resizeEvent keeps it that way.
    view_->setGeometry(rect());
}

PdfView::~PdfView() {
    // the view lets go of the document before it goes
    view_->setDocument(nullptr);
}

void PdfView::open(const QString& file, std::function<void(bool)> opened) {
    // Each open gets a higher ticket, so a read that finishes after a later open sees a different
    // opening_ and drops its document.
    const std::uint64_t ticket = ++opening_;
    // The previous document goes at once, so the view is empty while the new file is read.
    adopt(nullptr);
    // The posted task checks this pointer, which becomes null if the widget is destroyed before
    // the read ends.
    QPointer<PdfView> view(this);
    // The target thread is taken here because Qt only lets an object be moved from the thread it
    // lives in, and the worker that creates the document must do the move.
    QThread* home = thread();
    // released on the loop, with the document when nobody takes it
    auto done = std::make_shared<std::function<void(bool)>>(std::move(opened));
    PictureWorkers::pool()->start([file, view, home, ticket, done = std::move(done)]() mutable {
        // The document is held the same way, so one that no view adopts is freed when the posted
        // task is released.
        auto read = std::make_shared<std::unique_ptr<QPdfDocument>>(readDocument(file));
        if (*read) {
            // from here on the document lives on the main thread, as the view does
            (*read)->moveToThread(home);
        }
        // both move on: only the loop holds them from here, and releases them there
        RunLoop::main().post([view, ticket, done = std::move(done), read = std::move(read)] {
            // A destroyed widget or a newer open: the document is not adopted and the callback
            // does not run.
            if (!view || view->opening_ != ticket) {
                return;
            }
            // ok is read before release() empties the holder; on failure adopt(nullptr) leaves the
            // view empty.
            const bool ok = static_cast<bool>(*read);
            view->adopt(read->release());
            if (*done) {
                (*done)(ok);
            }
        });
    });
}

void PdfView::zoom(int step) {
    // Step 0 hands the zoom back to fit-to-width instead of setting a factor.
    if (step == 0) {
        view_->setZoomMode(QPdfView::ZoomMode::FitToWidth);
        return;
    }
    // The current factor is the starting point, whatever fit-to-width last produced. Each step
    // multiplies it by 1.25, clamped to 0.25 to 8. For example, 1.0 with step 2 gives 1.5625, and
    // 0.3 with step -1 gives 0.24, which is raised to 0.25.
    const double factor = view_->zoomFactor();
    view_->setZoomMode(QPdfView::ZoomMode::Custom);
    view_->setZoomFactor(std::clamp(factor * std::pow(1.25, step), 0.25, 8.0));
}

int PdfView::pageCount() const {
    // No document, or one that is not Ready, counts as zero pages.
    return document_ && document_->status() == QPdfDocument::Status::Ready ? document_->pageCount()
                                                                           : 0;
}

void PdfView::adopt(QPdfDocument* document) {
    // The view drops the old document before it is deleted. The new one is parented to this
    // widget, so the widget frees it too. Deleting null does nothing.
    view_->setDocument(document);
    delete document_;
    document_ = document;
    if (document_) {
        document_->setParent(this);
    }
}

QImage PdfView::firstScreenOf(const QString& file, QSize screen) {
    // An empty screen gives a null image without reading the file.
    if (screen.isEmpty()) {
        return QImage();
    }
    std::unique_ptr<QPdfDocument> document = readDocument(file);
    if (!document) {
        return QImage();
    }
    // The page width is the screen width less a gap on each side, and never below 1. For example,
    // a 400-wide screen gives 384.
    QSizeF points = document->pagePointSize(0);
    int width = std::max(1, screen.width() - 2 * kPageGap);
    // A page size of zero or less would divide by zero in the height.
    if (points.width() <= 0 || points.height() <= 0) {
        return QImage();
    }
    // The height keeps the page's aspect ratio. For example, a 595×842 page at width 384 gives
    // 384×842/595 = 543.4, rounded to 543.
    int height =
        std::max(1, static_cast<int>(std::lround(width * points.height() / points.width())));
    QImage page = document->render(0, QSize(width, height));
    if (page.isNull()) {
        return QImage();
    }
    // The page is painted at (8, 8) on a screen-sized white image, so anything below the screen's
    // height is cut off.
    QImage picture(screen, QImage::Format_RGB32);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    painter.drawImage(QPoint(kPageGap, kPageGap), page);
    painter.end();
    return picture;
}

void PdfView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The engine view follows the widget's size.
    view_->setGeometry(rect());
}

}  // namespace kelvo
