#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QPixmap>
#include <QPointer>
#include <QRect>

#include "ui/main/FolderGrid.h"

class QObject;
class QProgressBar;
class QWidget;

namespace kelvo {

class Button;
class ImageView;
class Label;
class ScrollView;

// Draws the album's photos as a grid of cells into the album view's scrolling view: each
// cell the photo-frame picture, a button with the photo's thumbnail (upright, read on a
// worker thread), the backed-up or selection mark and, for the photo being uploaded, a
// progress bar. Only the rows in view (and a margin) have cells; what a cell shows is read
// from the grid's photos and the hooks each time it is made or refreshed, so nothing is
// lost when cells are reused. Main thread only.
class AlbumGrid {
  public:
    struct Photo {
        std::string address;
        std::string path;
        bool backedUp = false;
    };
    using Action = std::function<void(const std::string& address)>;

    static constexpr int kStep = 165;
    static constexpr int kCellWidth = 165;
    static constexpr int kCellHeight = 120;
    static constexpr QRect kFrameFrame{0, 0, 145, 111};
    static constexpr QRect kButtonFrame{8, 7, 125, 94};
    static constexpr QRect kBackedFrame{55, 70, 78, 30};
    // where the mark of a photo backed up while the grid is shown goes
    static constexpr QRect kJustBackedFrame{53, 68, 78, 30};
    static constexpr QRect kSelectFrame{100, 70, 29, 29};
    static constexpr QRect kProgressFrame{20, 44, 100, 20};
    static constexpr int kCornerRadius = 5;
    static constexpr int kSelectTag = 3;
    static constexpr int kProgressTag = 1001;
    static constexpr double kLongPressSeconds = 0.2;
    static constexpr const char* kFramePicture = "照片背景";
    static constexpr const char* kBackedPicture = "已备份图标";
    static constexpr const char* kSelectPicture = "通用选择图标";
    // a photo whose bytes could not be read, and one that is no picture Qt can show
    static constexpr const char* kUnreadableText = "无法读取";
    static constexpr const char* kNoPreviewText = "无法预览";
    // Cells and buttons carry their photo's address under this property.
    static constexpr const char* kAddressProperty = "kelvoPhotoAddress";
    // Thumbnails kept for cells scrolled away and back.
    static constexpr std::size_t kKeptThumbnails = 400;

    AlbumGrid() = default;
    ~AlbumGrid();
    AlbumGrid(const AlbumGrid&) = delete;
    AlbumGrid& operator=(const AlbumGrid&) = delete;

    // A tap on the button of a photo not backed up, and a long press on any photo's button.
    void onTap(Action tap) { tap_ = std::move(tap); }
    void onLongPress(Action press) { longPress_ = std::move(press); }
    // Whether a photo is picked now (the selection mark shows).
    void isPicked(std::function<bool(const std::string&)> picked) { picked_ = std::move(picked); }

    // Empties the area and draws the photos in their order, in the columns of the orientation.
    void draw(ScrollView* area, std::vector<Photo> photos, bool landscape);
    // Removes every cell (the area shows something else now).
    void clear();
    const std::vector<Photo>& photos() const { return photos_; }
    int photoCount() const { return columns_.linecount; }
    int defaultX() const { return columns_.defaultX; }

    // Shows the photo's state again on its cell, if it has one.
    void refresh(const std::string& address);
    void refreshAll();
    // The photo is backed up now: its mark moves to kJustBackedFrame.
    void setBackedUp(const std::string& address);
    // The progress bar of the photo being uploaded; none takes it away.
    void setProgress(const std::optional<std::string>& address, double value);
    // A photo whose bytes could not be read.
    void setUnreadable(const std::string& address);
    bool isUnreadable(const std::string& address) const { return unreadable_.count(address) > 0; }
    // The thumbnail of the photo could not be made.
    bool hasNoPreview(const std::string& address) const { return noPreview_.count(address) > 0; }

    // The cell of that photo, null while it has none.
    QWidget* cellOf(const std::string& address) const;
    // The cells made now, in photo order.
    std::vector<QWidget*> cells() const;
    // Every column rule of the album: DEFAULTX 10 and 6 columns on its side, 54 and 4 upright.
    static FolderGrid::Columns columns(bool landscape);

  private:
    struct Cell {
        QPointer<QWidget> view;
        Button* button = nullptr;
        ImageView* mark = nullptr;
        QProgressBar* progress = nullptr;
        Label* unreadable = nullptr;
    };

    void showCellsInView();
    Cell makeCell();
    void showPhoto(Cell& cell, const Photo& photo);
    void showThumbnail(Cell& cell, const Photo& photo);
    void keepThumbnail(const std::string& address, const QPixmap& picture);
    // The photo's cell went: its thumbnail is not read if its turn has not come yet.
    void forget(const std::string& address);
    void watch();
    void stopWatching();
    std::optional<std::size_t> indexOf(const std::string& address) const;

    Action tap_;
    Action longPress_;
    std::function<bool(const std::string&)> picked_;
    QPointer<ScrollView> area_;
    QPointer<QObject> watch_;
    FolderGrid::Columns columns_ = columns(true);
    std::vector<Photo> photos_;
    std::map<std::string, std::size_t> index_;
    std::map<std::size_t, Cell> shown_;
    std::vector<Cell> kept_;
    std::set<std::string> justBacked_;
    std::set<std::string> unreadable_;
    std::set<std::string> noPreview_;
    std::set<std::string> asked_;
    // the thumbnails asked for and not arrived, each with the flag that calls it off
    std::map<std::string, std::shared_ptr<std::atomic<bool>>> wanted_;
    std::optional<std::string> progressOf_;
    double progress_ = 0;
    // least recently shown first
    std::list<std::string> thumbnailOrder_;
    std::map<std::string, std::pair<QPixmap, std::list<std::string>::iterator>> thumbnails_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    bool laying_ = false;
};

}  // namespace kelvo
