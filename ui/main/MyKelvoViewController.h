#pragma once

#include <memory>

#include "ui/kit/ViewController.h"

class QWidget;

namespace kelvo {

class Button;
class LoginViewController;

// The main screen, laid over the login screen after sign-in. For now it holds its bottom
// bar with the six section buttons and the sign-out button; the sections come later.
class MyKelvoViewController : public ViewController {
  public:
    static constexpr int kSignOutTag = 999;
    static constexpr int kFirstSection = 101;
    static constexpr int kLastSection = 106;
    static constexpr const char* kSignOutQuestion = "您确定要退出吗？";

    MyKelvoViewController();
    std::string targetName() const override { return "MyKelvoViewController"; }

    void setLoginViewController(const std::shared_ptr<LoginViewController>& login) {
        login_ = login;
    }
    void setCurrent(int current) { current_ = current; }
    int current() const { return current_; }
    int currentWidth() const { return currentWidth_; }
    int currentHeight() const { return currentHeight_; }

    void changeScr(int orientation);
    // The sign-out button: asks, and signs out for "确定".
    void logout();
    void alertViewClickedButtonAtIndex(int alert, int index);

    QWidget* bottomBar() const { return view3_; }

  protected:
    QWidget* loadView() override;
    void viewDidLoad() override;

  private:
    std::weak_ptr<LoginViewController> login_;
    int current_ = 3;
    int currentWidth_ = 1024;
    int currentHeight_ = 768;
    QWidget* view3_ = nullptr;
};

}  // namespace kelvo
