#pragma once

#include <cstdint>
#include <string>

namespace kelvo {

// What one put or get of several files came to: the files moved and their bytes, the
// entries skipped by choice or by rule, and those that failed. The exit code follows the
// failures alone.
class TransferTally {
  public:
    void moved(int64_t bytes) {
        ++moved_;
        bytes_ += bytes;
    }
    void skipped() { ++skipped_; }
    void failed() { ++failed_; }

    int64_t movedCount() const { return moved_; }
    int64_t bytes() const { return bytes_; }
    int64_t skippedCount() const { return skipped_; }
    int64_t failedCount() const { return failed_; }

    // "上传完成: 3 个文件, 共 5.0 MiB (5242880 字节), 跳过 1 个, 失败 0 个" ("共 12 字节" below
    // a KiB), with the verb given ("上传", "下载"); "结束" instead of "完成" when something
    // failed.
    std::string summary(const std::string& verb) const;
    int exitCode() const { return failed_ > 0 ? 1 : 0; }

  private:
    int64_t moved_ = 0;
    int64_t bytes_ = 0;
    int64_t skipped_ = 0;
    int64_t failed_ = 0;
};

}  // namespace kelvo
