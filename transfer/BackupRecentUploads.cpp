/*
 * Builds the recent uploads list by putting the root's "update" entries first. The uploader's
 * records follow, minus those the root's list already holds. Only the last kKept entries are kept.
 */
#include "transfer/BackupRecentUploads.h"

#include <algorithm>

#include "beans/Data2Json.h"
#include "beans/Update.h"

namespace kelvo {

namespace {

// Two records are the same when both their path and their utime match.
bool same(const Update& a, const Update& b) {
    return a.path == b.path && a.utime == b.utime;
}

}  // namespace

std::vector<std::shared_ptr<Update>> BackupRecentUploads::merge(
    const Json& update, const std::vector<std::shared_ptr<Update>>& recentlyFiles) {
    const std::string text = Data2Json::valueText(update);
    // An update that is missing or null, read as text, leaves the uploader's records untouched and
    // untrimmed.
    if (text.empty() || text == "(null)") {
        return recentlyFiles;
    }
    std::vector<std::shared_ptr<Update>> merged;
    // An update that has text but is not an array contributes nothing, so only the uploader's
    // records remain.
    if (update.is_array()) {
        for (const Json& entry : update) {
            if (entry.is_object()) {
                merged.push_back(Data2Json::dict2Bean<Update>(entry));
            }
        }
    }
    for (const auto& record : recentlyFiles) {
        const bool held = std::any_of(merged.begin(), merged.end(),
                                      [&](const auto& other) { return same(*other, *record); });
        if (!held) {
            merged.push_back(record);
        }
    }
    if (merged.size() > kKept) {
        // The oldest entries are at the front. With 25 entries, the first 5 are erased.
        merged.erase(merged.begin(), merged.end() - static_cast<std::ptrdiff_t>(kKept));
    }
    return merged;
}

}  // namespace kelvo
