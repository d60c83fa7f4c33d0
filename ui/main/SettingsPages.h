#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QPointer>
#include <QUrl>

#include "app/Value.h"

class QLabel;
class QWidget;

namespace kelvo {

class Relay;
class ScrollView;
class Target;
class TreeTableView;

// The settings section of the main screen: the nine menu items and the page of the chosen
// one, drawn into the screen's content area (tag 110). The screen calls showSetting when the
// section opens, showMenu with the record its menu panel reports as "showMenu:", and
// changeScr when it turns.
//
// What the pages ask of the screen, by handler name through the callback convention:
//   "logout"  after a successful password change (the remembered password is cleared and
//             "清除成功!" shown first): sign out at once, through the login screen's logout,
//             without the sign-out question of the bottom bar.
// The screen itself hides its back button and its tool buttons 111 to 113 for the section.
class SettingsPages {
  public:
    static constexpr const char* kLogout = "logout";
    static constexpr const char* kMismatch = "新密码输入不一致.";
    // the login screen refuses an empty password, so taking one would lock the account out
    static constexpr const char* kEmptyPassword = "密码不能为空！";
    static constexpr const char* kChanged = "修改成功.";
    static constexpr const char* kCleared = "清除成功!";
    static constexpr const char* kRefused = "密码错误.";
    static constexpr const char* kSendFailed = "发送失败";
    static constexpr const char* kFeedbackSubject = "Tavori网盘意见";
    static constexpr const char* kNoShare = "--";

    // Opens a mailto: address on the desktop; false when nothing could take it.
    using MailOpener = std::function<bool(const QUrl& address)>;

    struct CapacityTexts {
        std::string total;
        std::string used;
        std::string free;
    };

    SettingsPages(ScrollView* contentArea, const std::shared_ptr<Target>& screen, int orientation);
    ~SettingsPages();
    SettingsPages(const SettingsPages&) = delete;
    SettingsPages& operator=(const SettingsPages&) = delete;

    // The screen's title label (tag 108), which shows the chosen item's name.
    void setTitleLabel(QLabel* title) { title_ = title; }
    // Replaces the desktop's opener (tests).
    void setMailOpener(MailOpener opener) { opener_ = std::move(opener); }

    // Opens the section: empties the content area, shows the first page and gives the menu
    // panel (when there is one) the orientation and the nine items.
    void showSetting(TreeTableView* panel);
    // Draws the page of a menu record {"name": ...}; an unknown name draws nothing.
    void showMenu(const Json& record);
    // Places the shown page for the orientation; what was typed or switched stays.
    void changeScr(int orientation);

    int current() const { return current_; }
    // The item whose page is shown (SettingsLayout::Item), -1 before the first.
    int shownItem() const { return shown_; }
    QWidget* page() const;

    // The Wi-Fi-only switch: stores onlyWifi at once.
    void switchAction(bool on);
    // The confirm button of the password page.
    void changePassword();
    // The answer of the password change.
    void changedPassword(const Value& result);
    // The "意见反馈" item: the desktop's mail client with the feedback address.
    void feedback();

    // The nine menu records.
    static Json menu();
    // " %.2f G" of the total and the used space, " %.1f %" of the share still free; texts
    // that are no numbers read as 0. Without a total above 0 there is no share to give:
    // the free text is kNoShare then, as it is for a share that is no finite number.
    static CapacityTexts capacityTexts(const std::optional<std::string>& spacecapacity,
                                       const std::optional<std::string>& spaceextcapacity,
                                       const std::optional<std::string>& usedspacecapacity);
    // mailto:<address>?subject=Tavori网盘意见&body=<br><br>来自用户 <user>, percent-escaped as
    // request addresses are; the filled-in values are escaped as query values, so that an
    // account name holding "&", "?" or "%" stays the name it is.
    static std::string feedbackAddress(const std::string& mail, const std::string& userName);

  private:
    void emptyPage();
    void fillPage(int item);
    void sendPassword(const std::string& oldPassword, const std::string& newPassword);

    QPointer<ScrollView> contentArea_;
    std::weak_ptr<Target> screen_;
    // receives the account service's answers, so that they reach the pages whichever page
    // is shown when they arrive
    std::shared_ptr<Relay> relay_;
    // the relay's handlers run only while the pages live
    std::shared_ptr<int> alive_;
    QPointer<QLabel> title_;
    MailOpener opener_;
    int current_;
    int shown_ = -1;
};

}  // namespace kelvo
