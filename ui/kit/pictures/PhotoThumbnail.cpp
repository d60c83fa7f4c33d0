#include "ui/kit/pictures/PhotoThumbnail.h"
#include "ui/kit/pictures/PictureWorkers.h"

#include <cmath>

#include <QImageReader>
#include <QThreadPool>

#include "app/RunLoop.h"

namespace kelvo {

QImage PhotoThumbnail::thumbnail(const std::string& path, int side) {
    if (side <= 0) {
        return QImage();
    }
    QImageReader reader(QString::fromStdString(path));
    reader.setAutoTransform(true);
    QSize stored = reader.size();
    if (stored.isValid() && !stored.isEmpty()) {
        // the smaller side fills the square; a quarter turn swaps the sides but not which
        // one is smaller, so the scale holds either way
        double scale = static_cast<double>(side) / std::min(stored.width(), stored.height());
        reader.setScaledSize(
            QSize(std::max(side, static_cast<int>(std::ceil(stored.width() * scale))),
                  std::max(side, static_cast<int>(std::ceil(stored.height() * scale)))));
    }
    QImage picture = reader.read();
    if (picture.isNull()) {
        return QImage();
    }
    if (std::min(picture.width(), picture.height()) != side) {
        // the reader did not scale (no size known beforehand, or a format that cannot)
        picture =
            picture.scaled(side, side, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    }
    return picture.copy((picture.width() - side) / 2, (picture.height() - side) / 2, side, side);
}

void PhotoThumbnail::thumbnailAsync(const std::string& path, int side,
                                    std::function<void(const QImage&)> done) {
    PictureWorkers::pool()->start([path, side, done = std::move(done)] {
        QImage picture = thumbnail(path, side);
        RunLoop::main().post([done, picture] {
            if (done) {
                done(picture);
            }
        });
    });
}

}  // namespace kelvo
