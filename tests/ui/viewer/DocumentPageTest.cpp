/*
 * Opens DocumentPage on PDFs, office documents, text and HTML in the document folder inside a
 * TempHome. The tests check what each page shows, what it reports and the preview picture it
 * writes. open wires the page's onLoaded and onPreview callbacks into an Opened record before
 * showing the page, and the tests spin the main RunLoop with waitFor or idle until those counters
 * move. A load is reported before its preview. Failed loads show a message and get the
 * unsupported-format preview. The office conversion cases need an external converter and are
 * skipped when none is found.
 */
#include "ui/viewer/DocumentPage.h"

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QBuffer>
#include <QDateTime>
#include <QFileInfo>
#include <QPageSize>
#include <QPainter>
#include <QPdfView>
#include <QPdfWriter>
#include <QProcess>
#include <QScrollBar>
#include <QWebEnginePage>
#include <QWebEngineView>

#include "app/IZENTCommon.h"
#include "app/Paths.h"
#include "app/RunLoop.h"
#include "support/LoopbackServer.h"
#include "support/TempHome.h"
#include "ui/TestFiles.h"
#include "ui/kit/documents/OfficeConverter.h"
#include "ui/kit/documents/PdfView.h"
#include "ui/kit/documents/WebView.h"
#include "ui/kit/pictures/Images.h"
#include "ui/kit/pictures/Scale.h"

namespace kelvo {
namespace {

using test::LoopbackServer;
using test::TempFolder;
using test::TempHome;
using test::writeDocx;
using test::writeFile;
using test::writePdf;
using Showing = DocumentPage::Showing;

// The upper bound for each wait. waitFor returns as soon as its condition holds, so a fast load
// does not wait this long.
constexpr double kPageSeconds = 60;
// the conversions run LibreOffice
constexpr double kConversionSeconds = 240;

// A picture of one colour.
void writePicture(const QString& path, QColor colour) {
    // The ASSERT inside this void helper only returns from the helper, not from the calling test.
    QImage picture(40, 40, QImage::Format_RGB32);
    picture.fill(colour);
    ASSERT_TRUE(picture.save(path, "PNG"));
}

// The same picture as a data address, which a page holds itself.
std::string pictureData(QColor colour) {
    // Encodes the same 40×40 picture as a base64 PNG data address, so the page can draw it without
    // reading any file or network address.
    QImage picture(40, 40, QImage::Format_RGB32);
    picture.fill(colour);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return "data:image/png;base64," + png.toBase64().toStdString();
}

// Counts every pixel for which like returns true, scanning row by row. A 40×40 picture is 1600
// calls.
int pixelsLike(const QImage& picture, const std::function<bool(QColor)>& like) {
    int count = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            count += like(picture.pixelColor(x, y)) ? 1 : 0;
        }
    }
    return count;
}
bool hasInk(const QImage& picture) {
    // Ink means at least one pixel whose grey value, on a 0 to 255 scale, is below 200.
    return pixelsLike(picture, [](QColor c) { return qGray(c.rgb()) < 200; }) > 0;
}

bool hasOffice() {
    // A converter counts as found when OfficeConverter reports a non-empty program path.
    return !OfficeConverter().program().isEmpty();
}

// PATH for the lifetime of the object.
class PathVariable {
  public:
    // Saves the current PATH and puts it back in the destructor. The office test uses this to open
    // its second page with PATH set to /nonexistent for that scope only.
    explicit PathVariable(const char* value) : previous_(std::getenv("PATH")) {
        ::setenv("PATH", value, 1);
    }
    ~PathVariable() { ::setenv("PATH", previous_.c_str(), 1); }

  private:
    std::string previous_;
};

class DocumentPageTest : public ::testing::Test {
  protected:
    // Every page is opened at this portrait size. layoutForSize later changes it to 1024×704 with
    // code 3.
    static constexpr QSize kPageSize{768, 960};

    void SetUp() override {
        // The history subfolder must exist before the first test writes its PDF there.
        ASSERT_TRUE(Paths::ensureFolder(IZENTCommon::documentFolder() + "/history"));
    }

    static QString document(const QString& name) {
        return QString::fromStdString(IZENTCommon::documentFolder()) + '/' + name;
    }
    // Previews always go at the top of the document folder with "265x200" put before the file's
    // own name. That is why the first test finds none under history/.
    static QString preview(const QString& name) { return document("265x200" + name); }

    // A page with what it reported.
    struct Opened {
        std::unique_ptr<DocumentPage> page;
        // loads counts onLoaded calls, ok keeps the result of the last one, and previews counts
        // onPreview calls.
        int loads = 0;
        bool ok = false;
        int previews = 0;
    };
    static std::unique_ptr<Opened> open(const QString& path) {
        // The record lives on the heap, so raw keeps pointing at it after the unique_ptr is
        // returned. Both callbacks are set before show(), so nothing can be reported before they
        // are in place.
        auto opened = std::make_unique<Opened>();
        opened->page = std::make_unique<DocumentPage>(path, kPageSize);
        Opened* raw = opened.get();
        opened->page->onLoaded([raw](bool ok) {
            ++raw->loads;
            raw->ok = ok;
            // the preview comes a second after the load, not with it
            EXPECT_EQ(raw->previews, 0);
        });
        opened->page->onPreview([raw] { ++raw->previews; });
        opened->page->show();
        return opened;
    }
    static bool waitFor(const std::function<bool()>& done, double seconds = kPageSeconds) {
        return RunLoop::main().runUntil(done, seconds);
    }
    static void idle(double seconds) {
        // The condition is never true, so this simply runs the loop for the given number of
        // seconds.
        RunLoop::main().runUntil([] { return false; }, seconds);
    }

    // The preview written for a failed load.
    static QImage unsupportedPreview() {
        // Thumbnails the named image into 265×200 and converts it to ARGB32. The file read back is
        // converted the same way, so the two can be compared pixel for pixel.
        return Scale::thumbnailOfSize(Images::loadImage("不支持的格式").toImage(), QSizeF(265, 200),
                                      std::nullopt)
            .convertToFormat(QImage::Format_ARGB32);
    }
    static QString plainText(DocumentPage& page) {
        std::optional<QString> text;
        // toPlainText answers later through its callback. waitFor spins the loop until text is
        // filled; if it never is, an empty string comes back.
        page.webView()->engineView()->page()->toPlainText([&](const QString& t) { text = t; });
        waitFor([&] { return text.has_value(); });
        return text.value_or(QString());
    }

    TempHome home_;
};

TEST_F(DocumentPageTest, PdfShowsEveryPageAndItsFirstScreenBecomesThePreview) {
    QString path = document("history/季度报告.pdf");
    writePdf(path, 4);
    auto opened = open(path);
    DocumentPage& page = *opened->page;
    EXPECT_EQ(page.kind(), ViewerPage::Kind::Document);
    // the file is read on a worker: nothing shows, and nothing is reported, before it is
    EXPECT_EQ(page.showing(), Showing::Nothing);
    EXPECT_EQ(page.pdfPageCount(), 0);
    EXPECT_EQ(opened->loads, 0);

    ASSERT_TRUE(waitFor([&] { return opened->loads > 0; }));
    EXPECT_TRUE(opened->ok);
    EXPECT_EQ(page.showing(), Showing::Pdf);
    EXPECT_EQ(page.pdfPageCount(), 4);
    EXPECT_EQ(page.webView(), nullptr);
    EXPECT_EQ(page.pdfView()->pdfView()->zoomMode(), QPdfView::ZoomMode::FitToWidth);
    EXPECT_EQ(page.pdfView()->geometry(), QRect(QPoint(), kPageSize));
    // Right after the load no preview exists yet. The wait below then expects one no larger than
    // 265×200 and with ink.
    EXPECT_FALSE(QFileInfo::exists(preview("季度报告.pdf")));
    ASSERT_TRUE(waitFor([&] { return opened->previews > 0; }));
    QImage written = Scale::loadImageFile(preview("季度报告.pdf"));
    ASSERT_FALSE(written.isNull());
    EXPECT_LE(written.width(), 265);
    EXPECT_LE(written.height(), 200);
    EXPECT_TRUE(hasInk(written));
    EXPECT_FALSE(QFileInfo::exists(document("history/265x200季度报告.pdf")));

    // turned: the page and its PDF take the new size, the pages refit to the new width
    QScrollBar* bar = page.pdfView()->pdfView()->verticalScrollBar();
    int length = bar->maximum() + bar->pageStep();
    page.layoutForSize(QSize(1024, 704), 3);
    EXPECT_EQ(page.size(), QSize(1024, 704));
    EXPECT_EQ(page.pdfView()->geometry(), QRect(0, 0, 1024, 704));
    EXPECT_GT(bar->maximum() + bar->pageStep(), length);
    EXPECT_EQ(page.pdfView()->pdfView()->horizontalScrollBar()->maximum(), 0);
    // The extra time shows that the relayout brings no second load or preview report.
    idle(0.3);
    EXPECT_EQ(opened->loads, 1);
    EXPECT_EQ(opened->previews, 1);
}

TEST_F(DocumentPageTest, OfficeDocumentIsConvertedOnceAndShownAsPdf) {
    if (!hasOffice()) {
        GTEST_SKIP() << "LibreOffice is not installed (scripts/deps.sh installs it)";
    }
    QString path = document("会议纪要.docx");
    ASSERT_TRUE(writeDocx(path, "会议纪要 Kelvo"));
    auto first = open(path);
    // Straight after open the page is converting and shows its progress message. The load comes
    // later, within kConversionSeconds.
    EXPECT_EQ(first->page->showing(), Showing::Converting);
    EXPECT_EQ(first->page->messageText(), "正在转换文档...");
    ASSERT_TRUE(waitFor([&] { return first->loads > 0; }, kConversionSeconds));
    ASSERT_TRUE(first->ok) << first->page->messageText().toStdString();
    EXPECT_EQ(first->page->showing(), Showing::Pdf);
    EXPECT_EQ(first->page->pdfPageCount(), 1);
    EXPECT_EQ(first->page->messageText(), QString());
    ASSERT_TRUE(waitFor([&] { return first->previews > 0; }));
    EXPECT_TRUE(hasInk(Scale::loadImageFile(preview("会议纪要.docx"))));
    // The converted copy is kept under converted/, named after the document with ".pdf" appended.
    QString kept = document("converted/会议纪要.docx.pdf");
    ASSERT_TRUE(QFileInfo::exists(kept));
    QDateTime keptTime = QFileInfo(kept).lastModified();
    // Destroys the first page before the second is opened.
    first.reset();

    // with no converter to be found, the second opening can only be the kept copy
    PathVariable noPrograms("/nonexistent");
    auto second = open(path);
    ASSERT_TRUE(waitFor([&] { return second->loads > 0; }));
    EXPECT_TRUE(second->ok) << second->page->messageText().toStdString();
    EXPECT_EQ(second->page->showing(), Showing::Pdf);
    EXPECT_EQ(second->page->pdfPageCount(), 1);
    // An unchanged modification time shows that the kept copy was read, not made again.
    EXPECT_EQ(QFileInfo(kept).lastModified(), keptTime);
}

TEST_F(DocumentPageTest, DocumentsThatCannotBeShownSayWhyAndGetTheUnsupportedPreview) {
    TempFolder elsewhere;
    QString outside = QString::fromStdString(elsewhere.path()) + "/outside.pdf";
    writePdf(outside, 1);
    QString linked = document("linked.pdf");
    // A link inside the document folder pointing at the PDF in the temporary folder elsewhere.
    ASSERT_TRUE(QFile::link(outside, linked));
    struct Case {
        const char* what;
        QString path;
        std::string bytes;  // empty: the file is made elsewhere or not at all
        QString text;
    };
    const std::vector<Case> cases = {
        {"a corrupt PDF", document("broken.pdf"), "%PDF-1.4\nnot really\n", "文件无法打开"},
        {"text under a Word name", document("notes.docx"), "just some text\n", "文件格式不支持"},
        {"a broken Word package", document("broken.docx"), std::string("PK\x03\x04", 4) + "junk",
         hasOffice() ? "文档转换失败" : "没有找到文档转换程序"},
        {"a file outside the document folder", outside, "", "文件无法打开"},
        {"a link leading out of the folder", linked, "", "文件无法打开"},
        {"no such file", document("missing.pdf"), "", "文件无法打开"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Cases with no bytes are not written here. The outside file and the link were made above,
        // and the missing file is never made.
        if (!c.bytes.empty()) {
            writeFile(c.path.toStdString(), c.bytes);
        }
        auto opened = open(c.path);
        // The conversion timeout is used because the broken Word package may go through the
        // converter before it fails.
        ASSERT_TRUE(waitFor([&] { return opened->loads > 0; }, kConversionSeconds));
        EXPECT_FALSE(opened->ok);
        EXPECT_EQ(opened->page->showing(), Showing::Message);
        EXPECT_EQ(opened->page->messageText(), c.text);
        EXPECT_EQ(opened->page->pdfPageCount(), 0);
        ASSERT_TRUE(waitFor([&] { return opened->previews > 0; }));
        QString name = QFileInfo(c.path).fileName();
        EXPECT_EQ(Scale::loadImageFile(preview(name)).convertToFormat(QImage::Format_ARGB32),
                  unsupportedPreview());
        // the page stays, showing its message
        EXPECT_TRUE(opened->page->isVisible());
        // Failed documents leave no converted copy behind.
        EXPECT_FALSE(QFileInfo::exists(document("converted/" + name + ".pdf")));
    }
}

TEST_F(DocumentPageTest, TextAndHtmlShowInTheWebViewWithAPreview) {
    struct Case {
        QString name;
        std::string bytes;
        QString shown;
    };
    const std::vector<Case> cases = {
        {"说明.txt", "第一行：中文说明\n第二行 Kelvo 云盘\n", "第一行：中文说明"},
        // a few bytes leave a guess of the character set nothing to go on
        {"短.txt", "中文", "中文"},
        {"page.html",
         "<html><head><meta charset=\"utf-8\"><title>页面</title></head>"
         "<body><h1>欢迎使用</h1><p>一段文字</p></body></html>",
         "欢迎使用"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        writeFile(document(c.name).toStdString(), c.bytes);
        auto opened = open(document(c.name));
        // The page shows its web view straight after open, before the load is reported.
        EXPECT_EQ(opened->page->showing(), Showing::Web);
        ASSERT_TRUE(waitFor([&] { return opened->loads > 0; }));
        EXPECT_TRUE(opened->ok) << opened->page->messageText().toStdString();
        EXPECT_EQ(opened->page->webView()->geometry(), QRect(QPoint(), kPageSize));
        EXPECT_TRUE(plainText(*opened->page).contains(c.shown));
        ASSERT_TRUE(waitFor([&] { return opened->previews > 0; }));
        EXPECT_TRUE(hasInk(Scale::loadImageFile(preview(c.name))));
        opened->page->layoutForSize(QSize(1024, 704), 3);
        EXPECT_EQ(opened->page->webView()->geometry(), QRect(0, 0, 1024, 704));
    }
}

TEST_F(DocumentPageTest, AnUntrustedPageRunsNoScriptAndReachesNothingOutsideTheFolder) {
    LoopbackServer server;
    server.echo("/away");
    server.echo("/pixel.png");
    TempFolder elsewhere;
    QString outside = QString::fromStdString(elsewhere.path());
    writePicture(outside + "/red.png", Qt::red);
    writeFile((outside + "/red.html").toStdString(),
              "<html><body style=\"background:#ff0000\">secret</body></html>");
    // The page tries a refresh to the loopback server, a script that changes the title, a loopback
    // picture, its own blue data picture, a red local picture outside the folder and a frame
    // holding an outside red page.
    std::string html =
        "<html><head><meta charset=\"utf-8\"><title>原标题</title>"
        "<meta http-equiv=\"refresh\" content=\"0; url=" +
        server.url("/away") +
        "\"></head><body>"
        "<script>document.title = '脚本运行了';</script>"
        "<img src=\"" +
        server.url("/pixel.png") +
        "\">"
        "<img src=\"" +
        pictureData(Qt::blue) +
        "\" width=\"300\" height=\"300\">"
        "<img src=\"" +
        QUrl::fromLocalFile(outside + "/red.png").toString().toStdString() +
        "\" width=\"300\" height=\"300\">"
        "<iframe src=\"" +
        QUrl::fromLocalFile(outside + "/red.html").toString().toStdString() +
        "\" width=\"300\" height=\"300\"></iframe></body></html>";
    QString path = document("untrusted.html");
    writeFile(path.toStdString(), html);

    auto opened = open(path);
    ASSERT_TRUE(waitFor([&] { return opened->loads > 0; }));
    EXPECT_TRUE(opened->ok);
    // the refresh, the picture and the frame had their chance by the time of the preview
    ASSERT_TRUE(waitFor([&] { return opened->previews > 0; }));
    // The extra half second leaves room for effects that might come after the preview.
    idle(0.5);
    WebView* web = opened->page->webView();
    // An unchanged title means the script did not run, and an unchanged url means the refresh did
    // not happen.
    EXPECT_EQ(web->title(), "原标题");
    EXPECT_EQ(web->url(), QUrl::fromLocalFile(path));
    EXPECT_EQ(server.requests().size(), 0u);
    EXPECT_EQ(opened->page->showing(), Showing::Web);
    QImage shown = web->snapshot();
    // Colours count as near when their red, green and blue differences add up to less than 40.
    auto near = [](QColor a, QColor b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
                   std::abs(a.blue() - b.blue()) <
               40;
    };
    // the page's own picture is shown, the ones from elsewhere are not
    EXPECT_GT(pixelsLike(shown, [&](QColor c) { return near(c, Qt::blue); }), 1000);
    EXPECT_EQ(pixelsLike(shown, [&](QColor c) { return near(c, Qt::red); }), 0);
}

TEST_F(DocumentPageTest, APageGoneBeforeItsPreviewWritesNothing) {
    QString pdf = document("gone.pdf");
    writePdf(pdf, 2);
    {
        auto opened = open(pdf);
        ASSERT_TRUE(waitFor([&] { return opened->loads > 0; }));
    }
    if (hasOffice()) {
        // gone while converting: the conversion stops and keeps nothing
        ASSERT_TRUE(writeDocx(document("gone.docx"), "x"));
        auto opened = open(document("gone.docx"));
        EXPECT_EQ(opened->page->showing(), Showing::Converting);
        idle(0.3);
        opened.reset();
    }
    writeFile(document("gone.txt").toStdString(), "短文本\n");
    {
        auto opened = open(document("gone.txt"));
        ASSERT_TRUE(waitFor([&] { return opened->loads > 0; }));
    }
    // 1.5 seconds is longer than the second a preview comes after its load, so any preview would
    // have been written by now.
    idle(1.5);
    for (const char* name : {"gone.pdf", "gone.docx", "gone.txt"}) {
        EXPECT_FALSE(QFileInfo::exists(preview(name))) << name;
    }
    EXPECT_FALSE(QFileInfo::exists(document("converted/gone.docx.pdf")));
}

}  // namespace
}  // namespace kelvo
