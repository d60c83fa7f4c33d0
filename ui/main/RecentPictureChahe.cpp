/*
 * Gives each recent upload's picture once. picture answers from the kept map, joins a lookup
 * already running for the path, or starts one from the local copy or the service's thumbnail. A
 * lookup ends in arrived, which clears the path's waiters and keeps and shows the picture when one
 * came. Callbacks hold the cache weakly, so an answer that comes after the cache is gone does
 * nothing.
 */
#include "ui/main/RecentPictureChahe.h"

#include "app/IZENTCommon.h"
#include "app/Paths.h"
#include "files/FileType.h"
#include "files/ThumbnailFetch.h"
#include "ui/kit/pictures/PhotoThumbnail.h"
#include "ui/main/FolderGrid.h"
#include "ui/main/RecentEntries.h"

namespace kelvo {

namespace {

// Rides with a fetch: the pool drops its callback without a call when no picture came,
// and this then ends the wait, so that a later showing asks again.
struct Fetching {
    std::weak_ptr<RecentPictureChahe> chahe;
    std::string path;
    std::function<void(const std::string&, const QPixmap&)> arrived;
    bool answered = false;
    ~Fetching() {
        if (!answered && !chahe.expired()) {
            arrived(path, QPixmap());
        }
    }
};

}  // namespace

std::shared_ptr<RecentPictureChahe> RecentPictureChahe::make() {
    return make(ThumbnailFetch::shared());
}

std::shared_ptr<RecentPictureChahe> RecentPictureChahe::make(ThumbnailFetch& thumbnails) {
    return std::shared_ptr<RecentPictureChahe>(new RecentPictureChahe(thumbnails));
}

QPixmap RecentPictureChahe::picture(const std::string& path, Show show) {
    auto kept = chahe_.find(path);
    if (kept != chahe_.end()) {
        return kept->second;
    }
    auto waiting = waiting_.find(path);
    if (waiting != waiting_.end()) {
        waiting->second.push_back(std::move(show));
        return {};
    }
    const std::string name = Paths::lastComponent(path);
    std::weak_ptr<RecentPictureChahe> weak = shared_from_this();
    if (auto copy = RecentEntries::localCopy(IZENTCommon::documentFolder(), name)) {
        // The waiting entry is made before the lookup starts, so a second showing of the path only
        // joins it.
        waiting_[path].push_back(std::move(show));
        ++lookups_;
        PhotoThumbnail::thumbnailAsync(*copy, kSide, [weak, path](const QImage& picture) {
            if (auto self = weak.lock()) {
                self->arrived(path, QPixmap::fromImage(picture));
            }
        });
        return {};
    }
    // A name that is unsafe or not an image file starts no lookup and its show is dropped, so each
    // later showing returns a null pixmap again.
    if (!Paths::isSafeName(name) || !FileType::isImageFile(name)) {
        return {};
    }
    waiting_[path].push_back(std::move(show));
    ++lookups_;
    auto fetching = std::make_shared<Fetching>();
    fetching->chahe = weak;
    fetching->path = path;
    fetching->arrived = [weak](const std::string& asked, const QPixmap& picture) {
        if (auto self = weak.lock()) {
            self->arrived(asked, picture);
        }
    };
    thumbnails_.fetchPath(path, [fetching](const std::string& bytes) {
        // This is set before decoding, so once bytes have come, ending the wait is left to the
        // decode's answer and not to the destructor.
        fetching->answered = true;
        FolderGrid::decodeThumbnail(bytes, [fetching](const QPixmap& picture) {
            fetching->arrived(fetching->path, picture);
        });
    });
    return {};
}

void RecentPictureChahe::arrived(const std::string& path, const QPixmap& picture) {
    // The waiters are taken out first, whether or not a picture came, so a failed lookup lets the
    // next showing start a new one.
    auto waiting = waiting_.extract(path);
    if (picture.isNull()) {
        return;  // a later showing asks again
    }
    // The picture is kept before the shows run, so a show that asks picture again for this path
    // gets it at once.
    chahe_[path] = picture;
    if (waiting) {
        for (const Show& show : waiting.mapped()) {
            show(picture);
        }
    }
}

}  // namespace kelvo
