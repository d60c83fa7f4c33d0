#include "ui/main/MyKelvoViewController.h"

#include <array>

#include "ui/kit/AlertView.h"
#include "ui/kit/Button.h"
#include "ui/kit/View.h"
#include "ui/login/LoginViewController.h"

namespace kelvo {

namespace {

constexpr int kSignOutAlert = 1;

struct Section {
    int tag;
    const char* picture;
    const char* selected;
    int landscapeX;
    int portraitX;
};

constexpr std::array<Section, 6> kSections{{
    {101, "未选我的网盘按钮", "已选我的网盘按钮", 305, 160},
    {102, "未选Lumo按钮", "已选Lumo按钮", 381, 236},
    {103, "未选相册备份按钮", "已选相册备份按钮", 452, 307},
    {104, "未选最近修改按钮", "已选最近修改按钮", 527, 382},
    {105, "未选浏览记录按钮", "已选浏览记录按钮", 604, 459},
    {106, "未选设置按钮", "已选设置按钮", 677, 532},
}};

}  // namespace

MyKelvoViewController::MyKelvoViewController() {
    handle("alertView:clickedButtonAtIndex:", [this](const Value& v) {
        alertViewClickedButtonAtIndex(kSignOutAlert, std::stoi(v.text()));
    });
}

QWidget* MyKelvoViewController::loadView() {
    auto* view = new QWidget;
    view->setObjectName("myKelvo");
    view->setAttribute(Qt::WA_StyledBackground);
    view->setStyleSheet("#myKelvo { background: white; }");
    view->setGeometry(0, 0, 1024, 748);
    return view;
}

void MyKelvoViewController::viewDidLoad() {
    view3_ = new QWidget(view());
    view3_->setObjectName("bottomBar");
    view3_->setAttribute(Qt::WA_StyledBackground);
    view3_->setStyleSheet("#bottomBar { background: #F2F4F7; border-top: 1px solid #D5DAE1; }");
    for (const Section& section : kSections) {
        auto* button = new Button(view3_);
        View::setTag(button, section.tag);
        button->setImage(section.picture);
        button->setImage(section.selected, Button::State::Selected);
        button->setSelected(section.tag == kFirstSection);
    }
    auto* signOut = new Button(view3_);
    View::setTag(signOut, kSignOutTag);
    signOut->setTitle("退出", QColor(0xD0, 0x3B, 0x3B));
    signOut->setTitleFontSize(15);
    signOut->addAction([this] { logout(); });
    changeScr(current_);
}

void MyKelvoViewController::changeScr(int orientation) {
    if (orientation < 1 || orientation > 4) {
        return;
    }
    current_ = orientation;
    bool landscape = isLandscape(orientation);
    currentWidth_ = landscape ? 1024 : 768;
    currentHeight_ = landscape ? 768 : 1024;
    View::setFrame(view(), landscape ? QRect(0, 0, 1024, 748) : QRect(0, 0, 768, 1004));
    View::setFrame(view3_, landscape ? QRect(0, 698, 1024, 51) : QRect(0, 956, 768, 51));
    for (const Section& section : kSections) {
        int x = landscape ? section.landscapeX : section.portraitX;
        int y = section.tag == 104 ? 5 : 4;
        View::setFrame(View::viewWithTag(view3_, section.tag), QRect(x, y, 56, 44));
    }
    View::setFrame(View::viewWithTag(view3_, kSignOutTag),
                   landscape ? QRect(968, 4, 56, 44) : QRect(711, 4, 56, 44));
}

void MyKelvoViewController::logout() {
    std::weak_ptr<Target> self = shared_from_this();
    auto* alert =
        new AlertView("", kSignOutQuestion, {"取消", "确定"}, [self](int index, const QString&) {
            if (auto screen = self.lock()) {
                screen->call("alertView:clickedButtonAtIndex:", Value(std::to_string(index)));
            }
        });
    alert->show();
}

void MyKelvoViewController::alertViewClickedButtonAtIndex(int alert, int index) {
    if (alert != kSignOutAlert || index != 1) {
        return;
    }
    if (auto login = login_.lock()) {
        login->logout();
    }
}

}  // namespace kelvo
