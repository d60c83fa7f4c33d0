/*
 * Converts between service file records held as Json and typed FileInfo objects. Text fields are
 * read leniently: a number is kept as its decimal text. The size is kept as delivered, and
 * sizeValue() turns it into a clamped 64-bit count. When writing a record back, a name that is a
 * full "/Netdisk/" path is split into a bare name and its folder, so that fullPath() gives the
 * same path either way.
 */
#include "files/FileInfo.h"

#include <cmath>
#include <limits>

#include "app/Paths.h"

namespace kelvo {

namespace {

const std::string kNetdiskPrefix = "/Netdisk/";

// Gives "" for a missing key, a null, a boolean, an array or an object. A number gives its Json
// text, so 12 becomes "12" and 1.5 becomes "1.5".
std::string textOf(const Json& record, const char* key) {
    auto found = record.find(key);
    if (found == record.end()) {
        return "";
    }
    if (found->is_string()) {
        return found->get<std::string>();
    }
    if (found->is_number()) {
        return found->dump();
    }
    return "";
}

Json valueOf(const Json& record, const char* key) {
    auto found = record.find(key);
    return found == record.end() ? Json() : *found;
}

// Only a null or an empty string counts as empty. Zero, false and an empty array are kept as they
// are.
bool isEmpty(const Json& value) {
    return value.is_null() || (value.is_string() && value.get_ref<const std::string&>().empty());
}

Json orEmptyText(const Json& value) {
    return isEmpty(value) ? Json("") : value;
}

}  // namespace

std::shared_ptr<FileInfo> FileInfo::fromDictNeedRease(const Json& record) {
    auto info = std::make_shared<FileInfo>();
    // A record that is not an object gives a FileInfo with every field empty, never a null
    // pointer.
    if (!record.is_object()) {
        return info;
    }
    info->createTime_ = textOf(record, "createTime");
    info->md5_ = textOf(record, "md5");
    info->modifyTime_ = textOf(record, "modifyTime");
    info->name_ = textOf(record, "name");
    info->size_ = valueOf(record, "size");
    info->type_ = textOf(record, "type");
    info->url_ = textOf(record, "url");
    info->parent_ = textOf(record, "parent");
    info->update_ = valueOf(record, "update");
    return info;
}

Json FileInfo::toDictNeedRease() const {
    Json record = Json::object();
    record["createTime"] = createTime_;
    record["md5"] = md5_;
    record["modifyTime"] = modifyTime_;
    record["name"] = name_;
    record["size"] = orEmptyText(size_);
    record["type"] = type_;
    record["url"] = url_;
    record["parent"] = parent_;
    record["update"] = orEmptyText(update_);
    // For example, the name "/Netdisk/a/b.txt" is written as the name "b.txt" with the parent
    // "/Netdisk/a". This replaces any parent the object held.
    if (name_.rfind(kNetdiskPrefix, 0) == 0) {
        record["name"] = Paths::lastComponent(name_);
        std::string folder = Paths::deletingLastComponent(name_);
        // Strips every trailing "/" but keeps a lone "/", so a root parent stays "/".
        while (folder.size() > 1 && folder.back() == '/') {
            folder.pop_back();
        }
        record["parent"] = folder;
    }
    return record;
}

int64_t FileInfo::sizeValue(const Json& size) {
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
    // An unsigned Json number also counts as an integer, so it is excluded here and clamped in the
    // next branch instead.
    if (size.is_number_integer() && !size.is_number_unsigned()) {
        return size.get<int64_t>();
    }
    if (size.is_number_unsigned()) {
        auto value = size.get<uint64_t>();
        return value > static_cast<uint64_t>(kMax) ? kMax : static_cast<int64_t>(value);
    }
    if (size.is_number_float()) {
        double value = size.get<double>();
        if (std::isnan(value)) {
            return 0;
        }
        // 9.2e18 lies just below the largest int64 value, about 9.223e18. Every double cast below
        // these bounds therefore fits the type.
        if (value >= 9.2e18) {
            return kMax;
        }
        if (value <= -9.2e18) {
            return kMin;
        }
        return static_cast<int64_t>(value);
    }
    if (!size.is_string()) {
        return 0;
    }
    // leading blanks, an optional sign, then digits up to the first other character
    const std::string& text = size.get_ref<const std::string&>();
    std::size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\n')) {
        ++at;
    }
    bool negative = false;
    if (at < text.size() && (text[at] == '-' || text[at] == '+')) {
        negative = text[at] == '-';
        ++at;
    }
    uint64_t value = 0;
    // For example, " +12ab" gives 12 and "abc" gives 0. The check stops a value before it passes
    // the int64 maximum. "-9223372036854775808" therefore hits the check and returns the minimum.
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        unsigned digit = static_cast<unsigned>(text[at] - '0');
        if (value > (static_cast<uint64_t>(kMax) - digit) / 10) {
            return negative ? kMin : kMax;
        }
        value = value * 10 + digit;
    }
    return negative ? -static_cast<int64_t>(value) : static_cast<int64_t>(value);
}

std::string FileInfo::sizeText(const Json& size) {
    // A text is returned as it is, without being parsed. A number goes through sizeValue(), so 1.9
    // gives "1".
    if (size.is_string()) {
        return size.get<std::string>();
    }
    if (size.is_number()) {
        return std::to_string(sizeValue(size));
    }
    return "";
}

std::string FileInfo::fullPath(const std::string& parent, const std::string& name) {
    // an attributes answer names the entry by its full path; a bare name holds no "/"
    if (!name.empty() && name.front() == '/') {
        return name;
    }
    // For example, ("/Netdisk/", "a") and ("/Netdisk", "a") both give "/Netdisk/a". An empty
    // parent gives the bare name.
    if (parent.empty() || parent.back() == '/') {
        return parent + name;
    }
    return parent + "/" + name;
}

std::string FileInfo::folderPath() const {
    // Only one trailing "/" is removed, and "/" itself stays "/".
    if (parent_.size() > 1 && parent_.back() == '/') {
        return parent_.substr(0, parent_.size() - 1);
    }
    return parent_;
}

}  // namespace kelvo
