#pragma once

#include <atomic>
#include <functional>
#include <memory>

#include <QImage>
#include <QSize>
#include <QString>

#include "ui/viewer/ViewerPage.h"

namespace kelvo {

class ImageView;
class ZoomScrollView;

// The viewer's page of a picture: a white page holding a zoom view of the page's size whose
// only content is the image view (tag 1), centred at the display size. The picture is a
// local file or a photo-album address ("assets-library:..." or "asset....").
//
// The picture is read and decoded on a worker thread, never on the main thread: the worker
// reads the picture's size, and shows the scaled copy kept in the document folder under
// the display size and the file's name when there is one; otherwise it decodes the file
// (reduced to the display size while decoding), keeps that copy and writes the 265 x 200
// large preview. A picture that cannot be read leaves the page white and is logged.
class ImagePage : public ViewerPage {
    Q_OBJECT
  public:
    static constexpr int kImageTag = 1;

    ImagePage(const QString& path, QSize page, QWidget* parent = nullptr);
    ~ImagePage() override;

    // Also enlarges a small picture to fit the new size, and zooms back out.
    void layoutForSize(QSize size, int orientation) override;
    // Lets go of the picture now; a load still running shows nothing afterwards.
    void dropImage() override;
    void zoom(int step) override;

    ImageView* imageView() const { return imageView_; }
    ZoomScrollView* zoomView() const { return zoom_; }
    // The image view's size at zoom 1.0; empty until the picture is shown.
    QSize displaySize() const { return display_; }
    bool isImageLoaded() const { return loaded_; }
    // Runs on the main thread when the load ends: ok is false when nothing can be shown.
    // Not after dropImage().
    void onLoaded(std::function<void(bool ok)> loaded) { loadedHandler_ = std::move(loaded); }

    // The size a picture of `picture` points is shown at on a page of `page`: its own size
    // when it is narrower and lower than the page, else fitted.
    static QSize displaySizeFor(QSize picture, QSize page);
    // Fitted into the page keeping its proportions, sides truncated to whole points (never
    // below one point, so a sliver of a picture still shows).
    static QSize fittedSize(QSize picture, QSize page);
    static bool isAlbumAddress(const QString& path);

    // Runs on the thread that is about to decode a picture file (not a kept copy), so tests
    // can see which thread decodes and whether a kept copy saved the decoding.
    static void setDecodeObserver(std::function<void()> observer);

  private:
    void startLoading();
    // `upright` is the original's size, turned upright; a null picture: nothing to show.
    void finishLoading(QImage picture, QSize upright);
    void placeImage();

    ZoomScrollView* zoom_;
    ImageView* imageView_;
    QSize upright_;
    QSize display_;
    bool loaded_ = false;
    // after a rotation the picture is fitted to the page even when it is smaller
    bool fitsAlways_ = false;
    // set when the page drops its picture or goes: the worker's result is then thrown away
    std::shared_ptr<std::atomic<bool>> dropped_;
    std::function<void(bool)> loadedHandler_;
};

}  // namespace kelvo
