#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QPixmap>

namespace kelvo {

class ThumbnailFetch;

// The pictures of the recent uploads (myRecentlyFileChahe): a file's full path on the
// service to its 48 x 48 picture, kept for the life of the main screen so that each is
// scaled or fetched once. A picture comes from the album's local copy "iphoto/<name>",
// scaled on a worker, or, for an image file, from the service's thumbnail on the fetch
// pool; both arrive on the main loop. Shared by the grid and the table (and whatever of
// theirs is still waiting for a picture): a picture that arrives after they are gone is
// still kept. Main thread only.
class RecentPictureChahe : public std::enable_shared_from_this<RecentPictureChahe> {
  public:
    using Show = std::function<void(const QPixmap& picture)>;

    static constexpr int kSide = 48;

    // The pool defaults to the shared one; tests give their own.
    static std::shared_ptr<RecentPictureChahe> make();
    static std::shared_ptr<RecentPictureChahe> make(ThumbnailFetch& thumbnails);

    // The kept picture of the path, or a null pixmap. Without one, a picture is looked for
    // (once at a time per path) and `show` runs with it when it comes; nothing runs when
    // none comes. `show` must check that what it shows on is still there and still shows
    // this path.
    QPixmap picture(const std::string& path, Show show);
    bool contains(const std::string& path) const { return chahe_.count(path) != 0; }
    std::size_t size() const { return chahe_.size(); }
    // How many times a picture was looked for: the local copy scaled or the service asked.
    int lookups() const { return lookups_; }

  private:
    explicit RecentPictureChahe(ThumbnailFetch& thumbnails) : thumbnails_(thumbnails) {}
    void arrived(const std::string& path, const QPixmap& picture);

    ThumbnailFetch& thumbnails_;
    std::map<std::string, QPixmap> chahe_;
    // the paths being looked for, with what waits for their picture
    std::map<std::string, std::vector<Show>> waiting_;
    int lookups_ = 0;
};

}  // namespace kelvo
