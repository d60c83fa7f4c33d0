#pragma once

#include <memory>

#include "app/Target.h"

namespace kelvo {

class DeviceWindow;
class LoginViewController;

// The application delegate: puts the login screen in the device window at launch, and
// keeps the listing cache when the device goes to the background (the window is minimised)
// or the program ends (the window is closed). It owns the screens, and they end with the
// window: the delegate itself may be held to the end of the process, after Qt is gone.
class iPadClientAppDelegate : public Target {
  public:
    std::string targetName() const override { return "iPadClientAppDelegate"; }

    // Shows the login screen in the window and returns true.
    bool didFinishLaunching(DeviceWindow* window);
    void applicationDidEnterBackground();
    // Saves the listing cache when signed in, then lets go of the screens.
    void applicationWillTerminate();

    std::shared_ptr<LoginViewController> loginViewController() const { return login_; }

  private:
    // Writes "chahe.data" when signed in; false before sign-in.
    bool saveChahe();
    void endScreens();

    std::shared_ptr<LoginViewController> login_;
};

}  // namespace kelvo
