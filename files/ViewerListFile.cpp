/*
 * Reads and writes the viewer's record list as a property-list array through PlistFile, filtering
 * on both sides: save keeps any object, while load keeps only objects with a string "name".
 */
#include "files/ViewerListFile.h"

#include <set>

#include "beans/PlistFile.h"

namespace kelvo {

namespace {

bool isNamedRecord(const Json& entry) {
    return entry.is_object() && entry.contains("name") && entry["name"].is_string();
}

}  // namespace

bool ViewerListFile::save(const std::string& path, const Json& list) {
    Json records = Json::array();
    if (list.is_array()) {
        for (const auto& entry : list) {
            if (entry.is_object()) {
                records.push_back(entry);
            }
        }
    }
    // A list that is not an array is written as an empty array rather than refused.
    return PlistFile::write(path, records);
}

std::optional<Json> ViewerListFile::load(const std::string& path) {
    auto root = PlistFile::read(path);
    if (!root || !root->is_array()) {
        return std::nullopt;
    }
    Json records = Json::array();
    for (auto& entry : *root) {
        if (isNamedRecord(entry)) {
            records.push_back(std::move(entry));
        }
    }
    return records;
}

void ViewerListFile::keepFirstOfEachName(Json& list) {
    if (!list.is_array()) {
        return;
    }
    std::set<std::string> seen;
    Json kept = Json::array();
    for (auto& entry : list) {
        // entries without a name cannot repeat one; they stay where they are
        if (isNamedRecord(entry) && !seen.insert(entry["name"].get<std::string>()).second) {
            continue;
        }
        kept.push_back(std::move(entry));
    }
    list = std::move(kept);
}

}  // namespace kelvo
