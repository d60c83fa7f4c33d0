#include "ui/kit/views/GeometryWatch.h"

#include <QEvent>

namespace kelvo {

bool GeometryWatch::eventFilter(QObject* watched, QEvent* event) {
    if ((event->type() == QEvent::Move || event->type() == QEvent::Resize) && changed_) {
        // the function may stop this watch; it runs from a copy
        auto changed = changed_;
        changed();
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace kelvo
