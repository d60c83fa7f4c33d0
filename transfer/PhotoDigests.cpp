/*
 * Caches the MD5 of photo files in a JSON object keyed by path, each entry holding the size,
 * modification time and digest of the file. A digest is reused only while the file's size and
 * nanosecond time still match; otherwise the file is hashed again and the entry replaced. Changes
 * stay in memory until save() writes the whole object, and only when something changed.
 */
#include "transfer/PhotoDigests.h"

#include <sys/stat.h>

#include "app/AtomicFile.h"
#include "app/IZENTCommon.h"
#include "app/JsonReader.h"
#include "app/Log.h"
#include "app/Md5.h"
#include "app/Paths.h"

namespace kelvo {

namespace {

// size and modification time in nanoseconds: an edit that keeps the size changes the time
std::optional<std::pair<long long, long long>> stamp(const std::string& path) {
    struct stat info {};
    // A missing path, or one that is not a regular file such as a folder, gives no stamp.
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return std::nullopt;
    }
    // A time of 2 seconds and 5 nanoseconds gives 2000000005.
    const long long nanos = static_cast<long long>(info.st_mtim.tv_sec) * 1000000000LL +
                            static_cast<long long>(info.st_mtim.tv_nsec);
    return std::make_pair(static_cast<long long>(info.st_size), nanos);
}

}  // namespace

PhotoDigests::PhotoDigests(std::string path) : path_(std::move(path)) {
    std::string bytes;
    // An unreadable file, or one that is not a JSON object, leaves the cache empty, so every photo
    // is hashed again.
    if (!AtomicFile::read(path_, bytes)) {
        return;
    }
    auto parsed = JsonReader::parse(bytes);
    if (parsed && parsed->is_object()) {
        entries_ = std::move(*parsed);
    }
}

PhotoDigests PhotoDigests::current() {
    return PhotoDigests(currentPath());
}

std::string PhotoDigests::currentPath() {
    return IZENTCommon::documentFolder() + "/" + kFileName;
}

std::optional<std::string> PhotoDigests::of(const std::string& photoPath) {
    auto now = stamp(photoPath);
    if (!now) {
        return std::nullopt;
    }
    auto kept = entries_.find(photoPath);
    // The cached digest is used only when both stamps match and the stored md5 is a well-formed
    // digest string; a missing field defaults to -1, which never matches.
    if (kept != entries_.end() && kept->is_object() && kept->value("size", -1LL) == now->first &&
        kept->value("time", -1LL) == now->second && kept->contains("md5") &&
        (*kept)["md5"].is_string() && Md5::isDigest((*kept)["md5"].get<std::string>())) {
        return (*kept)["md5"].get<std::string>();
    }
    auto digest = Md5::ofFile(photoPath);
    if (!digest) {
        return std::nullopt;
    }
    entries_[photoPath] = Json{{"size", now->first}, {"time", now->second}, {"md5", *digest}};
    changed_ = true;
    return digest;
}

bool PhotoDigests::save() {
    if (!changed_) {
        return true;
    }
    Paths::ensureFolder(Paths::deletingLastComponent(path_));
    // The whole cache is written at once through AtomicFile.
    if (!AtomicFile::write(path_, entries_.dump())) {
        Log::line("照片摘要写入失败: " + path_);
        return false;
    }
    // The change flag is cleared only after the write succeeds, so a failed save is tried again on
    // the next call.
    changed_ = false;
    return true;
}

}  // namespace kelvo
