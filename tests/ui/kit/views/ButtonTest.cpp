#include "ui/kit/views/Button.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QPainter>
#include <QTest>
#include "ui/Rendered.h"

namespace kelvo {
namespace {

const QColor kRed(255, 0, 0);
const QColor kBlue(0, 0, 255);
const QColor kGreen(0, 255, 0);

QPixmap solid(const QColor& colour, int side) {
    QPixmap picture(side, side);
    picture.fill(colour);
    return picture;
}

// What the widget draws itself, on a clear picture.
using test::render;

void tap(Button& button) {
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(5, 5));
}

TEST(ButtonActions, RunInOrderAndAreReplacedOrRemoved) {
    Button button;
    button.resize(40, 40);
    std::vector<std::string> ran;
    int clickedHandlers = 0;
    // a handler connected to the button's own signal is no action of its
    QObject::connect(&button, &QAbstractButton::clicked, [&] { ++clickedHandlers; });

    button.addAction([&] { ran.push_back("a"); });
    button.addAction([&] { ran.push_back("b"); });
    tap(button);
    EXPECT_EQ(ran, (std::vector<std::string>{"a", "b"}));

    ran.clear();
    button.setAction([&] { ran.push_back("c"); });
    tap(button);
    tap(button);
    EXPECT_EQ(ran, (std::vector<std::string>{"c", "c"}));

    ran.clear();
    button.removeActions();
    tap(button);
    EXPECT_TRUE(ran.empty());
    button.addAction([&] { ran.push_back("d"); });
    tap(button);
    EXPECT_EQ(ran, std::vector<std::string>{"d"});
    EXPECT_EQ(clickedHandlers, 5);
}

TEST(ButtonActions, AnActionMayReplaceTheActionsWhileTapped) {
    Button button;
    button.resize(40, 40);
    std::vector<std::string> ran;
    // what the replaced action holds stays alive until it returns
    auto held = std::make_shared<std::string>("held");
    std::weak_ptr<std::string> watch = held;
    button.addAction([&button, &ran, held = std::move(held)] {
        button.setAction([&ran] { ran.push_back("replacement"); });
        ran.push_back(*held);
    });
    button.addAction([&ran] { ran.push_back("after"); });
    tap(button);
    // the actions dropped during the tap do not run in it, the new one waits for the next
    EXPECT_EQ(ran, std::vector<std::string>{"held"});
    EXPECT_TRUE(watch.expired());
    ran.clear();
    tap(button);
    EXPECT_EQ(ran, std::vector<std::string>{"replacement"});
}

TEST(ButtonPictures, BackgroundLiesStretchedUnderThePicture) {
    Button button;
    button.resize(40, 40);
    button.setBackgroundImage(solid(kRed, 8));
    button.setImage(solid(kBlue, 10));
    QImage drawn = render(button);
    // the background fills the frame, the picture keeps its size in the middle
    EXPECT_EQ(drawn.pixelColor(2, 2), kRed);
    EXPECT_EQ(drawn.pixelColor(37, 37), kRed);
    EXPECT_EQ(drawn.pixelColor(12, 20), kRed);
    EXPECT_EQ(drawn.pixelColor(20, 20), kBlue);
    EXPECT_EQ(drawn.pixelColor(16, 16), kBlue);

    // a picture larger than the frame shrinks to fit it, keeping its proportions
    QPixmap wide(80, 20);
    wide.fill(kBlue);
    button.setImage(wide);
    drawn = render(button);
    EXPECT_EQ(drawn.pixelColor(1, 20), kBlue);
    EXPECT_EQ(drawn.pixelColor(20, 5), kRed);

    // a state without a background of its own falls back to the normal one
    button.setBackgroundImage(solid(kGreen, 8), Button::State::Selected);
    EXPECT_EQ(button.backgroundImage(Button::State::Highlighted).toImage().pixelColor(0, 0), kRed);
    button.setSelected(true);
    EXPECT_EQ(render(button).pixelColor(2, 2), kGreen);
}

TEST(ButtonPictures, WithoutBackgroundThePictureIsStretchedAsBefore) {
    Button button;
    button.resize(40, 40);
    button.setImage(solid(kBlue, 10));
    EXPECT_EQ(render(button).pixelColor(2, 2), kBlue);
    EXPECT_EQ(button.sizeHint(), QSize(10, 10));
}

TEST(ButtonPictures, BackgroundByName) {
    Button button;
    button.setBackgroundImage(QString("Blankmark"));
    EXPECT_EQ(button.backgroundImageName(Button::State::Normal), "Blankmark");
    EXPECT_FALSE(button.currentBackgroundImage().isNull());
    // without a picture the button takes the background's size
    EXPECT_EQ(button.sizeHint(), button.backgroundImage(Button::State::Normal).size());
    EXPECT_EQ(button.imageName(Button::State::Normal), "");
    // a picture given as such has no name
    button.setBackgroundImage(solid(kRed, 4));
    EXPECT_EQ(button.backgroundImageName(Button::State::Normal), "");
}

TEST(ButtonPictures, CornerRadiusClipsEveryLayer) {
    const struct {
        const char* name;
        std::function<void(Button&)> dress;
        int radius;
        bool cornerClear;
    } cases[] = {
        {"background", [](Button& b) { b.setBackgroundImage(solid(kRed, 8)); }, 10, true},
        {"stretched picture", [](Button& b) { b.setImage(solid(kRed, 8)); }, 10, true},
        {"square fill", [](Button& b) { b.setFill(kRed, 0); }, 10, true},
        {"square corners", [](Button& b) { b.setBackgroundImage(solid(kRed, 8)); }, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Button button;
        button.resize(40, 40);
        c.dress(button);
        button.setCornerRadius(c.radius);
        EXPECT_EQ(button.cornerRadius(), c.radius);
        QImage drawn = render(button);
        EXPECT_EQ(drawn.pixelColor(0, 0).alpha() == 0, c.cornerClear);
        EXPECT_EQ(drawn.pixelColor(39, 39).alpha() == 0, c.cornerClear);
        // the edges between the corners stay
        EXPECT_EQ(drawn.pixelColor(20, 0), kRed);
        EXPECT_EQ(drawn.pixelColor(0, 20), kRed);
        EXPECT_EQ(drawn.pixelColor(20, 20), kRed);
    }
}

TEST(ButtonTitle, BoldAndShadowedUnderTheTitle) {
    const QPoint offset(2, 2);
    Button button;
    button.resize(120, 50);
    button.setTitle("WM", Qt::black);
    button.setTitleFontSize(32);
    EXPECT_FALSE(button.font().bold());
    button.setTitleBold(true);
    EXPECT_TRUE(button.font().bold());
    QImage plain = render(button);

    button.setTitleShadow(kRed, offset);
    EXPECT_EQ(button.titleShadowColour(), kRed);
    EXPECT_EQ(button.titleShadowOffset(), offset);
    QImage shadowed = render(button);
    int shadowPixels = 0;
    int overlaps = 0;
    int uncovered = 0;
    for (int y = 0; y < plain.height(); ++y) {
        for (int x = 0; x < plain.width(); ++x) {
            shadowPixels += shadowed.pixelColor(x, y) == kRed;
            if (plain.pixelColor(x, y) != QColor(Qt::black)) {
                continue;
            }
            // the title is drawn last: where it lies it covers its shadow
            uncovered += shadowed.pixelColor(x, y) != QColor(Qt::black);
            QPoint under = QPoint(x, y) - offset;
            overlaps += plain.valid(under) && plain.pixelColor(under) == QColor(Qt::black);
        }
    }
    EXPECT_EQ(uncovered, 0);
    EXPECT_GT(shadowPixels, 0);
    // the shadow falls on the title itself somewhere, so the order was seen
    EXPECT_GT(overlaps, 0);

    // an invalid colour takes the shadow away
    button.setTitleShadow(QColor());
    EXPECT_EQ(render(button), plain);
}

}  // namespace
}  // namespace kelvo
