#pragma once

#include <functional>
#include <string>

#include <QImage>
#include <QSize>
#include <QString>

namespace kelvo {

// Decodes the screens' small pictures (tile thumbnails, history previews) on the picture
// workers, so that a screen full of them never holds the main loop. A picture that claims a
// side longer than `maxSide` is refused before its pixels are read.
class PictureDecoder {
  public:
    using Done = std::function<void(const QImage& picture)>;
    // Turns a decoded picture into the one shown (scaled, placed on a tile), on the worker.
    using Shape = std::function<QImage(const QImage& picture)>;

    // The picture held in `bytes` / stored at `path`; null when it is unreadable, empty or
    // larger than maxSide on either side.
    static QImage decode(const std::string& bytes, int maxSide);
    static QImage decodeFile(const QString& path, int maxSide);
    // The size the file's header claims, read without its pixels; invalid when unreadable.
    static QSize storedSize(const QString& path);

    // The same on a worker; `done` runs on the main run loop with the picture (null when
    // refused) and is released there. A caller that may be gone by then captures a QPointer.
    static void decodeAsync(std::string bytes, int maxSide, Done done);
    static void decodeFileAsync(QString path, int maxSide, Done done);
    // The same, with the picture shaped on the worker before it is handed over.
    static void decodeFileAsync(QString path, int maxSide, Shape shape, Done done);
};

}  // namespace kelvo
