/*
 * Builds the screen's view on first request through loadView, marks it as a screen root and then
 * calls viewDidLoad. Orientation comes from one shared static callback, falling back to code 3,
 * and rootFrame maps it to the frame of the root view.
 */
#include "ui/kit/views/ViewController.h"

#include <functional>
#include <utility>

#include <QCoreApplication>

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
        // Set even when loadView returns null, so acceptsCalls refuses calls once a load was tried
        // and no view is alive.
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

namespace {

std::function<int()>& orientationSource() {
    static std::function<int()> source;
    return source;
}

}  // namespace

int ViewController::interfaceOrientation() {
    const std::function<int()>& source = orientationSource();
    return source ? source() : 3;
}

void ViewController::setOrientationSource(std::function<int()> orientation) {
    orientationSource() = std::move(orientation);
}

QRect ViewController::rootFrame(int orientation) {
    switch (orientation) {
        case 1:
            return QRect(0, kStatusBarHeight, 768, 1004);
        case 2:
            return QRect(0, 0, 768, 1004);
        default:
            // Codes 3, 4 and any other value get the landscape frame; the upside-down portrait
            // starts at y 0 because the status bar lies under it there.
            return QRect(0, kStatusBarHeight, 1024, 748);
    }
}

bool ViewController::shouldAutorotateToInterfaceOrientation(int) {
    return true;
}

void ViewController::willAnimateRotationToInterfaceOrientation(int, double) {}

QWidget* ViewController::loadView() {
    auto* view = new QWidget;
    view->setGeometry(rootFrame(interfaceOrientation()));
    return view;
}

}  // namespace kelvo
