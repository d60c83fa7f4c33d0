/*
 * Checks SettingsPages: where each menu item's elements sit in either orientation and which
 * pictures they use, how many elements each page lays into the content area, the account, level,
 * capacity and version texts, the capacityTexts arithmetic, the Wi-Fi switch being stored,
 * password checks made before anything is sent, and the feedback mail address. SettingsPagesTest
 * builds a window with a ScrollView content area and a title label, and hands them to
 * SettingsPages together with a RecordingTarget screen. Each test picks a page with showMenu and
 * an orientation with changeScr, then reads widgets by tag through element(). SettingsPasswordTest
 * reruns the password form against a SignedInServer started once for the suite, and skips its
 * tests when that server is not running.
 */
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <QLabel>
#include <QTest>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include "app/ConfigFile.h"
#include "app/IZENTCommon.h"
#include "app/RunLoop.h"
#include "beans/Config.h"
#include "service/UserInfo.h"
#include "support/RecordingTarget.h"
#include "support/SignedInServer.h"
#include "support/TempHome.h"
#include "ui/kit/views/AlertView.h"
#include "ui/kit/views/Button.h"
#include "ui/kit/views/ImageView.h"
#include "ui/kit/views/Label.h"
#include "ui/kit/views/ScrollView.h"
#include "ui/kit/views/Switch.h"
#include "ui/kit/views/TableView.h"
#include "ui/kit/views/TextField.h"
#include "ui/kit/views/View.h"
#include "ui/main/SettingsLayout.h"
#include "ui/main/SettingsPages.h"
#include "ui/main/TreeTableView.h"

namespace kelvo::test {
namespace {

// Builds the one-field record that showMenu takes; a name that matches no item leaves the page as
// it was (see the test at 719).
Json item(const char* name) {
    return Json{{"name", name}};
}

// Gathers the messages of all visible alerts, so a test can compare the whole list and catch a
// missing alert as well as an extra one.
std::vector<QString> alertMessages() {
    std::vector<QString> messages;
    for (AlertView* alert : AlertView::visibleAlerts()) {
        messages.push_back(alert->message());
    }
    return messages;
}

// Deletes every visible alert, so the next case in a loop starts without the previous case's
// message.
void closeAlerts() {
    for (AlertView* alert : AlertView::visibleAlerts()) {
        delete alert;
    }
}

// The main screen's part the pages draw into: the content area beside the menu panel, the
// title label, and a screen that records what the pages ask of it. The desktop's mail
// opener is replaced by one that records and answers as told.
class SettingsPagesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        home_ = std::make_unique<TempHome>();
        Config::resetForTesting();
        auto config = Config::config();
        config->userName = "erin";
        config->passWord = "erin-pass";
        // Stores the user name and password. Tests later reload them with resetForTesting and
        // compare the password with this one, so a refused change must leave it as it is.
        config->update();
        window_ = std::make_unique<QWidget>();
        window_->setGeometry(0, 0, 1024, 1024);
        content_ = new ScrollView(window_.get());
        // A 726×670 area starting at x 298 lies beside the 298-wide menu panel whose frame is
        // checked at 906.
        content_->setGeometry(298, 30, 726, 670);
        title_ = new QLabel(window_.get());
        screen_ = std::make_shared<RecordingTarget>(std::vector<std::string>{"logout"}, true);
        window_->show();
        pages_ = std::make_unique<SettingsPages>(content_, screen_, 3);
        pages_->setTitleLabel(title_);
        // The opener answers with mailClientAnswers_, so a test can make the desktop refuse by
        // setting that flag to false first. Every address handed over is kept in opened_.
        pages_->setMailOpener([this](const QUrl& address) {
            opened_.push_back(address);
            return mailClientAnswers_;
        });
    }

    // The pages are destroyed before their alerts are closed and the loop is drained. The UserInfo
    // fields are reset so that values one test sets do not show up in another.
    void TearDown() override {
        pages_.reset();
        closeAlerts();
        drainRunLoop();
        auto info = UserInfo::userInfo(nullptr);
        info->productname.reset();
        info->spacecapacity.reset();
        info->spaceextcapacity.reset();
        info->usedspacecapacity.reset();
        Config::resetForTesting();
        home_.reset();
    }

    // Looks the tag up only under the current page, and gives nullptr when that page has no such
    // element.
    QWidget* element(int tag) const { return View::viewWithTag(pages_->page(), tag); }
    TextField* field(int tag) const { return static_cast<TextField*>(element(tag)); }
    QString labelText(int tag) const {
        auto* label = qobject_cast<QLabel*>(element(tag));
        // A missing label yields a text that names the tag, so the failed comparison shows which
        // element was absent instead of an empty string.
        return label ? label->text() : QString("<no label %1>").arg(tag);
    }
    // The elements drawn into the content area.
    std::size_t pageElementCount() const {
        // Counts only the page's direct children. The pictures, fields and labels inside rows are
        // not counted, which is why the password page counts 4.
        return pages_->page()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).size();
    }

    // Saves a picture of the content area to <build>/screens/settings-<name>.png.
    void screenshot(const std::string& name) const {
        std::string folder = std::string(KELVO_BINARY_DIR) + "/screens";
        std::filesystem::create_directories(folder);
        content_->grab().save(QString::fromStdString(folder + "/settings-" + name + ".png"), "PNG");
    }

    void fillPasswordForm(const char* oldPassword, const char* newPassword,
                          const char* confirmation) {
        // The password page is shown first because the fields are found by tag under the current
        // page only.
        pages_->showMenu(item("修改密码"));
        field(SettingsLayout::kOldPassword)->setText(oldPassword);
        field(SettingsLayout::kNewPassword)->setText(newPassword);
        field(SettingsLayout::kConfirmPassword)->setText(confirmation);
    }
    void tapConfirm() {
        // The point (50,18) lies inside the 112×36 frame that the confirm button has in both
        // orientations.
        QTest::mouseClick(element(SettingsLayout::kConfirmButton), Qt::LeftButton, {},
                          QPoint(50, 18));
    }

    std::unique_ptr<TempHome> home_;
    std::unique_ptr<QWidget> window_;
    ScrollView* content_ = nullptr;
    QLabel* title_ = nullptr;
    std::shared_ptr<RecordingTarget> screen_;
    std::unique_ptr<SettingsPages> pages_;
    std::vector<QUrl> opened_;
    bool mailClientAnswers_ = true;
};

TEST_F(SettingsPagesTest, EveryPageInBothOrientations) {
    // Each row names a menu item, a tag under that item's page, and the frame expected in each
    // orientation. picture and portraitPicture are the image names expected when the element is a
    // Button or an ImageView.
    struct Expected {
        const char* item;
        int tag;
        QRect landscape;
        QRect portrait;
        // pictures only
        const char* picture = nullptr;
        const char* portraitPicture = nullptr;
    };
    const Expected table[] = {
        {"帐号", SettingsLayout::kPicture, {65, 35, 604, 48}, {32, 35, 405, 51}, "帐号", "帐号2"},
        {"帐号", SettingsLayout::kText, {65, 3, 250, 40}, {65, 3, 250, 40}},
        {"用户等级",
         SettingsLayout::kPicture,
         {65, 35, 604, 48},
         {32, 35, 405, 48},
         "用户等级",
         "用户等级2"},
        {"用户等级", SettingsLayout::kText, {95, 3, 250, 40}, {95, 3, 250, 40}},
        {"容量", SettingsLayout::kPicture, {65, 35, 604, 208}, {32, 40, 405, 203}, "容量", "容量2"},
        {"容量", SettingsLayout::kText, {65, 5, 250, 40}, {65, 5, 250, 40}},
        {"容量", SettingsLayout::kUsed, {65, 84, 250, 40}, {65, 82, 250, 40}},
        {"容量", SettingsLayout::kFree, {65, 163, 250, 40}, {65, 159, 250, 40}},
        {"版本", SettingsLayout::kPicture, {65, 35, 604, 48}, {32, 35, 405, 48}, "版本", "版本2"},
        {"版本", SettingsLayout::kText, {65, 3, 250, 40}, {65, 3, 250, 40}},
        {"只在wifi环境下下载", SettingsLayout::kWifiRow, {65, 35, 604, 48}, {32, 35, 604, 48}},
        {"只在wifi环境下下载",
         SettingsLayout::kWifiPicture,
         {0, 0, 604, 48},
         {0, 0, 405, 48},
         "只在wifi情况下下载",
         "只在wifi情况下下载2"},
        {"只在wifi环境下下载", SettingsLayout::kWifiSwitch, {500, 8, 200, 40}, {300, 8, 200, 40}},
        // upright, a row is as tall as its picture, which would be cut off otherwise
        {"修改密码", SettingsLayout::kOldRow, {65, 35, 604, 48}, {32, 35, 604, 54}},
        {"修改密码", SettingsLayout::kNewRow, {65, 113, 604, 48}, {32, 113, 604, 66}},
        {"修改密码", SettingsLayout::kConfirmRow, {65, 191, 604, 48}, {32, 191, 604, 55}},
        {"修改密码",
         SettingsLayout::kOldPicture,
         {0, 0, 604, 48},
         {0, 0, 405, 54},
         "旧密码",
         "旧密码2"},
        {"修改密码",
         SettingsLayout::kNewPicture,
         {0, 0, 604, 48},
         {0, 0, 405, 66},
         "新密码",
         "新密码2"},
        {"修改密码",
         SettingsLayout::kConfirmPicture,
         {0, 0, 604, 48},
         {0, 0, 405, 55},
         "确认密码",
         "确认密码2"},
        {"修改密码", SettingsLayout::kOldPassword, {85, 13, 200, 40}, {85, 13, 200, 40}},
        {"修改密码", SettingsLayout::kNewPassword, {85, 18, 200, 40}, {85, 18, 200, 40}},
        {"修改密码", SettingsLayout::kConfirmPassword, {100, 18, 200, 40}, {100, 18, 200, 40}},
        {"修改密码",
         SettingsLayout::kConfirmButton,
         {555, 269, 112, 36},
         {300, 269, 112, 36},
         "设置页面确认按钮",
         "设置页面确认按钮"},
        {"版权信息",
         SettingsLayout::kPicture,
         {65, 35, 604, 331},
         {32, 35, 405, 446},
         "版权内容",
         "版权内容2"},
        {"关于Tavori网盘",
         SettingsLayout::kPicture,
         {65, 35, 604, 103},
         {32, 35, 405, 122},
         "关于Tavori网盘",
         "关于Tavori网盘2"},
    };
    auto check = [&](const Expected& expected, int orientation) {
        // Orientations 1 and 2 count as portrait, and 3 and 4 as landscape, which decides the
        // frame and picture name expected.
        bool portrait = orientation == 1 || orientation == 2;
        SCOPED_TRACE(std::string(expected.item) + " tag " + std::to_string(expected.tag) +
                     " orientation " + std::to_string(orientation));
        QWidget* widget = element(expected.tag);
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(View::frame(widget), portrait ? expected.portrait : expected.landscape);
        if (!expected.picture) {
            return;
        }
        QString name = QString::fromUtf8(portrait ? expected.portraitPicture : expected.picture);
        // A picture may be a Button or an ImageView; a non-null image shows that the named picture
        // was actually loaded, not just named.
        if (auto* button = qobject_cast<Button*>(widget)) {
            EXPECT_EQ(button->imageName(Button::State::Normal), name);
            EXPECT_FALSE(button->currentImage().isNull());
        } else {
            auto* picture = qobject_cast<ImageView*>(widget);
            ASSERT_NE(picture, nullptr);
            EXPECT_EQ(picture->imageName(), name);
            EXPECT_FALSE(picture->image().isNull());
        }
    };
    // Starting from each of the four orientations, the page is drawn and then turned to the other
    // kind: 3 or 4 turn to 1, and 1 or 2 turn to 3. This checks every element both when drawn
    // fresh and when laid out again after a turn.
    for (int first : {3, 1, 4, 2}) {
        int turned = first == 3 || first == 4 ? 1 : 3;
        for (const Expected& expected : table) {
            // drawn in one orientation, then turned to the other
            pages_->changeScr(first);
            pages_->showMenu(item(expected.item));
            EXPECT_EQ(title_->text(), expected.item);
            check(expected, first);
            pages_->changeScr(turned);
            check(expected, turned);
        }
    }
}

TEST_F(SettingsPagesTest, PagesShowOnlyTheirOwnElements) {
    struct Expected {
        const char* item;
        std::size_t topLevel;
    };
    // pictures and rows laid directly into the content area
    const Expected table[] = {
        {"帐号", 1},     {"用户等级", 1},           {"容量", 1},
        {"版本", 1},     {"只在wifi环境下下载", 1}, {"修改密码", 4},
        {"版权信息", 1}, {"关于Tavori网盘", 1},     {"意见反馈", 0},
    };
    for (int orientation : {3, 1}) {
        pages_->changeScr(orientation);
        // The content area takes the size of the orientation before each screenshot, so the saved
        // pictures show what a device would.
        content_->resize(orientation == 3 ? QSize(726, 670) : QSize(470, 928));
        for (std::size_t i = 0; i < std::size(table); ++i) {
            pages_->showMenu(item(table[i].item));
            EXPECT_EQ(pageElementCount(), table[i].topLevel) << table[i].item;
            EXPECT_EQ(title_->text(), table[i].item);
            screenshot(std::to_string(i) + (orientation == 3 ? "-landscape" : "-portrait"));
        }
    }
    // a record naming no item leaves the page as it is
    pages_->showMenu(item("版本"));
    // Neither an unknown name nor a record that is not an object changes the title, the shown item
    // or the elements, so the version page with its single element remains.
    pages_->showMenu(item("没有这一项"));
    pages_->showMenu(Json::array());
    EXPECT_EQ(title_->text(), "版本");
    EXPECT_EQ(pages_->shownItem(), SettingsLayout::kVersion);
    EXPECT_EQ(pageElementCount(), 1u);
}

TEST_F(SettingsPagesTest, TextPagesShowAccountLevelCapacityAndVersion) {
    // Set before any page is shown, because the text pages read these fields when they are drawn;
    // TearDown clears them.
    auto info = UserInfo::userInfo(nullptr);
    info->productname = "免费版";
    info->spacecapacity = "5368709120";
    info->spaceextcapacity = "";
    info->usedspacecapacity = "1073741824";
    struct Expected {
        const char* item;
        int tag;
        QString text;
    };
    const Expected table[] = {
        {"帐号", SettingsLayout::kText, "erin"},
        {"用户等级", SettingsLayout::kText, "免费版"},
        {"容量", SettingsLayout::kText, " 5.00 G"},
        {"容量", SettingsLayout::kUsed, " 1.00 G"},
        {"容量", SettingsLayout::kFree, " 80.0 %"},
        {"版本", SettingsLayout::kText, QString::fromStdString(IZENTCommon::version())},
    };
    for (int orientation : {3, 1}) {
        pages_->changeScr(orientation);
        for (const Expected& expected : table) {
            pages_->showMenu(item(expected.item));
            EXPECT_EQ(labelText(expected.tag), expected.text)
                << expected.item << " orientation " << orientation;
            auto* label = qobject_cast<Label*>(element(expected.tag));
            ASSERT_NE(label, nullptr);
            EXPECT_EQ(label->textColor(), QColor(0x55, 0x55, 0x55));
            // the labels lie on the page's picture
            EXPECT_EQ(label->parentWidget(), element(SettingsLayout::kPicture));
        }
    }
    pages_->showMenu(item("帐号"));
    // The account text is sized in pixels. The level text is sized in points, so its point size
    // times the logical DPI over 72 must give 14.5 pixels.
    EXPECT_EQ(static_cast<QLabel*>(element(SettingsLayout::kText))->font().pixelSize(), 15);
    pages_->showMenu(item("用户等级"));
    QFont level = static_cast<QLabel*>(element(SettingsLayout::kText))->font();
    EXPECT_NEAR(level.pointSizeF() * element(SettingsLayout::kText)->logicalDpiY() / 72.0, 14.5,
                0.01);
}

TEST_F(SettingsPagesTest, CapacityTexts) {
    struct Case {
        std::optional<std::string> capacity;
        std::optional<std::string> extra;
        std::optional<std::string> used;
        SettingsPages::CapacityTexts texts;
    };
    // The extra capacity adds to the product's: 5 GiB + 5 GiB = 10 GiB, with 2.5 GiB used, leaves
    // (10 − 2.5) / 10 = 75.0 %. A total at or below 0, or one read from nan or inf, gives "--"
    // instead of a share. In the last case, 3e38 used of 6e38 gives 50.0 %.
    const Case table[] = {
        {"5368709120", "", "1073741824", {" 5.00 G", " 1.00 G", " 80.0 %"}},
        // no extra capacity at all: the product's capacity alone
        {"5368709120", std::nullopt, "0", {" 5.00 G", " 0.00 G", " 100.0 %"}},
        {"5368709120", "5368709120", "2684354560", {" 10.00 G", " 2.50 G", " 75.0 %"}},
        // texts that are no numbers read as 0
        {"5368709120", "many", "none", {" 5.00 G", " 0.00 G", " 100.0 %"}},
        // used beyond the capacity: the share below 0 is still a share
        {"1073741824", "", "2147483648", {" 1.00 G", " 2.00 G", " -100.0 %"}},
        // nothing known yet: no capacity, no share of it, never "nan" or a division by 0
        {std::nullopt, std::nullopt, std::nullopt, {" 0.00 G", " 0.00 G", "--"}},
        {"0", "0", "1073741824", {" 0.00 G", " 1.00 G", "--"}},
        {"0", "0", "0", {" 0.00 G", " 0.00 G", "--"}},
        {"-5368709120", "", "0", {" -5.00 G", " 0.00 G", "--"}},
        {"nan", "inf", "1073741824", {" 0.00 G", " 1.00 G", "--"}},
        // two capacities near the float limit still add up to a total with a share
        {"3e38",
         "3e38",
         "3e38",
         {" 558793545793323918763183046656.00 G", " 279396772896661959381591523328.00 G",
          " 50.0 %"}},
    };
    for (const Case& c : table) {
        auto texts = SettingsPages::capacityTexts(c.capacity, c.extra, c.used);
        // Missing inputs print as "(none)", so a failure shows which of the three values were
        // absent.
        SCOPED_TRACE(c.capacity.value_or("(none)") + " " + c.extra.value_or("(none)") + " " +
                     c.used.value_or("(none)"));
        EXPECT_EQ(texts.total, c.texts.total);
        EXPECT_EQ(texts.used, c.texts.used);
        EXPECT_EQ(texts.free, c.texts.free);
    }
}

TEST_F(SettingsPagesTest, WifiSwitchIsStoredAtOnce) {
    Config::config()->onlyWifi = 1;
    Config::config()->update();
    pages_->showMenu(item("只在wifi环境下下载"));
    auto* onOff = static_cast<Switch*>(element(SettingsLayout::kWifiSwitch));
    ASSERT_NE(onOff, nullptr);
    EXPECT_TRUE(onOff->isOn());
    EXPECT_TRUE(onOff->isEnabled());
    // The switch starts on, and each click flips it to the next value. Reloading Config after
    // every click shows that the value reached the store at the moment of the click.
    for (int expected : {0, 1, 0}) {
        QTest::mouseClick(onOff, Qt::LeftButton, {}, QPoint(20, 10));
        EXPECT_EQ(onOff->isOn(), expected == 1);
        // read back from the store, not from the instance in memory
        Config::resetForTesting();
        EXPECT_EQ(Config::config()->onlyWifi, expected);
    }
    // reopening the page shows the stored value
    pages_->showMenu(item("版本"));
    pages_->showMenu(item("只在wifi环境下下载"));
    // The last click stored 0, so the page drawn again shows the switch off.
    EXPECT_FALSE(static_cast<Switch*>(element(SettingsLayout::kWifiSwitch))->isOn());
}

TEST_F(SettingsPagesTest, TurningKeepsWhatWasTyped) {
    fillPasswordForm("old", "new", "ne");
    // Turning lays the form out again; the fields must keep their typed texts and still hide them
    // as passwords.
    pages_->changeScr(1);
    EXPECT_EQ(field(SettingsLayout::kOldPassword)->text(), "old");
    EXPECT_EQ(field(SettingsLayout::kConfirmPassword)->text(), "ne");
    EXPECT_EQ(field(SettingsLayout::kOldPassword)->echoMode(), QLineEdit::Password);
}

TEST_F(SettingsPagesTest, MismatchedNewPasswordsAreRefusedBeforeSending) {
    fillPasswordForm("erin-pass", "new-one", "new-two");
    // The new-password field gets focus first, so the check below shows that refusing the form
    // takes focus away from it.
    field(SettingsLayout::kNewPassword)->setFocus();
    tapConfirm();
    EXPECT_EQ(alertMessages(), std::vector<QString>{"新密码输入不一致."});
    EXPECT_FALSE(field(SettingsLayout::kNewPassword)->hasFocus());
    drainRunLoop(0.2);
    // No call reached the screen, so nothing signed out, and reloading Config shows the stored
    // password unchanged.
    EXPECT_TRUE(screen_->calls.empty());
    Config::resetForTesting();
    EXPECT_EQ(Config::config()->passWord, "erin-pass");
}

TEST_F(SettingsPagesTest, EmptyNewPasswordIsRefusedBeforeSending) {
    struct Case {
        const char* newPassword;
        const char* confirmation;
    };
    // an empty new password is named as such, whatever the confirmation says
    const Case table[] = {{"", ""}, {"", "erin-new"}};
    for (const Case& c : table) {
        SCOPED_TRACE(std::string("confirmation '") + c.confirmation + "'");
        fillPasswordForm("erin-pass", c.newPassword, c.confirmation);
        tapConfirm();
        EXPECT_EQ(alertMessages(), std::vector<QString>{"密码不能为空！"});
        // Closing the alert keeps the next case's message list to its own alert.
        closeAlerts();
        // the form stays as typed
        EXPECT_EQ(field(SettingsLayout::kOldPassword)->text(), "erin-pass");
        EXPECT_EQ(field(SettingsLayout::kConfirmPassword)->text(), c.confirmation);
    }
    drainRunLoop(0.2);
    EXPECT_TRUE(screen_->calls.empty());
    Config::resetForTesting();
    EXPECT_EQ(Config::config()->passWord, "erin-pass");
}

TEST_F(SettingsPagesTest, ShowSettingOpensTheAccountPageAndFillsTheMenu) {
    auto* panel = new TreeTableView(window_.get());
    panel->initWithParent(screen_);
    pages_->showMenu(item("修改密码"));
    pages_->changeScr(1);
    // A portrait layout, a scroll offset and another shown page are set first, so the test can see
    // showSetting reset the page, the content size and the offset.
    content_->setContentOffset(QPoint(0, 40));
    pages_->showSetting(panel);
    EXPECT_EQ(pages_->shownItem(), SettingsLayout::kAccount);
    EXPECT_EQ(title_->text(), "帐号");
    EXPECT_EQ(content_->contentSize(), content_->size());
    EXPECT_EQ(pageElementCount(), 1u);
    // The panel is filled with SettingsPages::menu() with row 0 selected, and in portrait it spans
    // 298×953.
    EXPECT_EQ(panel->current(), 1);
    EXPECT_EQ(panel->data(), SettingsPages::menu());
    EXPECT_EQ(panel->tableView()->selectedRow(), 0);
    EXPECT_EQ(View::frame(panel), QRect(0, 0, 298, 953));
    EXPECT_EQ(View::frame(element(SettingsLayout::kPicture)), QRect(32, 35, 405, 51));
}

TEST_F(SettingsPagesTest, FeedbackAddress) {
    struct Case {
        const char* mail;
        const char* user;
        const char* address;
        // what the mail client reads back from the address
        const char* body;
    };
    const Case table[] = {
        {"feedback@kelvo.invalid", "demo",
         "mailto:feedback@kelvo.invalid?subject=Tavori%E7%BD%91%E7%9B%98%E6%84%8F%E8%A7%81"
         "&body=%3Cbr%3E%3Cbr%3E%E6%9D%A5%E8%87%AA%E7%94%A8%E6%88%B7%20demo",
         "<br><br>来自用户 demo"},
        {"feedback@kelvo.invalid", "",
         "mailto:feedback@kelvo.invalid?subject=Tavori%E7%BD%91%E7%9B%98%E6%84%8F%E8%A7%81"
         "&body=%3Cbr%3E%3Cbr%3E%E6%9D%A5%E8%87%AA%E7%94%A8%E6%88%B7%20",
         "<br><br>来自用户 "},
        {"feedback@kelvo.invalid", "小明@example.org",
         "mailto:feedback@kelvo.invalid?subject=Tavori%E7%BD%91%E7%9B%98%E6%84%8F%E8%A7%81"
         "&body=%3Cbr%3E%3Cbr%3E%E6%9D%A5%E8%87%AA%E7%94%A8%E6%88%B7%20"
         "%E5%B0%8F%E6%98%8E@example.org",
         "<br><br>来自用户 小明@example.org"},
        // an account name cannot add a recipient or end the body, and "%41" stays itself
        {"feedback@kelvo.invalid", "a&cc=x@evil.invalid#%41 b",
         "mailto:feedback@kelvo.invalid?subject=Tavori%E7%BD%91%E7%9B%98%E6%84%8F%E8%A7%81"
         "&body=%3Cbr%3E%3Cbr%3E%E6%9D%A5%E8%87%AA%E7%94%A8%E6%88%B7%20"
         "a%26cc%3Dx@evil.invalid%23%2541%20b",
         "<br><br>来自用户 a&cc=x@evil.invalid#%41 b"},
    };
    for (const Case& c : table) {
        std::string address = SettingsPages::feedbackAddress(c.mail, c.user);
        EXPECT_EQ(address, c.address);
        // StrictMode rejects stray characters, so a valid URL shows that every reserved character
        // in the user name was percent-encoded.
        QUrl url = QUrl::fromEncoded(QByteArray::fromStdString(address), QUrl::StrictMode);
        ASSERT_TRUE(url.isValid()) << address;
        EXPECT_EQ(url.scheme(), "mailto");
        EXPECT_EQ(url.path(), c.mail);
        QUrlQuery query(url);
        // Exactly two query items and a body that decodes to the raw user name show that nothing
        // in the name added a field or cut the body short.
        EXPECT_EQ(query.queryItems(QUrl::FullyDecoded).size(), 2) << address;
        EXPECT_EQ(query.queryItemValue("subject", QUrl::FullyDecoded), "Tavori网盘意见");
        EXPECT_EQ(query.queryItemValue("body", QUrl::FullyDecoded), QString::fromUtf8(c.body));
    }
}

TEST_F(SettingsPagesTest, FeedbackHandsTheAddressToTheDesktopOrSaysSendFailed) {
    pages_->showMenu(item("帐号"));
    pages_->showMenu(item("意见反馈"));
    ASSERT_EQ(opened_.size(), 1u);
    // The address is built from the configured feedback mail and the user name stored in SetUp.
    EXPECT_EQ(opened_[0].toEncoded().toStdString(),
              SettingsPages::feedbackAddress(ConfigFile::current().feedback(), "erin"));
    EXPECT_EQ(title_->text(), "意见反馈");
    EXPECT_EQ(pageElementCount(), 0u);
    EXPECT_TRUE(alertMessages().empty());
    // turning does not send again
    pages_->changeScr(1);
    EXPECT_EQ(opened_.size(), 1u);

    // With the opener answering false, the address is still handed over, so opened_ grows, and a
    // single failure alert appears.
    mailClientAnswers_ = false;
    pages_->showMenu(item("意见反馈"));
    EXPECT_EQ(opened_.size(), 2u);
    EXPECT_EQ(alertMessages(), std::vector<QString>{"发送失败"});
}

// Against kelvo-server: the password change of the account erin.
class SettingsPasswordTest : public SettingsPagesTest {
  protected:
    static void SetUpTestSuite() {
        // One server for the whole suite, holding two accounts and signed in as the second; the
        // first account is the one whose password the tests change.
        folder_ = new TempFolder("kelvo-settings-test");
        server_ = new SignedInServer(folder_->path(),
                                     {"--add-user", "erin:erin-pass", "--add-user", "fay:fay-pass"},
                                     "fay", "fay-pass");
    }
    static void TearDownTestSuite() {
        delete server_;
        delete folder_;
        server_ = nullptr;
        folder_ = nullptr;
    }
    void SetUp() override {
        // Skips when the server could not start; the base SetUp is not run in that case.
        if (!server_->running()) {
            GTEST_SKIP() << "kelvo-server is not available";
        }
        ASSERT_TRUE(server_->signedIn());
        server_->server().configureClient();
        // Clears the recorded requests so that requestsOf counts only what this test sends.
        server_->clearRequests();
        SettingsPagesTest::SetUp();
    }

    static TempFolder* folder_;
    static SignedInServer* server_;
};

TempFolder* SettingsPasswordTest::folder_ = nullptr;
SignedInServer* SettingsPasswordTest::server_ = nullptr;

TEST_F(SettingsPasswordTest, MismatchSendsNothing) {
    fillPasswordForm("erin-pass", "new-one", "new-two");
    tapConfirm();
    drainRunLoop(0.3);
    // A mismatched form must refuse before any request: no mox.auth.update request reached the
    // server.
    EXPECT_TRUE(server_->requestsOf("mox.auth.update").empty());
}

TEST_F(SettingsPasswordTest, EmptyNewPasswordSendsNothing) {
    fillPasswordForm("erin-pass", "", "");
    tapConfirm();
    drainRunLoop(0.3);
    EXPECT_EQ(alertMessages(), std::vector<QString>{"密码不能为空！"});
    EXPECT_TRUE(server_->requestsOf("mox.auth.update").empty());
    // the account still signs in with its password
    EXPECT_EQ(SignedInServer::signIn("erin", "erin-pass"), "YES");
    // Signs back in as the suite's account, so the tests that follow find the session they expect.
    SignedInServer::signIn("fay", "fay-pass");
}

TEST_F(SettingsPasswordTest, RefusedChangeShowsTheServiceTextAndKeepsTheForm) {
    fillPasswordForm("not-the-password", "erin-new", "erin-new");
    tapConfirm();
    ASSERT_TRUE(server_->waitForRequests("mox.auth.update", 1));
    // Waits first for the update request, then up to 15 seconds for its alert. The form keeps its
    // texts, the screen gets no logout, and the stored password is unchanged.
    ASSERT_TRUE(RunLoop::main().runUntil([] { return !AlertView::visibleAlerts().empty(); }, 15));
    EXPECT_EQ(alertMessages(), std::vector<QString>{"密码错误."});
    EXPECT_EQ(field(SettingsLayout::kOldPassword)->text(), "not-the-password");
    EXPECT_EQ(field(SettingsLayout::kNewPassword)->text(), "erin-new");
    drainRunLoop(0.2);
    EXPECT_TRUE(screen_->calls.empty());
    Config::resetForTesting();
    EXPECT_EQ(Config::config()->passWord, "erin-pass");
}

TEST_F(SettingsPasswordTest, ChangeClearsTheRememberedPasswordAndSignsOut) {
    fillPasswordForm("erin-pass", "erin-new", "erin-new");
    tapConfirm();
    // the answer still reaches the form's handler when another page is shown meanwhile
    pages_->showMenu(item("用户等级"));
    ASSERT_TRUE(screen_->waitForCalls(1));
    EXPECT_EQ(screen_->calls[0].handler, "logout");
    EXPECT_EQ(alertMessages(), std::vector<QString>{"清除成功!"});
    Config::resetForTesting();
    // The stored password is cleared while the user name is kept.
    EXPECT_EQ(Config::config()->passWord, "");
    EXPECT_EQ(Config::config()->userName, "erin");
    // the service takes the new password and no longer the old one
    EXPECT_EQ(SignedInServer::signIn("erin", "erin-new"), "YES");
    EXPECT_NE(SignedInServer::signIn("erin", "erin-pass"), "YES");
    // put things back for a repeated run
    SignedInServer::signIn("fay", "fay-pass");
    // Changes the password back through UserInfo, and waits for the second update request so it
    // has been sent before the next run.
    UserInfo::userInfo(nullptr)->changePassword("erin", "erin-new", "erin-pass", "");
    ASSERT_TRUE(server_->waitForRequests("mox.auth.update", 2));
}

}  // namespace
}  // namespace kelvo::test
