#include "ui/kit/documents/MoviePlayer.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QPushButton>
#include <QTest>

#include "app/RunLoop.h"
#include "support/TempHome.h"

namespace kelvo {
namespace {

using test::writeFile;

// The grey level of frame n of the movies below: no frame is black, so a picture on the
// player's black tells it was drawn, and within two seconds each moment has its own level.
int levelOfFrame(int n) {
    return 40 + 10 * (n % 20);
}

// An uncompressed movie (YUV4MPEG2) of `frames` grey frames at 10 a second.
std::string greyMovie(int frames) {
    const int width = 32;
    const int height = 24;
    std::string movie = "YUV4MPEG2 W32 H24 F10:1 Ip A1:1 C420jpeg\n";
    for (int n = 0; n < frames; ++n) {
        movie += "FRAME\n";
        movie += std::string(width * height, static_cast<char>(levelOfFrame(n)));
        movie += std::string(width * height / 2, static_cast<char>(128));
    }
    return movie;
}

// Half a second of silence as a WAV file: sound without pictures.
std::string silence() {
    const int rate = 8000;
    const int samples = rate / 2;
    auto le = [](uint32_t value, int bytes) {
        std::string out;
        for (int i = 0; i < bytes; ++i) {
            out += static_cast<char>((value >> (8 * i)) & 0xff);
        }
        return out;
    };
    std::string data(samples * 2, '\0');
    return "RIFF" + le(36 + data.size(), 4) + "WAVE" + "fmt " + le(16, 4) + le(1, 2) + le(1, 2) +
           le(rate, 4) + le(rate * 2, 4) + le(2, 2) + le(16, 2) + "data" + le(data.size(), 4) +
           data;
}

// The grey level of a frame as the player turns it into RGB (video range to full range).
int greyOfFrame(int n) {
    return static_cast<int>((levelOfFrame(n) - 16) * 255.0 / 219 + 0.5);
}

class MoviePlayerTest : public ::testing::Test {
  protected:
    std::string file(const std::string& name, const std::string& bytes) {
        return folder_.file(name, bytes);
    }

    // The still frame as the viewer gets it: asked for, then handed over by the event loop.
    static QImage stillFrameOf(const QString& path, double seconds) {
        QObject context;  // nothing may come after this returns
        std::optional<QImage> still;
        MoviePlayer::stillFrame(path, seconds, &context,
                                [&](const QImage& picture) { still = picture; });
        EXPECT_FALSE(still) << "handed over inside the call";
        EXPECT_TRUE(RunLoop::main().runUntil([&] { return still.has_value(); },
                                             2 * MoviePlayer::kStillFrameTimeoutSeconds));
        return still.value_or(QImage());
    }

    test::TempFolder folder_;
};

TEST_F(MoviePlayerTest, StillFrameShowsTheMomentAsked) {
    QString movie = QString::fromStdString(file("clip.y4m", greyMovie(20)));
    struct Case {
        double seconds;
        int frame;
    };
    const Case cases[] = {
        {0.0, 0},
        {1.0, 10},  // the viewer's moment
        {1.5, 15},
        {9.0, 18},  // past the end: the closing picture
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        QImage still = stillFrameOf(movie, c.seconds);
        ASSERT_FALSE(still.isNull());
        EXPECT_EQ(still.size(), QSize(32, 24));
        EXPECT_NEAR(qGray(still.pixel(16, 12)), greyOfFrame(c.frame), 3);
    }
}

TEST_F(MoviePlayerTest, StillFrameAnswersOnceFromTheLoop) {
    // the caller's loop is never run inside the call (a result must not reach a screen inside
    // another handler's nested loop), and the deadline adds no second answer
    const struct {
        const char* name;
        std::string path;
        double timeoutSeconds;
    } cases[] = {
        {"a movie", file("clip.y4m", greyMovie(20)), 1},
        {"a movie, deadline at once", file("clip.y4m", greyMovie(20)), 0},
        {"no movie", file("notes.mp4", "this is no movie"), 1},
        {"no file", folder_.path() + "/missing.mp4", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool posted = false;
        RunLoop::main().post([&] { posted = true; });
        int answers = 0;
        MoviePlayer::stillFrame(
            QString::fromStdString(c.path), 1.0, nullptr, [&](const QImage&) { ++answers; },
            c.timeoutSeconds);
        EXPECT_FALSE(posted);
        EXPECT_EQ(answers, 0);

        ASSERT_TRUE(RunLoop::main().runUntil([&] { return answers > 0; }, 10));
        EXPECT_TRUE(posted);
        RunLoop::main().runUntil([] { return false; }, c.timeoutSeconds + 0.5);
        EXPECT_EQ(answers, 1);
    }
}

TEST_F(MoviePlayerTest, StillFrameForAContextThatWentIsNeverHandedOver) {
    QString movie = QString::fromStdString(file("clip.y4m", greyMovie(20)));
    for (double goneAfter : {0.0, 0.05}) {
        SCOPED_TRACE(goneAfter);
        auto context = std::make_unique<QObject>();
        bool answered = false;
        MoviePlayer::stillFrame(
            movie, 1.0, context.get(), [&](const QImage&) { answered = true; }, 1);
        RunLoop::main().runUntil([] { return false; }, goneAfter);
        if (answered) {
            continue;  // found before the context went
        }
        context.reset();
        RunLoop::main().runUntil([] { return false; }, 1.5);
        EXPECT_FALSE(answered);
    }
}

TEST_F(MoviePlayerTest, NoPictureGivesANullImage) {
    const std::string cases[] = {
        file("notes.mp4", "this is no movie"), file("empty.mov", ""), file("sound.wav", silence()),
        folder_.path() + "/missing.mp4",       folder_.path(),
    };
    for (const std::string& path : cases) {
        SCOPED_TRACE(path);
        EXPECT_TRUE(stillFrameOf(QString::fromStdString(path), 1.0).isNull());
    }
}

TEST_F(MoviePlayerTest, PlaysToTheEndAndSaysSoOnce) {
    MoviePlayer player(QString::fromStdString(file("short.y4m", greyMovie(4))));
    std::vector<MoviePlayer::Finish> finishes;
    player.onFinished([&](MoviePlayer::Finish reason, const QString& error) {
        finishes.push_back(reason);
        EXPECT_TRUE(error.isEmpty());
    });
    player.resize(1024, 768);
    player.show();

    player.play();
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return !finishes.empty(); }, 10));
    player.doneButton()->click();
    RunLoop::main().runUntil([] { return false; }, 0.1);

    EXPECT_EQ(finishes, std::vector<MoviePlayer::Finish>{MoviePlayer::Finish::PlaybackEnded});
}

TEST_F(MoviePlayerTest, DoneEndsPlayback) {
    MoviePlayer player(QString::fromStdString(file("long.y4m", greyMovie(100))));
    std::vector<MoviePlayer::Finish> finishes;
    player.onFinished(
        [&](MoviePlayer::Finish reason, const QString&) { finishes.push_back(reason); });
    player.resize(1024, 768);
    player.show();
    player.play();
    ASSERT_TRUE(RunLoop::main().runUntil(
        [&] { return player.isPlaying() && !player.currentFrame().isNull(); }, 10));
    // the picture fills the player, drawn by it (so a grab of the window shows it)
    QImage shown = player.grab().toImage();
    int grey = qGray(player.currentFrame().pixel(16, 12));
    EXPECT_GE(grey, greyOfFrame(0) - 3);
    EXPECT_NEAR(qGray(shown.pixel(512, 600)), grey, 3);

    QTest::mouseClick(player.doneButton(), Qt::LeftButton);
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return !finishes.empty(); }, 10));

    EXPECT_EQ(finishes, std::vector<MoviePlayer::Finish>{MoviePlayer::Finish::UserExited});
    EXPECT_FALSE(player.isPlaying());
}

TEST_F(MoviePlayerTest, OwnerMayTakeThePlayerDownWhenTold) {
    // as the viewer does: the finish handler removes and deletes the player
    auto player =
        std::make_unique<MoviePlayer>(QString::fromStdString(file("clip.y4m", greyMovie(100))));
    bool told = false;
    player->onFinished([&](MoviePlayer::Finish, const QString&) {
        told = true;
        player.reset();
    });
    player->resize(1024, 768);
    player->show();
    player->play();

    QTest::mouseClick(player->doneButton(), Qt::LeftButton);
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return told; }, 10));

    EXPECT_EQ(player, nullptr);
}

TEST_F(MoviePlayerTest, FileThatCannotPlayReportsWhy) {
    MoviePlayer player(QString::fromStdString(file("broken.mp4", "this is no movie")));
    std::vector<QString> errors;
    player.onFinished([&](MoviePlayer::Finish reason, const QString& error) {
        EXPECT_EQ(reason, MoviePlayer::Finish::PlaybackError);
        errors.push_back(error);
    });

    player.play();
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return !errors.empty(); }, 10));

    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0] == "Cannot Open" || errors[0] == "This movie format is not supported")
        << errors[0].toStdString();
}

}  // namespace
}  // namespace kelvo
