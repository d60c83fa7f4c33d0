/*
 * Reads the service's recent-upload entries without relying on their shape. Small helpers pull out
 * text fields and digit strings. utimeText turns a "utime" into a text of digits, from which both
 * the sorting number and the shown time are read, and localCopy checks the album's copy on disk.
 */
#include "ui/main/RecentEntries.h"

#include <algorithm>
#include <charconv>
#include <filesystem>

#include <QDateTime>

#include "app/Paths.h"

namespace kelvo {

namespace {

std::string textOf(const Json& entry, const char* key) {
    // A non-object, a missing key or a non-text value gives an empty text, which sorted takes as
    // no path.
    if (!entry.is_object()) {
        return {};
    }
    auto found = entry.find(key);
    if (found == entry.end() || !found->is_string()) {
        return {};
    }
    return found->get<std::string>();
}

bool allDigits(const std::string& text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<std::int64_t> number(const std::string& digits) {
    std::int64_t value = 0;
    // from_chars fails on a value beyond int64, so an overlong digit string gives none and utime
    // falls back to 0.
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size()) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

std::vector<Json> RecentEntries::sorted(const Json& update) {
    std::vector<Json> entries;
    if (!update.is_array()) {
        return entries;
    }
    // walked backwards, so that a stable sort leaves the later of two equal times first
    for (auto entry = update.rbegin(); entry != update.rend(); ++entry) {
        if (!path(*entry).empty()) {
            entries.push_back(*entry);
        }
    }
    // Example: [A utime 5, B utime 5, C utime 9] is gathered as C, B, A and sorts to C, B, A. C is
    // newest, and B, later in the list, stays ahead of A.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Json& a, const Json& b) { return utime(a) > utime(b); });
    return entries;
}

std::string RecentEntries::path(const Json& entry) {
    return textOf(entry, "path");
}

std::string RecentEntries::name(const Json& entry) {
    return Paths::lastComponent(path(entry));
}

std::string RecentEntries::source(const Json& entry) {
    return textOf(entry, "source");
}

std::optional<std::string> RecentEntries::utimeText(const Json& entry) {
    if (!entry.is_object()) {
        return std::nullopt;
    }
    auto found = entry.find("utime");
    if (found == entry.end()) {
        return std::nullopt;
    }
    // A JSON number is dumped to its decimal text, so it goes through the same reading as a text
    // utime; negatives and fractions give none.
    if (found->is_number_unsigned() ||
        (found->is_number_integer() && found->get<std::int64_t>() >= 0)) {
        return found->dump();
    }
    if (found->is_string() && allDigits(found->get<std::string>())) {
        return found->get<std::string>();
    }
    return std::nullopt;
}

std::int64_t RecentEntries::utime(const Json& entry) {
    auto text = utimeText(entry);
    return text ? number(*text).value_or(0) : 0;
}

QString RecentEntries::timeText(const Json& entry) {
    auto text = utimeText(entry);
    if (!text) {
        return {};
    }
    // Milliseconds become seconds by cutting, not dividing: "12345678901234" is read as
    // 1234567890, and a text of 10 digits or fewer is read whole.
    auto seconds = number(text->substr(0, 10));
    if (!seconds) {
        return {};
    }
    return QDateTime::fromSecsSinceEpoch(*seconds).toString(kTimeFormat);
}

QString RecentEntries::sizeText(std::int64_t bytes) {
    // For example, 1572864 bytes give "1.50 M".
    return QString::asprintf("%.2f M", static_cast<double>(bytes) / 1024 / 1024);
}

std::optional<std::string> RecentEntries::localCopy(const std::string& documentFolder,
                                                    const std::string& name) {
    const std::string folder = documentFolder + "/" + kLocalCopies;
    auto path = Paths::join(folder, name);
    if (!path || !Paths::isRealFolder(folder)) {
        return std::nullopt;
    }
    std::error_code error;
    // symlink_status does not follow a link, so a link in the copy's place is refused; the
    // error_code forms keep filesystem failures from throwing.
    auto status = std::filesystem::symlink_status(*path, error);
    if (error || !std::filesystem::is_regular_file(status)) {
        return std::nullopt;
    }
    auto size = std::filesystem::file_size(*path, error);
    if (error || size == 0) {
        return std::nullopt;
    }
    return path;
}

}  // namespace kelvo
