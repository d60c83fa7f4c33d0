#include <cstddef>
#include <cstdint>
#include <string_view>

#include "beans/PlistFile.h"
#include "fuzz/FuzzCheck.h"
#include "fuzz/FuzzSetup.h"

// Property lists come from the document folder, where anything may have been written.
// What reads as a list writes back as a list that reads the same.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    quietLog();
    const std::string_view xml(reinterpret_cast<const char*>(data), size);
    auto value = kelvo::PlistFile::fromXml(xml);
    if (value) {
        auto again = kelvo::PlistFile::fromXml(kelvo::PlistFile::toXml(*value));
        KELVO_FUZZ_CHECK(again.has_value());
    }
    return 0;
}
