#pragma once

#include <optional>

#include <QImage>
#include <QSize>
#include <QSizeF>
#include <QString>

class QWidget;

namespace kelvo {

// The picture helpers of the viewer, the download views and the history grids: fitted
// thumbnails kept by name in the document folder, upright turning, stretching, and a
// picture of what a web view shows. No state of their own, and plain picture work but for
// the web view's picture, so the image page keeps its copies from a worker thread; a kept
// file is written atomically.
class Scale {
  public:
    // The picture fitted into the box (never enlarged) over opaque white. Given a name,
    // the result is kept as "<W>x<H><name>" in the document folder, and a kept file
    // answers every later call for that box and name, even when `picture` is null.
    // Null when `picture` is null and nothing is kept, or when the box is empty.
    static QImage thumbnailOfSize(const QImage& picture, QSizeF box,
                                  const std::optional<QString>& name);

    // Pictures carry no orientation of their own here, so the code comes with them:
    // 0 up, 1 down, 2 left, 3 right, 4 up-mirrored, 5 down-mirrored, 6 left-mirrored,
    // 7 right-mirrored (how the pixel data must be turned to stand upright). Code 0, an
    // unknown code or a null picture give the same picture back.
    static QImage fixOrientation(const QImage& picture, int orientation = 0);

    // The picture file at `path`, turned upright by its EXIF orientation. The format comes
    // from the content, not the name (kept thumbnails are PNG data under any name).
    // Null when the file cannot be read as a picture.
    static QImage loadImageFile(const QString& path);

    // The picture stretched to exactly `size`, proportions not kept.
    static QImage scaleToSize(const QImage& picture, QSize size);

    // A picture of the widget's bounds as it draws now, the widget's size.
    static QImage imageFristPageFromWebView(QWidget* webView);
};

}  // namespace kelvo
