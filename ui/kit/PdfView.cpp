/*
 * Wraps a QPdfDocument and a QPdfView, both owned as children of this widget, showing every page
 * stacked and fitted to width, with kPageGap as page spacing and margins. load detaches the view
 * before reloading, and resizeEvent keeps the inner view covering the whole widget. firstScreen
 * renders page one off-screen at the width the view would use, giving a picture of the opening
 * screen.
 */
#include "ui/kit/PdfView.h"

#include <algorithm>
#include <cmath>

#include <QPainter>
#include <QPdfDocument>
#include <QPdfView>

namespace kelvo {

PdfView::PdfView(QWidget* parent)
    : QWidget(parent), document_(new QPdfDocument(this)), view_(new QPdfView(this)) {
    view_->setPageMode(QPdfView::PageMode::MultiPage);
    view_->setZoomMode(QPdfView::ZoomMode::FitToWidth);
    view_->setPageSpacing(kPageGap);
    view_->setDocumentMargins(QMargins(kPageGap, kPageGap, kPageGap, kPageGap));
    view_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view_->setFrameShape(QFrame::NoFrame);
    QPalette palette = view_->palette();
    palette.setColor(QPalette::Dark, Qt::white);
    palette.setColor(QPalette::Window, Qt::white);
    view_->setPalette(palette);
    view_->setGeometry(rect());
}

bool PdfView::load(const QString& file) {
    // The view is detached first so it never shows the document while it is being reloaded or
    // after a failed load.
    view_->setDocument(nullptr);
    // A file that loads but has no pages counts as failure, and closing the document makes
    // pageCount report 0.
    if (document_->load(file) != QPdfDocument::Error::None || document_->pageCount() < 1) {
        document_->close();
        return false;
    }
    view_->setDocument(document_);
    return true;
}

int PdfView::pageCount() const {
    return document_->status() == QPdfDocument::Status::Ready ? document_->pageCount() : 0;
}

QImage PdfView::firstScreen(QSize screen) const {
    if (pageCount() < 1 || screen.isEmpty()) {
        return QImage();
    }
    QSizeF points = document_->pagePointSize(0);
    // The usable width subtracts the margin on both sides: a 390 wide screen gives 374, and it is
    // never below 1.
    int width = std::max(1, screen.width() - 2 * kPageGap);
    if (points.width() <= 0 || points.height() <= 0) {
        return QImage();
    }
    // The height keeps the page's aspect ratio: a 595 by 842 point page at width 374 gives 374 ×
    // 842 / 595 = 529.26, rounded to 529.
    int height =
        std::max(1, static_cast<int>(std::lround(width * points.height() / points.width())));
    QImage page = document_->render(0, QSize(width, height));
    if (page.isNull()) {
        return QImage();
    }
    // A page taller than the screen is clipped at the image's bottom edge; a shorter one leaves
    // white below.
    QImage picture(screen, QImage::Format_RGB32);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    painter.drawImage(QPoint(kPageGap, kPageGap), page);
    painter.end();
    return picture;
}

void PdfView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Keeps the inner view filling this widget so its fit-to-width zoom follows the new width.
    view_->setGeometry(rect());
}

}  // namespace kelvo
