#pragma once

#include <QSize>
#include <QString>
#include <QWidget>

namespace kelvo {

// A page of the viewer for a file that is on the device (or in the photo album): what the
// pager holds besides download pages. The viewer places the page (its frame is the page's
// place in the pager) and calls layoutForSize() when the orientation changes; the page
// lays out its own parts and writes the file's large preview (265 x 200) itself.
class ViewerPage : public QWidget {
    Q_OBJECT
  public:
    enum class Kind { Image, Document, Media, Unsupported };

    static constexpr int kPreviewWidth = 265;
    static constexpr int kPreviewHeight = 200;

    // `path` is a local file or a photo-album address; `size` the page size in points.
    ViewerPage(Kind kind, const QString& path, QSize size, QWidget* parent = nullptr);

    Kind kind() const { return kind_; }
    const QString& path() const { return path_; }
    // The last path component of the path: the name its kept pictures are stored under.
    QString fileName() const;

    // The page now has this size (a rotation); `orientation` is the new orientation code.
    virtual void layoutForSize(QSize size, int orientation);
    // The unloading rule: the page lets go of its picture at once.
    virtual void dropImage() {}
    // The keyboard's zoom: a step in (1) or out (-1), or back to the fitted size (0). A page
    // with nothing to zoom ignores it.
    virtual void zoom(int step) { (void)step; }

    // The scale one zoom step multiplies or divides by.
    static constexpr double kZoomStep = 1.25;

  private:
    Kind kind_;
    QString path_;
};

}  // namespace kelvo
