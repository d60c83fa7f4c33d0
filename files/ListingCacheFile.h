#pragma once

#include <map>
#include <string>

#include "app/Value.h"

namespace kelvo {

// The listing cache on disk ("chahe.data"): an XML property list whose root maps a
// folder path to the list of that folder's file records.
class ListingCacheFile {
  public:
    // folder path -> array of file records
    using Chahe = std::map<std::string, Json>;

    // The key of the root folder's attributes in the in-memory cache; never saved.
    static constexpr const char* kRecentlyFile = "recentlyFile";

    // The cache in the file; empty when the file is missing or unreadable. The file is
    // untrusted input: entries that are not lists are dropped, and so are records that
    // a listing answer could not have given (ListingParser::isAcceptableEntry).
    static Chahe load(const std::string& path);
    // Replaces the file atomically with every list of the cache, leaving out the
    // "recentlyFile" entry and anything that is not a list. False (old file kept) when
    // the write fails.
    static bool save(const std::string& path, const Chahe& cache);
};

}  // namespace kelvo
