/*
 * Places the login screen's elements from one table that holds a landscape origin, a portrait
 * origin and a single size for each element. build creates and tags every element and gives each
 * element in the table its landscape geometry. apply later moves only those elements' origins for
 * an orientation, and in portrait it also sets the root frame and swaps the background. Elements
 * are found again through their tags, so build must run on a view before apply or any of the
 * lookups here.
 */
#include "ui/login/LoginScreenLayout.h"

#include <map>

#include <QLabel>

#include "ui/kit/views/Button.h"
#include "ui/kit/views/ImageView.h"
#include "ui/kit/views/Label.h"
#include "ui/kit/views/TextField.h"
#include "ui/kit/views/View.h"
#include "ui/kit/views/ViewController.h"

namespace kelvo {

namespace {

// One element's origin in each orientation; the size is shared by both.
struct Place {
    QPoint landscape;
    QPoint portrait;
    QSize size;
};

// origins from the layout table; the panel's fields are placed inside the panel
const std::map<int, Place>& places() {
    // Built on the first call and reused afterwards; the panel's fields have coordinates relative
    // to the panel.
    static const std::map<int, Place> table{
        {LoginScreenLayout::kPanel, {{316, 296}, {204, 422}, {392, 120}}},
        {LoginScreenLayout::kAccount, {{94, 33}, {89, 35}, {270, 32}}},
        {LoginScreenLayout::kPassword, {{94, 82}, {89, 83}, {270, 32}}},
        {LoginScreenLayout::kCheckBox, {{330, 432}, {204, 559}, {22, 22}}},
        {LoginScreenLayout::kLogin, {{595, 422}, {456, 551}, {110, 40}}},
        {LoginScreenLayout::kRegister, {{322, 485}, {206, 692}, {120, 30}}},
        {LoginScreenLayout::kForgotten, {{525, 485}, {409, 692}, {120, 30}}},
        {LoginScreenLayout::kCaption, {{356, 425}, {226, 555}, {80, 36}}},
    };
    return table;
}

// Captions sit at x 24 inside the panel; the two y values passed in match the fields' landscape
// rows.
QLabel* fieldCaption(const QString& text, int y, QWidget* panel) {
    auto* caption = new Label(text, panel);
    caption->setGeometry(24, y, 64, 32);
    caption->setStyleSheet("color: #5A6270; font-size: 16px; background: transparent;");
    return caption;
}

// Gets no geometry here; the final loop in build gives it its frame from the table.
Button* linkButton(const QString& title, int tag, QWidget* view) {
    auto* button = new Button(view);
    button->setTitle(title, QColor(0x2F, 0x7B, 0xE5));
    button->setTitleFontSize(15);
    View::setTag(button, tag);
    return button;
}

}  // namespace

QPoint LoginScreenLayout::origin(int tag, bool landscape) {
    // A tag missing from the table, such as the background, makes at() throw std::out_of_range.
    const Place& place = places().at(tag);
    return landscape ? place.landscape : place.portrait;
}

QSize LoginScreenLayout::size(int tag) {
    return places().at(tag).size;
}

void LoginScreenLayout::build(QWidget* view) {
    auto* background = new ImageView(view);
    View::setTag(background, kBackground);
    // The background is not in the table, so it is sized here and again in apply.
    background->setGeometry(0, 0, 1024, 748);
    background->setImage(kLandscapeBackground);

    auto* panel = new QWidget(view);
    View::setTag(panel, kPanel);
    // The object name keeps the stylesheet rule to the panel, so the fields and captions inside it
    // get no border; WA_StyledBackground lets a plain QWidget paint that background.
    panel->setObjectName("loginPanel");
    panel->setAttribute(Qt::WA_StyledBackground);
    panel->setStyleSheet(
        "#loginPanel { background: white; border: 1px solid #D5DAE1; border-radius: 10px; }");
    fieldCaption("账号", 33, panel);
    fieldCaption("密码", 82, panel);
    auto* rule = new QWidget(panel);
    // A one-pixel divider between the account row and the password row.
    rule->setGeometry(16, 72, 360, 1);
    rule->setStyleSheet("background: #E3E7EC;");

    auto* account = new TextField(panel);
    View::setTag(account, kAccount);
    account->setPlaceholderText("邮箱或用户名");
    auto* password = new TextField(panel);
    View::setTag(password, kPassword);
    password->setPlaceholderText("密码");
    password->setSecureTextEntry(true);

    // The check box and the sign-in button are children of the root view, not the panel, so their
    // origins in the table are in the view's coordinates.
    auto* checkBox = new Button(view);
    View::setTag(checkBox, kCheckBox);
    checkBox->setImage(kUnticked);

    auto* login = new Button(view);
    View::setTag(login, kLogin);
    login->setTitle("登 录", Qt::white);
    login->setTitleFontSize(17);
    login->setFill(QColor(0x2F, 0x7B, 0xE5));

    linkButton("注册新帐号", kRegister, view);
    linkButton("忘记密码?", kForgotten, view);
    auto* caption = linkButton("记住我", kCaption, view);
    // Made as a link button, then retitled in a darker colour than the links.
    caption->setTitle("记住我", QColor(0x3A, 0x40, 0x48));

    // Every tag in the table was created above, so each lookup finds an element to place.
    for (const auto& [tag, place] : places()) {
        QWidget* element = View::viewWithTag(view, tag);
        element->setGeometry(QRect(place.landscape, place.size));
    }
}

void LoginScreenLayout::apply(QWidget* view, int orientation) {
    bool landscape = ViewController::isLandscape(orientation);
    if (!landscape) {
        // Only portrait sets the root frame: code 1 places it 20 pixels down, and the other
        // portrait codes place it at the top.
        View::setFrame(view, orientation == 1 ? QRect(0, 20, 768, 1004) : QRect(0, 0, 768, 1004));
    }
    auto* background = static_cast<ImageView*>(View::viewWithTag(view, kBackground));
    background->setGeometry(landscape ? QRect(0, 0, 1024, 748) : QRect(0, 0, 768, 1004));
    background->setImage(landscape ? kLandscapeBackground : kPortraitBackground);
    for (const auto& [tag, place] : places()) {
        QWidget* element = View::viewWithTag(view, tag);
        QPoint at = landscape ? place.landscape : place.portrait;
        // Only the origin moves; sizes stay as build set them.
        View::setOrigin(element, at.x(), at.y());
    }
}

TextField* LoginScreenLayout::account(QWidget* view) {
    // The cast is unchecked, so the tagged element must be of this type; build makes it so.
    return static_cast<TextField*>(View::viewWithTag(view, kAccount));
}

TextField* LoginScreenLayout::password(QWidget* view) {
    return static_cast<TextField*>(View::viewWithTag(view, kPassword));
}

Button* LoginScreenLayout::button(QWidget* view, int tag) {
    return static_cast<Button*>(View::viewWithTag(view, tag));
}

}  // namespace kelvo
