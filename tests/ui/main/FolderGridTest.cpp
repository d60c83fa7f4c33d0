/*
 * Tests FolderGrid, which lays a folder's records out as tiles in a ScrollView, either through
 * pure layout functions or through a grid drawn into a window-sized area under a temporary home.
 * Each fixture test calls draw with the area, the records, an orientation, a width, a title and a
 * ParentInfo map, then inspects the area's direct children. Hidden children are tiles kept for
 * reuse, and a direct Label is the empty-folder notice. The scrolling tests check that tiles exist
 * only near the visible rows and are reused as the offset moves. Thumbnail answers come back on
 * the main RunLoop, so tests spin it with runUntil before checking pictures.
 */
#include "ui/main/FolderGrid.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QBuffer>
#include <QImage>
#include <QTest>

#include "app/IZENTCommon.h"
#include "app/Paths.h"
#include "app/RunLoop.h"
#include "files/IStyle.h"
#include "files/LocalStore.h"
#include "files/ThumbnailFetch.h"
#include "support/TempHome.h"
#include "ui/kit/views/Button.h"
#include "ui/kit/views/ImageView.h"
#include "ui/kit/views/Label.h"
#include "ui/kit/views/ScrollView.h"
#include "ui/kit/views/View.h"

namespace kelvo {
namespace {

// Builds a file record whose md5 is derived from the name and whose parent is "/Netdisk/", so two
// records with the same name and size compare equal as Json.
Json file(const std::string& name, long long size = 2048) {
    return Json{{"name", name},          {"type", "File"},
                {"size", size},          {"md5", "md5-" + name},
                {"parent", "/Netdisk/"}, {"modifyTime", "2012-03-05 10:20:33"}};
}

// Folder records carry an empty md5 and no size; the parent can be given without a final "/" to
// test how folder paths are joined.
Json folder(const std::string& name, const std::string& parent = "/Netdisk/") {
    return Json{{"name", name}, {"type", "Directory"}, {"parent", parent}, {"md5", ""}};
}

// A square PNG of one colour, as the service sends thumbnails.
std::string picture(const QColor& colour, int side = 48) {
    // ARGB32 with a fill of one colour, so every pixel of a decoded thumbnail can be checked
    // against the colour alone.
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

// The content area of the main screen in a window of the device's size, in a fresh home.
class FolderGridTest : public ::testing::Test {
  protected:
    // The document folder must exist before any test writes completed or partial files into it for
    // the markers.
    void SetUp() override {
        ASSERT_TRUE(Paths::ensureFolder(IZENTCommon::documentFolder()));
        window_ = std::make_unique<QWidget>();
        area_ = new ScrollView(window_.get());
        // Orientation 3 is landscape, so every fixture test starts in a 1024-wide window unless it
        // calls orient itself.
        orient(3);
        window_->show();
    }

    // Orientations 3 and 4 are landscape and any other value is portrait; the area is sized
    // 1024x621 or 768x877, which all frames and row counts below are measured against.
    void orient(int orientation) {
        bool landscape = orientation == 3 || orientation == 4;
        window_->resize(landscape ? 1024 : 768, landscape ? 768 : 1024);
        area_->setGeometry(0, 0, landscape ? 1024 : 768, landscape ? 621 : 877);
    }

    // The tiles shown; a tile kept for reuse is hidden.
    std::vector<QWidget*> tiles() const {
        std::vector<QWidget*> shown;
        for (QWidget* child :
             area_->contentView()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            // The empty-folder notice is a Label child of the content view, so Labels are skipped,
            // and hidden tiles are skipped because they are only held for reuse.
            if (!qobject_cast<Label*>(child) && child->isVisible()) {
                shown.push_back(child);
            }
        }
        return shown;
    }
    // Every tile the area holds, shown or kept.
    int tileWidgets() const {
        // Counts hidden and visible children together, so this can bound how many tiles the grid
        // ever created, not just how many show.
        return static_cast<int>(
            area_->contentView()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).size());
    }

    // Returns the first Button under the tile; each tile in these tests holds exactly one button
    // carrying the record and picture.
    static Button* buttonOf(QWidget* tile) { return tile->findChild<Button*>(); }
    static QString pictureOf(QWidget* tile) {
        // The picture property holds the name of the icon in use; it becomes empty once a
        // thumbnail image replaces the icon, which tests wait for.
        return buttonOf(tile)->property(FolderGrid::kPictureProperty).toString();
    }
    // The marker's picture name, "" when the tile has none.
    static QString markerOf(QWidget* tile) {
        for (ImageView* view : tile->findChildren<ImageView*>()) {
            // The marker is told apart from the other ImageViews only by its frame, so a marker
            // moved to another frame would read as absent.
            if (View::frame(view) == FolderGrid::kMarkerFrame) {
                return view->imageName();
            }
        }
        return {};
    }
    Label* emptyLabel() const {
        for (Label* label :
             area_->contentView()->findChildren<Label*>(Qt::FindDirectChildrenOnly)) {
            if (label->text() == FolderGrid::kEmptyText) {
                return label;
            }
        }
        return nullptr;
    }

    // Every tile stands where the placing rule puts its entry and shows that entry; every
    // entry whose tile reaches into the view has one; beyond the rows in view, no more than
    // the margin's rows exist, counting the tiles kept for reuse.
    void expectTilesFollowTheView(const FolderGrid& grid, const std::vector<Json>& list,
                                  const std::vector<QPoint>& origins) {
        // The visible rectangle in content coordinates: the scroll offset with the area's own
        // size.
        const QRect view(area_->contentOffset(), area_->size());
        std::vector<int> indexes = grid.shownIndexes();
        // shownIndexes and the visible tiles must agree one to one; the y offset is printed to
        // locate a failing scroll position.
        ASSERT_EQ(indexes.size(), tiles().size()) << view.y();
        for (int index : indexes) {
            QWidget* tile = grid.tileAt(index);
            ASSERT_TRUE(tile && tile->isVisible()) << index;
            EXPECT_EQ(View::frame(tile), QRect(origins[index], QSize(165, 120))) << index;
            EXPECT_EQ(FolderGrid::recordOf(buttonOf(tile)), list[index]) << index;
            EXPECT_EQ(tile->findChild<Label*>()->text().toStdString(), list[index]["name"]);
        }
        for (size_t i = 0; i < list.size(); ++i) {
            // The button sits at y -16 inside its tile, so a tile's reach extends 16 points above
            // its frame; a tile just below the view's bottom still counts as reaching into view if
            // its button does.
            QRect reach = QRect(origins[i], QSize(165, 120))
                              .united(FolderGrid::kButtonFrame.translated(origins[i]));
            if (reach.intersects(view)) {
                ASSERT_NE(grid.tileAt(static_cast<int>(i)), nullptr) << i << " at " << view.y();
            }
        }
        // In landscape, 621 / 120 + 2 = 7 rows can touch the view; adding kMarginRows above and
        // below and multiplying by 6 columns gives the most tiles, kept ones included, that may
        // exist.
        const int rows = area_->height() / FolderGrid::kTileHeight + 2;
        EXPECT_LE(tileWidgets(), (rows + 2 * FolderGrid::kMarginRows) * grid.linecount())
            << view.y();
    }

    void screenshot(const std::string& name) {
        // KELVO_BINARY_DIR comes from the build; screenshots are written under its screens folder
        // for inspection and are not compared.
        std::string folder = std::string(KELVO_BINARY_DIR) + "/screens";
        std::filesystem::create_directories(folder);
        window_->grab().save(QString::fromStdString(folder + "/" + name + ".png"), "PNG");
    }

    // Declared before the window so it is destroyed after it, keeping the temporary home alive
    // while the grid's widgets go away.
    test::TempHome home_;
    std::unique_ptr<QWidget> window_;
    ScrollView* area_ = nullptr;
    // Passed by reference to every draw, which adds an entry for each folder record; tests clear
    // it or preload it as needed.
    FolderGrid::ParentInfo parentInfo_;
};

// A large folder: a folder every fifth entry, a picture (with its kept thumbnail, so nothing
// is asked of a service) every fiftieth, text files otherwise.
std::vector<Json> manyRecords(int count) {
    // Every 5th index (0, 5, ..., 9995) is a folder, giving 2000 folders in 10000; index 1, 51,
    // 101 and so on are pictures.
    std::vector<Json> list;
    LocalStore store = LocalStore::current();
    for (int i = 0; i < count; ++i) {
        std::string n = std::to_string(i);
        if (i % 5 == 0) {
            list.push_back(folder("项目资料" + n));
        } else if (i % 50 == 1) {
            std::string name = "照片" + n + ".png";
            // The thumbnail is written into the store before the grid asks for it, so the fetch
            // finds it locally.
            test::writeFile(*store.thumbnailFile(name), picture(QColor(200, 200, 40)));
            list.push_back(file(name));
        } else {
            list.push_back(file("会议纪要" + n + ".txt"));
        }
    }
    return list;
}

TEST(FolderGridRules, ColumnsHeightsAndTilePlaces) {
    // Landscape starts at x 10 with six columns 165 apart; portrait starts at x 14 with four
    // columns 185 apart.
    FolderGrid::Columns landscape = FolderGrid::columns(true);
    EXPECT_EQ(landscape.defaultX, 10);
    EXPECT_EQ(landscape.linecount, 6);
    EXPECT_EQ(landscape.step, 165);
    FolderGrid::Columns portrait = FolderGrid::columns(false);
    EXPECT_EQ(portrait.defaultX, 14);
    EXPECT_EQ(portrait.linecount, 4);
    EXPECT_EQ(portrait.step, 185);

    struct Height {
        int count;
        int linecount;
        int height;
    };
    // The heights follow rows x 120 + 60 with rows rounded up: 5 entries in 4 columns are 2 rows,
    // 2 x 120 + 60 = 300, and 0 entries still give 60.
    const Height heights[] = {
        {0, 4, 60},  {1, 4, 180}, {4, 4, 180}, {5, 4, 300}, {8, 4, 300},
        {9, 4, 420}, {0, 6, 60},  {6, 6, 180}, {7, 6, 300}, {13, 6, 420},
    };
    for (const Height& h : heights) {
        EXPECT_EQ(FolderGrid::contentHeight(h.count, h.linecount), h.height)
            << h.count << " in " << h.linecount;
    }

    // A row is 120 points tall from y 10, so the seventh landscape entry wraps to (10, 130).
    std::vector<QPoint> wide = FolderGrid::tileOrigins(7, landscape);
    EXPECT_EQ(wide,
              (std::vector<QPoint>{
                  {10, 10}, {175, 10}, {340, 10}, {505, 10}, {670, 10}, {835, 10}, {10, 130}}));
    std::vector<QPoint> tall = FolderGrid::tileOrigins(5, portrait);
    EXPECT_EQ(tall, (std::vector<QPoint>{{14, 10}, {199, 10}, {384, 10}, {569, 10}, {14, 130}}));
}

TEST(FolderGridRules, TileOriginByIndexFollowsThePlacingRule) {
    for (bool landscape : {true, false}) {
        FolderGrid::Columns columns = FolderGrid::columns(landscape);
        EXPECT_EQ(FolderGrid::tilesPerRow(columns), columns.linecount);
        // tileOrigin must give the same point as the full tileOrigins list for every index, since
        // scrolling places single tiles by index without building the list.
        std::vector<QPoint> origins = FolderGrid::tileOrigins(10000, columns);
        for (int i = 0; i < 10000; ++i) {
            ASSERT_EQ(FolderGrid::tileOrigin(i, columns), origins[i]) << i << " " << landscape;
        }
    }
    // rows that the rule ends where x reaches linecount x step - 20, not after linecount
    struct Row {
        FolderGrid::Columns columns;
        int perRow;
    };
    // With {90, 3, 100} the limit is 3 x 100 - 20 = 280; origins 90 and 190 fit and 290 passes it,
    // so 2 per row. {-150, 3, 100} fits five, and {300, 3, 100} still places one per row.
    const Row rows[] = {
        {{0, 3, 100}, 3}, {{90, 3, 100}, 2}, {{-150, 3, 100}, 5}, {{300, 3, 100}, 1}};
    for (const Row& row : rows) {
        EXPECT_EQ(FolderGrid::tilesPerRow(row.columns), row.perRow) << row.columns.defaultX;
        std::vector<QPoint> origins = FolderGrid::tileOrigins(12, row.columns);
        for (int i = 0; i < 12; ++i) {
            EXPECT_EQ(FolderGrid::tileOrigin(i, row.columns), origins[i]) << row.columns.defaultX;
        }
    }
}

// Each record gets a tile, and the icon depends on the record: a folder shows IStyle::forlder(),
// and other names show IStyle::icon of the name until a thumbnail replaces it.
TEST_F(FolderGridTest, DrawsOneTilePerRecordInBothOrientations) {
    // kept thumbnails: nothing is asked of a service
    test::writeFile(*LocalStore::current().thumbnailFile("a.png"), picture(QColor(70, 140, 90)));
    // one file on the device, one partly downloaded
    test::writeFile(IZENTCommon::documentFolder() + "/notes.txt", "notes");
    test::writeFile(IZENTCommon::documentFolder() + "/movie.mp4.download", "part");
    const std::vector<Json> list = {folder("工作资料"), file("报告.docx"), file("a.png"),
                                    file("notes.txt"),  file("movie.mp4"), file("readme"),
                                    file("song.mp3")};
    // Portrait (1) is drawn first, then landscape (3), each with a fresh grid in the same area.
    for (int orientation : {1, 3}) {
        orient(orientation);
        bool landscape = orientation == 3;
        FolderGrid grid;
        grid.draw(area_, list, orientation, landscape ? 1024 : 768, "工作", parentInfo_);

        FolderGrid::Columns columns = FolderGrid::columns(landscape);
        EXPECT_EQ(grid.linecount(), columns.linecount);
        EXPECT_EQ(grid.defaultX(), columns.defaultX);
        // Seven entries take two rows in both layouts (6+1 and 4+3), so both heights are 2 x 120 +
        // 60 = 300.
        EXPECT_EQ(area_->contentSize(), QSize(area_->width(), landscape ? 300 : 300));
        std::vector<QWidget*> shown = tiles();
        ASSERT_EQ(shown.size(), list.size());
        std::vector<QPoint> origins = FolderGrid::tileOrigins(7, columns);
        for (size_t i = 0; i < shown.size(); ++i) {
            QWidget* tile = shown[i];
            const std::string name = list[i]["name"];
            EXPECT_EQ(View::frame(tile), QRect(origins[i], QSize(165, 120))) << name;
            EXPECT_LE(View::frame(tile).right(), area_->width()) << name;
            Button* button = buttonOf(tile);
            ASSERT_NE(button, nullptr);
            // The button overhangs its tile by 16 points at the top and 1 at the left; the
            // helper's reach test depends on this frame.
            EXPECT_EQ(View::frame(button), QRect(1, -16, 165, 120));
            EXPECT_EQ(FolderGrid::recordOf(button), list[i]);
            std::string icon = i == 0 ? IStyle::forlder() : IStyle::icon(name);
            EXPECT_EQ(pictureOf(tile).toStdString(), icon) << name;
            auto* label = tile->findChild<Label*>();
            ASSERT_NE(label, nullptr);
            EXPECT_EQ(label->text().toStdString(), name);
            EXPECT_EQ(View::frame(label), QRect(0, 75, 165, 40));
            EXPECT_TRUE(label->alignment() & Qt::AlignHCenter);
            // Checks each tile against all earlier ones, so no two tiles overlap in either
            // orientation.
            for (size_t j = 0; j < i; ++j) {
                EXPECT_FALSE(View::frame(tile).intersects(View::frame(shown[j]))) << i << j;
            }
        }
        // the icon keeps its size, centred on the button
        QImage drawn = buttonOf(shown[0])->currentImage().toImage();
        EXPECT_EQ(drawn.size(), QSize(165, 120));
        EXPECT_EQ(qAlpha(drawn.pixel(2, 2)), 0);
        EXPECT_GT(qAlpha(drawn.pixel(82, 60)), 0);
        // the picture's tile turns from its type icon to its thumbnail
        EXPECT_TRUE(RunLoop::main().runUntil([&] { return pictureOf(shown[2]).isEmpty(); }, 10));
        screenshot(landscape ? "folder-grid-landscape" : "folder-grid-portrait");
    }
}

TEST_F(FolderGridTest, FiveEntriesInPortraitMakeTwoRowsAndFourMakeOne) {
    orient(1);
    FolderGrid grid;
    std::vector<Json> list = {file("1.txt"), file("2.txt"), file("3.txt"), file("4.txt")};
    grid.draw(area_, list, 1, 768, "工作", parentInfo_);
    EXPECT_EQ(area_->contentSize().height(), 180);
    for (QWidget* tile : tiles()) {
        EXPECT_EQ(tile->y(), 10);
    }
    list.push_back(file("5.txt"));
    grid.draw(area_, list, 1, 768, "工作", parentInfo_);
    EXPECT_EQ(area_->contentSize().height(), 300);
    std::vector<QWidget*> shown = tiles();
    ASSERT_EQ(shown.size(), 5u);
    EXPECT_EQ(shown[4]->pos(), QPoint(14, 130));
    grid.draw(area_, {}, 1, 768, "工作", parentInfo_);
    EXPECT_EQ(area_->contentSize().height(), 60);
    EXPECT_TRUE(tiles().empty());
}

TEST_F(FolderGridTest, EveryFolderDrawnIsEnteredAndNoneRemoved) {
    // A folder entered earlier must survive the draw, since draw only adds entries.
    parentInfo_["/Netdisk/earlier"] = folder("earlier");
    FolderGrid grid;
    // Only the three folder records add entries; the file a.txt adds none, so the map grows from 1
    // to 4.
    grid.draw(area_,
              {folder("工作"), file("a.txt"), folder("sub", "/Netdisk/工作"), folder("x", "/")}, 3,
              1024, "工作", parentInfo_);
    EXPECT_EQ(parentInfo_.size(), 4u);
    EXPECT_EQ(parentInfo_.at("/Netdisk/工作"), folder("工作"));
    // a parent without its final "/" still gives the folder's path
    EXPECT_EQ(parentInfo_.at("/Netdisk/工作/sub"), folder("sub", "/Netdisk/工作"));
    EXPECT_EQ(parentInfo_.at("/x"), folder("x", "/"));
    EXPECT_TRUE(parentInfo_.count("/Netdisk/earlier"));
}

TEST_F(FolderGridTest, EmptyFolderSaysSoExceptAtTheRootOfMyDisk) {
    struct Case {
        int orientation;
        int width;
        const char* title;
        bool shown;
        QRect frame;
    };
    // The first three titles show the notice in a 44-point band across the full width; the last
    // title is the root and shows none in either orientation.
    const Case cases[] = {
        {3, 1024, "工作", true, {0, 308, 1024, 44}},
        {1, 768, "工作", true, {0, 435, 768, 44}},
        {3, 1024, "Lumo", true, {0, 308, 1024, 44}},
        {3, 1024, "我的网盘", false, {}},
        {1, 768, "我的网盘", false, {}},
    };
    for (const Case& c : cases) {
        orient(c.orientation);
        FolderGrid grid;
        grid.draw(area_, {}, c.orientation, c.width, c.title, parentInfo_);
        Label* label = emptyLabel();
        // The notice is found by its text among the direct Label children, so a missing label
        // means no notice was drawn.
        ASSERT_EQ(label != nullptr, c.shown) << c.title << " " << c.width;
        if (label) {
            EXPECT_EQ(View::frame(label), c.frame);
            EXPECT_EQ(label->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
            EXPECT_TRUE(label->font().bold());
            EXPECT_EQ(label->font().pixelSize(), 24);
            EXPECT_EQ(label->textColor(), QColor(Qt::gray));
        }
    }
    // a folder with entries says nothing
    FolderGrid grid;
    grid.draw(area_, {file("a.txt")}, 3, 1024, "工作", parentInfo_);
    EXPECT_EQ(emptyLabel(), nullptr);
}

TEST_F(FolderGridTest, MarkersShowWhatIsInTheDocumentFolderAndNothingOutside) {
    const std::string documents = IZENTCommon::documentFolder();
    test::writeFile(documents + "/done.txt", "complete");
    test::writeFile(documents + "/half.txt.download", "part");
    test::writeFile(documents + "/both.txt", "complete");
    test::writeFile(documents + "/both.txt.download", "part");
    // A directory named like a file, to check that only a regular file gives a marker.
    ASSERT_TRUE(Paths::ensureFolder(documents + "/folder.txt"));
    // what a name that climbs out of the folder would find
    const std::string outside = Paths::deletingLastComponent(documents);
    test::writeFile(outside + "/x", "outside");
    test::writeFile(outside + "/x.download", "outside");
    ASSERT_TRUE(Paths::ensureFolder(documents + "/a"));
    test::writeFile(documents + "/a/b", "inside a folder");
    test::writeFile(documents + "/a/b.download", "inside a folder");

    struct Case {
        const char* name;
        const char* marker;
    };
    // A completed file gives the complete marker even when a ".download" file sits beside it; a
    // ".download" alone gives the partial marker.
    const Case cases[] = {
        {"done.txt", FolderGrid::kCompleteMarker},
        {"half.txt", FolderGrid::kPartialMarker},
        {"both.txt", FolderGrid::kCompleteMarker},
        {"none.txt", ""},
        {"folder.txt", ""},  // a folder of that name is no file
        {"../x", ""},
        {"a/b", ""},
        {"..", ""},
        {"", ""},
    };
    std::vector<Json> list;
    for (const Case& c : cases) {
        list.push_back(file(c.name));
    }
    FolderGrid grid;
    grid.draw(area_, list, 3, 1024, "工作", parentInfo_);
    std::vector<QWidget*> shown = tiles();
    ASSERT_EQ(shown.size(), list.size());
    for (size_t i = 0; i < shown.size(); ++i) {
        EXPECT_EQ(markerOf(shown[i]), QString(cases[i].marker)) << cases[i].name;
    }
    // a record that is not a map draws a tile without a name, marker or thumbnail
    grid.draw(area_, {Json("done.txt"), Json(42)}, 3, 1024, "工作", parentInfo_);
    for (QWidget* tile : tiles()) {
        EXPECT_EQ(markerOf(tile), QString());
    }
}

TEST_F(FolderGridTest, TapAndLongPressReachTheHooksWithTheRecord) {
    FolderGrid grid;
    std::vector<Json> tapped;
    std::vector<Json> pressed;
    QWidget* pressedButton = nullptr;
    grid.onTap([&](const Json& record) { tapped.push_back(record); });
    grid.onLongPress([&](const Json& record, QWidget* button) {
        pressed.push_back(record);
        pressedButton = button;
    });
    grid.draw(area_, {folder("工作"), file("a.txt")}, 3, 1024, "工作", parentInfo_);
    std::vector<QWidget*> shown = tiles();
    ASSERT_EQ(shown.size(), 2u);

    // Clicks at the button's centre (82, 60), which lies inside the 165x120 button frame.
    QTest::mouseClick(buttonOf(shown[0]), Qt::LeftButton, {}, QPoint(82, 60));
    EXPECT_EQ(tapped, std::vector<Json>{folder("工作")});
    EXPECT_TRUE(pressed.empty());

    Button* second = buttonOf(shown[1]);
    // The press is held while the run loop spins, so the long-press hook fires before the release;
    // the record and the pressed button are passed to it.
    QTest::mousePress(second, Qt::LeftButton, {}, QPoint(82, 60));
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return !pressed.empty(); }, 5));
    QTest::mouseRelease(second, Qt::LeftButton, {}, QPoint(82, 60));
    EXPECT_EQ(pressed, std::vector<Json>{file("a.txt")});
    EXPECT_EQ(pressedButton, second);
    // the long press took the touch: no tap follows
    EXPECT_EQ(tapped.size(), 1u);
}

TEST_F(FolderGridTest, ThumbnailShowsOnItsTileButNotOnATileDrawnAway) {
    LocalStore store = LocalStore::current();
    test::writeFile(*store.thumbnailFile("a.png"), picture(Qt::red));
    test::writeFile(*store.thumbnailFile("b.png"), picture(Qt::blue));
    // one worker: pictures arrive in the order they were asked for
    ThumbnailFetch pool(1);
    FolderGrid grid(pool);
    grid.draw(area_, {file("a.png")}, 3, 1024, "工作", parentInfo_);
    QWidget* oldTile = tiles().at(0);
    // the tile drawn away stays alive here, as one whose deletion is still pending would
    oldTile->setParent(nullptr);
    std::unique_ptr<QWidget> keptAlive(oldTile);

    grid.draw(area_, {file("b.png")}, 3, 1024, "工作", parentInfo_);
    std::vector<QWidget*> shown = tiles();
    ASSERT_EQ(shown.size(), 1u);
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return pictureOf(shown[0]).isEmpty(); }, 10));

    // The old tile still names a.png's type icon, so a.png's answer was not applied to a tile that
    // had been drawn away.
    EXPECT_EQ(pictureOf(oldTile).toStdString(), IStyle::icon("a.png"));
    QImage drawn = buttonOf(shown[0])->currentImage().toImage();
    EXPECT_EQ(drawn.pixelColor(82, 60), QColor(Qt::blue));
    // The centre pixel is the thumbnail's blue while the corner is transparent: a 48-point picture
    // centred in a 165x120 button.
    EXPECT_EQ(qAlpha(drawn.pixel(2, 2)), 0);  // 48 points, centred, not stretched
}

TEST_F(FolderGridTest, TenThousandEntriesMakeOnlyTheTilesInViewWhereverItScrolls) {
    // Built once and shared by both orientations; the thumbnails it writes stay in the temporary
    // home for the whole test.
    const std::vector<Json> list = manyRecords(10000);
    for (int orientation : {3, 1}) {
        orient(orientation);
        const bool landscape = orientation == 3;
        const FolderGrid::Columns columns = FolderGrid::columns(landscape);
        const std::vector<QPoint> origins = FolderGrid::tileOrigins(10000, columns);
        parentInfo_.clear();
        FolderGrid grid;
        grid.draw(area_, list, orientation, landscape ? 1024 : 768, "工作", parentInfo_);
        // Landscape: ceil(10000 / 6) = 1667 rows, 1667 x 120 + 60 = 200100; portrait: 2500 x 120 +
        // 60 = 300060.
        const QSize content(area_->width(), FolderGrid::contentHeight(10000, columns.linecount));
        EXPECT_EQ(area_->contentSize(), content);
        // every folder is entered, not only those with a tile
        EXPECT_EQ(parentInfo_.size(), 2000u);
        EXPECT_EQ(parentInfo_.count("/Netdisk/项目资料9995"), 1u);
        expectTilesFollowTheView(grid, list, origins);

        const int bottom = area_->maximumContentOffset().y();
        // Offsets include 1 and 119, just within the first row's 120 points, the last offset and a
        // return to 0, so tiles must be placed and dropped at row edges.
        for (int y : {1, 119, 5000, bottom / 2, bottom, bottom - 4000, 0}) {
            area_->setContentOffset(QPoint(0, y));
            expectTilesFollowTheView(grid, list, origins);
            EXPECT_EQ(area_->contentSize(), content);
        }
        // a steady scroll and one back: the tiles scrolled away are taken again
        for (int y = 0; y <= 20000; y += 40) {
            area_->setContentOffset(QPoint(0, y));
        }
        for (int y = 20000; y >= 10000; y -= 37) {
            area_->setContentOffset(QPoint(0, y));
        }
        expectTilesFollowTheView(grid, list, origins);
        // a taller area shows more rows
        area_->resize(area_->width(), area_->height() + 300);
        expectTilesFollowTheView(grid, list, origins);
    }
}

TEST_F(FolderGridTest, TilesMadeOnScrollingTapPressAndShowMarkersAndThumbnails) {
    const std::string documents = IZENTCommon::documentFolder();
    test::writeFile(documents + "/top.txt", "complete");
    test::writeFile(documents + "/done.txt", "complete");
    test::writeFile(documents + "/half.txt.download", "part");
    test::writeFile(*LocalStore::current().thumbnailFile("远.png"), picture(Qt::green));
    std::vector<Json> list = manyRecords(10000);
    list[1] = file("top.txt");
    list[9000] = folder("远处的文件夹");
    list[9001] = file("done.txt");
    list[9002] = file("远.png");
    list[9003] = file("half.txt");

    FolderGrid grid;
    std::vector<Json> tapped;
    std::vector<Json> pressed;
    QWidget* pressedButton = nullptr;
    grid.onTap([&](const Json& record) { tapped.push_back(record); });
    grid.onLongPress([&](const Json& record, QWidget* button) {
        pressed.push_back(record);
        pressedButton = button;
    });
    // Index 1 is replaced with top.txt, which exists complete in the document folder, so the first
    // screen carries a marker.
    grid.draw(area_, list, 3, 1024, "工作", parentInfo_);
    ASSERT_NE(grid.tileAt(1), nullptr);
    EXPECT_EQ(markerOf(grid.tileAt(1)), QString(FolderGrid::kCompleteMarker));
    std::vector<QWidget*> first = tiles();
    ASSERT_EQ(grid.tileAt(9000), nullptr);

    const FolderGrid::Columns columns = FolderGrid::columns(true);
    // Index 9000 is row 1500 in six columns, at y 10 + 1500 x 120 = 180010; scrolling to 100 above
    // it puts indexes 9000 to 9003 in view.
    area_->setContentOffset(QPoint(0, FolderGrid::tileOrigin(9000, columns).y() - 100));
    for (int index = 9000; index <= 9003; ++index) {
        ASSERT_NE(grid.tileAt(index), nullptr) << index;
    }
    // the far tiles are the top's, taken again
    EXPECT_NE(std::find(first.begin(), first.end(), grid.tileAt(9000)), first.end());
    // Among the shown tiles only 9001 (done.txt) and 9003 (half.txt) have files in the document
    // folder; the generated text files there have none.
    for (int index : grid.shownIndexes()) {
        QString expected = index == 9001   ? FolderGrid::kCompleteMarker
                           : index == 9003 ? FolderGrid::kPartialMarker
                                           : "";
        EXPECT_EQ(markerOf(grid.tileAt(index)), expected) << index;
    }
    // The folder record put at 9000 shows the folder icon on a reused tile that previously showed
    // another entry.
    EXPECT_EQ(pictureOf(grid.tileAt(9000)).toStdString(), IStyle::forlder());

    QWidget* thumbnailed = grid.tileAt(9002);
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return pictureOf(thumbnailed).isEmpty(); }, 10));
    EXPECT_EQ(buttonOf(thumbnailed)->currentImage().toImage().pixelColor(82, 60),
              QColor(Qt::green));

    QTest::mouseClick(buttonOf(grid.tileAt(9000)), Qt::LeftButton, {}, QPoint(82, 60));
    EXPECT_EQ(tapped, std::vector<Json>{list[9000]});
    Button* done = buttonOf(grid.tileAt(9001));
    QTest::mousePress(done, Qt::LeftButton, {}, QPoint(82, 60));
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return !pressed.empty(); }, 5));
    QTest::mouseRelease(done, Qt::LeftButton, {}, QPoint(82, 60));
    EXPECT_EQ(pressed, std::vector<Json>{list[9001]});
    EXPECT_EQ(pressedButton, done);
    EXPECT_EQ(tapped.size(), 1u);
}

TEST_F(FolderGridTest, LateThumbnailNeverLandsOnATileTakenForAnotherEntry) {
    LocalStore store = LocalStore::current();
    test::writeFile(*store.thumbnailFile("a.png"), picture(Qt::red));
    test::writeFile(*store.thumbnailFile("b.png"), picture(Qt::blue));
    std::vector<Json> list = manyRecords(10000);
    // Indexes 0 and 9000 are folders in manyRecords and are replaced by the two pictures, so a.png
    // is on the first screen and b.png on the far one.
    list[0] = file("a.png");
    list[9000] = file("b.png");
    // one worker: pictures arrive in the order they were asked for
    ThumbnailFetch pool(1);
    FolderGrid grid(pool);
    grid.draw(area_, list, 3, 1024, "工作", parentInfo_);
    QWidget* top = grid.tileAt(0);
    ASSERT_NE(top, nullptr);
    // scrolled away before a.png's picture came
    const FolderGrid::Columns columns = FolderGrid::columns(true);
    area_->setContentOffset(QPoint(0, FolderGrid::tileOrigin(9000, columns).y() - 100));
    ASSERT_EQ(grid.tileAt(0), nullptr);
    QWidget* far = grid.tileAt(9000);
    ASSERT_NE(far, nullptr);
    // Waits until the far tile's picture name empties, meaning b.png's thumbnail was applied.
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return pictureOf(far).isEmpty(); }, 10));

    std::vector<QWidget*> shown = tiles();
    EXPECT_NE(std::find(shown.begin(), shown.end(), top), shown.end());
    for (int index : grid.shownIndexes()) {
        QWidget* tile = grid.tileAt(index);
        const std::string name = list[index]["name"];
        QColor centre = buttonOf(tile)->currentImage().toImage().pixelColor(82, 60);
        // No shown tile may carry a.png's red, including the first screen's tile that now serves
        // another entry.
        EXPECT_NE(centre, QColor(Qt::red)) << index << " " << name;
        if (index == 9000) {
            EXPECT_EQ(centre, QColor(Qt::blue));
        } else if (name.find(".png") == std::string::npos) {
            EXPECT_FALSE(pictureOf(tile).isEmpty()) << index << " " << name;
        }
    }
}

TEST_F(FolderGridTest, AGridEmptiedOrGoneMakesNoMoreTiles) {
    const std::vector<Json> list = manyRecords(2000);
    {
        FolderGrid grid;
        grid.draw(area_, list, 3, 1024, "工作", parentInfo_);
        ASSERT_FALSE(tiles().empty());
        // as the list presentation empties the area and scrolls its own content
        FolderGrid::emptyArea(area_);
        area_->setContentSize(QSize(1024, 240000));
        area_->setContentOffset(QPoint(0, 50000));
        EXPECT_TRUE(tiles().empty());
        area_->setContentOffset(QPoint(0, 0));
        grid.draw(area_, list, 3, 1024, "工作", parentInfo_);
        EXPECT_FALSE(tiles().empty());
    }
    // the tiles of a grid that is gone stay as they are while the area scrolls and resizes
    std::vector<QWidget*> left = tiles();
    area_->setContentOffset(QPoint(0, 30000));
    area_->resize(area_->width(), area_->height() - 100);
    EXPECT_EQ(tiles(), left);
}

TEST(FolderGridPictures, OnlySmallPicturesAreTakenAsThumbnails) {
    const struct {
        const char* name;
        std::string bytes;
        bool shown;
    } cases[] = {
        {"a thumbnail", picture(Qt::green), true},
        {"no picture", "not a picture at all", false},
        {"nothing", "", false},
        {"far too large", picture(Qt::green, 4000), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<QPixmap> decoded;
        // Lets an empty, undecodable or 4000-pixel input produce a null pixmap through the same
        // callback rather than no answer.
        FolderGrid::decodeThumbnail(c.bytes, [&](const QPixmap& shown) { decoded = shown; });
        // decoded on a worker, answered on the loop
        EXPECT_FALSE(decoded.has_value());
        ASSERT_TRUE(RunLoop::main().runUntil([&] { return decoded.has_value(); }, 20));
        EXPECT_EQ(!decoded->isNull(), c.shown);
    }
}

}  // namespace
}  // namespace kelvo
