/*
 * Wraps a QWebEngineView that fills the widget and passes navigation, scripts and grabs on to it.
 * Its load signals become the callbacks set with onStart, onFinish and onFail, and loading_ tracks
 * whether a load is under way. Zoom combines a fit scale, the widget width over a 980-wide layout,
 * with the user's step factor, and is applied again on each resize.
 */
#include "ui/kit/documents/WebView.h"

#include <algorithm>
#include <cmath>

#include <QWebEngineHistory>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace kelvo {

namespace {
// the width a page is laid out for before it is scaled to fit
constexpr double kFitWidth = 980.0;
}  // namespace

WebView::WebView(QWidget* parent) : QWidget(parent), view_(new QWebEngineView(this)) {
    // loading_ is set before the callback, so a callback that asks isLoading already sees true.
    connect(view_, &QWebEngineView::loadStarted, this, [this] {
        loading_ = true;
        if (started_) {
            started_();
        }
    });
    // loading_ is cleared on success and failure alike. A failure reports a fixed text, and only
    // when a failure callback is set.
    connect(view_, &QWebEngineView::loadFinished, this, [this](bool ok) {
        loading_ = false;
        if (ok) {
            if (finished_) {
                finished_();
            }
        } else if (failed_) {
            failed_("页面加载失败");
        }
    });
}

void WebView::loadRequest(const QUrl& url) {
    view_->load(url);
}

void WebView::loadHtml(const QString& html, const QUrl& base) {
    view_->setHtml(html, base);
}

void WebView::reload() {
    view_->reload();
}

void WebView::stopLoading() {
    // loading_ is cleared here at once rather than left to the engine's finish signal.
    view_->stop();
    loading_ = false;
}

void WebView::goBack() {
    view_->back();
}

void WebView::goForward() {
    view_->forward();
}

bool WebView::canGoBack() const {
    return view_->history()->canGoBack();
}

bool WebView::canGoForward() const {
    return view_->history()->canGoForward();
}

QUrl WebView::url() const {
    return view_->url();
}

QString WebView::title() const {
    return view_->title();
}

void WebView::setScalesPageToFit(bool scales) {
    // The new setting takes effect at once.
    scalesPageToFit_ = scales;
    applyZoom();
}

void WebView::evaluate(const QString& script, std::function<void(const QString&)> result) {
    // The script's value is turned into text; when no result callback is given, the value is
    // dropped.
    view_->page()->runJavaScript(script, [result = std::move(result)](const QVariant& value) {
        if (result) {
            result(value.toString());
        }
    });
}

QImage WebView::snapshot() {
    // The picture is the widget as rendered now, at its current size.
    return view_->grab().toImage();
}

void WebView::resizeEvent(QResizeEvent*) {
    // The fit scale depends on the width, so it is recomputed on every resize.
    view_->setGeometry(rect());
    applyZoom();
}

void WebView::zoom(int step) {
    // Step 0 resets the user's factor to 1. Other steps multiply it by 1.25 per step, clamped to
    // 0.25 to 5. For example, 1.0 with step 3 gives 1.953125.
    userZoom_ = step == 0 ? 1.0 : std::clamp(userZoom_ * std::pow(1.25, step), 0.25, 5.0);
    applyZoom();
}

void WebView::applyZoom() {
    // The fit scale only shrinks and never enlarges. A width of 490 gives 0.5, then ×1.25 from the
    // user gives 0.625. A width of 1200, or a width of 0, gives 1.
    double factor = scalesPageToFit_ && width() > 0 ? std::min(1.0, width() / kFitWidth) : 1.0;
    // the engine takes 0.25 to 5
    view_->setZoomFactor(std::clamp(factor * userZoom_, 0.25, 5.0));
}

}  // namespace kelvo
