#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <QString>

#include "app/Value.h"

namespace kelvo {

// The recent-upload entries as the service keeps them in the root folder's "update" list:
// records with "path" (the full path on the service), "utime" (milliseconds since 1970, as
// text), "source" and "ip". The list comes from the service, so every reader here accepts
// anything: an entry that is not a record with a text "path" is left out, a "utime" that
// is not a whole number counts as 0 and shows no time.
class RecentEntries {
  public:
    static constexpr const char* kTimeFormat = "yyyy-MM-dd HH:mm";
    // The folder of the document folder where the album backup keeps its local copies.
    static constexpr const char* kLocalCopies = "iphoto";

    // The usable entries of an "update" list (anything else gives none), newest first by
    // "utime"; of two equal times the later entry of the list comes first.
    static std::vector<Json> sorted(const Json& update);

    static std::string path(const Json& entry);
    // The last component of the path: what the entry is shown as.
    static std::string name(const Json& entry);
    static std::string source(const Json& entry);
    // "utime" as a number (a text of digits or a whole JSON number not below 0); 0 for
    // anything else.
    static std::int64_t utime(const Json& entry);
    // "utime" cut to its first 10 digits when longer, read as seconds since 1970 and written
    // as kTimeFormat in local time; empty when "utime" is not a whole number.
    static QString timeText(const Json& entry);
    // The size answer as "%.2f M".
    static QString sizeText(std::int64_t bytes);

    // The album's local copy "<document folder>/iphoto/<name>" when the name is a safe
    // folder entry and the copy is a non-empty regular file (not a link) inside a real
    // folder "iphoto"; none otherwise.
    static std::optional<std::string> localCopy(const std::string& documentFolder,
                                                const std::string& name);

  private:
    static std::optional<std::string> utimeText(const Json& entry);
};

}  // namespace kelvo
