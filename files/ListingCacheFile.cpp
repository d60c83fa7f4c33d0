/*
 * Reads and writes the folder listing cache as a property list through PlistFile, filtering on
 * both sides. load drops the recentlyFile key, values that are not lists and records ListingParser
 * refuses. save writes only list values other than recentlyFile.
 */
#include "files/ListingCacheFile.h"

#include "app/Log.h"
#include "beans/PlistFile.h"
#include "files/ListingParser.h"

namespace kelvo {

ListingCacheFile::Chahe ListingCacheFile::load(const std::string& path) {
    Chahe cache;
    auto root = PlistFile::read(path);
    if (!root) {
        return cache;
    }
    if (!root->is_object()) {
        Log::line("缓存文件 " + path + " 不是字典");
        return cache;
    }
    for (auto& [folder, list] : root->items()) {
        if (folder == kRecentlyFile || !list.is_array()) {
            continue;
        }
        Json records = Json::array();
        for (auto& record : list) {
            std::string why;
            if (ListingParser::isAcceptableEntry(record, &why)) {
                // The root is a local copy, so each accepted record is moved out of it instead of
                // being copied.
                records.push_back(std::move(record));
            } else {
                Log::line("缓存 " + folder + ": " + why);
            }
        }
        cache.emplace(folder, std::move(records));
    }
    return cache;
}

bool ListingCacheFile::save(const std::string& path, const Chahe& cache) {
    Json root = Json::object();
    for (const auto& [folder, list] : cache) {
        if (folder != kRecentlyFile && list.is_array()) {
            root[folder] = list;
        }
    }
    return PlistFile::write(path, root);
}

}  // namespace kelvo
