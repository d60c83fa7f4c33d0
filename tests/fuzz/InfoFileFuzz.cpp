#include <cstddef>
#include <cstdint>
#include <string_view>

#include "files/LocalStore.h"
#include "fuzz/FuzzCheck.h"
#include "fuzz/FuzzSetup.h"

// An information file lies in the document folder and may hold anything. It reads as its
// three fields, each a text; what is written from fields reads back as those fields.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    quietLog();
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const kelvo::Json fields = kelvo::LocalStore::parseFileInfo(text);
    for (const char* key : {"size", "url", "parent"}) {
        KELVO_FUZZ_CHECK(fields.contains(key) && fields[key].is_string());
    }
    // written again from what it read, it reads the same, unless the size or the url holds
    // a "#" that runs into the separator after it (the parent is everything after the second
    // separator, so it may hold anything)
    const std::string url = fields["url"].get<std::string>();
    const std::string size_ = fields["size"].get<std::string>();
    if (url.find('#') == std::string::npos && size_.find('#') == std::string::npos) {
        const std::string written =
            kelvo::LocalStore::fileInfoText(size_, url, fields["parent"].get<std::string>(), "");
        KELVO_FUZZ_CHECK(kelvo::LocalStore::parseFileInfo(written) == fields);
    }
    return 0;
}
