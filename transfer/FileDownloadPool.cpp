/*
 * Keeps one process-wide list of download objects, made on the first pool() call, that callers
 * scan for an idle object, a file name, or a download to cancel. Each pool() call may top the list
 * up, get() appends when no object is idle, and nothing here removes an object except
 * removeDownload. Only the pool's creation is under the lock.
 */
#include "transfer/FileDownloadPool.h"

#include <mutex>

#include "app/Log.h"
#include "files/FileInfo.h"
#include "transfer/FileDownload.h"

namespace kelvo {

namespace {

// A function-local static, so the mutex exists before the first pool() call wherever that call
// comes from.
std::mutex& classLock() {
    static std::mutex lock;
    return lock;
}

std::shared_ptr<FileDownloadPool>& instance() {
    static std::shared_ptr<FileDownloadPool> pool;
    return pool;
}

bool holds(const FileDownload& download, const std::string& name) {
    auto file = download.fileList();
    return file && file->name() == name;
}

}  // namespace

// The lock covers making and seeding the pool and copying the pointer; visited() runs after the
// lock is released.
std::shared_ptr<FileDownloadPool> FileDownloadPool::pool() {
    std::shared_ptr<FileDownloadPool> pool;
    {
        std::lock_guard guard(classLock());
        if (!instance()) {
            instance().reset(new FileDownloadPool());
            for (std::size_t i = 0; i < kFirstObjects; ++i) {
                instance()->createNewObject();
            }
        }
        pool = instance();
    }
    pool->visited();
    return pool;
}

void FileDownloadPool::resetForTesting() {
    std::lock_guard guard(classLock());
    instance().reset();
}

void FileDownloadPool::visited() {
    Log::line("测试,下载池数量:" + std::to_string(pools_.size()));
    // With kRefillBelow of 2, a pool of 1 object gains one per call, while a pool of 2 or more is
    // left as it is.
    if (pools_.size() < kRefillBelow) {
        createNewObject();
    }
}

std::shared_ptr<FileDownload> FileDownloadPool::get() {
    // An object counts as idle when downloaded() is true; the first in list order wins.
    for (const auto& download : pools_) {
        if (download->downloaded()) {
            return download;
        }
    }
    return createNewObject();
}

std::shared_ptr<FileDownload> FileDownloadPool::createNewObject() {
    auto download = std::make_shared<FileDownload>();
    pools_.push_back(download);
    return download;
}

bool FileDownloadPool::containsFile(const std::string& name) const {
    for (const auto& download : pools_) {
        if (holds(*download, name)) {
            return true;
        }
    }
    return false;
}

void FileDownloadPool::removeDownload(const std::string& name) {
    // The pointer is copied before erase so the object still lives when cancleDownload runs, and
    // the loop returns at once because erase invalidates the iterator.
    for (auto it = pools_.begin(); it != pools_.end(); ++it) {
        if (holds(**it, name)) {
            auto download = *it;
            pools_.erase(it);
            download->cancleDownload();
            return;
        }
    }
}

}  // namespace kelvo
