#pragma once

#include <QRect>

namespace kelvo {

// The small file view's elements: the area (300) that holds the progress overlay and, once
// the file is complete, the finished tile (301) with the file's name (302) laid over it.
// The view lies on a history tile, so the places are the same in both orientations.
class SmallFileViewLayout {
  public:
    enum Tag {
        kArea = 300,
        kFinishedTile = 301,
        kFinishedName = 302,
    };

    static constexpr QSize kTileSize{265, 200};
    static constexpr const char* kBackground = "通用透明黑背景";
    static constexpr const char* kMp3Picture = "mp3播放";
    static constexpr const char* kUnsupportedPicture = "不支持的格式";
    static constexpr const char* kPlayPicture = "播放按钮小";
    static constexpr int kCornerRadius = 6;
    static constexpr int kNameFontSize = 12;

    // The element's frame: the area and the tile in the view, the name in the tile.
    static QRect frame(int tag);
};

}  // namespace kelvo
