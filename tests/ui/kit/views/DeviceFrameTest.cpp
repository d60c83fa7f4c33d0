#include "ui/kit/views/DeviceFrame.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <QApplication>
#include <QPushButton>
#include <QTest>

#include "support/TempHome.h"
#include "ui/kit/views/DeviceWindow.h"

namespace kelvo {
namespace {

TEST(DeviceFrame, ChoosesASizeThatFitsTheScreenWithItsTitleBar) {
    struct Case {
        QSize device;
        QSize available;
        QSize fitted;
    };
    const Case cases[] = {
        // a laptop of 1366 x 768: lying down a little smaller, upright far smaller
        {{1024, 768}, {1366, 768}, {960, 720}},
        {{768, 1024}, {1366, 768}, {540, 720}},
        // room enough: the device's own size, never larger
        {{1024, 768}, {1920, 1080}, {1024, 768}},
        {{768, 1024}, {1920, 1200}, {768, 1024}},
        // a screen too small: the minimum, aspect kept
        {{1024, 768}, {400, 300}, {512, 384}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DeviceFrame::fittedSize(c.device, c.available), c.fitted)
            << c.device.width() << "x" << c.device.height() << " on " << c.available.width() << "x"
            << c.available.height();
    }
}

class DeviceFrameTest : public ::testing::Test {
  protected:
    std::string settings() const { return home_.path() + "/window.ini"; }
    // The frame around `device`, both shown as the tablet shows them at its start.
    std::unique_ptr<DeviceFrame> showFramed(DeviceWindow& device) {
        auto frame = std::make_unique<DeviceFrame>(&device, QString::fromStdString(settings()));
        device.show();
        frame->showRestored();
        return frame;
    }
    // F11 as the keyboard gives it, to the widget with the focus.
    static void pressF11(DeviceFrame& frame) {
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus ? focus : &frame, Qt::Key_F11);
    }

    test::TempFolder home_;
};

TEST_F(DeviceFrameTest, ScalesTheDeviceIntoAnyWindowAndClicksMapThroughTheScale) {
    DeviceWindow device(3);
    auto* button = new QPushButton("确定", &device);
    button->setGeometry(900, 700, 100, 50);
    int clicked = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicked; });
    DeviceFrame frame(&device, QString::fromStdString(settings()));
    device.show();
    frame.resize(700, 700);
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));

    // letterboxed: the width is filled, bars above and below
    EXPECT_NEAR(frame.scale(), 700.0 / 1024.0, 0.002);
    const QRectF area = frame.deviceArea();
    EXPECT_NEAR(area.left(), 0, 1);
    EXPECT_NEAR(area.width(), 700, 1);
    EXPECT_NEAR(area.top(), (700 - 768 * 700.0 / 1024.0) / 2, 1);

    // the button's middle, in the window's pixels
    const QPointF middle(950, 725);
    const QPoint at = (area.topLeft() + middle * frame.scale()).toPoint();
    QTest::mouseClick(frame.viewport(), Qt::LeftButton, {}, at);
    EXPECT_EQ(clicked, 1);
    // a click in the bar below reaches nothing
    QTest::mouseClick(frame.viewport(), Qt::LeftButton, {}, QPoint(at.x(), 698));
    EXPECT_EQ(clicked, 1);

    // larger than the device: it grows, text and all
    frame.resize(1536, 1200);
    EXPECT_NEAR(frame.scale(), 1.5, 0.002);
}

TEST_F(DeviceFrameTest, RemembersItsSizeForEachShapeOfTheDevice) {
    {
        DeviceWindow device(3);
        auto framed = showFramed(device);
        DeviceFrame& frame = *framed;
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
        frame.resize(640, 480);

        device.setOrientation(1);
        // a shape never seen: a size of its own that fits the screen, upright
        EXPECT_LT(frame.width(), frame.height());
        // and the upright device fills it, scaled for its own shape
        EXPECT_NEAR(frame.scale(), std::min(frame.width() / 768.0, frame.height() / 1024.0), 0.002);
        EXPECT_EQ(device.size(), QSize(768, 1024));
        EXPECT_NEAR(frame.deviceArea().height(), 1024 * frame.scale(), 1);
        frame.resize(420, 560);

        device.setOrientation(3);
        EXPECT_EQ(frame.size(), QSize(640, 480));
        device.setOrientation(1);
        EXPECT_EQ(frame.size(), QSize(420, 560));
        frame.close();
    }
    // a new start upright takes the upright size
    DeviceWindow device(1);
    EXPECT_EQ(showFramed(device)->size(), QSize(420, 560));
}

TEST_F(DeviceFrameTest, ClosingClosesTheDeviceAndALinkedSettingsFileIsNotWrittenThrough) {
    test::TempFolder elsewhere;
    const std::string target = elsewhere.path() + "/victim.ini";
    std::filesystem::create_symlink(target, settings());
    DeviceWindow device(3);
    int terminated = 0;
    QObject::connect(&device, &DeviceWindow::willTerminate, [&] { ++terminated; });
    auto frame = showFramed(device);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
    frame->close();
    EXPECT_EQ(terminated, 1);
    EXPECT_FALSE(std::filesystem::exists(target));
}

TEST_F(DeviceFrameTest, F11ShowsTheDeviceOnTheWholeScreenAndBack) {
    DeviceWindow device(3);
    auto frame = showFramed(device);
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get()));
    pressF11(*frame);
    EXPECT_TRUE(frame->isFullScreen());
    pressF11(*frame);
    EXPECT_FALSE(frame->isFullScreen());
}

}  // namespace
}  // namespace kelvo
