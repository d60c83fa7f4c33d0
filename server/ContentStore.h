#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kelvo::server {

// File content under DATA/content, one file per MD5, and the partial files of uploads under
// DATA/partial. Content reaches its final name only whole and synced: it is written to a
// temporary name in the same folder, fsynced, renamed, and the folder is fsynced.
class ContentStore {
  public:
    struct Stored {
        std::string md5;
        long long size = 0;
    };

    explicit ContentStore(std::string dataFolder);
    bool prepare(std::string* error);

    // 32 lowercase hexadecimal digits.
    static bool isMd5(const std::string& text);

    std::string path(const std::string& md5) const;
    bool has(const std::string& md5, long long size) const;
    std::optional<Stored> storeBytes(const std::string& bytes, std::string* error);
    std::optional<Stored> importFile(const std::string& localPath, std::string* error);

    // The partial file of an upload by one account of content with that MD5 and size.
    std::string partialPath(long long userId, const std::string& fid, long long size) const;
    // Appends, without waiting for the disk (adoptPartial syncs the finished content); false
    // when the file cannot be written.
    bool appendPartial(const std::string& partial, const char* data, std::size_t size);
    // Cuts the partial file back to `size` bytes (a block that failed half-way).
    bool truncatePartial(const std::string& partial, long long size);
    // MD5 of the first `length` bytes; none when the file is shorter.
    static std::optional<std::string> md5OfPrefix(const std::string& file, long long length);
    // Moves a complete partial file to its content name after checking its MD5.
    bool adoptPartial(const std::string& partial, const std::string& md5, std::string* error);
    // The MD5 of every content held.
    std::vector<std::string> held() const;
    // Takes content away (and the thumbnail made of it); the empty content stays.
    void remove(const std::string& md5);

  private:
    bool commit(const std::string& temp, const std::string& md5, std::string* error);

    std::string data_;
    std::string content_;
    std::string partials_;
};

}  // namespace kelvo::server
