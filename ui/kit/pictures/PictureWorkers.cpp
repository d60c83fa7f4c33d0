#include "ui/kit/pictures/PictureWorkers.h"

#include <algorithm>

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>

namespace kelvo {

QThreadPool* PictureWorkers::pool() {
    static QThreadPool* workers = [] {
        // the application object waits for the workers when it goes, as for Qt's own pool
        auto* pool = new QThreadPool(QCoreApplication::instance());
        pool->setMaxThreadCount(std::max(2, QThread::idealThreadCount()));
        return pool;
    }();
    return workers;
}

}  // namespace kelvo
