#pragma once

#include <memory>

#include <QPointer>

#include "ui/kit/views/ViewController.h"

class QWidget;

namespace kelvo {

class InitClient;
class MyKelvoViewController;
class WebViewController;

// The first screen: loads the settings, registers the client when needed, signs the user
// in (or in again with a remembered session), makes sure the photo folders exist on the
// service, opens the main screen over itself and signs the user out again.
class LoginViewController : public ViewController {
  public:
    static constexpr int kKeyboardShift = 160;
    static constexpr double kKeyboardSeconds = 0.3;
    static constexpr const char* kPhotoFolder = "/Netdisk/照片";

    LoginViewController();
    ~LoginViewController() override;
    std::string targetName() const override { return "LoginViewController"; }

    // Screen actions.
    void login();
    void autoLogin();
    void regist();
    void forgetPassword();
    void changeScr(int orientation);
    // Called by the main screen.
    void logout();

    // Keyboard handling.
    void textFieldDidBeginEditing();
    bool textFieldShouldReturn();
    void showKeyboard();
    void removeKeyboard();
    void keyboardWillHide();
    void touchesBegan();

    bool shouldAutorotateToInterfaceOrientation(int orientation) override;
    void willAnimateRotationToInterfaceOrientation(int orientation, double duration) override;

    int current() const { return current_; }
    bool isAutoLogin() const { return isAutoLogin_; }
    bool keyboardIsShowing() const { return keyboardIsShowing_; }
    QWidget* welCome() const { return welCome_; }
    std::shared_ptr<MyKelvoViewController> myKelvo() const { return myKelvo_; }
    std::shared_ptr<WebViewController> urlView() const { return urlView_; }
    std::shared_ptr<InitClient> iClient() const { return iClient_; }

  protected:
    QWidget* loadView() override;
    void viewDidLoad() override;

  private:
    void registerHandlers();
    void bindActions();
    void startAutomaticSignIn();
    void initCallBack(const std::string& result);
    void logined(const std::string& result);
    void loadKelvo();
    void loadKelvoFailed(const std::string& message);
    void loadKelvoStep2(const Value& result);
    void loadKelvoStep3();
    void showMyKelvo(const Value& result);
    void mkfile();
    void openMyKelvo();
    void openBrowser(const std::string& address);
    void registrationFailed(const std::string& result);
    void removeWelcome();
    void moveForKeyboard(bool up);
    std::string deviceFolder() const;

    int current_ = 3;
    std::shared_ptr<InitClient> iClient_;
    QPointer<QWidget> welCome_;
    bool keyboardIsShowing_ = false;
    bool isAutoLogin_ = false;
    std::shared_ptr<MyKelvoViewController> myKelvo_;
    std::shared_ptr<WebViewController> urlView_;
    // between a good sign-in and the main screen, while the photo folders are prepared
    bool preparing_ = false;
};

}  // namespace kelvo
