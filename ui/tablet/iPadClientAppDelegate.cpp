#include "ui/tablet/iPadClientAppDelegate.h"

#include "app/IZENTCommon.h"
#include "app/Log.h"
#include "files/FileManager.h"
#include "ui/kit/views/DeviceWindow.h"
#include "ui/login/LoginViewController.h"
#include "ui/main/MyKelvoViewController.h"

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
    login_->myKelvo()->saveViewerList();
    return true;
}

void iPadClientAppDelegate::applicationDidEnterBackground() {
    // minimising never ends the program here: there is nothing to save before sign-in
    saveChahe();
}

void iPadClientAppDelegate::applicationWillTerminate() {
    saveChahe();
    endScreens();
}

void iPadClientAppDelegate::endScreens() {
    // The file manager keeps its last target (this delegate after the save, or the login
    // screen after a sign-out) until the process ends, after the application object: it lets
    // go here, so that the screens, their widgets and web pages end while Qt is up. Before
    // any sign-in it was never made, and making it now would only read the cache.
    if (IZENTCommon::userPath()) {
        FileManager::manager(nullptr);
    }
    login_.reset();
}

}  // namespace kelvo
