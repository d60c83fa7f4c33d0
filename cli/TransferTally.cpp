/*
 * Builds the one-line summary from the counters, adding the readable size only from 1024 bytes up.
 */
#include "cli/TransferTally.h"

#include "cli/DownloadProgress.h"

namespace kelvo {

std::string TransferTally::summary(const std::string& verb) const {
    std::string size = std::to_string(bytes_) + " 字节";
    if (bytes_ >= 1024) {
        size = DownloadProgress::bytesText(static_cast<double>(bytes_)) + " (" + size + ")";
    }
    return verb + (failed_ > 0 ? "结束: " : "完成: ") + std::to_string(moved_) + " 个文件, 共 " +
           size + ", 跳过 " + std::to_string(skipped_) + " 个, 失败 " + std::to_string(failed_) +
           " 个";
}

}  // namespace kelvo
