#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include <QPointer>
#include <QSize>
#include <QString>

#include "app/Value.h"
#include "ui/kit/views/ViewController.h"
#include "ui/viewer/ViewerPageList.h"

namespace kelvo {

class FileDownloadView;
class GestureRecognizer;
class MoviePlayer;
class OpenWithMenu;
class PageControl;
class ScrollView;
class ViewerPage;

// The full-screen pager over the main screen that shows the viewer list (dataArray: the
// files the user opened or sent to the background, newest first, at most 20), one page per
// entry: an image to zoom, a document, a play button over a picture, an unsupported page
// with open-with, or a download page that turns into the file's page when the file arrives.
// Pages are built only when the pager settles on them (and page 1 with page 0), and at most
// 20 stay loaded.
//
// The main screen owns it (initWithParent), lays it out (changeScr:), adds records
// (addRecord, addToBackground) and shows and hides it; the viewer asks its parent through the
// callback convention: "playHiddenScrollViewDownload" (back button, downward swipe).
// Download pages send it "openWithIndex:name:", "showViewAtIndex:isShow:" and
// "reloadFromIndex:".
class FileViewController : public ViewController {
  public:
    static constexpr int kMostEntries = 20;
    static constexpr int kHiddenInset = 54;
    // Taps this close to the top are the top bar's; touches this close never start a tap.
    static constexpr int kBarTapHeight = 44;
    static constexpr int kNoTapHeight = 64;
    static constexpr QSize kControlsBox{320, 365};
    static constexpr double kBarFadeSeconds = 0.5;
    static constexpr double kHintSlideSeconds = 0.5;
    static constexpr double kHintRemoveSeconds = 0.6;
    static constexpr double kBackgroundMessageSeconds = 2;
    static constexpr const char* kHintMarker = "isShow.data";
    static constexpr const char* kAdding = "正在添加到列表...";
    static constexpr const char* kAdded = "已添加到后台,您可以通过浏览记录查看";
    static constexpr const char* kCannotOpen = "无法打开文件.";
    static constexpr const char* kFormatRejected = "文件格式不支持.";

    static std::shared_ptr<FileViewController> initWithParent(
        const std::shared_ptr<Target>& parent);
    ~FileViewController() override;
    std::string targetName() const override { return "FileViewController"; }

    // Lays the viewer out for an orientation code (1, 2 upright; 3, 4 on its side).
    void changeScr(int orientation);
    // Loads the page of entry `index` if needed and, with `show`, turns the pager to it.
    void showViewAtIndex(int index, bool show);
    // A download page's file has arrived: its entry's page is rebuilt and shown.
    void openWithIndex(int index, const std::string& name);
    void reloadToIndex(int index);
    void reloadFromIndex(int index);
    void removeAllView();

    // Puts a record at the head of the list (an entry of the same name moves there; the
    // list keeps at most 20), then opens it: the parent shows the viewer and the page is
    // shown. addToBackground loads the page without showing it, under the busy overlay.
    void addRecord(const Json& record);
    void addToBackground(const Json& record);

    // The page for a file on the device or a photo-album address.
    ViewerPage* open(const QString& path);
    ViewerPage* unSupported(const QString& path);
    // Offers the shown file to the desktop's applications (top bar, unsupported page).
    void openWith2();
    void openWith();
    // Plays a movie or audio file over the whole device.
    void openMove(const QString& path);
    void moviePlayBackDidFinish(const QString& error);
    void returnParent();

    // The touch rules, with positions in the viewer's view.
    void handleLongPress(QPoint position);
    bool gestureRecognizerShouldBegin(QPoint position) const;
    void handleSwipeFrom();
    void scrollViewDidScroll();
    void scrollViewDidEndDecelerating();
    void pageTurn();
    // The keys of a desktop keyboard: Left and Right turn the page, Esc closes the viewer.
    void installKeys();

    // The viewer list, shared with the download pages.
    const std::shared_ptr<Json>& dataArray() const { return dataArray_; }
    void setDataArray(const Json& list);
    int current() const { return current_; }
    void setCurrent(int orientation) { changeScr(orientation); }
    int currentWidth() const { return size_.width(); }
    int currentHeight() const { return size_.height(); }
    const std::string& shownName() const { return shownName_; }

    const ViewerPageList& scrollviewList() const { return *pages_; }
    const std::map<std::string, std::shared_ptr<FileDownloadView>>& downloadList() const {
        return downloadList_;
    }
    // The page in the pager for entry `index`, null when none is loaded.
    QWidget* pageAt(int index) const;
    ScrollView* scrollViewDownload() const;
    PageControl* pageControlDownload() const;
    MoviePlayer* videoPlayer() const;
    OpenWithMenu* documentInteractionController() const;
    QWidget* hintOverlay() const;

    // Where the viewer looks for the file of an entry, in order: the name as a path (inside
    // the document folder only), then the document folder, its "history" and "iphoto"
    // folders under the name's last component. None when the file is in none of them.
    static std::optional<QString> localFile(const std::string& name);
    // The kinds the viewer shows as pictures and as documents.
    static bool isImageName(const QString& name);
    static bool isDocumentName(const QString& name);
    static bool isAlbumAddress(const QString& path);

  protected:
    QWidget* loadView() override;
    void viewDidLoad() override;

  private:
    explicit FileViewController(const std::shared_ptr<Target>& parent);
    void insertRecord(const Json& record);
    void hide();
    void showPage(int index, const std::string& name);
    void showHint();
    ViewerPageList::Page makePage(int index, const Json& record, const std::string& name);
    void attachTap(QWidget* page);
    void wirePage(ViewerPage* page);
    void unloadPages();
    void presentOpenWith(const QRect& anchor, bool fromTopBar);

    std::weak_ptr<Target> target_;
    std::shared_ptr<Json> dataArray_;
    std::unique_ptr<ViewerPageList> pages_;
    std::map<std::string, std::shared_ptr<FileDownloadView>> downloadList_;
    QPointer<MoviePlayer> videoPlayer_;
    QPointer<OpenWithMenu> openWithMenu_;
    int current_;
    QSize size_;
    std::string shownName_;
};

}  // namespace kelvo
