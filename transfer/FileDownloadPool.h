#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace kelvo {

class FileDownload;

// The one place where download objects live. Screens ask it for an idle object, start it,
// and later find, cancel or drop downloads by file name. It grows when every object is busy
// and never shrinks on its own. Used on the run loop's thread; only its creation is locked.
class FileDownloadPool {
  public:
    static constexpr std::size_t kFirstObjects = 5;
    static constexpr std::size_t kRefillBelow = 2;

    // The pool: five idle objects on the first call; one more on each call that finds
    // fewer than two.
    static std::shared_ptr<FileDownloadPool> pool();
    // Forgets the pool, so that the next pool() makes a new one (tests only).
    static void resetForTesting();

    // The first idle object in list order, or a new one appended when none is idle. It
    // becomes busy only when the caller starts it.
    std::shared_ptr<FileDownload> get();
    // Appends a new idle object and returns it.
    std::shared_ptr<FileDownload> createNewObject();
    // Some object holds a file of this name (busy, or stalled by a failure).
    bool containsFile(const std::string& name) const;
    // Cancels the first object holding a file of this name and takes it out of the list.
    void removeDownload(const std::string& name);

    std::vector<std::shared_ptr<FileDownload>>& pools() { return pools_; }
    void setPools(std::vector<std::shared_ptr<FileDownload>> pools) { pools_ = std::move(pools); }

  private:
    FileDownloadPool() = default;
    void visited();

    std::vector<std::shared_ptr<FileDownload>> pools_;
};

}  // namespace kelvo
