#include <string>
#include <vector>

#include <QApplication>
#include <QLabel>
#include <QTest>

#include "ui/MainScreenFixture.h"
#include "ui/kit/views/Button.h"
#include "ui/kit/views/DeviceWindow.h"
#include "ui/kit/views/Label.h"
#include "ui/main/MyKelvoLayout.h"
#include "ui/main/MyKelvoViewController.h"

namespace kelvo::test {
namespace {

using Layout = MyKelvoLayout;

// Names that a label reading markup would draw as pictures, links, huge or bold type.
const char* const kHostileNames[] = {
    "<img src=x onerror=y>", "<font size=50>大", "<b>粗",
    "<a href=x>点我",        "&lt;amp&gt;",      "<h1>标题",
};

// Texts of labels anywhere in the program that would be read as markup.
std::vector<std::string> labelsReadAsMarkup() {
    std::vector<std::string> found;
    for (QWidget* widget : QApplication::allWidgets()) {
        auto* label = qobject_cast<QLabel*>(widget);
        if (label && label->textFormat() != Qt::PlainText && Qt::mightBeRichText(label->text())) {
            found.push_back(label->text().toStdString());
        }
    }
    return found;
}

bool labelShows(const std::string& text) {
    for (QWidget* widget : QApplication::allWidgets()) {
        auto* label = qobject_cast<QLabel*>(widget);
        if (label && label->isVisible() && label->text().toStdString() == text) {
            return true;
        }
    }
    return false;
}

class PlainTextScreensTest : public MainScreenFixture {};

TEST_F(PlainTextScreensTest, NamesThatLookLikeMarkupAreShownAsWritten) {
    openMainScreen(3);

    // typed by the user into the new-folder prompt, sent back by the service in the listing
    for (const char* name : kHostileNames) {
        SCOPED_TRACE(name);
        press(Layout::kNewFolder);
        answer(name);
        ASSERT_TRUE(shown(name));
    }
    EXPECT_EQ(labelsReadAsMarkup(), std::vector<std::string>{}) << "grid";
    screenshot("plain-text-names-grid");

    press(Layout::kListSwitch);
    settle(0.3);
    EXPECT_EQ(labelsReadAsMarkup(), std::vector<std::string>{}) << "list";
    screenshot("plain-text-names-list");
    press(Layout::kListSwitch);

    // inside one of them its name is the title
    ASSERT_TRUE(waitFor([&] { return tile("<b>粗") != nullptr; }));
    QTest::mouseClick(tile("<b>粗"), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return Layout::title(root())->text() == "<b>粗"; }));
    EXPECT_TRUE(labelShows("<b>粗"));
    EXPECT_EQ(labelsReadAsMarkup(), std::vector<std::string>{}) << "inside";
    window()->setOrientation(1);
    settle(0.4);
    EXPECT_EQ(labelsReadAsMarkup(), std::vector<std::string>{}) << "upright";
    screenshot("plain-text-names-inside-portrait");
}

}  // namespace
}  // namespace kelvo::test
