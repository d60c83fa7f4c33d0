#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QPixmap>
#include <QPointer>
#include <QRect>
#include <QString>

#include "app/Value.h"
#include "files/SortedRecords.h"

class QObject;
class QWidget;

namespace kelvo {

class Button;
class ImageView;
class Label;
class LocalStore;
class ScrollView;
class ThumbnailFetch;

// Draws a folder's entries as a grid of tiles into the main screen's content area: each tile
// a button with the entry's icon (or, for a picture, its thumbnail once fetched), the name
// under it and the marker of a file that is on the device. What a tap or a long press on a
// tile means is the main screen's, through the two hooks; the tiles call them through the
// grid, so the grid lives as long as the screen whose area it draws in. Main thread only.
class FolderGrid {
  public:
    // A folder's full path ("parent" then "name") to its record; the main screen's map of
    // every folder drawn, which it reads when going up.
    using ParentInfo = std::map<std::string, Json>;
    using Tap = std::function<void(const Json& record)>;
    // The record and the tile's button, which a menu can point at.
    using LongPress = std::function<void(const Json& record, QWidget* button)>;

    struct Columns {
        int defaultX;
        int linecount;
        int step;
    };

    static constexpr int kTileWidth = 165;
    static constexpr int kTileHeight = 120;
    static constexpr QRect kButtonFrame{1, -16, 165, 120};
    static constexpr QRect kNameFrame{0, 75, 165, 40};
    static constexpr QRect kMarkerFrame{82, 12, 20, 20};
    static constexpr int kTop = 10;
    static constexpr double kLongPressSeconds = 0.2;
    static constexpr const char* kCompleteMarker = "图钉图标2";
    static constexpr const char* kPartialMarker = "图钉图标1";
    static constexpr const char* kEmptyText = "此文件夹下没有文件";
    // The title of section 101's root, where an empty folder says nothing.
    static constexpr const char* kRootTitle = "我的网盘";
    // A thumbnail is 48 x 48; a picture far larger is not decoded at all.
    static constexpr int kMaxThumbnailSide = 512;
    // The tile's button carries the record under this property (see recordOf) and the
    // name of the picture it shows under the other ("" for a thumbnail).
    static constexpr const char* kRecordProperty = "kelvoRecord";
    static constexpr const char* kPictureProperty = "kelvoPicture";
    // Rows of tiles made beyond each edge of the view, so a scroll of a few rows finds them.
    static constexpr int kMarginRows = 2;

    // The pool defaults to the shared one; tests give their own.
    FolderGrid();
    explicit FolderGrid(ThumbnailFetch& thumbnails);
    ~FolderGrid();
    FolderGrid(const FolderGrid&) = delete;
    FolderGrid& operator=(const FolderGrid&) = delete;

    void onTap(Tap tap) { tap_ = std::move(tap); }
    void onLongPress(LongPress longPress) { longPress_ = std::move(longPress); }

    // Empties the area and draws the list in its order. Every folder is entered into
    // `parentInfo`. An empty list shows kEmptyText unless `title` (label 108) is the root's.
    void draw(ScrollView* area, const SortedRecords& list, int orientation, int currentWidth,
              const QString& title, ParentInfo& parentInfo);
    // As set by the last draw.
    int linecount() const { return columns_.linecount; }
    int defaultX() const { return columns_.defaultX; }
    // The entries of the last draw that have a tile now, first to last.
    std::vector<int> shownIndexes() const;
    // The tile of that entry, null while it has none.
    QWidget* tileAt(int index) const;

    // The grid's rules, read without a screen.
    static Columns columns(bool landscape);
    // The content height for n entries (an empty list gives 60).
    static int contentHeight(int count, int linecount);
    // The origins of the first `count` tiles.
    static std::vector<QPoint> tileOrigins(int count, const Columns& columns);
    // How many tiles the placing rule puts on a row before it starts the next one.
    static int tilesPerRow(const Columns& columns);
    // The origin of tile `index`, as tileOrigins places it, in constant time.
    static QPoint tileOrigin(int index, const Columns& columns);
    static QRect emptyLabelFrame(int currentWidth);

    // Removes what the area shows; the views go once the current event is over, as a tap
    // may be running in one of them.
    static void emptyArea(ScrollView* area);
    // Adds kEmptyText to the area unless `title` is the root's.
    static void addEmptyLabel(ScrollView* area, int currentWidth, const QString& title);

    // Enters every folder of the records into `parentInfo`.
    static void enterFolders(const std::vector<Json>& records, ParentInfo& parentInfo);
    // Shared with the list view.
    static bool isFolder(const Json& record);
    // The entry's kind in words, as a screen reader says it: 文件夹, 图片, 音频或视频, 文档, 文件.
    static QString kindText(const Json& record);
    static std::string text(const Json& record, const char* key);
    // "parent" then "name", with a "/" between them unless the parent ends with one.
    static std::string folderKey(const Json& record);
    // kCompleteMarker when the file is in the store, else kPartialMarker when a partial
    // download is, else "". A name that is not safe has no file in the store.
    static QString markerPicture(const LocalStore& store, const Json& record);
    // Decodes a thumbnail's bytes on the picture workers; `done` runs on the main loop with
    // the picture, null for bytes that are not one or one too large for a thumbnail.
    static void decodeThumbnail(std::string bytes, std::function<void(const QPixmap&)> done);
    // The record a tile's button carries; null for any other widget.
    static Json recordOf(const QWidget* button);

  private:
    // One tile's views; the tile owns the others.
    struct Tile {
        QPointer<QWidget> view;
        Button* button = nullptr;
        Label* name = nullptr;
        ImageView* marker = nullptr;
    };

    // Makes the tiles of the rows in view (and the margin) and keeps those scrolled away.
    void showTilesInView();
    void watch(ScrollView* area);
    void stopWatching();
    Tile makeTile(QWidget* content);
    // Before a draw into the area the grid drew into last: its tiles stay, to be given the new
    // records, and the area's other children go. False when it is another area, or another
    // presentation took the tiles away: the area is then emptied.
    bool keepTiles(ScrollView* area);
    void showRecord(Tile& tile, int index, const LocalStore& store);
    void fetchThumbnail(Button* button, const Json& record);
    const QPixmap& iconPicture(const QString& name);

    ThumbnailFetch& thumbnails_;
    Columns columns_ = columns(true);
    // bumped by every draw: a picture asked for by an earlier draw is not shown
    std::shared_ptr<std::uint64_t> generation_ = std::make_shared<std::uint64_t>(0);
    // every showing of a record on a tile takes a new ticket: a picture asked for an earlier
    // showing (of a tile since reused) is not set
    std::uint64_t tickets_ = 0;
    Tap tap_;
    LongPress longPress_;
    // what the last draw drew, and where
    QPointer<ScrollView> area_;
    QPointer<QObject> watch_;
    SortedRecords list_;
    // the map the folders of list_ went into
    const ParentInfo* entered_ = nullptr;
    std::map<int, Tile> shown_;
    std::vector<Tile> kept_;
    // the icons, centred on a tile's button, made once each
    std::map<QString, QPixmap> icons_;
    bool laying_ = false;
};

}  // namespace kelvo
