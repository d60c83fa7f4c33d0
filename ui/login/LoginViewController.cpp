/*
 * Runs the login screen: it builds the view from LoginScreenLayout, restores the saved account
 * from Config, and either reuses a stored session or waits for the user. Services answer by name,
 * and registerHandlers maps each answer to a method. A manual sign-in runs login, then logined,
 * then a chain over the photo folders (loadKelvo, loadKelvoStep2, then either showMyKelvo or
 * loadKelvoStep3 and mkfile). The chain ends by laying the main screen over this one. preparing_
 * lets only the current chain go on and myKelvo_ prevents a second main screen; orientation
 * changes are forwarded to any screen laid over this one.
 */
#include "ui/login/LoginViewController.h"

#include <QApplication>
#include <QMouseEvent>

#include "app/ConfigFile.h"
#include "app/IZENTCommon.h"
#include "app/Log.h"
#include "beans/Config.h"
#include "files/FileManager.h"
#include "service/InitClient.h"
#include "service/UserInfo.h"
#include "transfer/SignOut.h"
#include "ui/kit/views/AlertView.h"
#include "ui/kit/views/Button.h"
#include "ui/kit/views/DeviceWindow.h"
#include "ui/kit/views/ImageView.h"
#include "ui/kit/views/TextField.h"
#include "ui/kit/views/View.h"
#include "ui/login/LoginScreenLayout.h"
#include "ui/login/WebViewController.h"
#include "ui/main/MyKelvoViewController.h"

namespace kelvo {

namespace {

// The login screen's view: a touch on it takes the focus from the fields.
class LoginView : public QWidget {
  public:
    // touched must hold a callable: calling an empty std::function throws std::bad_function_call
    // on the first press.
    explicit LoginView(std::function<void()> touched) : touched_(std::move(touched)) {}

  protected:
    void mousePressEvent(QMouseEvent* event) override {
        // Runs before the base handling, so any press on the bare screen takes the focus from both
        // fields.
        touched_();
        QWidget::mousePressEvent(event);
    }

  private:
    std::function<void()> touched_;
};

// None also counts as missing, so a listing that returns nothing leads to the folder being
// created.
bool isMissing(const Value& result) {
    // the service's "is not exist" arrives as an empty list
    return result.isNone() ||
           (result.isJson() && result.json().is_array() && result.json().empty());
}

}  // namespace

LoginViewController::LoginViewController() {
    registerHandlers();
}

LoginViewController::~LoginViewController() = default;

void LoginViewController::registerHandlers() {
    // The callback names passed to the services, such as "initCallBack" and "logined", are these
    // keys without the trailing colon.
    handle("initCallBack:", [this](const Value& v) { initCallBack(v.text()); });
    handle("logined:", [this](const Value& v) { logined(v.text()); });
    handle("loadKelvo:", [this](const Value&) { loadKelvo(); });
    handle("loadKelvoFailed:", [this](const Value& v) { loadKelvoFailed(v.text()); });
    // a refused look-up or creation of the photo folders ends the preparation as well
    handle("fileRequestFailed:", [this](const Value& v) { loadKelvoFailed(v.text()); });
    handle("loadKelvoStep2:", [this](const Value& v) { loadKelvoStep2(v); });
    handle("loadKelvoStep3:", [this](const Value&) { loadKelvoStep3(); });
    handle("showMyKelvo:", [this](const Value& v) { showMyKelvo(v); });
    handle("mkfile:", [this](const Value&) { mkfile(); });
    // A sign-out from the main screen comes back here to drop that screen and refill the fields.
    handle(MyKelvoViewController::kLoginSignOut, [this](const Value&) { logout(); });
}

QWidget* LoginViewController::loadView() {
    auto* view = new LoginView([this] { touchesBegan(); });
    view->setAttribute(Qt::WA_StyledBackground);
    // the selector keeps the rule to this view: the screens laid over it keep their colours
    view->setObjectName("loginView");
    view->setStyleSheet("#loginView { background: white; }");
    LoginScreenLayout::build(view);
    return view;
}

void LoginViewController::bindActions() {
    QWidget* screen = view();
    LoginScreenLayout::button(screen, LoginScreenLayout::kLogin)->addAction([this] { login(); });
    LoginScreenLayout::button(screen, LoginScreenLayout::kRegister)->addAction([this] {
        regist();
    });
    LoginScreenLayout::button(screen, LoginScreenLayout::kForgotten)->addAction([this] {
        forgetPassword();
    });
    // The check box and its caption both toggle remember me.
    LoginScreenLayout::button(screen, LoginScreenLayout::kCheckBox)->addAction([this] {
        autoLogin();
    });
    LoginScreenLayout::button(screen, LoginScreenLayout::kCaption)->addAction([this] {
        autoLogin();
    });
    TextField* account = LoginScreenLayout::account(screen);
    TextField* password = LoginScreenLayout::password(screen);
    for (TextField* field : {account, password}) {
        field->onBeganEditing([this] { textFieldDidBeginEditing(); });
    }
    // Enter gives the keyboard back as on the device and, on a desktop keyboard, signs in
    // once both fields are filled; Tab walks account, password, remember me, sign in
    for (TextField* field : {account, password}) {
        field->onShouldReturn([this, field, account, password] {
            field->resignFirstResponder();
            const bool answer = textFieldShouldReturn();
            if (!account->text().isEmpty() && !password->text().isEmpty()) {
                login();
            }
            return answer;
        });
    }
    Button* checkBox = LoginScreenLayout::button(screen, LoginScreenLayout::kCheckBox);
    Button* signIn = LoginScreenLayout::button(screen, LoginScreenLayout::kLogin);
    for (Button* button : {checkBox, signIn}) {
        // Buttons take keyboard focus only with this policy, which the Tab order below relies on.
        button->setFocusPolicy(Qt::StrongFocus);
    }
    QWidget::setTabOrder(account, password);
    QWidget::setTabOrder(password, checkBox);
    QWidget::setTabOrder(checkBox, signIn);
    if (DeviceWindow* window = DeviceWindow::current()) {
        // With the view as context, the connection ends when the view is destroyed.
        QObject::connect(window, &DeviceWindow::keyboardWillHide, view(),
                         [this] { keyboardWillHide(); });
    }
}

void LoginViewController::viewDidLoad() {
    current_ = interfaceOrientation();
    // Starts from the portrait frame below a 20-pixel status bar, before any orientation is
    // applied.
    View::setFrame(view(), QRect(0, 20, 768, 1004));

    // A cover laid over the whole screen until a client is known; removeWelcome takes it away.
    auto* cover = new ImageView(view());
    cover->setPattern("Default");
    View::setFrame(cover, LoginScreenLayout::kWelcomeFrame);
    View::addSubview(view(), cover);
    welCome_ = cover;

    iClient_ = InitClient::initWithTarget(shared_from_this());
    auto config = Config::config();
    // A stored client or secret longer than nine characters counts as registered: both go to the
    // session and the cover is dropped; otherwise the client is registered and initCallBack
    // answers.
    if (config->client.value_or("").size() > 9 || config->secret.value_or("").size() > 9) {
        IZENTCommon::session().set("secret", config->secret.value_or(""));
        IZENTCommon::session().set("client", config->client.value_or(""));
        removeWelcome();
    } else {
        iClient_->initClient("initCallBack");
    }
    bindActions();

    TextField* account = LoginScreenLayout::account(view());
    TextField* password = LoginScreenLayout::password(view());
    Button* checkBox = LoginScreenLayout::button(view(), LoginScreenLayout::kCheckBox);
    const std::string session = config->session.value_or("");
    account->setText(QString::fromStdString(config->userName.value_or("")));
    // An automatic sign-in needs the flag set to 1 and a stored session that is neither empty nor
    // "(null)".
    if (config->isAutoLogin == 1 && config->session && !session.empty() && session != "(null)") {
        isAutoLogin_ = true;
        IZENTCommon::session().set("session", session);
        password->setText(QString::fromStdString(config->passWord.value_or("")));
        checkBox->setImage(LoginScreenLayout::kTicked);
        startAutomaticSignIn();
    } else {
        isAutoLogin_ = false;
        // Without remember me no password is shown, even one left in the config.
        password->clear();
        checkBox->setImage(LoginScreenLayout::kUnticked);
    }
}

void LoginViewController::startAutomaticSignIn() {
    // Does not call login: it reuses the stored session, opens the main screen at once and lays it
    // out for the orientation now.
    IZENTCommon::userPath(LoginScreenLayout::account(view())->text().toStdString());
    UserInfo::userInfo(shared_from_this())->getInfo("nil");
    Log::line("session:" + IZENTCommon::session().value("session"));
    openMyKelvo();
    current_ = interfaceOrientation();
    changeScr(current_);
}

void LoginViewController::removeWelcome() {
    // A second call finds the pointer already cleared and does nothing.
    if (welCome_) {
        View::removeFromSuperview(welCome_);
        welCome_->deleteLater();
        welCome_ = nullptr;
    }
}

void LoginViewController::initCallBack(const std::string& result) {
    // Any reply other than "YES" counts as a failure, and its text is shown to the user.
    if (result == "YES") {
        auto config = Config::config();
        // Kept in the config so that the next start passes the length check in viewDidLoad and
        // skips registration.
        config->secret = IZENTCommon::session().value("secret");
        config->client = IZENTCommon::session().value("client");
        config->update();
        removeWelcome();
        return;
    }
    registrationFailed(result);
}

void LoginViewController::registrationFailed(const std::string& result) {
    Log::line("生成客户端失败");
    auto* alert = new AlertView(QString::fromStdString(result), "生成客户端失败", {"确定"},
                                [](int, const QString&) {
                                    // without a client nothing can be done: the program ends
                                    QApplication::exit(0);
                                });
    alert->show();
}

void LoginViewController::autoLogin() {
    Button* checkBox = LoginScreenLayout::button(view(), LoginScreenLayout::kCheckBox);
    // The image follows the old value, and then the flag flips.
    checkBox->setImage(isAutoLogin_ ? LoginScreenLayout::kUnticked : LoginScreenLayout::kTicked);
    isAutoLogin_ = !isAutoLogin_;
}

void LoginViewController::login() {
    TextField* account = LoginScreenLayout::account(view());
    TextField* password = LoginScreenLayout::password(view());
    // The account is checked before the password, so only one alert shows at a time.
    const char* empty = account->text().isEmpty()    ? "用户名不能为空！"
                        : password->text().isEmpty() ? "密码不能为空！"
                                                     : nullptr;
    if (empty) {
        (new AlertView("", empty, {" 确定"}, nullptr))->show();
        return;
    }
    removeKeyboard();
    account->resignFirstResponder();
    password->resignFirstResponder();

    const std::string name = account->text().toStdString();
    const std::string secret = password->text().toStdString();
    IZENTCommon::userPath(name);
    auto config = Config::config();
    config->userName = name;
    // Remember me keeps the password; otherwise the password and session are wiped, so the next
    // start shows an empty password and does not sign in by itself.
    if (isAutoLogin_) {
        config->isAutoLogin = 1;
        config->passWord = secret;
    } else {
        config->isAutoLogin = 0;
        config->passWord = "";
        config->session = "";
    }
    config->update();
    // Cleared until logined succeeds, so answers from an earlier folder chain are ignored in the
    // meantime.
    preparing_ = false;
    iClient_->login(name, secret, "logined");
    IZENTCommon::sampleLoading(shared_from_this(), std::string("正在登陆"));
}

void LoginViewController::logined(const std::string& result) {
    if (result != "YES") {
        // The service's reply text is handed to unLoading, as loadKelvoFailed also does.
        IZENTCommon::unLoading(result, 2);
        return;
    }
    auto config = Config::config();
    // Only a remembered sign-in stores the new session for the next start.
    if (config->isAutoLogin == 1) {
        config->session = IZENTCommon::session().value("session");
        config->update();
    }
    Log::line("自动登陆:" + std::to_string(config->isAutoLogin));
    if (DeviceWindow* window = DeviceWindow::current()) {
        window->setStatusBarHidden(false);
    }
    // Opens the folder chain; loadKelvo and the steps after it check this flag.
    preparing_ = true;
    UserInfo::userInfo(shared_from_this())->getInfo("loadKelvo", "loadKelvoFailed");
}

void LoginViewController::loadKelvoFailed(const std::string& message) {
    // the account or its photo folders could not be read: the user may try again
    preparing_ = false;
    IZENTCommon::unLoading(message, 2);
}

void LoginViewController::loadKelvo() {
    if (!preparing_) {
        return;
    }
    // Asks for the photo folder's listing; loadKelvoStep2 decides from it whether the folder must
    // be created.
    FileManager::manager(shared_from_this())->fileInfo(kPhotoFolder, "loadKelvoStep2");
}

std::string LoginViewController::deviceFolder() const {
    // The photo folder's subfolder named after the device model.
    return std::string(kPhotoFolder) + "/" + IZENTCommon::deviceModel();
}

void LoginViewController::loadKelvoStep2(const Value& result) {
    auto manager = FileManager::manager(shared_from_this());
    // A missing photo folder is created, then step 3 creates the device folder and ends in mkfile;
    // a present one leads to listing the device folder, and showMyKelvo decides.
    if (isMissing(result)) {
        manager->createFolder(kPhotoFolder, "loadKelvoStep3");
    } else {
        manager->fileInfo(deviceFolder(), "showMyKelvo");
    }
}

void LoginViewController::loadKelvoStep3() {
    FileManager::manager(shared_from_this())->createFolder(deviceFolder(), "mkfile");
}

void LoginViewController::mkfile() {
    // the device folder now exists; the main screen opens unless it already has
    if (preparing_ && !myKelvo_) {
        preparing_ = false;
        openMyKelvo();
        Log::line("登陆:" + std::to_string(current_));
        // showMyKelvo opens the screen under the same guard, so whichever of the two runs first
        // opens it and the other does nothing.
        myKelvo_->changeScr(current_);
    }
}

void LoginViewController::showMyKelvo(const Value& result) {
    // The main screen opens now; the device folder, if it is missing, is made behind it with
    // no screen as the target. Made for this screen, the listing that follows the creation
    // would open "加载中..." over the login screen, on top of the main screen, and nothing
    // would ever close it.
    auto manager = FileManager::manager(nullptr);
    if (isMissing(result)) {
        Log::line("文件不存");
        manager->createFolder(deviceFolder(), "mkfile");
    }
    // With no chain running, or a main screen already open, only the folder creation above
    // happens.
    if (!preparing_ || myKelvo_) {
        return;
    }
    preparing_ = false;
    openMyKelvo();
    Log::line("登陆:" + std::to_string(current_));
    myKelvo_->changeScr(current_);
}

void LoginViewController::openMyKelvo() {
    // Replaces any main screen held earlier; the new one gets the current orientation before its
    // view goes over the login screen.
    myKelvo_ = std::make_shared<MyKelvoViewController>();
    myKelvo_->setLoginViewController(shared_from_this());
    myKelvo_->setCurrent(current_);
    View::addSubview(view(), myKelvo_->view());
}

void LoginViewController::logout() {
    auto config = Config::config();
    // Refilled from the config, so the password reappears only when remember me saved it.
    LoginScreenLayout::account(view())->setText(
        QString::fromStdString(config->userName.value_or("")));
    LoginScreenLayout::password(view())->setText(
        QString::fromStdString(config->passWord.value_or("")));
    if (myKelvo_) {
        View::removeFromSuperview(myKelvo_->view());
        myKelvo_.reset();
    }
    // A late answer from the folder chain cannot reopen the main screen after sign-out.
    preparing_ = false;
    SignOut::run(false);
}

void LoginViewController::openBrowser(const std::string& address) {
    // Each web screen lies over the login screen and is laid out for the current orientation at
    // once.
    urlView_ = std::make_shared<WebViewController>(QString::fromStdString(address));
    urlView_->setDelegate(shared_from_this());
    View::addSubview(view(), urlView_->view());
    urlView_->changeScr(current_);
}

void LoginViewController::regist() {
    // Drops any web screen already shown, so only one is open at a time.
    if (urlView_) {
        View::removeFromSuperview(urlView_->view());
        urlView_.reset();
    }
    const std::string address = ConfigFile::current().accountWeb() +
                                "accounts/newAccount?i=&r=" + ConfigFile::current().moxApp();
    Log::line("注册:" + address);
    openBrowser(address);
}

void LoginViewController::forgetPassword() {
    if (urlView_) {
        View::removeFromSuperview(urlView_->view());
        urlView_.reset();
    }
    openBrowser(ConfigFile::current().accountWeb() + "user/forgetPassword.action?u.email=");
}

void LoginViewController::textFieldDidBeginEditing() {
    // Only landscape shifts the screen, and only once while the keyboard is up.
    if (!keyboardIsShowing_ && isLandscape(current_)) {
        showKeyboard();
        keyboardIsShowing_ = true;
    }
}

bool LoginViewController::textFieldShouldReturn() {
    if (keyboardIsShowing_) {
        removeKeyboard();
    }
    // Always lets the field return.
    return true;
}

void LoginViewController::moveForKeyboard(bool up) {
    // The device's window keeps its portrait axes: the layout's move along x is, on a
    // landscape screen, a move up for the keyboard (both landscape codes) and back down.
    // Both go to a fixed frame, never relative to where the screen is: a tap may come while
    // the last move still runs.
    QWidget* screen = view();
    const QRect rest = DeviceWindow::rootFrame(current_);
    // Either the orientation's resting frame or that frame moved up by kKeyboardShift.
    const QRect to = up ? rest.translated(0, -kKeyboardShift) : rest;
    View::animate(screen, kKeyboardSeconds, [screen, to] { View::setFrame(screen, to); });
}

void LoginViewController::showKeyboard() {
    moveForKeyboard(true);
}

void LoginViewController::removeKeyboard() {
    // a keyboard shown in landscape may go away after a turn to portrait, where the screen
    // was laid out afresh: the shift is then already gone
    if (keyboardIsShowing_) {
        if (isLandscape(current_)) {
            moveForKeyboard(false);
        }
        // Cleared in every orientation, so the next edit in landscape shifts the screen again.
        keyboardIsShowing_ = false;
    }
}

void LoginViewController::keyboardWillHide() {
    removeKeyboard();
}

void LoginViewController::touchesBegan() {
    // Both fields, since either may hold the focus.
    LoginScreenLayout::account(view())->resignFirstResponder();
    LoginScreenLayout::password(view())->resignFirstResponder();
}

bool LoginViewController::shouldAutorotateToInterfaceOrientation(int) {
    return true;
}

void LoginViewController::willAnimateRotationToInterfaceOrientation(int orientation, double) {
    // Recorded first so that changeScr and later keyboard moves use the new orientation.
    current_ = orientation;
    Log::line("方向:" + std::to_string(orientation));
    changeScr(orientation);
}

void LoginViewController::changeScr(int orientation) {
    LoginScreenLayout::apply(view(), orientation);
    // the device lays the screen out afresh when it turns; the shift is made again, but
    // only where it can be undone (landscape)
    if (isLandscape(orientation) && keyboardIsShowing_) {
        showKeyboard();
    }
    if (myKelvo_) {
        // Main and web screens over the login view follow the same orientation.
        myKelvo_->changeScr(orientation);
    }
    if (urlView_) {
        urlView_->changeScr(orientation);
    }
}

}  // namespace kelvo
