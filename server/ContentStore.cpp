/*
 * Keeps file contents on disk under data/content, each named by the lowercase hex MD5 of its
 * bytes, so equal contents are held once. New content is written to a random .tmp- file and
 * synced, then commit renames it to its MD5 name and syncs the folder. storeBytes and importFile
 * hash the bytes as they write them, and adoptPartial hashes a finished upload. Resumable uploads
 * append to files in data/partial named by user, fid and size until adoptPartial moves them in.
 * held lists the stored MD5 names, and remove deletes one with its thumbnail.
 */
#include "server/ContentStore.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "app/FdWrite.h"
#include "app/Md5.h"
#include "app/Paths.h"
#include "server/Random.h"

namespace kelvo::server {

namespace {

// Syncing the folder makes a rename inside it durable, not only the file's bytes.
bool syncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) {
        return false;
    }
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

}  // namespace

ContentStore::ContentStore(std::string dataFolder)
    : data_(std::move(dataFolder)), content_(data_ + "/content"), partials_(data_ + "/partial") {}

bool ContentStore::prepare(std::string* error) {
    if (!Paths::ensureFolder(content_, error) || !Paths::ensureFolder(partials_, error)) {
        return false;
    }
    // The empty content is always held, so an empty upload finishes at once.
    if (!has(Md5::of(""), 0)) {
        return storeBytes("", error).has_value();
    }
    return true;
}

bool ContentStore::isMd5(const std::string& text) {
    // Only 32 lowercase hex characters pass, which keeps "/" and ".." out of any name accepted
    // here.
    if (text.size() != 32) {
        return false;
    }
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

std::string ContentStore::path(const std::string& md5) const {
    return content_ + "/" + md5;
}

bool ContentStore::has(const std::string& md5, long long size) const {
    // A file of a different size counts as not held, so a short or partly written file is not
    // taken for the content.
    return isMd5(md5) && Paths::fileSize(path(md5)) == size;
}

bool ContentStore::commit(const std::string& temp, const std::string& md5, std::string* error) {
    // On failure the temp file is removed; if the rename succeeded and only the folder sync
    // failed, the file stays under its MD5 name.
    if (std::rename(temp.c_str(), path(md5).c_str()) != 0 || !syncFolder(content_)) {
        std::remove(temp.c_str());
        *error = "cannot store content " + md5;
        return false;
    }
    return true;
}

std::optional<ContentStore::Stored> ContentStore::storeBytes(const std::string& bytes,
                                                             std::string* error) {
    const std::string md5 = Md5::of(bytes);
    // Already held with the right size: nothing is written.
    if (has(md5, static_cast<long long>(bytes.size()))) {
        return Stored{md5, static_cast<long long>(bytes.size())};
    }
    // The ".tmp-" prefix makes the name fail isMd5, so held() never lists an unfinished file;
    // O_EXCL refuses an existing name.
    const std::string temp = content_ + "/.tmp-" + Random::hexOrDie(8);
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    // The bytes are synced before the rename, so the MD5 name never appears on disk ahead of its
    // data.
    const bool written = fd >= 0 && FdWrite::writeAll(fd, bytes) && ::fsync(fd) == 0;
    if (fd >= 0) {
        ::close(fd);
    }
    if (!written) {
        std::remove(temp.c_str());
        *error = "cannot write content";
        return std::nullopt;
    }
    if (!commit(temp, md5, error)) {
        return std::nullopt;
    }
    return Stored{md5, static_cast<long long>(bytes.size())};
}

std::optional<ContentStore::Stored> ContentStore::importFile(const std::string& localPath,
                                                             std::string* error) {
    const int in = ::open(localPath.c_str(), O_RDONLY);
    if (in < 0) {
        *error = "cannot read " + localPath;
        return std::nullopt;
    }
    const std::string temp = content_ + "/.tmp-" + Random::hexOrDie(8);
    const int out = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    Md5 md5;
    long long size = 0;
    bool ok = out >= 0;
    // The copy goes in 1 MiB chunks, each hashed and counted as it is written.
    std::vector<char> buffer(1 << 20);
    while (ok) {
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n <= 0) {
            // A zero read is end of file and ends the loop with success; a negative one is a
            // failure.
            ok = n == 0;
            break;
        }
        md5.update(buffer.data(), static_cast<std::size_t>(n));
        size += n;
        ok = FdWrite::writeAll(out, {buffer.data(), static_cast<std::size_t>(n)});
    }
    ok = ok && ::fsync(out) == 0;
    ::close(in);
    if (out >= 0) {
        ::close(out);
    }
    const std::string digest = md5.hexDigest();
    if (!ok) {
        std::remove(temp.c_str());
        *error = "cannot import " + localPath;
        return std::nullopt;
    }
    // The MD5 is known only after the copy, so content that is already held is found here and the
    // fresh copy thrown away.
    if (has(digest, size)) {
        std::remove(temp.c_str());
        return Stored{digest, size};
    }
    if (!commit(temp, digest, error)) {
        return std::nullopt;
    }
    return Stored{digest, size};
}

std::string ContentStore::partialPath(long long userId, const std::string& fid,
                                      long long size) const {
    // E.g. user 7, fid abc and size 1000 give partial/7-abc-1000, so a different announced size
    // starts a separate file.
    return partials_ + "/" + std::to_string(userId) + "-" + fid + "-" + std::to_string(size);
}

bool ContentStore::appendPartial(const std::string& partial, const char* data, std::size_t size) {
    const int fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (fd < 0) {
        return false;
    }
    // not synced here: a killed server loses nothing the kernel holds, and what a power loss
    // takes is found by the size and MD5 checks of a resumed upload; adoptPartial syncs the
    // finished content before it is named
    const bool ok = FdWrite::writeAll(fd, {data, size});
    ::close(fd);
    return ok;
}

bool ContentStore::truncatePartial(const std::string& partial, long long size) {
    // A size of 0 counts as success even when truncate fails, as for a partial not yet created.
    return ::truncate(partial.c_str(), size) == 0 || size == 0;
}

std::optional<std::string> ContentStore::md5OfPrefix(const std::string& file, long long length) {
    const int fd = ::open(file.c_str(), O_RDONLY);
    if (fd < 0) {
        return std::nullopt;
    }
    Md5 md5;
    std::vector<char> buffer(1 << 20);
    long long left = length;
    // Reads at most `length` bytes, never more than one buffer at a time.
    while (left > 0) {
        const ssize_t n = ::read(fd, buffer.data(),
                                 static_cast<std::size_t>(std::min<long long>(
                                     left, static_cast<long long>(buffer.size()))));
        if (n <= 0) {
            break;
        }
        md5.update(buffer.data(), static_cast<std::size_t>(n));
        left -= n;
    }
    ::close(fd);
    // A file shorter than `length` gives none rather than the MD5 of the bytes read.
    if (left != 0) {
        return std::nullopt;
    }
    return md5.hexDigest();
}

std::vector<std::string> ContentStore::held() const {
    std::vector<std::string> found;
    if (DIR* dir = ::opendir(content_.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            if (isMd5(entry->d_name)) {
                found.emplace_back(entry->d_name);
            }
        }
        ::closedir(dir);
    }
    return found;
}

void ContentStore::remove(const std::string& md5) {
    // The empty content is never removed, keeping what prepare set up.
    if (!isMd5(md5) || md5 == Md5::of("")) {
        return;
    }
    std::remove(path(md5).c_str());
    // The thumbnail named after the content is removed with it.
    std::remove((data_ + "/thumbs/" + md5 + ".png").c_str());
}

bool ContentStore::adoptPartial(const std::string& partial, const std::string& md5,
                                std::string* error) {
    const long long size = Paths::fileSize(partial);
    const auto digest = md5OfPrefix(partial, size);
    // A mismatch deletes the partial, so the next append for that upload starts a fresh file.
    if (!digest || *digest != md5) {
        std::remove(partial.c_str());
        *error = "content does not match its MD5";
        return false;
    }
    const int fd = ::open(partial.c_str(), O_RDONLY);
    // appendPartial does not sync, so the whole file is synced here before commit names it.
    const bool synced = fd >= 0 && ::fsync(fd) == 0;
    if (fd >= 0) {
        ::close(fd);
    }
    if (!synced) {
        *error = "cannot store content " + md5;
        return false;
    }
    return commit(partial, md5, error);
}

}  // namespace kelvo::server
