#pragma once

#include <functional>

#include <QImage>
#include <QPointer>

#include "ui/viewer/ViewerPage.h"

namespace kelvo {

class Button;
class ImageView;

// The page of an audio or movie file: a picture filling the page with the play button in
// its middle. Audio shows the player picture of the orientation; a movie shows its frame
// at 1.0 second, looked for without blocking the page (black until it comes; the player
// picture for a movie that shows none). The picture also becomes the file's large
// preview. The button's tap is the viewer's: it plays the file full screen.
class MediaPage : public ViewerPage {
    Q_OBJECT
  public:
    static constexpr int kButtonSize = 162;
    static constexpr double kFrameSeconds = 1.0;
    static constexpr const char* kPlayPicture = "播放按钮";
    static constexpr const char* kLandscapePicture = "mp3播放";
    static constexpr const char* kPortraitPicture = "mp3播放2";

    // `audio` chooses the player picture over a movie frame.
    MediaPage(const QString& path, bool audio, QSize size, int orientation,
              QWidget* parent = nullptr);

    void layoutForSize(QSize size, int orientation) override;

    bool isAudio() const { return audio_; }
    Button* playButton() const { return button_; }
    ImageView* background() const { return background_; }
    // The movie's frame once found (null for audio, or before, or when it has none).
    QImage frame() const { return frame_; }
    // Runs once the page's picture is final (at once for audio, when the frame search ends
    // for a movie).
    void onPicture(std::function<void()> ready);
    bool hasFinalPicture() const { return pictureFinal_; }

  private:
    void showFrame(const QImage& frame);
    void placeParts(QSize size, int orientation);
    void pictureIsFinal();

    bool audio_;
    int orientation_;
    ImageView* background_;
    Button* button_;
    QImage frame_;
    bool pictureFinal_ = false;
    std::function<void()> ready_;
};

}  // namespace kelvo
