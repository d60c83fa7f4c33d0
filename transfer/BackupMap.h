#pragma once

#include <ctime>
#include <optional>
#include <string>

#include "app/Value.h"

namespace kelvo {

// The backup map "backIphoto.data": photo key -> the name under which that photo was, or is
// being, uploaded into the backup folder. A photo's key is its address's (photoKey) while it
// is being uploaded, and its content's (contentKey) once the service holds it. A property list
// whose root is a dictionary, written whole and atomically each time an entry is added; it only
// grows and survives sign-out. A missing or unreadable file reads as an empty map.
class BackupMap {
  public:
    explicit BackupMap(std::string path);
    // The map of the document folder as it is now.
    static BackupMap current();

    const std::string& path() const { return path_; }
    // Reads the file again.
    void load();
    std::optional<std::string> name(const std::string& key) const;
    // Adds or replaces the entry and writes the file; entries another writer added since
    // the last read are kept. False (entry still held here) when the write failed.
    bool set(const std::string& key, const std::string& name);
    // Every name the map holds.
    bool holdsName(const std::string& name) const;
    const Json& entries() const { return entries_; }

    // The text after the first "id=" of an album address with "&ext=" replaced by ".":
    // "ID.EXT". None when the address has no "id=" or the key could not stand as a name.
    static std::optional<std::string> photoKey(const std::string& address);
    // The key of a photo by its content: "<md5>.<EXT>", the extension as photoKey has it.
    // None when the digest is no MD5 or the address has no key.
    static std::optional<std::string> contentKey(const std::string& md5,
                                                 const std::string& address);
    // "yyyy-MM-dd hh.mm.ss.EXT" in local time: the calendar year, the 12-hour clock's hour
    // without an AM/PM mark, and the extension after the key's last ".".
    static std::string uploadName(std::time_t when, const std::string& key);

  private:
    std::string path_;
    Json entries_ = Json::object();
};

}  // namespace kelvo
