/*
 * Lets a view take file drags: the filter sits on the view, answers its drag events itself, and
 * hands the local paths of an accepted drop to the callback, while other events go on to the view.
 */
#include "ui/main/UploadDrop.h"

#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

namespace kelvo {

// Parented to the view, so Qt deletes the filter with the view.
UploadDrop::UploadDrop(QWidget* view, Accepts accepts, Dropped dropped)
    : QObject(view), view_(view), accepts_(std::move(accepts)), dropped_(std::move(dropped)) {
    view->setAcceptDrops(true);
    view->installEventFilter(this);
}

std::vector<std::string> UploadDrop::localPaths(const QMimeData* data) {
    std::vector<std::string> paths;
    if (!data || !data->hasUrls()) {
        return paths;
    }
    for (const QUrl& url : data->urls()) {
        // One remote or empty entry refuses the whole drag, so a drop never hands over part of a
        // mixed selection.
        if (!url.isLocalFile() || url.toLocalFile().isEmpty()) {
            return {};
        }
        paths.push_back(url.toLocalFile().toStdString());
    }
    return paths;
}

bool UploadDrop::eventFilter(QObject* watched, QEvent* event) {
    if (watched != view_) {
        return false;
    }
    switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto* drag = static_cast<QDropEvent*>(event);
            // Returning true keeps the view's own drag handlers from running.
            if (accepts_() && !localPaths(drag->mimeData()).empty()) {
                drag->setDropAction(Qt::CopyAction);
                drag->accept();
            } else {
                drag->ignore();
            }
            return true;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            std::vector<std::string> paths = localPaths(drop->mimeData());
            // Checked again at the drop, because what accepts_ allows may have changed since the
            // last move.
            if (!accepts_() || paths.empty()) {
                drop->ignore();
                return true;
            }
            drop->setDropAction(Qt::CopyAction);
            drop->accept();
            dropped_(std::move(paths));
            return true;
        }
        default:
            return false;
    }
}

}  // namespace kelvo
