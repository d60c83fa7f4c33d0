/*
 * Reads and writes property-list XML, mapping dict, array, string, integer, real and boolean
 * elements to and from JSON values. Writing builds the document text directly with tab indentation
 * and hands it to AtomicFile. Reading loads the bytes through AtomicFile and parses them with
 * pugixml. It then converts the tree recursively, and any malformed value anywhere fails the whole
 * read.
 */
#include "beans/PlistFile.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <pugixml.hpp>

#include "app/AtomicFile.h"
#include "app/XmlEscape.h"

namespace kelvo {

namespace {

// Nesting deeper than this is refused when reading, so a hostile file cannot exhaust the stack.
constexpr int kMaxDepth = 256;

void appendEscaped(std::string& out, const std::string& text) {
    XmlEscape::appendText(out, text);
}

void indent(std::string& out, int depth) {
    out.append(static_cast<std::size_t>(depth), '\t');
}

// Writes one element per line: depth 2, tag "key" and text "id" give two tabs, then <key>id</key>.
void appendElement(std::string& out, int depth, const char* tag, const std::string& text) {
    indent(out, depth);
    out += "<";
    out += tag;
    out += ">";
    appendEscaped(out, text);
    out += "</";
    out += tag;
    out += ">\n";
}

std::string realText(double value) {
    char buffer[64];
    // %.17g keeps enough significant digits for the text to read back as the same double.
    std::snprintf(buffer, sizeof buffer, "%.17g", value);
    return buffer;
}

void appendValue(std::string& out, const Json& value, int depth) {
    switch (value.type()) {
        case Json::value_t::object:
            indent(out, depth);
            // An empty dictionary is written self-closing, and readValue reads <dict/> back as an
            // empty object.
            if (value.empty()) {
                out += "<dict/>\n";
                return;
            }
            out += "<dict>\n";
            // Each member becomes a <key> followed by its value one level deeper, the pairing
            // readValue requires.
            for (const auto& [key, member] : value.items()) {
                appendElement(out, depth + 1, "key", key);
                appendValue(out, member, depth + 1);
            }
            indent(out, depth);
            out += "</dict>\n";
            return;
        case Json::value_t::array:
            indent(out, depth);
            if (value.empty()) {
                out += "<array/>\n";
                return;
            }
            out += "<array>\n";
            for (const auto& element : value) {
                appendValue(out, element, depth + 1);
            }
            indent(out, depth);
            out += "</array>\n";
            return;
        case Json::value_t::string:
            appendElement(out, depth, "string", value.get_ref<const std::string&>());
            return;
        case Json::value_t::number_integer:
            appendElement(out, depth, "integer", std::to_string(value.get<int64_t>()));
            return;
        case Json::value_t::number_unsigned:
            // Values above INT64_MAX keep their unsigned text, and readInteger reads them back as
            // unsigned.
            appendElement(out, depth, "integer", std::to_string(value.get<uint64_t>()));
            return;
        case Json::value_t::number_float:
            appendElement(out, depth, "real", realText(value.get<double>()));
            return;
        case Json::value_t::boolean:
            indent(out, depth);
            out += value.get<bool>() ? "<true/>\n" : "<false/>\n";
            return;
        default:
            // Null, or any other kind, becomes an empty <string>, so it reads back as "" rather
            // than null.
            appendElement(out, depth, "string", "");
            return;
    }
}

std::string textOf(const pugi::xml_node& node) {
    std::string text;
    for (const auto& child : node.children()) {
        // Text and CDATA children are joined, so <string>a<![CDATA[b]]></string> gives "ab";
        // comments and child elements are ignored.
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
            text += child.value();
        }
    }
    return text;
}

std::string trimmed(const std::string& text) {
    auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) {
        return "";
    }
    auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

std::optional<Json> readInteger(const std::string& raw) {
    std::string text = trimmed(raw);
    if (text.empty()) {
        return std::nullopt;
    }
    bool negative = text[0] == '-';
    std::string digits = (text[0] == '-' || text[0] == '+') ? text.substr(1) : text;
    int base = 10;
    // A 0x or 0X prefix with at least one more character switches to hexadecimal: "0x1F" gives 31
    // and "-0x10" gives -16.
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        base = 16;
        digits = digits.substr(2);
    }
    // Refuses a second sign, as in "+-5", which strtoull would otherwise accept.
    if (digits.empty() || digits[0] == '-' || digits[0] == '+') {
        return std::nullopt;
    }
    errno = 0;
    char* end = nullptr;
    unsigned long long magnitude = std::strtoull(digits.c_str(), &end, base);
    // errno catches a magnitude beyond unsigned long long; the end checks refuse an empty digit
    // run and trailing characters, as in "12abc".
    if (errno != 0 || end == digits.c_str() || *end != '\0') {
        return std::nullopt;
    }
    if (!negative) {
        if (magnitude <= static_cast<unsigned long long>(INT64_MAX)) {
            return Json(static_cast<int64_t>(magnitude));
        }
        return Json(static_cast<uint64_t>(magnitude));
    }
    // A negative magnitude may reach INT64_MAX + 1, whose negation does not fit in int64_t. That
    // case returns INT64_MIN directly, so "-9223372036854775808" reads while
    // "-9223372036854775809" fails.
    if (magnitude > static_cast<unsigned long long>(INT64_MAX) + 1) {
        return std::nullopt;
    }
    return Json(magnitude == static_cast<unsigned long long>(INT64_MAX) + 1
                    ? INT64_MIN
                    : -static_cast<int64_t>(magnitude));
}

std::optional<Json> readReal(const std::string& raw) {
    std::string text = trimmed(raw);
    if (text.empty()) {
        return std::nullopt;
    }
    char* end = nullptr;
    double value = std::strtod(text.c_str(), &end);
    // The whole trimmed text must be a number: "1.5" gives 1.5, but "1.5x" fails.
    if (end == text.c_str() || *end != '\0') {
        return std::nullopt;
    }
    return Json(value);
}

std::optional<Json> readValue(const pugi::xml_node& node, int depth) {
    // Each nested dict or array adds a level, so nesting more than 256 levels below the root fails
    // the whole read.
    if (depth > kMaxDepth) {
        return std::nullopt;
    }
    std::string tag = node.name();
    if (tag == "dict") {
        Json object = Json::object();
        std::optional<std::string> key;
        // Children must alternate between a <key> and its value; text, comments and other
        // non-element nodes between them are skipped.
        for (const auto& child : node.children()) {
            if (child.type() != pugi::node_element) {
                continue;
            }
            if (!key) {
                if (std::string(child.name()) != "key") {
                    return std::nullopt;
                }
                key = textOf(child);
                continue;
            }
            auto member = readValue(child, depth + 1);
            if (!member) {
                return std::nullopt;
            }
            // A repeated key keeps its last value.
            object[*key] = std::move(*member);
            key.reset();
        }
        // A trailing key with no value makes the dictionary malformed.
        if (key) {
            return std::nullopt;
        }
        return object;
    }
    if (tag == "array") {
        Json array = Json::array();
        for (const auto& child : node.children()) {
            if (child.type() != pugi::node_element) {
                continue;
            }
            auto element = readValue(child, depth + 1);
            if (!element) {
                return std::nullopt;
            }
            array.push_back(std::move(*element));
        }
        return array;
    }
    // Dates and data are kept as their raw element text, with no decoding.
    if (tag == "string" || tag == "date" || tag == "data") {
        return Json(textOf(node));
    }
    if (tag == "integer") {
        return readInteger(textOf(node));
    }
    if (tag == "real") {
        return readReal(textOf(node));
    }
    if (tag == "true" || tag == "false") {
        return Json(tag == "true");
    }
    return std::nullopt;
}

pugi::xml_node firstElement(const pugi::xml_node& node) {
    for (const auto& child : node.children()) {
        if (child.type() == pugi::node_element) {
            return child;
        }
    }
    return {};
}

}  // namespace

std::string PlistFile::toXml(const Json& value) {
    std::string out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<plist version=\"1.0\">\n";
    appendValue(out, value, 0);
    out += "</plist>\n";
    return out;
}

std::optional<Json> PlistFile::fromXml(std::string_view xml) {
    pugi::xml_document document;
    // whitespace-only texts are kept: a <string> of spaces is a value like any other
    unsigned options = pugi::parse_default | pugi::parse_ws_pcdata;
    auto result = document.load_buffer(xml.data(), xml.size(), options, pugi::encoding_utf8);
    if (!result) {
        return std::nullopt;
    }
    // The root is the document's first element. A <plist> wrapper is stepped through to its first
    // element, so a bare value without one also reads.
    pugi::xml_node root = firstElement(document);
    if (!root) {
        return std::nullopt;
    }
    if (std::string(root.name()) == "plist") {
        root = firstElement(root);
        if (!root) {
            return std::nullopt;
        }
    }
    return readValue(root, 0);
}

std::optional<Json> PlistFile::read(const std::string& path) {
    std::string bytes;
    // A missing or unreadable file gives no value, just like a malformed one.
    if (!AtomicFile::read(path, bytes)) {
        return std::nullopt;
    }
    return fromXml(bytes);
}

bool PlistFile::write(const std::string& path, const Json& value) {
    return AtomicFile::write(path, toXml(value));
}

}  // namespace kelvo
