#include "ui/kit/views/Switch.h"

#include <vector>

#include <gtest/gtest.h>
#include <QTest>

namespace kelvo {
namespace {

TEST(Switch, TapFlipsAndReportsCodeDoesNot) {
    // the Wi-Fi row's switch: a frame larger than the switch draws it at its own size
    Switch toggle;
    toggle.setGeometry(500, 8, 200, 40);
    std::vector<bool> reported;
    toggle.onValueChanged([&](bool on) { reported.push_back(on); });

    toggle.setOn(true);
    EXPECT_TRUE(toggle.isOn());
    EXPECT_TRUE(reported.empty());

    QTest::mouseClick(&toggle, Qt::LeftButton, {}, QPoint(20, 13));
    EXPECT_FALSE(toggle.isOn());
    QTest::mouseClick(&toggle, Qt::LeftButton, {}, QPoint(60, 13));
    EXPECT_TRUE(toggle.isOn());
    // beside the switch, inside the frame: nothing
    QTest::mouseClick(&toggle, Qt::LeftButton, {}, QPoint(150, 20));
    EXPECT_TRUE(toggle.isOn());

    EXPECT_EQ(reported, (std::vector<bool>{false, true}));
}

}  // namespace
}  // namespace kelvo
