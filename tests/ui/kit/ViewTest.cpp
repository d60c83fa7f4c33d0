/*
 * Checks View's frame, alpha and animate helpers on real QWidgets, turning the main RunLoop so
 * that animations can advance. The fixture puts one 50 x 50 child at a rest frame inside a 400 x
 * 300 parent. Each animation test starts a change and waits until it has visibly begun. It then
 * starts a second animation or sets a value directly, and checks the final frame, the final alpha
 * and when each completion callback ran. The last test checks how alpha 0 changes which child
 * childAt finds under a point.
 */
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QPushButton>

#include "app/RunLoop.h"
#include "ui/kit/View.h"

namespace kelvo {
namespace {

// Returns true only if done became true within the time-out; queued work and animation steps run
// while it waits.
bool waitFor(const std::function<bool()>& done, double seconds = 3) {
    return RunLoop::main().runUntil(done, seconds);
}

void settle(double seconds) {
    // The condition never holds, so the loop always runs for the whole time, and anything still
    // animating reaches its end before the caller checks.
    RunLoop::main().runUntil([] { return false; }, seconds);
}

// A view of 50 x 50 points at (0, 150) in a parent of 400 x 300.
class ViewAnimation : public ::testing::Test {
  protected:
    // The point (0, 150) is the rest frame's top-left, so its centre is (25, 175); the cases below
    // move and expect frames relative to it.
    static constexpr QRect kRest{0, 150, 50, 50};
    // Long enough that a second change comes while it runs.
    static constexpr double kLongSeconds = 0.6;
    static constexpr double kShortSeconds = 0.1;

    void SetUp() override {
        parent_.resize(400, 300);
        view_ = new QWidget(&parent_);
        // Every test and every case starts from this frame, so expected frames can be written as
        // offsets from kRest.
        View::setFrame(view_, kRest);
    }

    // Waits until the running animation has visibly changed the view.
    void waitUntilOnItsWay() {
        waitFor([this] {
            // A move of at least 10 points (Manhattan length), or alpha at or below 0.9, counts as
            // under way. Every first change in this file moves by 50 points or more, or fades to
            // 0, so one of the two checks always trips.
            QPoint moved = View::frame(view_).topLeft() - kRest.topLeft();
            return moved.manhattanLength() >= 10 || View::alpha(view_) <= 0.9;
        });
    }

    QWidget parent_;
    QWidget* view_ = nullptr;
};

TEST_F(ViewAnimation, EndsAtTheNewFrameAndAlpha) {
    QWidget* view = view_;
    View::setFrame(view, QRect(10, 10, 50, 50));
    bool finished = false;
    // The block runs once, but the view must still show its old frame right after animate returns;
    // the values appear gradually, and the last closure runs once the 0.1 s are over.
    View::animate(
        view, 0.1,
        [view] {
            View::setFrame(view, QRect(100, 40, 50, 50));
            View::setAlpha(view, 0.5);
        },
        [&] { finished = true; });
    EXPECT_EQ(View::frame(view), QRect(10, 10, 50, 50));  // it starts where it was
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return finished; }, 3));
    EXPECT_EQ(View::frame(view), QRect(100, 40, 50, 50));
    EXPECT_DOUBLE_EQ(View::alpha(view), 0.5);

    // no duration: at once
    View::animate(view, 0, [view] { View::setOrigin(view, 0, 0); });
    // With duration 0 the change is in place before the loop turns again, so pos() is read
    // straight after animate.
    EXPECT_EQ(view->pos(), QPoint(0, 0));
}

// Each case starts a long animation, waits until it is under way, then starts a short one. The
// expected end shows that the second change is applied to where the first would have ended. For
// "moved up and back down", the centre goes 175 to 75 to 175, so the view lands on kRest. Counting
// from the mid-flight position would not bring it back. In "faded out and moved" the alpha of the
// first change survives and the origin becomes y = 150 - 130 = 20.
TEST_F(ViewAnimation, ReplacingOneCountsFromWhereItWouldHaveEnded) {
    // changes given while the last animation still runs, as the keyboard shift and its return
    // are when a field is tapped and left quickly
    using Change = std::function<void(QWidget*)>;
    const struct {
        const char* name;
        Change first;
        Change second;
        // The frame and alpha the view must show once both animations and the settle time have
        // passed.
        QRect frame;
        double alpha;
    } cases[] = {
        {"moved up and back down", [](QWidget* v) { View::moveCenterBy(v, 0, -100); },
         [](QWidget* v) { View::moveCenterBy(v, 0, 100); }, kRest, 1.0},
        {"moved up twice", [](QWidget* v) { View::moveCenterBy(v, 0, -50); },
         [](QWidget* v) { View::moveCenterBy(v, 0, -50); }, kRest.translated(0, -100), 1.0},
        {"faded out and in again", [](QWidget* v) { View::setAlpha(v, 0); },
         [](QWidget* v) { View::setAlpha(v, 1); }, kRest, 1.0},
        {"faded out and moved", [](QWidget* v) { View::setAlpha(v, 0); },
         [](QWidget* v) { View::setOrigin(v, 0, 20); }, kRest.translated(0, -130), 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        View::setFrame(view_, kRest);
        View::setAlpha(view_, 1);
        QWidget* view = view_;
        std::vector<std::string> finished;
        View::animate(
            view, kLongSeconds, [&] { c.first(view); }, [&] { finished.push_back("first"); });
        waitUntilOnItsWay();
        View::animate(
            view, kShortSeconds, [&] { c.second(view); }, [&] { finished.push_back("second"); });
        // the one replaced has reached its end: its owner hears so now
        EXPECT_EQ(finished, std::vector<std::string>{"first"});

        ASSERT_TRUE(waitFor([&] { return finished.size() >= 2; }));
        settle(kLongSeconds);  // the replaced one would have run this long
        // A frame still moving towards the first change's target would differ here, because the
        // settle covers the first animation's whole duration.
        EXPECT_EQ(View::frame(view), c.frame);
        EXPECT_DOUBLE_EQ(View::alpha(view), c.alpha);
        EXPECT_EQ(finished, (std::vector<std::string>{"first", "second"}));
    }
}

// Setting a value directly while an animation runs must call that animation's completion at once,
// and the direct value must stay. In "frame set while fading" the frame comes from the direct set
// but alpha still ends at 0, the fade's target, so a direct change ends the animation at its end
// values.
TEST_F(ViewAnimation, DirectChangeEndsTheRunningOne) {
    using Change = std::function<void(QWidget*)>;
    const struct {
        const char* name;
        Change animated;
        Change direct;
        QRect frame;
        double alpha;
    } cases[] = {
        {"frame set while moving", [](QWidget* v) { View::setOrigin(v, 200, 150); },
         [](QWidget* v) { View::setFrame(v, QRect(20, 20, 60, 60)); }, QRect(20, 20, 60, 60), 1.0},
        {"origin set while moving", [](QWidget* v) { View::setOrigin(v, 200, 150); },
         [](QWidget* v) { View::setOrigin(v, 5, 5); }, QRect(5, 5, 50, 50), 1.0},
        {"alpha set while fading", [](QWidget* v) { View::setAlpha(v, 0); },
         [](QWidget* v) { View::setAlpha(v, 0.5); }, kRest, 0.5},
        {"frame set while fading", [](QWidget* v) { View::setAlpha(v, 0); },
         [](QWidget* v) { View::setFrame(v, QRect(20, 20, 60, 60)); }, QRect(20, 20, 60, 60), 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        View::setFrame(view_, kRest);
        View::setAlpha(view_, 1);
        QWidget* view = view_;
        bool finished = false;
        View::animate(
            view, kLongSeconds, [&] { c.animated(view); }, [&] { finished = true; });
        waitUntilOnItsWay();
        c.direct(view);
        // Completion has already run by the time the direct setter returns; no loop turn happened
        // in between.
        EXPECT_TRUE(finished);

        // Waiting the full long duration gives a still-running animation the time to overwrite the
        // direct value, which the next checks would then catch.
        settle(kLongSeconds);
        EXPECT_EQ(View::frame(view), c.frame);
        EXPECT_DOUBLE_EQ(View::alpha(view), c.alpha);
    }
}

// Alpha 0 must make a view ignore touches, so that childAt finds what lies beneath it. Alpha 1
// must restore it. A view that was transparent for mouse events before being hidden must keep that
// attribute after it becomes visible again.
TEST(ViewAlpha, AnInvisibleViewLetsTouchesThroughAndKeepsItsOwnSetting) {
    QWidget parent;
    parent.resize(200, 200);
    auto* under = new QPushButton(&parent);
    under->setGeometry(0, 0, 200, 200);
    auto* cover = new QWidget(&parent);
    cover->setGeometry(0, 0, 200, 200);
    auto* label = new QWidget(&parent);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Showing the parent makes its children visible, and childAt only finds visible children.
    parent.show();
    // The cover was created after the button, so it lies on top and is hit first.
    EXPECT_EQ(parent.childAt(100, 100), cover);
    View::setAlpha(cover, 0);
    EXPECT_EQ(parent.childAt(100, 100), under);
    View::setAlpha(cover, 1);
    EXPECT_EQ(parent.childAt(100, 100), cover);

    // a view that lets touches through by itself still does after showing again
    View::setAlpha(label, 0);
    View::setAlpha(label, 0.5);
    // The attribute was set before any alpha change, so View must keep it on return to a visible
    // alpha rather than clear it.
    EXPECT_TRUE(label->testAttribute(Qt::WA_TransparentForMouseEvents));
}

}  // namespace
}  // namespace kelvo
