#include "ui/kit/views/ViewController.h"

#include <QCoreApplication>

#include "ui/kit/desktop/DeviceWindow.h"
#include "ui/kit/views/View.h"

namespace kelvo {

ViewController::~ViewController() {
    if (view_ && widgetsUsable()) {
        // the view may be in the middle of delivering the event that dropped us
        view_->hide();
        view_->setParent(nullptr);
        view_->deleteLater();
    }
}

QWidget* ViewController::view() {
    if (!view_) {
        view_ = loadView();
        viewLoaded_ = true;
        if (view_) {
            // look-ups by tag from a screen that shows this one stop here
            View::markScreenRoot(view_);
        }
        viewDidLoad();
    }
    return view_;
}

bool ViewController::widgetsUsable() {
    return QCoreApplication::instance() && !QCoreApplication::closingDown();
}

int ViewController::interfaceOrientation() {
    DeviceWindow* window = DeviceWindow::current();
    return window ? window->orientation() : 3;
}

bool ViewController::shouldAutorotateToInterfaceOrientation(int) {
    return true;
}

void ViewController::willAnimateRotationToInterfaceOrientation(int, double) {}

QWidget* ViewController::loadView() {
    auto* view = new QWidget;
    view->setGeometry(DeviceWindow::rootFrame(interfaceOrientation()));
    return view;
}

}  // namespace kelvo
