/*
 * Builds and runs the settings section inside the screen's content area. showSetting empties the
 * area, draws the first menu record's page and gives the menu panel the records; showMenu turns a
 * record's name into an item, has SettingsLayout build its elements and then fills their texts and
 * controls from the config and the account info. changeScr only moves the elements of the page
 * already shown, using the shared shown_ and current_. A password change goes out through the
 * account service with relay_, and its answer comes back to changedPassword under the handler name
 * "changedPassword:".
 */
#include "ui/main/SettingsPages.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <QDesktopServices>
#include <QLabel>

#include "app/ConfigFile.h"
#include "app/IZENTCommon.h"
#include "app/Log.h"
#include "app/Relay.h"
#include "beans/Config.h"
#include "service/UrlEscape.h"
#include "service/UserInfo.h"
#include "ui/kit/views/Button.h"
#include "ui/kit/views/ScrollView.h"
#include "ui/kit/views/Switch.h"
#include "ui/kit/views/TextField.h"
#include "ui/kit/views/View.h"
#include "ui/main/SettingsLayout.h"
#include "ui/main/TreeTableView.h"

namespace kelvo {

namespace {

using Layout = SettingsLayout;

// The handler name given to the account service; the constructor listens for it with a ":"
// appended.
constexpr const char* kChangedPassword = "changedPassword";

// like a number read from the start of a text: a text that is no number is 0
float bytes(const std::optional<std::string>& text) {
    if (!text) {
        return 0;
    }
    // strtof reads only the leading number: "12abc" gives 12 and "abc" gives 0, while an overflow
    // such as "1e40" (infinite as a float) or "nan" is turned into 0 by the finiteness check.
    float value = std::strtof(text->c_str(), nullptr);
    return std::isfinite(value) ? value : 0;
}

std::string format(const char* pattern, double value) {
    // snprintf cuts output longer than 63 characters and always terminates the buffer.
    char text[64];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

std::string text(QWidget* page, int tag) {
    // The cast is static, so the tag must name a TextField; a tag with no view gives "".
    auto* field = static_cast<TextField*>(View::viewWithTag(page, tag));
    if (!field) {
        return "";
    }
    field->resignFirstResponder();
    return field->text().toStdString();
}

void setText(QWidget* page, int tag, const std::string& value) {
    // Only a QLabel takes the text; a missing tag or any other kind of view is left as it is.
    if (auto* label = qobject_cast<QLabel*>(View::viewWithTag(page, tag))) {
        label->setText(QString::fromStdString(value));
    }
}

}  // namespace

SettingsPages::SettingsPages(ScrollView* contentArea, const std::shared_ptr<Target>& screen,
                             int orientation)
    : contentArea_(contentArea),
      screen_(screen),
      relay_(std::make_shared<Relay>("SettingsPages")),
      alive_(std::make_shared<int>(0)),
      opener_([](const QUrl& address) { return QDesktopServices::openUrl(address); }),
      current_(orientation) {
    // The handler captures this, so it checks the weak pointer first: once the pages are destroyed
    // alive_ is released, lock fails and a late answer is dropped.
    std::weak_ptr<int> alive = alive_;
    relay_->on(std::string(kChangedPassword) + ":", [this, alive](const Value& result) {
        if (alive.lock()) {
            changedPassword(result);
        }
    });
}

SettingsPages::~SettingsPages() = default;

QWidget* SettingsPages::page() const {
    // QPointer turns null once the content area is deleted, so every caller must handle a null
    // page.
    return contentArea_ ? contentArea_->contentView() : nullptr;
}

Json SettingsPages::menu() {
    return Layout::menu();
}

void SettingsPages::showSetting(TreeTableView* panel) {
    if (contentArea_) {
        contentArea_->setContentSize(contentArea_->size());
    }
    emptyPage();
    Json records = menu();
    // The first record is the account item, since the menu records come in menu order.
    showMenu(records[0]);
    if (panel) {
        panel->setCurrent(current_);
        panel->reloadAllData(records);
    }
    IZENTCommon::unLoading(std::nullopt, 0);
}

void SettingsPages::showMenu(const Json& record) {
    // A record without a string "name" is ignored and the page shown stays.
    if (!record.is_object() || !record.contains("name") || !record["name"].is_string()) {
        return;
    }
    int item = Layout::item(record["name"].get<std::string>());
    // An unknown name leaves the page and shown_ unchanged.
    if (item < 0 || !page()) {
        return;
    }
    // The order matters: the old children go first, then build makes the tagged elements that
    // fillPage looks up by tag.
    emptyPage();
    shown_ = item;
    Layout::build(page(), item, current_);
    fillPage(item);
    if (title_) {
        title_->setText(QString::fromUtf8(Layout::name(item)));
    }
    // The mail client opens each time the feedback page is shown.
    if (item == Layout::kFeedback) {
        feedback();
    }
}

void SettingsPages::changeScr(int orientation) {
    // The orientation is kept even with no page shown, so the next build uses it; apply only moves
    // elements, so typed and switched values stay.
    current_ = orientation;
    if (page() && shown_ >= 0) {
        Layout::apply(page(), shown_, current_);
    }
}

void SettingsPages::emptyPage() {
    QWidget* content = page();
    if (!content) {
        return;
    }
    // Only direct children are taken; deleting them takes their descendants with them.
    for (QWidget* child : content->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        // later: the page may be emptied from inside one of its own buttons
        child->hide();
        // Detached at once because deleteLater deletes only when the event loop runs; until then
        // the old children would still sit in the page beside the newly built ones.
        child->setParent(nullptr);
        child->deleteLater();
    }
}

void SettingsPages::fillPage(int item) {
    // Relies on build having made this item's tagged elements; the switch and button are found by
    // tag and cast statically.
    QWidget* content = page();
    auto config = Config::config();
    switch (item) {
        case Layout::kAccount:
            setText(content, Layout::kText, config->userName.value_or(""));
            break;
        case Layout::kLevel:
            setText(content, Layout::kText, UserInfo::userInfo(relay_)->productname.value_or(""));
            break;
        case Layout::kCapacity: {
            auto info = UserInfo::userInfo(relay_);
            CapacityTexts texts =
                capacityTexts(info->spacecapacity, info->spaceextcapacity, info->usedspacecapacity);
            setText(content, Layout::kText, texts.total);
            setText(content, Layout::kUsed, texts.used);
            setText(content, Layout::kFree, texts.free);
            break;
        }
        case Layout::kVersion:
            setText(content, Layout::kText, IZENTCommon::version());
            break;
        case Layout::kOnlyWifi: {
            auto* onOff = static_cast<Switch*>(View::viewWithTag(content, Layout::kWifiSwitch));
            // Only onlyWifi == 1 shows the switch on; any other stored value shows it off.
            onOff->setOn(config->onlyWifi == 1);
            onOff->setEnabled(true);
            onOff->onValueChanged([this](bool on) { switchAction(on); });
            break;
        }
        case Layout::kPassword: {
            auto* confirm =
                static_cast<Button*>(View::viewWithTag(content, Layout::kConfirmButton));
            confirm->addAction([this] { changePassword(); });
            break;
        }
        default:
            break;
    }
}

void SettingsPages::switchAction(bool on) {
    auto config = Config::config();
    config->onlyWifi = on ? 1 : 0;
    // The new value stays in the in-memory config even when saving fails; the failure is only
    // logged.
    if (!config->update()) {
        Log::line("只在wifi环境下下载: 设置未能保存");
    }
}

void SettingsPages::changePassword() {
    QWidget* content = page();
    // Does nothing unless the password page is the one shown.
    if (!content || shown_ != Layout::kPassword) {
        return;
    }
    std::string oldPassword = text(content, Layout::kOldPassword);
    std::string newPassword = text(content, Layout::kNewPassword);
    std::string confirmation = text(content, Layout::kConfirmPassword);
    // Empty is checked before mismatch: new "" and confirmation "" alert the empty-password text.
    // The old password is not checked here; the service judges it.
    if (newPassword.empty()) {
        IZENTCommon::alert(kEmptyPassword);
        return;
    }
    if (newPassword != confirmation) {
        IZENTCommon::alert(kMismatch);
        return;
    }
    sendPassword(oldPassword, newPassword);
}

void SettingsPages::sendPassword(const std::string& oldPassword, const std::string& newPassword) {
    std::string account = Config::config()->userName.value_or("");
    // The answer comes back through relay_ under kChangedPassword and reaches changedPassword.
    UserInfo::userInfo(relay_)->changePassword(account, oldPassword, newPassword, kChangedPassword);
}

void SettingsPages::changedPassword(const Value& result) {
    // Only the exact text kChanged counts as success.
    if (result.isText() && result.text() == kChanged) {
        auto config = Config::config();
        // The remembered password is cleared before the alert and the logout request.
        config->passWord = "";
        if (!config->update()) {
            Log::line("修改密码: 记住的密码未能清除");
        }
        IZENTCommon::alert(kCleared);
        // screen_ is weak: when the screen is gone, lock gives a null target.
        IZENTCommon::doDelegate(screen_.lock(), kLogout);
        return;
    }
    // an answer with neither an error nor a result brings the account record: not a change
    IZENTCommon::alert(result.isText() && !result.text().empty() ? result.text() : kRefused);
}

void SettingsPages::feedback() {
    std::string address =
        feedbackAddress(ConfigFile::current().feedback(), Config::config()->userName.value_or(""));
    // StrictMode makes an address with badly encoded characters invalid instead of repairing it.
    QUrl url = QUrl::fromEncoded(QByteArray::fromStdString(address), QUrl::StrictMode);
    // An invalid address, a missing opener or an opener answering false all log the address and
    // alert kSendFailed.
    if (!url.isValid() || !opener_ || !opener_(url)) {
        Log::line("意见反馈: 无法打开 " + address);
        IZENTCommon::alert(kSendFailed);
    }
}

SettingsPages::CapacityTexts SettingsPages::capacityTexts(
    const std::optional<std::string>& spacecapacity,
    const std::optional<std::string>& spaceextcapacity,
    const std::optional<std::string>& usedspacecapacity) {
    // added in double: two capacities near the float limit stay a finite total
    double total = static_cast<double>(bytes(spacecapacity)) + bytes(spaceextcapacity);
    // Example: capacity "10737418240", no extra capacity, used "5368709120" gives " 10.00 G", "
    // 5.00 G" and a free share of 50, shown " 50.0 %".
    double used = bytes(usedspacecapacity);
    // With a total of 0 the division gives infinity or NaN (0/0), so the share is not finite; a
    // used value above the total gives a negative share, which is still shown.
    double freeShare = (1 - used / total) * 100;
    bool shareKnown = total > 0 && std::isfinite(total) && std::isfinite(freeShare);
    // Dividing by 1024 three times turns bytes into gibibytes.
    return {format(" %.2f G", total / 1024 / 1024 / 1024),
            format(" %.2f G", used / 1024 / 1024 / 1024),
            shareKnown ? format(" %.1f %%", freeShare) : kNoShare};
}

std::string SettingsPages::feedbackAddress(const std::string& mail, const std::string& userName) {
    // The scheme and the "?", "=" and "&" separators stay literal; only the filled-in parts are
    // escaped.
    return "mailto:" + UrlEscape::escapeValue(mail) +
           "?subject=" + UrlEscape::escapeValue(kFeedbackSubject) +
           "&body=" + UrlEscape::escapeUrl("<br><br>来自用户 ") + UrlEscape::escapeValue(userName);
}

}  // namespace kelvo
