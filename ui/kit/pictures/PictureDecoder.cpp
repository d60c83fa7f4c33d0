/*
 * Decodes pictures from memory or from a file through QImageReader, refusing any whose header size
 * is unknown, empty or larger than maxSide before any pixels are read. Each asynchronous form
 * wraps the matching synchronous call in a lambda run on PictureWorkers' pool. The result is
 * posted back to the main run loop, where the callback is called and then released.
 */
#include "ui/kit/pictures/PictureDecoder.h"

#include <memory>

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <QThreadPool>

#include "app/RunLoop.h"
#include "ui/kit/pictures/PictureWorkers.h"

namespace kelvo {

namespace {

// reader.size() reads only the header: with maxSide 512, a 600 x 400 picture is refused, and so is
// a format that reports no size.
QImage readLimited(QImageReader& reader, int maxSide) {
    QSize size = reader.size();
    if (!size.isValid() || size.isEmpty() || size.width() > maxSide || size.height() > maxSide) {
        return QImage();
    }
    return reader.read();
}

// Runs `decode` on a worker and hands its picture to `done` on the loop. `done` travels in a
// box that only the loop opens, so whatever it holds is released on the loop's thread.
void onWorker(std::function<QImage()> decode, PictureDecoder::Done done) {
    auto box = std::make_shared<PictureDecoder::Done>(std::move(done));
    PictureWorkers::pool()->start([decode = std::move(decode), box]() mutable {
        QImage picture = decode();
        // Moving box out of the mutable worker lambda leaves the posted task as its only holder,
        // so clearing it there destroys done and its captures on the loop's thread.
        RunLoop::main().post([box = std::move(box), picture = std::move(picture)] {
            if (*box) {
                (*box)(picture);
            }
            *box = nullptr;
        });
    });
}

}  // namespace

QImage PictureDecoder::decode(const std::string& bytes, int maxSide) {
    // fromRawData does not copy, so bytes must outlive the buffer and the reader; all three end
    // with this call.
    QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    return readLimited(reader, maxSide);
}

QImage PictureDecoder::decodeFile(const QString& path, int maxSide) {
    QImageReader reader(path);
    return readLimited(reader, maxSide);
}

QSize PictureDecoder::storedSize(const QString& path) {
    return QImageReader(path).size();
}

void PictureDecoder::decodeAsync(std::string bytes, int maxSide, Done done) {
    // bytes and path are moved into the worker's lambda, which then owns them while the worker
    // runs.
    onWorker([bytes = std::move(bytes), maxSide] { return decode(bytes, maxSide); },
             std::move(done));
}

void PictureDecoder::decodeFileAsync(QString path, int maxSide, Done done) {
    onWorker([path = std::move(path), maxSide] { return decodeFile(path, maxSide); },
             std::move(done));
}

void PictureDecoder::decodeFileAsync(QString path, int maxSide, Shape shape, Done done) {
    onWorker(
        [path = std::move(path), maxSide, shape = std::move(shape)] {
            QImage picture = decodeFile(path, maxSide);
            // shape runs only on a non-null picture; a null picture, or an empty shape, passes the
            // decoded picture through unchanged.
            return picture.isNull() || !shape ? picture : shape(picture);
        },
        std::move(done));
}

}  // namespace kelvo
