/*
 * Tests a progress overlay that covers its parent view and shows one of three parts, chosen by
 * mode: an activity indicator, a progress bar or a custom picture, with a label and a details
 * label. The checks cover which child is visible in each mode while the texts stay set, and that
 * progress is clamped to 0 to 1. They also check that the overlay follows its parent's size, that
 * a show cancels a delayed hide, and that the inner box stays centred when a screen sets the
 * overlay's geometry itself.
 */
#include <gtest/gtest.h>
#include <QLabel>
#include <QTest>

#include "app/RunLoop.h"
#include "ui/kit/pictures/Images.h"
#include "ui/kit/views/ProgressHud.h"

namespace kelvo {
namespace {

TEST(ProgressHud, ModesShowTheirOwnPartsAndKeepTheTexts) {
    QWidget view;
    view.resize(1024, 748);
    view.show();
    ProgressHud hud(&view);
    hud.setLabelText("下载中");
    hud.setDetailsLabelText("1.0 MB / 4.0 MB");
    hud.show(false);
    // Once shown, the overlay fills its parent's rect.
    EXPECT_EQ(hud.geometry(), view.rect());

    const struct {
        ProgressHud::Mode mode;
        const char* visible;
    } cases[] = {
        {ProgressHud::Mode::Busy, "ActivityIndicator"},
        {ProgressHud::Mode::Determinate, "QProgressBar"},
        {ProgressHud::Mode::CustomView, "QLabel"},
    };
    // Set before the loop so that CustomView mode has a picture to show.
    hud.setCustomView(Images::loadImage("Blankmark"));
    for (const auto& c : cases) {
        hud.setMode(c.mode);
        EXPECT_EQ(hud.mode(), c.mode);
        EXPECT_EQ(hud.labelText(), "下载中");
        EXPECT_EQ(hud.detailsLabelText(), "1.0 MB / 4.0 MB");
        bool found = false;
        // Looks for a visible descendant whose class name ends with the expected name; the
        // endsWith match also accepts a namespaced class name.
        for (QWidget* part : hud.findChildren<QWidget*>()) {
            if (!part->isVisible() ||
                !QString(part->metaObject()->className()).endsWith(c.visible)) {
                continue;
            }
            auto* label = qobject_cast<QLabel*>(part);
            // The labels holding the texts are QLabels too, so a QLabel only counts when it holds
            // a pixmap; any other matching class counts at once.
            found = found || !label || !label->pixmap().isNull();  // the picture, not a text
        }
        EXPECT_TRUE(found) << c.visible;
    }

    // the bar's progress stays between 0 and 1
    for (double given : {-0.5, 0.25, 1.0, 7.0}) {
        hud.setProgress(given);
        EXPECT_GE(hud.progress(), 0.0);
        EXPECT_LE(hud.progress(), 1.0);
    }
    hud.setProgress(0.25);
    EXPECT_DOUBLE_EQ(hud.progress(), 0.25);

    // it follows its view's size
    view.resize(768, 1004);
    EXPECT_EQ(hud.geometry(), view.rect());
}

TEST(ProgressHud, ShowingAgainCancelsADelayedHide) {
    QWidget view;
    view.resize(400, 300);
    ProgressHud hud(&view);
    hud.show(false);
    // Schedules a hide after a 0.1 s delay; the show that follows must cancel it.
    hud.hide(false, 0.1);
    hud.show(false);
    // The condition is never true, so the loop runs the full 0.3 s, well past the moment the hide
    // would have fired.
    RunLoop::main().runUntil([] { return false; }, 0.3);
    EXPECT_TRUE(hud.isShowing());
    EXPECT_FALSE(hud.isHidden());
}

TEST(ProgressHud, AnOverlayPlacedByItsScreenKeepsItsBoxInside) {
    // a screen that resizes first, then places its overlay, as the download page does
    QWidget page;
    page.resize(768, 1004);
    page.show();
    ProgressHud hud(&page);
    hud.setLabelText("12.00 %");
    hud.show(false);
    page.resize(1024, 748);
    // The geometry is set after the parent's resize, as the screen does. The 320 × 220 box must
    // then hold the named hudBox child inside it, centred horizontally.
    hud.setGeometry(352, 365, 320, 220);
    QWidget* box = hud.findChild<QWidget*>("hudBox");
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(hud.rect().contains(box->geometry())) << box->x() << "," << box->y();
    EXPECT_EQ(box->geometry().center().x(), hud.rect().center().x());
}

}  // namespace
}  // namespace kelvo
