#pragma once

#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "support/SignedInServer.h"
#include "support/TempHome.h"

class QWidget;

namespace kelvo {

class DeviceWindow;
class iPadClientAppDelegate;
class LoginViewController;

namespace test {

// The tablet as a user starts it: a fresh home, kelvo-server with its demo account (demo /
// demo123) and the account alice (secret1, no photo folder yet), the device window with
// the application delegate, on the offscreen platform.
class TabletFixture : public ::testing::Test {
  protected:
    static constexpr double kWaitSeconds = 20;

    void SetUp() override;
    void TearDown() override;

    // Starts the program's screens in a new window; a window still open is closed first.
    std::shared_ptr<LoginViewController> launch(int orientation = 3);
    // Closes the window as the user would, keeping the home and the server.
    void quit();
    // Serves the run loop until `done` holds.
    static bool waitFor(const std::function<bool()>& done, double seconds = kWaitSeconds);
    // Serves the run loop for a while (animations, answers that should not come).
    static void settle(double seconds);
    // Taps the element with that number inside `root` (a real mouse click).
    static void tap(QWidget* root, int tag);
    // Taps where that element is on the device: the click reaches whatever lies on top
    // there, as a finger's would (an overlay above the element takes it).
    void tapOnScreen(QWidget* root, int tag);
    // Types the account and password, sets remember-me and taps the sign-in button.
    void signIn(const std::string& user, const std::string& password, bool remember);
    // Waits until the main screen is open.
    bool waitForMainScreen();
    // Saves a picture of the device to <build>/screens/<name>.png.
    void screenshot(const std::string& name);

    SignedInServer& server() { return *server_; }
    DeviceWindow* window() { return window_.get(); }
    std::shared_ptr<LoginViewController> login() const;

  private:
    std::unique_ptr<TempHome> home_;
    std::unique_ptr<SignedInServer> server_;
    std::unique_ptr<DeviceWindow> window_;
    std::shared_ptr<iPadClientAppDelegate> delegate_;
};

}  // namespace test
}  // namespace kelvo
