#include "ui/kit/documents/PdfView.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QPageSize>
#include <QPainter>
#include <QPdfView>
#include <QPdfWriter>
#include <QScrollBar>

#include "app/RunLoop.h"
#include "support/TempHome.h"
#include "ui/TestFiles.h"

namespace kelvo {
namespace {

using test::TempFolder;

// A PDF of that name in the folder (test::writePdf).
QString writePdf(const TempFolder& folder, const std::string& name, int pages) {
    QString path = QString::fromStdString(folder.path() + "/" + name);
    test::writePdf(path, pages);
    return path;
}

// Opens the file in the view and waits for the answer; nullopt when none came.
std::optional<bool> openIn(PdfView& view, const QString& file) {
    std::optional<bool> opened;
    view.open(file, [&](bool ok) { opened = ok; });
    RunLoop::main().runUntil([&] { return opened.has_value(); }, 20);
    return opened;
}

// Pixels that are clearly darker than the white paper.
int darkPixels(const QImage& picture, QRect area) {
    int dark = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            dark += qGray(picture.pixel(x, y)) < 128 ? 1 : 0;
        }
    }
    return dark;
}

TEST(PdfViewTest, ShowsEveryPageFittedToTheWidth) {
    TempFolder folder;
    PdfView view;
    view.resize(400, 600);
    view.show();
    EXPECT_EQ(openIn(view, writePdf(folder, "three.pdf", 3)), true);
    EXPECT_EQ(view.pageCount(), 3);
    QPdfView* pdf = view.pdfView();
    EXPECT_EQ(pdf->pageMode(), QPdfView::PageMode::MultiPage);
    EXPECT_EQ(pdf->zoomMode(), QPdfView::ZoomMode::FitToWidth);
    EXPECT_EQ(pdf->geometry(), QRect(0, 0, 400, 600));
    // the pages are drawn (rendering runs off the main thread)
    EXPECT_TRUE(RunLoop::main().runUntil(
        [&] {
            QImage shown = view.grab().toImage();
            return darkPixels(shown, QRect(0, 0, 400, 200)) > 1000;
        },
        20));

    // three pages fitted to 400 points are taller than the view; twice the width, twice
    // the length
    int tall = pdf->verticalScrollBar()->maximum() + pdf->viewport()->height();
    EXPECT_GT(tall, 3 * 400);
    view.resize(800, 600);
    EXPECT_EQ(pdf->geometry(), QRect(0, 0, 800, 600));
    int taller = pdf->verticalScrollBar()->maximum() + pdf->viewport()->height();
    EXPECT_NEAR(taller, 2 * tall, 3 * 4 * PdfView::kPageGap);
    EXPECT_EQ(pdf->horizontalScrollBar()->maximum(), 0);
}

TEST(PdfViewTest, FirstScreenIsTheFirstPageAcrossTheWidth) {
    TempFolder folder;
    const QString file = writePdf(folder, "one.pdf", 1);
    QImage screen = PdfView::firstScreenOf(file, QSize(300, 200));
    ASSERT_EQ(screen.size(), QSize(300, 200));
    const int gap = PdfView::kPageGap;
    // the page's band fills the screen below the gap, the gap itself is white paper
    EXPECT_EQ(darkPixels(screen, QRect(gap, gap, 300 - 2 * gap, 200 - gap)),
              (300 - 2 * gap) * (200 - gap));
    EXPECT_EQ(darkPixels(screen, QRect(0, 0, 300, gap)), 0);
    EXPECT_EQ(darkPixels(screen, QRect(0, 0, gap, 200)), 0);
    EXPECT_TRUE(PdfView::firstScreenOf(file, QSize()).isNull());
}

TEST(PdfViewTest, UnreadableFilesLeaveTheViewEmpty) {
    TempFolder folder;
    const std::vector<std::pair<std::string, std::string>> files = {
        {"garbage.pdf", "this is no PDF at all\n"},
        {"empty.pdf", ""},
        {"header-only.pdf", "%PDF-1.4\n%%EOF\n"},
    };
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        PdfView view;
        const QString file = QString::fromStdString(folder.file(name, bytes));
        EXPECT_EQ(openIn(view, file), false);
        EXPECT_EQ(view.pageCount(), 0);
        EXPECT_TRUE(PdfView::firstScreenOf(file, QSize(300, 200)).isNull());
    }
    PdfView view;
    EXPECT_EQ(openIn(view, QString::fromStdString(folder.path() + "/missing.pdf")), false);
    // a failed load after a good one shows nothing of the old document
    EXPECT_EQ(openIn(view, writePdf(folder, "good.pdf", 2)), true);
    EXPECT_EQ(view.pageCount(), 2);
    EXPECT_EQ(openIn(view, QString::fromStdString(folder.file("bad.pdf", "junk"))), false);
    EXPECT_EQ(view.pageCount(), 0);
    EXPECT_EQ(view.pdfView()->document(), nullptr);
}

TEST(PdfViewTest, OnlyTheLastOpeningIsAnsweredAndAViewThatWentHearsNothing) {
    TempFolder folder;
    const QString two = writePdf(folder, "two.pdf", 2);
    const QString three = writePdf(folder, "three.pdf", 3);
    PdfView view;
    int first = 0;
    view.open(two, [&](bool) { ++first; });
    EXPECT_EQ(openIn(view, three), true);
    RunLoop::main().runUntil([] { return false; }, 0.3);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(view.pageCount(), 3);

    // the answer of a view deleted while its document was read goes nowhere
    bool answered = false;
    auto gone = std::make_unique<PdfView>();
    gone->open(two, [&](bool) { answered = true; });
    gone.reset();
    RunLoop::main().runUntil([] { return false; }, 0.5);
    EXPECT_FALSE(answered);
}

}  // namespace
}  // namespace kelvo
