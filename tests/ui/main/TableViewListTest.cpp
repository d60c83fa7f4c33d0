/*
 * Tests a file list shown as a table: a header at row 0 followed by one row per record, with size
 * texts, element frames per orientation, download markers, selection, long press and thumbnails on
 * reused cells. The fixture places an inner area in a device-sized window. makeList creates the
 * list under that area and wires its target, parent-info map and orientation before showing it.
 * The helpers build JSON records shaped like the service's entries and PNG bytes for kept
 * thumbnails. Tests drive input through QTest and wait on the main run loop with a bound on each
 * wait.
 */
#include "ui/main/TableViewList.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QBuffer>
#include <QImage>
#include <QTest>

#include "app/IZENTCommon.h"
#include "app/Paths.h"
#include "app/RunLoop.h"
#include "app/Target.h"
#include "files/IStyle.h"
#include "files/LocalStore.h"
#include "files/ThumbnailFetch.h"
#include "support/TempHome.h"
#include "ui/kit/views/Button.h"
#include "ui/kit/views/ImageView.h"
#include "ui/kit/views/Label.h"
#include "ui/kit/views/TableViewCell.h"
#include "ui/kit/views/View.h"
#include "ui/main/FileCellLayout.h"

namespace kelvo {
namespace {

// Builds a file record. An empty md5 becomes "md5-" plus the name, so each name gets its own md5
// unless one is passed. Tests pass an md5 explicitly to make a record take the cell of an earlier
// one. The size is Json so that strings and numbers can both be supplied.
Json file(const std::string& name, Json size = 2048, const std::string& md5 = "") {
    return Json{{"name", name},
                {"type", "File"},
                {"size", std::move(size)},
                {"md5", md5.empty() ? "md5-" + name : md5},
                {"parent", "/Netdisk/"},
                {"modifyTime", "2012-03-05 10:20:33"}};
}

// A folder record has no size and an empty md5. RowsShowTheirRecords expects folders to show an
// empty size text and to be entered in the parent info under parent plus name.
Json folder(const std::string& name) {
    return Json{{"name", name},
                {"type", "Directory"},
                {"parent", "/Netdisk/"},
                {"md5", ""},
                {"modifyTime", "2013-01-02 08:00:00"}};
}

// Encodes a solid 48 by 48 image as PNG bytes. A test can then check that the loaded thumbnail's
// centre pixel, at 24,24, has this colour.
std::string picture(const QColor& colour) {
    QImage image(48, 48, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

// The main screen as far as the list is concerned: it takes "reloadAllFile:".
class Screen : public Target {
  public:
    Screen() {
        // Records each reported value in arrival order, so tests can compare the whole sequence of
        // records the list sent.
        handle("reloadAllFile:", [this](const Value& value) { reloaded.push_back(value.json()); });
    }
    std::vector<Json> reloaded;
};

// The list inside a device-sized window, in a fresh home; the list's frame starts 45 points
// above its parent, so the parent stands lower to show the header.
class TableViewListTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The document folder must exist before any list looks into it for markers. ASSERT stops
        // the test here if it cannot be made.
        ASSERT_TRUE(Paths::ensureFolder(IZENTCommon::documentFolder()));
        window_ = std::make_unique<QWidget>();
        window_->resize(1024, 768);
        area_ = new QWidget(window_.get());
        // At 1024 tall, the area is taller than the window in landscape. The list's own frame
        // height decides what it shows.
        area_->setGeometry(0, 45, 1024, 1024);
        window_->show();
    }

    TableViewList* makeList(int orientation, ThumbnailFetch* pool = nullptr) {
        // A pool is passed only when a test needs to control the thumbnail workers. The order is
        // target, then parent info, then orientation, and only then show.
        auto* list = pool ? new TableViewList(*pool, area_) : new TableViewList(area_);
        list->initWithParent(screen_);
        list->setParentInfo(&parentInfo_);
        list->changeScr(orientation);
        list->show();
        return list;
    }

    void orient(int orientation) {
        // Orientations 3 and 4 are landscape at 1024 by 768, and any other number is portrait at
        // 768 by 1024. For example, orient(1) gives 768 by 1024.
        bool landscape = orientation == 3 || orientation == 4;
        window_->resize(landscape ? 1024 : 768, landscape ? 768 : 1024);
    }

    static QWidget* element(TableViewCell* cell, int tag) {
        // Elements are found by tag inside the cell's content view, not the cell itself.
        return View::viewWithTag(cell->contentView(), tag);
    }
    static Label* label(TableViewCell* cell, int tag) {
        return FileCellLayout::label(cell->contentView(), tag);
    }
    static ImageView* image(TableViewCell* cell, int tag) {
        return FileCellLayout::imageView(cell->contentView(), tag);
    }
    // The marker's picture, "" when hidden.
    static QString markerOf(TableViewCell* cell) {
        ImageView* marker = image(cell, FileCellLayout::kMarker);
        // A hidden marker compares as an empty string, whatever picture it still holds.
        return marker->isHidden() ? QString() : marker->imageName();
    }

    static void screenshot(QWidget* widget, const std::string& name) {
        // The grab is written under the build folder for people to look at. It is never compared,
        // and the folder is created first so that save has somewhere to write.
        std::string folder = std::string(KELVO_BINARY_DIR) + "/screens";
        std::filesystem::create_directories(folder);
        widget->grab().save(QString::fromStdString(folder + "/" + name + ".png"), "PNG");
    }

    // Declared first, so it is constructed before the other members and destroyed after the window
    // and the list.
    test::TempHome home_;
    // Shared, so a test can drop the last owner and check through a weak_ptr that the list does
    // not keep the screen alive.
    std::shared_ptr<Screen> screen_ = std::make_shared<Screen>();
    std::unique_ptr<QWidget> window_;
    QWidget* area_ = nullptr;
    // Filled by the list with folder records keyed by their full path.
    FolderGrid::ParentInfo parentInfo_;
};

// Sizes of a million bytes or more are divided by 1048576, and smaller ones by 1024. For example,
// 1000000 / 1048576 = 0.9537 gives "0.95 M", 999999 / 1024 = 976.56 gives Kb, and 3221225472 gives
// 3072.00 M. Numeric strings are read as numbers, while unreadable text or null counts as zero.
TEST(TableViewListSizes, SizeTextsInMegabytesAboveAMillionBytes) {
    struct Case {
        Json size;
        const char* text;
    };
    const Case cases[] = {
        {1000000, "0.95 M"},         {999999, "976.56 Kb"}, {0, "0.00 Kb"},
        {1048576, "1.00 M"},         {"1048576", "1.00 M"},  // as the service may send it
        {3221225472LL, "3072.00 M"},                         // past what 32 bits hold
        {"unreadable", "0.00 Kb"},   {nullptr, "0.00 Kb"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TableViewList::sizeText(c.size).toStdString(), c.text) << c.size.dump();
    }
}

// Checks that the laid-out frames, the static frame table and the row bounds all agree, for each
// tag in both orientations.
TEST(FileCellLayoutTable, ElementsByTagInBothOrientations) {
    struct Expected {
        int tag;
        QRect landscape;
        QRect portrait;
    };
    const Expected table[] = {
        {FileCellLayout::kCheckBox, {16, 19, 22, 22}, {12, 19, 22, 22}},
        {FileCellLayout::kIcon, {50, 6, 48, 48}, {44, 6, 48, 48}},
        {FileCellLayout::kName, {112, 0, 440, 60}, {104, 0, 300, 60}},
        {FileCellLayout::kSize, {570, 0, 150, 60}, {414, 0, 120, 60}},
        {FileCellLayout::kTime, {740, 0, 230, 60}, {544, 0, 180, 60}},
        {FileCellLayout::kMarker, {86, 2, 20, 20}, {80, 2, 20, 20}},
    };
    EXPECT_STREQ(FileCellLayout::name(true), "TableViewCell");
    EXPECT_STREQ(FileCellLayout::name(false), "TableViewCell2");
    for (bool landscape : {true, false}) {
        QWidget content;
        // Building for the opposite orientation first proves that apply moves every element rather
        // than relying on the build's own placement.
        FileCellLayout::build(&content, !landscape);
        // a content view built for one orientation takes the other's places
        FileCellLayout::apply(&content, landscape);
        for (const Expected& e : table) {
            QWidget* widget = View::viewWithTag(&content, e.tag);
            ASSERT_NE(widget, nullptr) << e.tag;
            QRect frame = landscape ? e.landscape : e.portrait;
            EXPECT_EQ(View::frame(widget), frame) << e.tag << " landscape " << landscape;
            EXPECT_EQ(FileCellLayout::frame(e.tag, landscape), frame);
            // inside the row, left of the disclosure accessory
            EXPECT_TRUE(
                QRect(0, 0, FileCellLayout::contentWidth(landscape), FileCellLayout::kRowHeight)
                    .contains(frame))
                << e.tag << " landscape " << landscape;
            // No two elements may overlap, except the marker on the icon. For example, in
            // landscape the icon spans x 50 to 97 and the marker spans 86 to 105.
            for (const Expected& other : table) {
                bool onIcon =
                    (e.tag == FileCellLayout::kMarker && other.tag == FileCellLayout::kIcon) ||
                    (e.tag == FileCellLayout::kIcon && other.tag == FileCellLayout::kMarker);
                // The tag order visits each pair once, so no pair is checked in both directions.
                if (e.tag < other.tag && !onIcon) {
                    EXPECT_FALSE(frame.intersects(FileCellLayout::frame(other.tag, landscape)))
                        << e.tag << " and " << other.tag << " landscape " << landscape;
                }
            }
        }
        // the header's size caption, 10 points right, still clears the time
        QRect header = FileCellLayout::frame(FileCellLayout::kSize, landscape).translated(10, 0);
        EXPECT_FALSE(header.intersects(FileCellLayout::frame(FileCellLayout::kTime, landscape)));
    }
}

TEST_F(TableViewListTest, FrameHeaderAndRowsInEveryOrientation) {
    const std::vector<Json> records = {folder("工作资料"), file("季度报告.docx", 1000000),
                                       file("notes.txt", 999999), file("movie.mp4", 52428800),
                                       file("photo.jpg", 81920)};
    // The header adds one row on top of these.
    const int rows = static_cast<int>(records.size());
    // for the pictures: a kept thumbnail, a file on the device, one partly downloaded
    test::writeFile(*LocalStore::current().thumbnailFile("photo.jpg"),
                    picture(QColor(70, 140, 90)));
    test::writeFile(IZENTCommon::documentFolder() + "/notes.txt", "notes");
    test::writeFile(IZENTCommon::documentFolder() + "/movie.mp4.download", "part");
    TableViewList* list = makeList(3);
    list->reloadAllData(records);
    // Each step changes the orientation, with landscape and portrait alternating, so every turn
    // re-lays existing cells.
    for (int orientation : {3, 1, 4, 2}) {
        orient(orientation);
        bool landscape = orientation == 3 || orientation == 4;
        list->changeScr(orientation);
        EXPECT_EQ(list->current(), orientation);
        // The height follows the window: 710 in landscape and 966 in portrait, with the top always
        // at -45.
        EXPECT_EQ(View::frame(list),
                  landscape ? QRect(0, -45, 1024, 710) : QRect(0, -45, 768, 966));
        EXPECT_EQ(list->numberOfRows(), rows + 1);
        EXPECT_EQ(list->rowHeight(), 60);

        TableViewCell* header = list->cellForRow(0);
        ASSERT_NE(header, nullptr);
        EXPECT_TRUE(element(header, FileCellLayout::kCheckBox)->isHidden());
        EXPECT_TRUE(label(header, FileCellLayout::kName)->font().bold());
        EXPECT_EQ(label(header, FileCellLayout::kName)->font().pixelSize(), 17);
        Label* size = label(header, FileCellLayout::kSize);
        EXPECT_EQ(size->text(), "文件大小");
        // The header's size caption sits 10 points right of the rows' size column.
        EXPECT_EQ(View::frame(size),
                  FileCellLayout::frame(FileCellLayout::kSize, landscape).translated(10, 0));
        EXPECT_TRUE(size->font().bold());
        EXPECT_EQ(size->font().pixelSize(), 17);
        Label* time = label(header, FileCellLayout::kTime);
        EXPECT_EQ(time->text(), "最后修改时间");
        EXPECT_TRUE(time->font().bold());
        EXPECT_EQ(time->font().pixelSize(), 17);

        for (int row = 1; row <= rows; ++row) {
            TableViewCell* cell = list->cellForRow(row);
            ASSERT_NE(cell, nullptr) << row;
            EXPECT_EQ(cell->height(), 60);
            EXPECT_EQ(cell->width(), list->width());
            EXPECT_EQ(cell->accessoryType(), TableViewCell::Accessory::DisclosureIndicator);
            EXPECT_EQ(cell->selectionStyle(), TableViewCell::SelectionStyle::Gray);
            // Every tag in the layout's range is checked on every row, not just the table in the
            // layout test.
            for (const int* tag = FileCellLayout::begin(); tag != FileCellLayout::end(); ++tag) {
                EXPECT_EQ(View::frame(element(cell, *tag)), FileCellLayout::frame(*tag, landscape))
                    << "row " << row << " tag " << *tag << " orientation " << orientation;
            }
        }
        // The thumbnail is checked once per axis, in the first landscape and the first portrait
        // pass. An empty image name is taken as the sign that a decoded picture has replaced the
        // named icon.
        if (orientation == 3 || orientation == 1) {
            ImageView* thumbnail = image(list->cellForRow(rows), FileCellLayout::kIcon);
            EXPECT_TRUE(
                RunLoop::main().runUntil([&] { return thumbnail->imageName().isEmpty(); }, 10));
            // the list alone: inside the screen its header lies under the top bar
            screenshot(list, landscape ? "folder-list-landscape" : "folder-list-portrait");
        }
    }
}

TEST_F(TableViewListTest, RowsShowTheirRecords) {
    TableViewList* list = makeList(3);
    const std::vector<Json> records = {folder("工作资料"), folder("我的文件"),
                                       folder("我收到的文件"), file("季度报告.docx", 1000000),
                                       file("我的文件", 999999)};
    // The records are passed as a JSON array, and data() must give back the same array.
    list->reloadAllData(Json(records));
    ASSERT_EQ(list->data().toJson(), Json(records));
    struct Expected {
        std::string icon;
        const char* size;
    };
    // The icon is chosen by name before type, which is why the fifth record, a file, gets a
    // folder's icon.
    const Expected expected[] = {
        {"文档", ""},
        {"我的文件", ""},
        {"我收到的文件", ""},
        {IStyle::icon("季度报告.docx"), "0.95 M"},
        // a file of that name takes the service folder's icon too
        {"我的文件", "976.56 Kb"},
    };
    for (int row = 1; row <= 5; ++row) {
        TableViewCell* cell = list->cellForRow(row);
        ASSERT_NE(cell, nullptr);
        const Json& record = records[row - 1];
        EXPECT_EQ(label(cell, FileCellLayout::kName)->text().toStdString(), record["name"]);
        EXPECT_EQ(label(cell, FileCellLayout::kTime)->text().toStdString(), record["modifyTime"]);
        EXPECT_EQ(label(cell, FileCellLayout::kSize)->text().toStdString(), expected[row - 1].size);
        EXPECT_EQ(image(cell, FileCellLayout::kIcon)->imageName().toStdString(),
                  expected[row - 1].icon);
        EXPECT_TRUE(element(cell, FileCellLayout::kCheckBox)->isHidden());
        EXPECT_TRUE(element(cell, FileCellLayout::kMarker)->isHidden());
    }
    // every folder is entered under its full path
    EXPECT_EQ(parentInfo_.size(), 3u);
    EXPECT_EQ(parentInfo_.at("/Netdisk/工作资料"), records[0]);
    EXPECT_TRUE(parentInfo_.count("/Netdisk/我收到的文件"));

    // what is not a list shows no rows; entries that are not records show empty rows
    list->reloadAllData(Json{{"name", "a"}});
    EXPECT_EQ(list->numberOfRows(), 1);
    // Strings, numbers, null and a record whose name is a number each still make a row. Each such
    // row has an empty name, the generic file icon and no marker.
    list->reloadAllData(Json::array({"a.png", 42, nullptr, Json{{"name", 7}, {"size", "x"}}}));
    ASSERT_EQ(list->numberOfRows(), 5);
    for (int row = 1; row <= 4; ++row) {
        TableViewCell* cell = list->cellForRow(row);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(label(cell, FileCellLayout::kName)->text(), QString());
        EXPECT_EQ(image(cell, FileCellLayout::kIcon)->imageName().toStdString(), IStyle::file());
        EXPECT_TRUE(element(cell, FileCellLayout::kMarker)->isHidden());
    }
}

TEST_F(TableViewListTest, SelectingARowReportsReloadAllFileWithItsRecord) {
    TableViewList* list = makeList(3);
    const std::vector<Json> records = {folder("工作资料"), file("a.txt")};
    list->reloadAllData(records);

    // The point 300,30 is mid-height in the row, inside the name column.
    QTest::mouseClick(list->cellForRow(2), Qt::LeftButton, {}, QPoint(300, 30));
    // The report may come after the click returns, so the test waits on the run loop.
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return !screen_->reloaded.empty(); }, 5));
    EXPECT_EQ(screen_->reloaded, std::vector<Json>{records[1]});

    // the header reports nothing
    QTest::mouseClick(list->cellForRow(0), Qt::LeftButton, {}, QPoint(300, 30));
    QTest::mouseClick(list->cellForRow(1), Qt::LeftButton, {}, QPoint(300, 30));
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return screen_->reloaded.size() == 2; }, 5));
    EXPECT_EQ(screen_->reloaded[1], records[0]);

    // the screen has gone: a selection reaches nobody
    std::weak_ptr<Screen> gone = screen_;
    screen_.reset();
    EXPECT_TRUE(gone.expired());
    QTest::mouseClick(list->cellForRow(1), Qt::LeftButton, {}, QPoint(300, 30));
    RunLoop::main().runUntil([] { return false; }, 0.1);
}

TEST_F(TableViewListTest, LongPressOnARowGivesItsRecordAndThePoint) {
    TableViewList* list = makeList(1);
    std::vector<Json> pressed;
    QPoint where;
    list->onLongPress([&](const Json& record, QPoint point) {
        pressed.push_back(record);
        where = point;
    });
    list->reloadAllData(std::vector<Json>{file("a.txt"), file("b.txt")});
    TableViewCell* cell = list->cellForRow(2);
    // The button is held down, and the callback must fire before release, once the press has
    // lasted long enough in the run loop.
    QTest::mousePress(cell, Qt::LeftButton, {}, QPoint(200, 30));
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return !pressed.empty(); }, 5));
    QTest::mouseRelease(cell, Qt::LeftButton, {}, QPoint(200, 30));
    RunLoop::main().runUntil([] { return false; }, 0.1);

    EXPECT_EQ(pressed, std::vector<Json>{file("b.txt")});
    // The point is reported in the list's coordinates, not the cell's.
    EXPECT_EQ(where, cell->mapTo(list, QPoint(200, 30)));
    // the press took the touch: the row is not selected and nothing is reported
    EXPECT_TRUE(screen_->reloaded.empty());
}

TEST_F(TableViewListTest, MarkersShowWhatIsInTheDocumentFolderAndNothingOutside) {
    const std::string documents = IZENTCommon::documentFolder();
    test::writeFile(documents + "/done.txt", "complete");
    test::writeFile(documents + "/half.txt.download", "part");
    test::writeFile(documents + "/both.txt", "complete");
    test::writeFile(documents + "/both.txt.download", "part");
    // This is the folder one level above the documents, where files exist that no marker may
    // reveal.
    const std::string outside = Paths::deletingLastComponent(documents);
    test::writeFile(outside + "/x", "outside");
    test::writeFile(outside + "/x.download", "outside");
    ASSERT_TRUE(Paths::ensureFolder(documents + "/a"));
    test::writeFile(documents + "/a/b", "inside a folder");

    struct Case {
        const char* name;
        const char* marker;
    };
    // A complete file wins over a partial one when both exist. Names that climb out of the folder
    // or point into a subfolder show nothing, even when such files exist.
    const Case cases[] = {
        {"done.txt", "图钉图标2"},
        {"half.txt", "图钉图标1"},
        {"both.txt", "图钉图标2"},
        {"none.txt", ""},
        {"../x", ""},
        {"a/b", ""},
        {"..", ""},
    };
    std::vector<Json> records;
    for (const Case& c : cases) {
        records.push_back(file(c.name));
    }
    // all rows in view: the list stands on its own, taller than the device
    TableViewList* list = makeList(1);
    list->reloadAllData(records);
    for (size_t i = 0; i < records.size(); ++i) {
        TableViewCell* cell = list->cellForRow(static_cast<int>(i) + 1);
        ASSERT_NE(cell, nullptr) << cases[i].name;
        EXPECT_EQ(markerOf(cell), QString(cases[i].marker)) << cases[i].name;
    }
    // a cell that showed the partial marker, reused for a complete file, shows the other
    list->reloadAllData(std::vector<Json>{file("done.txt", 1, "md5-half.txt")});
    EXPECT_EQ(markerOf(list->cellForRow(1)), QString("图钉图标2"));
}

TEST_F(TableViewListTest, ThumbnailOfAnEarlierRowIsNotSetOnItsReusedCell) {
    LocalStore store = LocalStore::current();
    test::writeFile(*store.thumbnailFile("a.png"), picture(Qt::red));
    test::writeFile(*store.thumbnailFile("d.png"), picture(Qt::blue));
    // one worker: pictures arrive in the order they were asked for
    ThumbnailFetch pool(1);
    TableViewList* list = makeList(3, &pool);
    // Until its picture loads, the row shows the icon chosen by its extension.
    list->reloadAllData(std::vector<Json>{file("a.png", 10, "same")});
    TableViewCell* first = list->cellForRow(1);
    EXPECT_EQ(image(first, FileCellLayout::kIcon)->imageName().toStdString(),
              IStyle::icon("a.png"));

    // the same content under another name takes the same cell
    list->reloadAllData(std::vector<Json>{file("b.txt", 10, "same"), file("d.png", 10, "other")});
    ASSERT_EQ(list->cellForRow(1), first);
    ImageView* thumbnail = image(list->cellForRow(2), FileCellLayout::kIcon);
    // With a single worker, a.png's fetch finishes before d.png's. Once d's blue picture is in,
    // a's red one has had its chance to arrive on the reused cell.
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return thumbnail->imageName().isEmpty(); }, 10));
    EXPECT_EQ(thumbnail->image().toImage().pixelColor(24, 24), QColor(Qt::blue));
    EXPECT_EQ(image(first, FileCellLayout::kIcon)->imageName().toStdString(),
              IStyle::icon("b.txt"));
}

}  // namespace
}  // namespace kelvo
