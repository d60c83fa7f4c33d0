#pragma once

#include <memory>
#include <string>

#include "ui/TabletFixture.h"

class QWidget;

namespace kelvo {

class Button;
class MyKelvoViewController;

namespace test {

// The tablet with the demo account signed in and its main screen open, and what a user does
// there: press a bar button, find a folder's tile, answer a text prompt.
class MainScreenFixture : public TabletFixture {
  protected:
    void TearDown() override;

    // Launches in `orientation`, signs demo in and takes the main screen (grid presentation).
    void openMainScreen(int orientation = 3);
    QWidget* root();
    // Waits past the bar's one-second guard; the run loop's coarse timers may end a wait up
    // to 5% early.
    void waitOutTheGuard();
    // Taps a bar button at once, guard or not.
    void tap(int tag);
    // Presses a bar button as a finger would, past the bar's guard, and lets it act.
    void press(int tag);
    // The visible tile of the entry of that name in the content area, or null.
    Button* tile(const std::string& name);
    // Waits until that tile shows.
    bool shown(const std::string& name);
    // Answers the text prompt on top with `text` and "确定".
    void answer(const std::string& text);

    std::shared_ptr<MyKelvoViewController> screen_;
};

}  // namespace test
}  // namespace kelvo
