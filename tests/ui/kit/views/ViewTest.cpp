#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QPushButton>

#include "app/RunLoop.h"
#include "ui/kit/views/Button.h"
#include "ui/kit/views/View.h"
#include "ui/kit/views/ViewController.h"

namespace kelvo {
namespace {

bool waitFor(const std::function<bool()>& done, double seconds = 3) {
    return RunLoop::main().runUntil(done, seconds);
}

void settle(double seconds) {
    RunLoop::main().runUntil([] { return false; }, seconds);
}

// A view of 50 x 50 points at (0, 150) in a parent of 400 x 300.
class ViewAnimation : public ::testing::Test {
  protected:
    static constexpr QRect kRest{0, 150, 50, 50};
    // Long enough that a second change comes while it runs.
    static constexpr double kLongSeconds = 0.6;
    static constexpr double kShortSeconds = 0.1;

    void SetUp() override {
        parent_.resize(400, 300);
        view_ = new QWidget(&parent_);
        View::setFrame(view_, kRest);
    }

    // Waits until the running animation has visibly changed the view.
    void waitUntilOnItsWay() {
        waitFor([this] {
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
    EXPECT_EQ(view->pos(), QPoint(0, 0));
}

TEST_F(ViewAnimation, ReplacingOneCountsFromWhereItWouldHaveEnded) {
    // changes given while the last animation still runs, as the keyboard shift and its return
    // are when a field is tapped and left quickly
    using Change = std::function<void(QWidget*)>;
    const struct {
        const char* name;
        Change first;
        Change second;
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
        EXPECT_EQ(View::frame(view), c.frame);
        EXPECT_DOUBLE_EQ(View::alpha(view), c.alpha);
        EXPECT_EQ(finished, (std::vector<std::string>{"first", "second"}));
    }
}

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
        EXPECT_TRUE(finished);

        settle(kLongSeconds);
        EXPECT_EQ(View::frame(view), c.frame);
        EXPECT_DOUBLE_EQ(View::alpha(view), c.alpha);
    }
}

TEST(ViewAlpha, AnInvisibleViewLetsTouchesThroughAndKeepsItsOwnSetting) {
    QWidget parent;
    parent.resize(200, 200);
    auto* under = new QPushButton(&parent);
    under->setGeometry(0, 0, 200, 200);
    auto* cover = new QWidget(&parent);
    cover->setGeometry(0, 0, 200, 200);
    auto* label = new QWidget(&parent);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    parent.show();
    EXPECT_EQ(parent.childAt(100, 100), cover);
    View::setAlpha(cover, 0);
    EXPECT_EQ(parent.childAt(100, 100), under);
    View::setAlpha(cover, 1);
    EXPECT_EQ(parent.childAt(100, 100), cover);

    // a view that lets touches through by itself still does after showing again
    View::setAlpha(label, 0);
    View::setAlpha(label, 0.5);
    EXPECT_TRUE(label->testAttribute(Qt::WA_TransparentForMouseEvents));
}

// An invisible view over others must not keep what changes under it from being drawn, so
// it is hidden while invisible; a view hidden by its owner stays hidden.
TEST(ViewAlpha, AnInvisibleViewIsHiddenUntilItShowsAgain) {
    QWidget parent;
    parent.resize(200, 200);
    auto* cover = new QWidget(&parent);
    auto* hidden = new QWidget(&parent);
    hidden->hide();
    parent.show();
    View::setAlpha(cover, 0);
    EXPECT_FALSE(cover->isVisible());
    EXPECT_DOUBLE_EQ(View::alpha(cover), 0);
    View::setAlpha(cover, 0.5);
    EXPECT_TRUE(cover->isVisible());
    View::setAlpha(cover, 0);
    View::setAlpha(cover, 1);
    EXPECT_TRUE(cover->isVisible());

    View::setAlpha(hidden, 0);
    View::setAlpha(hidden, 1);
    EXPECT_TRUE(hidden->isHidden());

    // a fade-in is seen on its way, and a fade-out hides the view at its end
    View::setAlpha(cover, 0);
    View::animate(cover, 0.2, [cover] { View::setAlpha(cover, 1); });
    EXPECT_TRUE(cover->isVisible());
    ASSERT_TRUE(waitFor([cover] { return View::alpha(cover) == 1.0; }));
    View::animate(cover, 0.2, [cover] { View::setAlpha(cover, 0); });
    EXPECT_TRUE(cover->isVisible());
    ASSERT_TRUE(waitFor([cover] { return !cover->isVisible(); }));
}

TEST(ViewRecord, ReadsBackExactlyWhatWasSet) {
    const struct {
        const char* name;
        Json record;
    } cases[] = {
        {"a file", Json{{"name", "报告.pdf"}, {"size", 1048576}, {"isFolder", false}}},
        // the keys keep the order they were given in
        {"ordered keys", Json{{"z", 1}, {"a", 2}, {"m", Json::array({1, "two", nullptr})}}},
        {"largest id", Json{{"id", std::numeric_limits<std::uint64_t>::max()}}},
        {"a fraction", Json{{"share", 0.1}}},
        // values a JSON text cannot carry: a text round trip would lose or refuse them
        {"not a number", Json{{"share", std::nan("")}}},
        {"bytes that are no UTF-8", Json{{"name", "\xff\xfe.txt"}}},
        {"a plain text", Json("设置")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget view;
        View::setRecord(&view, c.record);
        ASSERT_TRUE(View::hasRecord(&view));
        Json back = View::record(&view);
        if (c.record.contains("share") && std::isnan(c.record["share"].get<double>())) {
            EXPECT_TRUE(std::isnan(back["share"].get<double>()));
            continue;
        }
        EXPECT_EQ(back, c.record);
        auto keys = [](const Json& json) {
            std::vector<std::string> names;
            if (json.is_object()) {
                for (const auto& item : json.items()) {
                    names.push_back(item.key());
                }
            }
            return names;
        };
        EXPECT_EQ(keys(back), keys(c.record));
    }
}

TEST(ViewRecord, KeepsItsOwnCopyAndIsReplaced) {
    Button button;
    EXPECT_FALSE(View::hasRecord(&button));
    EXPECT_TRUE(View::record(&button).is_null());
    EXPECT_TRUE(View::record(nullptr).is_null());

    Json record{{"name", "a"}};
    View::setRecord(&button, record);
    record["name"] = "changed by the caller";
    EXPECT_EQ(View::record(&button), (Json{{"name", "a"}}));
    Json read = View::record(&button);
    read["name"] = "changed by a reader";
    EXPECT_EQ(View::record(&button), (Json{{"name", "a"}}));

    View::setRecord(&button, Json{{"name", "b"}});
    EXPECT_EQ(View::record(&button), (Json{{"name", "b"}}));
    // another property of the same name that is no record reads as none
    button.setProperty("kelvoRecord", QString("{\"name\":\"c\"}"));
    EXPECT_FALSE(View::hasRecord(&button));
    EXPECT_TRUE(View::record(&button).is_null());
}

TEST(ViewStacking, SentToBackLiesUnderItsSiblings) {
    QWidget parent;
    parent.resize(200, 200);
    auto* first = new QWidget(&parent);
    first->setGeometry(0, 0, 100, 100);
    auto* second = new QWidget(&parent);
    second->setGeometry(50, 50, 100, 100);
    auto* background = new QWidget(&parent);
    background->setGeometry(0, 0, 200, 200);
    parent.show();
    EXPECT_EQ(parent.childAt(75, 75), background);
    View::sendSubviewToBack(background);
    // the siblings take the touches where they lie, the background the rest
    EXPECT_EQ(parent.childAt(75, 75), second);
    EXPECT_EQ(parent.childAt(25, 25), first);
    EXPECT_EQ(parent.childAt(190, 10), background);
    // adding it again brings it to the top
    View::addSubview(&parent, background);
    EXPECT_EQ(parent.childAt(75, 75), background);
}

// A screen with an element of its own deep inside, and a child screen laid into it whose
// view holds elements of the same and of other tags nearer the top.
class ViewTagInScreen : public ::testing::Test {
  protected:
    static constexpr int kShared = 5;
    static constexpr int kChildOnly = 7;
    static constexpr int kChildRoot = 9;

    void SetUp() override {
        QWidget* view = parent_->view();
        auto* holder = new QWidget(view);
        auto* inner = new QWidget(holder);
        own_ = new QWidget(inner);
        View::setTag(own_, kShared);

        // the child screen lies on the parent's view, nearer the top than own_
        QWidget* childView = child_->view();
        View::setTag(childView, kChildRoot);
        View::addSubview(view, childView);
        childShared_ = new QWidget(childView);
        View::setTag(childShared_, kShared);
        childOnly_ = new QWidget(childView);
        View::setTag(childOnly_, kChildOnly);
    }

    std::shared_ptr<ViewController> parent_ = std::make_shared<ViewController>();
    std::shared_ptr<ViewController> child_ = std::make_shared<ViewController>();
    QWidget* own_ = nullptr;
    QWidget* childShared_ = nullptr;
    QWidget* childOnly_ = nullptr;
};

TEST_F(ViewTagInScreen, ScreenViewsAreMarkedWhenMade) {
    EXPECT_TRUE(View::isScreenRoot(parent_->view()));
    EXPECT_TRUE(View::isScreenRoot(child_->view()));
    EXPECT_FALSE(View::isScreenRoot(own_));
}

TEST_F(ViewTagInScreen, LookUpStaysInTheScreen) {
    QWidget* root = parent_->view();
    // across screens the nearer element of the child screen is taken: the fault this avoids
    EXPECT_EQ(View::viewWithTag(root, kShared), childShared_);
    EXPECT_EQ(View::viewWithTag(root, kChildOnly), childOnly_);

    const struct {
        const char* name;
        QWidget* root;
        int tag;
        QWidget* found;
    } cases[] = {
        {"the parent's own element", root, kShared, own_},
        {"an element of the child screen only", root, kChildOnly, nullptr},
        {"the child screen's view itself", root, kChildRoot, nullptr},
        // from the child screen, its own elements and its own view are found
        {"the child's element", child_->view(), kShared, childShared_},
        {"the child's other element", child_->view(), kChildOnly, childOnly_},
        {"the child's view", child_->view(), kChildRoot, child_->view()},
        {"no root", nullptr, kShared, nullptr},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(View::viewWithTagInScreen(c.root, c.tag), c.found) << c.name;
    }
}

}  // namespace
}  // namespace kelvo
