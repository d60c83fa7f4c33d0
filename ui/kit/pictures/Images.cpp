/*
 * Loads named pictures from the resource path through QPixmapCache, keyed by path, so a cached
 * name skips the file. A failed load returns a null pixmap and is logged only the first time for
 * each name.
 */
#include "ui/kit/pictures/Images.h"

#include <mutex>
#include <set>

#include <QFile>
#include <QPixmapCache>

#include "app/Log.h"

namespace kelvo {

namespace {
QString resourcePath(const QString& name) {
    QString file = name.endsWith(".png") ? name : name + ".png";
    return ":/images/" + file;
}
}  // namespace

QPixmap Images::loadImage(const QString& name) {
    QString path = resourcePath(name);
    QPixmap picture;
    if (QPixmapCache::find(path, &picture)) {
        return picture;
    }
    if (!picture.load(path, "PNG")) {
        // Function-local statics are shared by every call; the mutex guards the set of names
        // already logged.
        static std::mutex lock;
        static std::set<QString> reported;
        std::lock_guard guard(lock);
        // The second member of insert's result is true only the first time a name is inserted.
        if (reported.insert(name).second) {
            Log::line("没有图片: " + name.toStdString());
        }
        return QPixmap();
    }
    QPixmapCache::insert(path, picture);
    return picture;
}

bool Images::exists(const QString& name) {
    return QFile::exists(resourcePath(name));
}

}  // namespace kelvo
