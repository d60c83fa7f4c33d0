#pragma once

#include <memory>
#include <vector>

#include <QPointer>
#include <QUrl>

#include "ui/kit/views/ViewController.h"

class QWidget;

namespace kelvo {

class Button;
class WebView;

// The in-app browser of the registration and forgotten-password pages: a toolbar with
// Done, back, forward and reload over a web view. Owned through a shared pointer, as every
// screen is: the web engine's reports reach it only while it lives.
class WebViewController : public ViewController {
  public:
    static constexpr int kToolbarHeight = 44;
    static constexpr int kItemCount = 16;
    static constexpr int kBackItem = 5;
    static constexpr int kForwardItem = 9;
    static constexpr int kReloadItem = 15;

    explicit WebViewController(const QString& url);
    ~WebViewController() override;
    std::string targetName() const override { return "WebViewController"; }

    void setDelegate(const std::shared_ptr<Target>& delegate) { delegate_ = delegate; }
    // The address shown: the one opened, then the page's main document address.
    QUrl url() const { return url_; }
    QString title() const { return title_; }

    void returnParent();
    void goBack();
    void goForward();
    void reload();
    void stop();
    void updateToolbar(bool loading);
    void changeScr(int orientation);

    WebView* webView() const;
    QWidget* toolbar() const { return toolbar_; }
    Button* backButton() const { return backButton_; }
    Button* forwardButton() const { return forwardButton_; }
    Button* actionButton() const { return actionButton_; }
    // The toolbar's items in order; flexible spaces are plain widgets.
    const std::vector<QWidget*>& items() const { return items_; }
    bool isLoadingShown() const { return loadingShown_; }

  protected:
    QWidget* loadView() override;
    void viewDidLoad() override;

  private:
    void pageStarted();
    void pageFinished();
    void pageFailed();
    void layoutToolbar();
    void setReloadItem(QWidget* item);

    QUrl url_;
    QString title_;
    std::weak_ptr<Target> delegate_;
    // goes with the view, which may go before this controller (its window is closed)
    QPointer<WebView> webView_;
    QWidget* toolbar_ = nullptr;
    Button* backButton_ = nullptr;
    Button* forwardButton_ = nullptr;
    Button* actionButton_ = nullptr;
    std::vector<QWidget*> items_;
    bool loadingShown_ = false;
};

}  // namespace kelvo
