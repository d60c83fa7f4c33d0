#pragma once

#include <functional>
#include <memory>

#include <QPointer>
#include <QRect>
#include <QWidget>

#include "app/Target.h"

namespace kelvo {

// A screen: a target of the callback convention with a view. The view is made on first
// use (loadView, then viewDidLoad) and belongs to the controller, which deletes it when it
// goes; a view added to another screen stays the controller's. Screens end before the
// application object (the application delegate lets go of them when the window closes); one
// that something holds beyond that leaves its widgets alone, which Qt took down.
class ViewController : public Target {
  public:
    ViewController() = default;
    ~ViewController() override;
    ViewController(const ViewController&) = delete;
    ViewController& operator=(const ViewController&) = delete;

    QWidget* view();
    bool isViewLoaded() const { return !view_.isNull(); }
    bool isScreen() const override { return true; }
    // An answer that arrives after the screen's view was taken down (the window closed with a
    // call still posted) finds nothing to draw on: it is dropped.
    bool acceptsCalls() const override { return !viewLoaded_ || !view_.isNull(); }

    // The four orientation codes: 1 portrait, 2 portrait upside down, 3 and 4 landscape.
    static bool isLandscape(int orientation) { return orientation == 3 || orientation == 4; }
    // The device window's orientation of the moment (3 without a window).
    static int interfaceOrientation();
    // The height of the device's status bar, over the screens in every orientation but the
    // upside-down portrait, where it is under them.
    static constexpr int kStatusBarHeight = 20;
    // Where the device puts the root screen's view in an orientation.
    static QRect rootFrame(int orientation);
    // The device window tells the screens its orientation through this; they know no window.
    static void setOrientationSource(std::function<int()> orientation);

    // False once the application object is going or gone: widgets must not be touched.
    static bool widgetsUsable();

    virtual bool shouldAutorotateToInterfaceOrientation(int orientation);
    virtual void willAnimateRotationToInterfaceOrientation(int orientation, double duration);

  protected:
    // Makes the view; the default is an empty one of the root frame's size.
    virtual QWidget* loadView();
    virtual void viewDidLoad() {}

  private:
    QPointer<QWidget> view_;
    bool viewLoaded_ = false;
};

}  // namespace kelvo
