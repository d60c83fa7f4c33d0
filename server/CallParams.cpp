/*
 * Splits a raw query into named parameters, treating "&" as a separator only when a known
 * parameter name and "=" follow it, then percent-decodes each name and value. parse relies on
 * isKnownName and percentDecode, which are also public. It refuses duplicate names, so a signed
 * set has one value per name.
 */
#include "server/CallParams.h"

#include <array>
#include <string_view>
#include <vector>

#include "app/Digits.h"

namespace kelvo::server {

namespace {

// The split in parse depends on this list: a name missing here cannot start a new parameter and is
// read as part of the previous value.
constexpr std::array<std::string_view, 31> kKnownNames = {
    "account", "attributes", "attrs",    "client",    "cname",    "device",  "fields",
    "files",   "height",     "key",      "mox_app",   "mox_fcon", "mox_fid", "mox_filename",
    "mox_fmt", "mox_fsize",  "mox_key",  "mox_range", "mox_sid",  "mox_svc", "mox_tcon",
    "mox_ts",  "mox_tstr",   "mox_ver",  "path",      "reserve",  "sid",     "ts",
    "type",    "width",      "mox_upcmd"};

// True when the text at `pos` (just after an "&") is a known name followed by "=".
bool startsParameter(const std::string& query, std::size_t pos) {
    // The candidate name runs to the next "=", which may lie past later "&"s; such a candidate is
    // then not a known name.
    const std::size_t eq = query.find('=', pos);
    if (eq == std::string::npos) {
        return false;
    }
    // The candidate is decoded first, so a percent-escaped known name still starts a parameter.
    return CallParams::isKnownName(CallParams::percentDecode(query.substr(pos, eq - pos)));
}

}  // namespace

bool CallParams::isKnownName(const std::string& name) {
    for (std::string_view known : kKnownNames) {
        if (known == name) {
            return true;
        }
    }
    return false;
}

std::string CallParams::percentDecode(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A "%" needs two following characters; otherwise, or when they are not hex digits, it is
        // kept literally.
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = Digits::hexValue(text[i + 1]);
            const int low = Digits::hexValue(text[i + 2]);
            if (high >= 0 && low >= 0) {
                // Decoded bytes are appended raw, so a run of escaped UTF-8 bytes rebuilds the
                // UTF-8 text.
                out += static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

std::string CallParams::queryOf(const std::string& target) {
    const std::size_t q = target.find('?');
    if (q == std::string::npos) {
        return "";
    }
    std::string query = target.substr(q + 1);
    const std::size_t hash = query.find('#');
    if (hash != std::string::npos) {
        // A fragment, if present, is cut off the query.
        query.resize(hash);
    }
    return query;
}

std::optional<CallParams> CallParams::parse(const std::string& query, std::string* error) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= query.size(); ++i) {
        // E.g. "path=/a&b&type=1" splits only before "type", giving "path=/a&b" and "type=1".
        if (i == query.size() || (query[i] == '&' && startsParameter(query, i + 1))) {
            // Empty pieces, as from a leading "&", are skipped.
            if (i > start) {
                pieces.push_back(query.substr(start, i - start));
            }
            start = i + 1;
        }
    }
    CallParams params;
    for (const std::string& piece : pieces) {
        const std::size_t eq = piece.find('=');
        const std::string name = percentDecode(piece.substr(0, eq));
        const std::string value =
            eq == std::string::npos ? "" : percentDecode(piece.substr(eq + 1));
        if (!params.values_.emplace(name, value).second) {
            if (error) {
                *error = "parameter " + name + " appears twice";
            }
            return std::nullopt;
        }
    }
    return params;
}

std::string CallParams::get(const std::string& name) const {
    auto it = values_.find(name);
    return it == values_.end() ? "" : it->second;
}

}  // namespace kelvo::server
