#pragma once

#include <functional>

#include <QImage>
#include <QUrl>
#include <QWidget>

class QWebEngineView;

namespace kelvo {

// A web view: loads an address, goes back and forward, tells its screen when a page
// starts, finishes or fails, evaluates a script, and gives a picture of what it shows.
// Pages are scaled to fit the view's width.
class WebView : public QWidget {
    Q_OBJECT
  public:
    explicit WebView(QWidget* parent = nullptr);

    void loadRequest(const QUrl& url);
    void loadHtml(const QString& html, const QUrl& base = QUrl());
    void reload();
    void stopLoading();
    void goBack();
    void goForward();
    bool canGoBack() const;
    bool canGoForward() const;
    bool isLoading() const { return loading_; }
    // The main document's address of the page shown.
    QUrl url() const;
    QString title() const;
    void setScalesPageToFit(bool scales);
    // A step in (1) or out (-1) on top of the fitted scale, or back to it (0).
    void zoom(int step);

    // Runs the script in the page; `result` gets its value as text, later, on the main loop.
    void evaluate(const QString& script, std::function<void(const QString&)> result);
    // A picture of the view's bounds as they are drawn now.
    QImage snapshot();

    void onStart(std::function<void()> started) { started_ = std::move(started); }
    void onFinish(std::function<void()> finished) { finished_ = std::move(finished); }
    void onFail(std::function<void(const QString& error)> failed) { failed_ = std::move(failed); }

    QWebEngineView* engineView() const { return view_; }

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void applyZoom();

    QWebEngineView* view_;
    bool loading_ = false;
    bool scalesPageToFit_ = false;
    double userZoom_ = 1.0;
    std::function<void()> started_;
    std::function<void()> finished_;
    std::function<void(const QString&)> failed_;
};

}  // namespace kelvo
