#pragma once

#include <optional>
#include <string>

#include "app/Value.h"

namespace kelvo {

// The viewer list kept across starts, "backFileList.data": a property list whose root is
// the array of the viewer's records.
class ViewerListFile {
  public:
    // Replaces the file atomically with the list's records (entries that are not records
    // are left out); false, old file kept, when it cannot be written.
    static bool save(const std::string& path, const Json& list);
    // The records of the file; none when it is missing, unreadable or not such a list.
    // Entries that are not records, or have no text "name", are dropped.
    static std::optional<Json> load(const std::string& path);
    // Removes every record whose "name" an earlier record of the list already has.
    static void keepFirstOfEachName(Json& list);
};

}  // namespace kelvo
