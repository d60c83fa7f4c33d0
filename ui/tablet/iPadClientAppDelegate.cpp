#include "ui/tablet/iPadClientAppDelegate.h"

#include "app/IZENTCommon.h"
#include "app/Log.h"
#include "files/FileManager.h"
#include "ui/kit/DeviceWindow.h"
#include "ui/login/LoginViewController.h"

namespace kelvo {

bool iPadClientAppDelegate::didFinishLaunching(DeviceWindow* window) {
    Log::line(IZENTCommon::documentFolder());
    login_ = std::make_shared<LoginViewController>();
    window->setRootViewController(login_);
    QObject::connect(window, &DeviceWindow::didEnterBackground, window,
                     [this] { applicationDidEnterBackground(); });
    QObject::connect(window, &DeviceWindow::willTerminate, window,
                     [this] { applicationWillTerminate(); });
    window->show();
    window->activateWindow();
    return true;
}

bool iPadClientAppDelegate::saveChahe() {
    if (!login_ || !login_->myKelvo()) {
        return false;
    }
    auto manager = FileManager::manager(shared_from_this());
    manager->saveChahe();
    return true;
}

void iPadClientAppDelegate::applicationDidEnterBackground() {
    // minimising never ends the program here: there is nothing to save before sign-in
    saveChahe();
}

void iPadClientAppDelegate::applicationWillTerminate() {
    saveChahe();
}

}  // namespace kelvo
