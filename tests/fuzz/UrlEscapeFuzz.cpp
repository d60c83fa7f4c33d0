#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/FuzzCheck.h"
#include "fuzz/FuzzSetup.h"
#include "service/UrlEscape.h"

// Any text escaped as a value reads back as itself, and its escaped form holds only
// characters that may stand in a URL's query.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    quietLog();
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::string escaped = kelvo::UrlEscape::escapeValue(text);
    KELVO_FUZZ_CHECK(kelvo::UrlEscape::unescape(escaped) == text);
    for (char c : escaped) {
        const auto u = static_cast<unsigned char>(c);
        KELVO_FUZZ_CHECK(u > 0x20 && u < 0x7f && c != '&' && c != '=' && c != '#' && c != ' ');
    }
    kelvo::UrlEscape::unescape(text);
    kelvo::UrlEscape::escapeUrl(text);
    return 0;
}
