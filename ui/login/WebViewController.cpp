/*
 * Builds the in-app browser: a toolbar of kItemCount slots (Done, back, forward, reload, and
 * flexible spaces between them) above a WebView that opens the address given to the constructor.
 * viewDidLoad creates every widget, so it must run before any other method that touches toolbar_,
 * webView_ or the buttons. The engine's start, finish and fail reports reach the controller
 * through whileAlive, and only while a shared pointer still owns it. They switch the status bar's
 * network indicator and swap the reload slot between a spinner and a refresh button. changeScr and
 * layoutToolbar size everything from the device window's root frame for the orientation.
 */
#include "ui/login/WebViewController.h"

#include "ui/kit/documents/WebView.h"
#include "ui/kit/views/ActivityIndicator.h"
#include "ui/kit/views/Button.h"
#include "ui/kit/views/DeviceWindow.h"
#include "ui/kit/views/View.h"

namespace kelvo {

namespace {
constexpr int kButtonWidth = 44;
constexpr int kDoneWidth = 60;

// Does nothing when there is no current DeviceWindow.
void setNetworkActivity(bool visible) {
    if (DeviceWindow* window = DeviceWindow::current()) {
        window->setNetworkActivityIndicatorVisible(visible);
    }
}

// The engine reports to the browser through this: its web view is deleted a turn of the loop
// after the browser, and a script's answer may come as late as the page's own end.
template <typename Handler>
auto whileAlive(const std::weak_ptr<Target>& browser, Handler handler) {
    // The wrapper holds only the weak pointer and the handler. Each report locks the pointer and
    // forwards its arguments only if the controller still exists. The cast holds because the
    // pointer comes from this class's own weak_from_this.
    return [browser, handler](auto&&... arguments) {
        if (auto alive = std::static_pointer_cast<WebViewController>(browser.lock())) {
            handler(*alive, std::forward<decltype(arguments)>(arguments)...);
        }
    };
}
}  // namespace

WebViewController::WebViewController(const QString& url) : url_(QUrl(url)) {}

WebViewController::~WebViewController() {
    // going away stops the page and the status bar's indicator; a window closed before
    // took the web view with it, and after the application object there is nothing to stop
    if (!widgetsUsable()) {
        return;
    }
    if (webView_) {
        webView_->stopLoading();
    }
    setNetworkActivity(false);
}

WebView* WebViewController::webView() const {
    return webView_;
}

// Fixed 1024x748 only until viewDidLoad calls changeScr, which resizes the view to the root frame
// of the current orientation.
QWidget* WebViewController::loadView() {
    auto* view = new QWidget;
    view->setAttribute(Qt::WA_StyledBackground);
    view->setStyleSheet("background: white;");
    view->setGeometry(0, 0, 1024, 748);
    return view;
}

void WebViewController::viewDidLoad() {
    QWidget* screen = view();
    toolbar_ = new QWidget(screen);
    toolbar_->setObjectName("browserToolbar");
    toolbar_->setAttribute(Qt::WA_StyledBackground);
    toolbar_->setStyleSheet(
        "#browserToolbar { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #4A525E,"
        " stop:1 #2A3038); border-bottom: 1px solid #15191E; }");

    actionButton_ = new Button(toolbar_);
    actionButton_->setTitle("完成", Qt::white);
    actionButton_->setTitleFontSize(15);
    actionButton_->resize(kDoneWidth, 30);
    actionButton_->addAction([this] { returnParent(); });
    backButton_ = new Button(toolbar_);
    backButton_->setImage("back.png");
    backButton_->resize(kButtonWidth, kButtonWidth);
    backButton_->addAction([this] { goBack(); });
    forwardButton_ = new Button(toolbar_);
    forwardButton_->setImage("forward.png");
    forwardButton_->resize(kButtonWidth, kButtonWidth);
    forwardButton_->addAction([this] { goForward(); });

    // Slots 0, kBackItem and kForwardItem get the three buttons; every other slot gets a
    // transparent spacer. That includes kReloadItem, whose spacer updateToolbar(false) below
    // replaces and deletes.
    items_.assign(kItemCount, nullptr);
    for (int i = 0; i < kItemCount; ++i) {
        if (i == 0) {
            items_[i] = actionButton_;
        } else if (i == kBackItem) {
            items_[i] = backButton_;
        } else if (i == kForwardItem) {
            items_[i] = forwardButton_;
        } else {
            items_[i] = new QWidget(toolbar_);  // flexible space
            items_[i]->setAttribute(Qt::WA_TransparentForMouseEvents);
        }
    }

    webView_ = new WebView(screen);
    webView_->setScalesPageToFit(true);
    // weak_from_this is empty unless a shared pointer owns the controller; in that case every
    // report would be dropped.
    const std::weak_ptr<Target> self = weak_from_this();
    webView_->onStart(whileAlive(self, [](WebViewController& browser) { browser.pageStarted(); }));
    webView_->onFinish(
        whileAlive(self, [](WebViewController& browser) { browser.pageFinished(); }));
    webView_->onFail(
        whileAlive(self, [](WebViewController& browser, const QString&) { browser.pageFailed(); }));
    // Lays out before the first updateToolbar, so layoutToolbar works from the real toolbar width
    // rather than zero.
    changeScr(interfaceOrientation());
    updateToolbar(false);
    webView_->loadRequest(url_);
}

// The old item is deleted later, not at once, because it may be the refresh button whose own click
// led here through reload(). Passing the same item deletes nothing. item must not be null, since
// it is shown at the end.
void WebViewController::setReloadItem(QWidget* item) {
    QWidget* old = items_[kReloadItem];
    items_[kReloadItem] = item;
    if (old && old != item) {
        old->deleteLater();
    }
    layoutToolbar();
    item->show();
}

// Each call makes a fresh spinner or refresh button for the reload slot. Back and forward are
// enabled from the web view's history at that moment.
void WebViewController::updateToolbar(bool loading) {
    loadingShown_ = loading;
    if (loading) {
        auto* indicator = new ActivityIndicator(ActivityIndicator::Style::SmallWhite, toolbar_);
        indicator->resize(kButtonWidth, kButtonWidth);
        indicator->startAnimating();
        setReloadItem(indicator);
    } else {
        auto* refresh = new Button(toolbar_);
        refresh->setTitle("↻", Qt::white);
        refresh->setTitleFontSize(22);
        refresh->resize(kButtonWidth, kButtonWidth);
        refresh->addAction([this] { reload(); });
        setReloadItem(refresh);
    }
    backButton_->setEnabled(webView_->canGoBack());
    forwardButton_->setEnabled(webView_->canGoForward());
}

void WebViewController::pageStarted() {
    setNetworkActivity(true);
    updateToolbar(true);
}

void WebViewController::pageFinished() {
    setNetworkActivity(false);
    // Keeps the address the page actually ended on, for example after a redirect, so url() reports
    // it.
    url_ = webView_->url();
    auto titled = [](WebViewController& browser, const QString& title) { browser.title_ = title; };
    // The title arrives asynchronously from a script; whileAlive drops the answer if the
    // controller is gone by then.
    webView_->evaluate("document.title", whileAlive(weak_from_this(), titled));
    updateToolbar(false);
}

void WebViewController::pageFailed() {
    // Only the status-bar indicator is reset here; the toolbar is left unchanged.
    setNetworkActivity(false);
}

void WebViewController::returnParent() {
    // Only the view leaves its superview; the controller object itself stays with its owner.
    View::removeFromSuperview(view());
}

void WebViewController::goBack() {
    webView_->goBack();
}

void WebViewController::goForward() {
    webView_->goForward();
}

void WebViewController::reload() {
    webView_->reload();
    // Shows the spinner at once, before the engine's own start report arrives.
    updateToolbar(true);
}

void WebViewController::stop() {
    webView_->stopLoading();
    updateToolbar(false);
}

void WebViewController::changeScr(int orientation) {
    // the browser covers the screen it was opened on, in either orientation
    QSize size = DeviceWindow::rootFrame(orientation).size();
    view()->resize(size);
    toolbar_->setGeometry(0, 0, size.width(), kToolbarHeight);
    // The web view takes the height below the 44-pixel toolbar. For a 768x1024 frame it gets
    // 768x980 at y 44.
    webView_->setGeometry(0, kToolbarHeight, size.width(), size.height() - kToolbarHeight);
    layoutToolbar();
}

void WebViewController::layoutToolbar() {
    // fixed items keep their widths; the flexible spaces share what is left
    int fixed = 0;
    int flexible = 0;
    for (int i = 0; i < kItemCount; ++i) {
        if (i == 0 || i == kBackItem || i == kForwardItem || i == kReloadItem) {
            fixed += items_[i] ? items_[i]->width() : 0;
        } else {
            ++flexible;
        }
    }
    // Worked example: toolbar 1024 wide, fixed widths Done 60 + back 44 + forward 44 + reload 44 =
    // 192, and 12 spacers. That gives (1024 - 12 - 192) / 12 = 68, with the remainder dropped at
    // the right. The 12 is a 6-pixel margin on each side.
    int space = std::max(0, toolbar_->width() - 12 - fixed) / std::max(1, flexible);
    int x = 6;
    for (int i = 0; i < kItemCount; ++i) {
        QWidget* item = items_[i];
        if (!item) {
            continue;
        }
        bool isSpace = !(i == 0 || i == kBackItem || i == kForwardItem || i == kReloadItem);
        int w = isSpace ? space : item->width();
        int h = isSpace ? kToolbarHeight : item->height();
        // Fixed items are centred vertically: the 30-high Done button lands at y 7 in the 44-high
        // bar.
        item->setGeometry(x, (kToolbarHeight - h) / 2, w, h);
        x += w;
    }
}

}  // namespace kelvo
