#pragma once

#include <functional>
#include <string>

#include <QImage>

namespace kelvo {

// Square thumbnails of the album's pictures: scaled to fill the square and cropped to its
// middle, turned upright as the picture's EXIF orientation says, decoded at about the size
// wanted (a JPEG is decoded scaled down, not whole).
class PhotoThumbnail {
  public:
    // A side × side picture, or a null image when the file cannot be read as a picture.
    static QImage thumbnail(const std::string& path, int side);

    // The same, read on a worker thread; `done` runs on the main run loop with the picture
    // (null when unreadable). A caller that may be gone by then captures a QPointer.
    static void thumbnailAsync(const std::string& path, int side,
                               std::function<void(const QImage&)> done);
};

}  // namespace kelvo
