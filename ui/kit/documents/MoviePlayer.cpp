#include "ui/kit/documents/MoviePlayer.h"

#include <QAudioOutput>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMediaPlayer>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QVideoFrame>
#include <QVideoSink>

#include "ui/kit/views/DeviceWindow.h"

namespace kelvo {

namespace {
constexpr int kButtonWidth = 72;
constexpr int kButtonHeight = 30;
constexpr qint64 kNearEndMs = 200;

// One search for a still frame, shared by the handlers of its player.
struct StillFrameSearch {
    qint64 target = 0;  // microseconds into the movie
    bool sought = false;
    bool over = false;
    QImage last;

    // The frame is the one on screen at the moment asked for: it starts then or runs across.
    bool shows(const QVideoFrame& frame) const {
        return frame.startTime() >= target || (frame.startTime() >= 0 && frame.endTime() > target);
    }
    // A moment past the end asks for the closing moments, which give the last picture.
    void keepWithin(qint64 durationMs) {
        if (durationMs > 0 && target / 1000 > durationMs - kNearEndMs) {
            target = std::max<qint64>(0, durationMs - kNearEndMs) * 1000;
        }
    }
};

QString errorText(QMediaPlayer::Error error, const QString& detail) {
    switch (error) {
        case QMediaPlayer::ResourceError:
        case QMediaPlayer::AccessDeniedError:
            return "Cannot Open";
        case QMediaPlayer::FormatError:
            return "This movie format is not supported";
        default:
            return detail.isEmpty() ? QString("Cannot Open") : detail;
    }
}
// The media back end mistakes file names that are not plain ASCII (Chinese letters, "%",
// "#", spaces...) in the address it is given and cannot open them. Such a file is played
// through a link with a plain name in a private folder, which goes with `owner`.
QUrl playableUrl(const QString& path, QObject* owner) {
    static const QRegularExpression plain("^[A-Za-z0-9._/+-]*$");
    QString absolute = QFileInfo(path).absoluteFilePath();
    if (plain.match(absolute).hasMatch()) {
        return QUrl::fromLocalFile(absolute);
    }
    struct LinkFolder : QObject {
        using QObject::QObject;
        QTemporaryDir folder{QDir::tempPath() + "/kelvo-media-XXXXXX"};
    };
    auto* links = new LinkFolder(owner);
    QString suffix = QFileInfo(path).suffix();
    QString link = links->folder.path() + "/media" +
                   (plain.match(suffix).hasMatch() && !suffix.isEmpty() ? "." + suffix : "");
    if (!links->folder.isValid() || !QFile::link(absolute, link)) {
        return QUrl::fromLocalFile(absolute);  // the back end says why it cannot open it
    }
    return QUrl::fromLocalFile(link);
}

}  // namespace

void MoviePlayer::useFfmpegBackend() {
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND")) {
        qputenv("QT_MEDIA_BACKEND", "ffmpeg");
    }
}

MoviePlayer::MoviePlayer(const QString& path, QWidget* parent)
    : QWidget(parent),
      path_(path),
      player_((useFfmpegBackend(), new QMediaPlayer(this))),
      audio_(new QAudioOutput(this)),
      sink_(new QVideoSink(this)),
      bar_(new QWidget(this)),
      done_(new QPushButton("完成", bar_)),
      playPause_(new QPushButton(bar_)) {
    setAttribute(Qt::WA_StyledBackground);
    setObjectName("moviePlayer");
    bar_->setObjectName("moviePlayerBar");
    bar_->setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(
        "#moviePlayer { background: black; }"
        "#moviePlayerBar { background: rgba(20, 20, 20, 200); }"
        "QPushButton { color: white; background: rgba(255, 255, 255, 40); border: 1px solid "
        "rgba(255, 255, 255, 90); border-radius: 6px; font-size: 14px; }"
        "QPushButton:pressed { background: rgba(255, 255, 255, 90); }");
    player_->setAudioOutput(audio_);
    player_->setVideoSink(sink_);
    connect(sink_, &QVideoSink::videoFrameChanged, this, &MoviePlayer::showFrame);
    connect(done_, &QPushButton::clicked, this, [this] {
        player_->pause();
        finish(Finish::UserExited, QString());
    });
    connect(playPause_, &QPushButton::clicked, this, [this] { isPlaying() ? pause() : play(); });
    connect(player_, &QMediaPlayer::playbackStateChanged, this, &MoviePlayer::showPlayState);
    connect(
        player_, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
            if (status == QMediaPlayer::EndOfMedia) {
                finish(Finish::PlaybackEnded, QString());
            } else if (status == QMediaPlayer::InvalidMedia) {
                finish(Finish::PlaybackError, errorText(player_->error(), player_->errorString()));
            }
        });
    connect(player_, &QMediaPlayer::errorOccurred, this,
            [this](QMediaPlayer::Error error, const QString& detail) {
                if (error != QMediaPlayer::NoError) {
                    finish(Finish::PlaybackError, errorText(error, detail));
                }
            });
    showPlayState();
    // after the connections: a file that cannot be opened may say so inside setSource
    player_->setSource(playableUrl(path_, this));
}

MoviePlayer::~MoviePlayer() {
    player_->stop();
}

void MoviePlayer::presentInDevice() {
    QWidget* host = DeviceWindow::host();
    if (host) {
        setParent(host);
        setGeometry(host->rect());
    } else {
        resize(DeviceWindow::deviceSize(3));
    }
    show();
    raise();
    play();
}

void MoviePlayer::play() {
    player_->play();
}

void MoviePlayer::pause() {
    player_->pause();
}

void MoviePlayer::stop() {
    player_->stop();
}

bool MoviePlayer::isPlaying() const {
    return player_->playbackState() == QMediaPlayer::PlayingState;
}

void MoviePlayer::showPlayState() {
    playPause_->setText(isPlaying() ? "暂停" : "播放");
}

void MoviePlayer::finish(Finish reason, const QString& error) {
    if (finishedOnce_) {
        return;
    }
    finishedOnce_ = true;
    // later, from the event loop: the owner takes the player down from there, which must not
    // happen inside the Done button's click or the player's own signals (the first of which
    // may come while the player is still being made)
    QMetaObject::invokeMethod(
        this,
        [this, reason, error] {
            if (auto finished = finished_) {
                finished(reason, error);
            }
        },
        Qt::QueuedConnection);
}

void MoviePlayer::showFrame(const QVideoFrame& frame) {
    // the empty frame that ends playback leaves the last picture up
    QImage picture = frame.isValid() ? frame.toImage() : QImage();
    if (!picture.isNull()) {
        frame_ = picture;
        update();
    }
}

void MoviePlayer::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    if (frame_.isNull()) {
        return;
    }
    // aspect fill: the picture covers the player, centred, its overflow cut off
    QSize filled = frame_.size().scaled(size(), Qt::KeepAspectRatioByExpanding);
    QRect target(QPoint((width() - filled.width()) / 2, (height() - filled.height()) / 2), filled);
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, frame_);
}

void MoviePlayer::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    bar_->setGeometry(0, 0, width(), kBarHeight);
    bar_->raise();
    int y = (kBarHeight - kButtonHeight) / 2;
    done_->setGeometry(12, y, kButtonWidth, kButtonHeight);
    playPause_->setGeometry((width() - kButtonWidth) / 2, y, kButtonWidth, kButtonHeight);
}

void MoviePlayer::stillFrame(const QString& path, double seconds, QObject* context,
                             StillFrameResult result, double timeoutSeconds) {
    const bool tied = context != nullptr;
    QPointer<QObject> receiver(context);
    auto deliver = [tied, receiver, result = std::move(result)](const QImage& picture) {
        QObject* target = tied ? receiver.data() : QCoreApplication::instance();
        if (target) {
            // queued: the result never arrives inside the call or a player's signal
            QMetaObject::invokeMethod(
                target, [result, picture] { result(picture); }, Qt::QueuedConnection);
        }
    };
    if (!QFileInfo(path).isFile()) {
        deliver(QImage());
        return;
    }
    useFfmpegBackend();
    // the player, its sink and the deadline go together when the search ends, or with the
    // context before that
    auto* holder = new QObject(context);
    auto* player = new QMediaPlayer(holder);
    auto* sink = new QVideoSink(holder);
    player->setVideoSink(sink);
    auto search = std::make_shared<StillFrameSearch>();
    search->target = static_cast<qint64>(std::max(0.0, seconds) * 1e6);
    auto end = [holder, search, deliver](const QImage& found) {
        if (search->over) {
            return;
        }
        search->over = true;
        holder->deleteLater();
        deliver(found.isNull() ? search->last : found);
    };
    QObject::connect(sink, &QVideoSink::videoFrameChanged, holder,
                     [search, end](const QVideoFrame& frame) {
                         if (search->over || !search->sought || !frame.isValid()) {
                             return;
                         }
                         QImage picture = frame.toImage();
                         if (picture.isNull()) {
                             return;
                         }
                         search->last = picture;
                         if (search->shows(frame)) {
                             end(picture);
                         }
                     });
    // the player may settle the media inside setSource already, or only later
    QObject::connect(
        player, &QMediaPlayer::mediaStatusChanged, holder,
        [player, search, end](QMediaPlayer::MediaStatus status) {
            if (search->over) {
                return;
            }
            if (status == QMediaPlayer::LoadedMedia && !search->sought) {
                if (!player->hasVideo()) {
                    end(QImage());
                    return;
                }
                search->sought = true;
                search->keepWithin(player->duration());
                player->setPosition(search->target / 1000);
                player->play();
            } else if (status == QMediaPlayer::EndOfMedia || status == QMediaPlayer::InvalidMedia) {
                end(QImage());
            }
        });
    QObject::connect(player, &QMediaPlayer::errorOccurred, holder, [end] { end(QImage()); });
    QTimer::singleShot(static_cast<int>(std::max(0.0, timeoutSeconds) * 1000), holder,
                       [end] { end(QImage()); });
    player->setSource(playableUrl(path, holder));
}

}  // namespace kelvo
