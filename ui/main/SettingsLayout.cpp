/*
 * Describes each settings page as a static table of elements, each with a tag, a parent tag, a
 * kind, landscape and portrait frames, and picture names. build() creates a page's elements in
 * list order under their parents, where tag 0 means the content widget itself, so a parent must
 * come before its children; it then calls apply(). apply() alone repositions existing elements and
 * swaps their pictures for a new orientation, skipping tags it cannot find. name(), item() and
 * menu() map between item indexes and the names in kNames.
 */
#include "ui/main/SettingsLayout.h"

#include <algorithm>
#include <cmath>

#include "ui/kit/views/Button.h"
#include "ui/kit/views/ImageView.h"
#include "ui/kit/views/Label.h"
#include "ui/kit/views/Switch.h"
#include "ui/kit/views/TextField.h"
#include "ui/kit/views/View.h"

namespace kelvo {

namespace {

using S = SettingsLayout;
using K = SettingsLayout::Kind;

// The same grey as the password fields' stylesheet colour #555555.
const QColor kDarkGrey(0x55, 0x55, 0x55);

// The index order here must match the page order in pages().
constexpr const char* kNames[S::kItemCount] = {
    "帐号",     "用户等级", "容量",           "版本",     "只在wifi环境下下载",
    "修改密码", "版权信息", "关于Tavori网盘", "意见反馈",
};

// These helpers fill the Element aggregate in field order; fontSize stays 0 for everything but
// labels.
S::Element picture(int tag, int parent, QRect landscape, QRect portrait, const char* name,
                   const char* portraitName) {
    return {tag, parent, K::Picture, landscape, portrait, name, portraitName, 0};
}

S::Element label(int tag, int parent, QRect landscape, QRect portrait, double size) {
    return {tag, parent, K::Label, landscape, portrait, "", "", size};
}

S::Element plain(int tag, int parent, K kind, QRect landscape, QRect portrait) {
    return {tag, parent, kind, landscape, portrait, "", "", 0};
}

// a page of one picture with one label on it
std::vector<S::Element> pictureWithText(const char* name, const char* portraitName,
                                        QRect portraitPicture, QRect text, double size) {
    // The picture's landscape frame is fixed and only its portrait frame varies; the label is a
    // child of the picture with one frame for both orientations.
    return {picture(S::kPicture, 0, QRect(65, 35, 604, 48), portraitPicture, name, portraitName),
            label(S::kText, S::kPicture, text, text, size)};
}

// Three rows, each a Row container holding a picture and a secure text field, followed by a
// top-level confirm button.
std::vector<S::Element> passwordPage() {
    struct Row {
        int row;
        int picture;
        int field;
        int y;
        const char* name;
        const char* portraitName;
        int portraitHeight;
        QRect field_;
    };
    const Row rows[] = {
        {S::kOldRow, S::kOldPicture, S::kOldPassword, 35, "旧密码", "旧密码2", 54,
         QRect(85, 13, 200, 40)},
        {S::kNewRow, S::kNewPicture, S::kNewPassword, 113, "新密码", "新密码2", 66,
         QRect(85, 18, 200, 40)},
        {S::kConfirmRow, S::kConfirmPicture, S::kConfirmPassword, 191, "确认密码", "确认密码2", 55,
         QRect(100, 18, 200, 40)},
    };
    std::vector<S::Element> page;
    for (const Row& row : rows) {
        // upright, a row is as tall as its picture: a child is clipped to its parent here, and
        // the pictures are taller than the 48 points of a landscape row
        page.push_back(plain(row.row, 0, K::Row, QRect(65, row.y, 604, 48),
                             QRect(32, row.y, 604, std::max(48, row.portraitHeight))));
        page.push_back(picture(row.picture, row.row, QRect(0, 0, 604, 48),
                               QRect(0, 0, 405, row.portraitHeight), row.name, row.portraitName));
        // The field keeps one frame in both orientations, relative to its row.
        page.push_back(plain(row.field, row.row, K::Field, row.field_, row.field_));
    }
    page.push_back({S::kConfirmButton, 0, K::Button, QRect(555, 269, 112, 36),
                    QRect(300, 269, 112, 36), "设置页面确认按钮", "设置页面确认按钮", 0});
    return page;
}

const std::vector<std::vector<S::Element>>& pages() {
    // Built once, on first use. The pages follow kNames order, and the last item's page is empty,
    // so build() adds nothing for it.
    static const std::vector<std::vector<S::Element>> table{
        pictureWithText("帐号", "帐号2", QRect(32, 35, 405, 51), QRect(65, 3, 250, 40), 15),
        pictureWithText("用户等级", "用户等级2", QRect(32, 35, 405, 48), QRect(95, 3, 250, 40),
                        14.5),
        {
            picture(S::kPicture, 0, QRect(65, 35, 604, 208), QRect(32, 40, 405, 203), "容量",
                    "容量2"),
            label(S::kText, S::kPicture, QRect(65, 5, 250, 40), QRect(65, 5, 250, 40), 15),
            label(S::kUsed, S::kPicture, QRect(65, 84, 250, 40), QRect(65, 82, 250, 40), 15),
            label(S::kFree, S::kPicture, QRect(65, 163, 250, 40), QRect(65, 159, 250, 40), 15),
        },
        pictureWithText("版本", "版本2", QRect(32, 35, 405, 48), QRect(65, 3, 250, 40), 15),
        {
            plain(S::kWifiRow, 0, K::Row, QRect(65, 35, 604, 48), QRect(32, 35, 604, 48)),
            picture(S::kWifiPicture, S::kWifiRow, QRect(0, 0, 604, 48), QRect(0, 0, 405, 48),
                    "只在wifi情况下下载", "只在wifi情况下下载2"),
            plain(S::kWifiSwitch, S::kWifiRow, K::Switch, QRect(500, 8, 200, 40),
                  QRect(300, 8, 200, 40)),
        },
        passwordPage(),
        {picture(S::kPicture, 0, QRect(65, 35, 604, 331), QRect(32, 35, 405, 446), "版权内容",
                 "版权内容2")},
        {picture(S::kPicture, 0, QRect(65, 35, 604, 103), QRect(32, 35, 405, 122), "关于Tavori网盘",
                 "关于Tavori网盘2")},
        {},
    };
    return table;
}

QWidget* make(const S::Element& element, QWidget* parent) {
    switch (element.kind) {
        case K::Picture:
            return new ImageView(parent);
        case K::Label: {
            auto* text = new Label(parent);
            text->setTextColor(kDarkGrey);
            QFont font = text->font();
            // Whole sizes become pixel sizes. 14.5 becomes a point size instead: at 96 dpi that is
            // 14.5 × 72 / 96 = 10.875 points.
            if (element.fontSize == std::floor(element.fontSize)) {
                font.setPixelSize(static_cast<int>(element.fontSize));
            } else {
                // a pixel size is whole; a point size reaches the half point
                font.setPointSizeF(element.fontSize * 72.0 / text->logicalDpiY());
            }
            text->setFont(font);
            return text;
        }
        case K::Row:
            return new QWidget(parent);
        case K::Switch:
            return new Switch(parent);
        case K::Field: {
            // Password fields hide their text and draw no frame or background over the row
            // picture.
            auto* field = new TextField(parent);
            field->setSecureTextEntry(true);
            field->setFrame(false);
            field->setStyleSheet("background: transparent; color: #555555;");
            return field;
        }
        case K::Button:
            return new Button(parent);
    }
    return nullptr;
}

}  // namespace

// An index out of range gives an empty string.
const char* SettingsLayout::name(int item) {
    return item >= 0 && item < kItemCount ? kNames[item] : "";
}

// Exact match only; an unknown name gives −1.
int SettingsLayout::item(const std::string& name) {
    for (int i = 0; i < kItemCount; ++i) {
        if (name == kNames[i]) {
            return i;
        }
    }
    return -1;
}

// One {"name": …} record per item, in index order.
Json SettingsLayout::menu() {
    Json records = Json::array();
    for (const char* itemName : kNames) {
        records.push_back(Json{{"name", itemName}});
    }
    return records;
}

const std::vector<SettingsLayout::Element>& SettingsLayout::elements(int item) {
    static const std::vector<Element> none;
    // An out-of-range item gets the empty list, so build and apply do nothing for it.
    return item >= 0 && item < kItemCount ? pages()[item] : none;
}

void SettingsLayout::build(QWidget* content, int item, int orientation) {
    for (const Element& element : elements(item)) {
        // The parent is looked up by tag among the widgets already made, which is why list order
        // matters.
        QWidget* parent =
            element.parent == 0 ? content : View::viewWithTag(content, element.parent);
        QWidget* widget = make(element, parent);
        View::setTag(widget, element.tag);
        widget->show();
    }
    apply(content, item, orientation);
}

void SettingsLayout::apply(QWidget* content, int item, int orientation) {
    bool portrait = isPortrait(orientation);
    for (const Element& element : elements(item)) {
        QWidget* widget = View::viewWithTag(content, element.tag);
        // Tags not present in the content widget are skipped.
        if (!widget) {
            continue;
        }
        View::setFrame(widget, portrait ? element.portrait : element.landscape);
        // The picture name is used only by pictures and buttons; other kinds ignore it.
        const char* pictureName = portrait ? element.portraitPicture : element.landscapePicture;
        if (element.kind == Kind::Picture) {
            static_cast<ImageView*>(widget)->setImage(QString::fromUtf8(pictureName));
        } else if (element.kind == Kind::Button) {
            static_cast<Button*>(widget)->setImage(QString::fromUtf8(pictureName));
        }
    }
}

}  // namespace kelvo
