#pragma once

#include <functional>

#include <QImage>
#include <QString>
#include <QWidget>

class QAudioOutput;
class QMediaPlayer;
class QPushButton;
class QVideoFrame;
class QVideoSink;

namespace kelvo {

// The full-screen player of a movie or an audio file: the picture over black, filling the
// player (cropped rather than banded), and a bar with the Done button and play/pause. The
// player draws the pictures itself, so they show on every platform plugin, also the
// offscreen and VNC ones, and in a grab of the window. It tells its owner once, from the event
// loop, when playback is over: the end was reached, Done was pressed, or the file could not be
// played. The owner takes the player down.
class MoviePlayer : public QWidget {
    Q_OBJECT
  public:
    enum class Finish { PlaybackEnded, UserExited, PlaybackError };
    // `error` is empty unless playback failed; then it says why in the platform's words,
    // "Cannot Open" for a file that cannot be read and "This movie format is not supported"
    // for one that cannot be decoded.
    using Finished = std::function<void(Finish reason, const QString& error)>;

    static constexpr int kBarHeight = 44;
    static constexpr double kStillFrameTimeoutSeconds = 5;

    explicit MoviePlayer(const QString& path, QWidget* parent = nullptr);
    ~MoviePlayer() override;

    // Covers the whole device window (the active window without one) and starts playing.
    void presentInDevice();
    void play();
    void pause();
    void stop();
    bool isPlaying() const;
    QString path() const { return path_; }
    void onFinished(Finished finished) { finished_ = std::move(finished); }

    using StillFrameResult = std::function<void(const QImage& picture)>;
    // Looks for the picture of the movie at `seconds` and hands it to `result` on a later
    // turn of the event loop, never inside this call: that picture, or the last one shown
    // when the movie ends sooner or the wait of `timeoutSeconds` runs out; a null image when
    // it shows none (no file, not a movie, audio only). The search ends, and nothing is
    // handed over, once `context` is gone; without a context the result always comes.
    static void stillFrame(const QString& path, double seconds, QObject* context,
                           StillFrameResult result,
                           double timeoutSeconds = kStillFrameTimeoutSeconds);

    // The ffmpeg media back end unless the environment chose one: the GStreamer default
    // cannot play here without plugins the machine lacks. Called before any media object.
    static void useFfmpegBackend();

    // The picture shown now; null before the first one.
    QImage currentFrame() const { return frame_; }
    QPushButton* doneButton() const { return done_; }
    QPushButton* playButton() const { return playPause_; }

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    void finish(Finish reason, const QString& error);
    void showPlayState();
    void showFrame(const QVideoFrame& frame);

    QString path_;
    QMediaPlayer* player_;
    QAudioOutput* audio_;
    QVideoSink* sink_;
    QImage frame_;
    QWidget* bar_;
    QPushButton* done_;
    QPushButton* playPause_;
    bool finishedOnce_ = false;
    Finished finished_;
};

}  // namespace kelvo
