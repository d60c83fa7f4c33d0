/*
 * Escapes markup characters byte by byte. appendText handles XML element content and leaves quotes
 * as they are. html also escapes both quote characters.
 */
#include "app/XmlEscape.h"

namespace kelvo {

namespace {

// The entity of a character that markup reads as its own, none for the others.
const char* entity(char c, bool quotes) {
    switch (c) {
        case '&':
            return "&amp;";
        case '<':
            return "&lt;";
        case '>':
            return "&gt;";
        case '"':
            return quotes ? "&quot;" : nullptr;
        case '\'':
            return quotes ? "&#39;" : nullptr;
        default:
            return nullptr;
    }
}

}  // namespace

void XmlEscape::appendText(std::string& out, std::string_view text) {
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Quotes pass through here, because element content needs no quote escaping.
        if (const char* replaced = entity(c, false)) {
            out += replaced;
        } else if (c == '\0') {
            continue;
        } else if ((byte < 0x20 && c != '\t' && c != '\n') || byte == 0x7f) {
            out += "&#" + std::to_string(byte) + ";";
        } else {
            out += c;
        }
    }
}

std::string XmlEscape::html(std::string_view text) {
    std::string out;
    // The input size is only a lower bound, since each entity adds bytes.
    out.reserve(text.size());
    for (char c : text) {
        const char* replaced = entity(c, true);
        if (replaced) {
            out += replaced;
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace kelvo
