#pragma once

#include <optional>
#include <string>

#include <QRect>
#include <QSize>
#include <QString>

#include "app/Value.h"

class QWidget;

namespace kelvo {

class Button;
class LocalStore;
class RotatedButton;

// One cell of the browse history grid: the white tile with the entry's large preview (or,
// for a file still downloading, room for its small file view), the strip with the name,
// and the delete button of the edit mode. Frames are in the cell's coordinates.
class HistoryTile {
  public:
    static constexpr QSize kCellSize{320, 215};
    static constexpr QRect kTileFrame{30, 10, 265, 200};
    static constexpr QSize kPreviewBox{265, 200};
    // the size a preview counts as when it is not an image's
    static constexpr QSize kDefaultSize{247, 199};
    static constexpr int kStripHeight = 20;
    static constexpr int kLabelWidth = 235;
    static constexpr int kFontSize = 12;
    static constexpr int kCornerRadius = 6;
    static constexpr int kDeleteSide = 20;
    static constexpr const char* kPreviewPrefix = "265x200";
    static constexpr const char* kStripPicture = "浏览记录透明背景";
    static constexpr const char* kPlayPicture = "播放按钮小";
    static constexpr const char* kDeletePicture = "浏览记录页面差按钮";
    // A preview is at most 265 x 200; one that claims far more is not decoded.
    static constexpr int kMaxPreviewSide = 2048;
    // What the decoded previews kept for redraws may take, in bytes.
    static constexpr qsizetype kDecodedBytes = qsizetype{32} << 20;

    struct Cell {
        QWidget* cell = nullptr;
        Button* tile = nullptr;
        RotatedButton* remove = nullptr;
        // the entry's file is still downloading: its small file view goes on the tile
        bool partial = false;
    };

    // The entry's name N: its "name" without a leading "265x200".
    static std::string entryName(const Json& entry);
    // What the tile reads: N, or for a photo album name ("asset." or "assets-library:")
    // the part after "id=" with "&ext=" made "." (asset.JPG?id=42&ext=JPG reads 42.JPG).
    static QString displayName(const std::string& name);
    // The file of N's large preview; none when there is none.
    static std::optional<QString> previewFile(const LocalStore& store, const std::string& name);
    // The size the preview's header claims; invalid when it is no picture or claims a size
    // no preview has. Its pixels are decoded on a worker (the tile shows them when they come).
    static QSize previewSize(const QString& file);
    // The picture's size fitted into the preview box (pictures never grow).
    static QSize fittedSize(QSize picture);

    // Makes the cell of `entry` inside `parent` at `origin`; the delete button at `alpha`.
    static Cell make(QWidget* parent, QPoint origin, const Json& entry, const LocalStore& store,
                     double alpha);
    // Where the strip, the label and the delete button stand for a picture of w x h (an
    // image's own size) or of the default size.
    static QRect stripFrame(bool image, QSize size);
    static QRect labelFrame(bool image, QSize size);
    static QRect deleteFrame(bool image, QSize size);
};

}  // namespace kelvo
