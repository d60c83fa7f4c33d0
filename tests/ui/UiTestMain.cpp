#include <cstdlib>

#include <gtest/gtest.h>
#include <QApplication>

#include "support/TempHome.h"
#include "ui/kit/adapters/QtPresenter.h"
#include "ui/kit/adapters/QtRunLoop.h"

// The screen tests run on Qt's offscreen platform (unless QT_QPA_PLATFORM names another, as
// scripts/window_check.sh does for a real window) with the core's run loop on Qt's event
// loop and the Qt presenter, as in the tablet program.
int main(int argc, char** argv) {
    kelvo::test::isolateProcessHome();
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
    ::setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --single-process", 0);
    ::setenv("QT_MEDIA_BACKEND", "ffmpeg", 0);
    QApplication application(argc, argv);
    kelvo::QtRunLoop::install();
    kelvo::QtPresenter::install();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
