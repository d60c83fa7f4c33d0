#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/Paths.h"
#include "files/FileInfo.h"
#include "files/ListingParser.h"
#include "fuzz/FuzzCheck.h"
#include "fuzz/FuzzSetup.h"

// A listing or attribute answer is the service's text. Every record that leaves the parser
// has a name that can stand as one folder entry, and every record turns into a file.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    quietLog();
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto records = kelvo::ListingParser::parse(text, "/Netdisk/文档");
    if (records) {
        KELVO_FUZZ_CHECK(records->is_array());
        for (const auto& record : *records) {
            KELVO_FUZZ_CHECK(record.is_object());
            KELVO_FUZZ_CHECK(record.contains("name") && record["name"].is_string());
            KELVO_FUZZ_CHECK(kelvo::Paths::isSafeName(record["name"].get<std::string>()));
            KELVO_FUZZ_CHECK(kelvo::FileInfo::fromDictNeedRease(record) != nullptr);
        }
    }
    // the attributes of one file arrive as the first entry of "successList"
    const kelvo::Json answer = kelvo::Json::parse(text, nullptr, false);
    if (answer.is_object() && answer.contains("successList") && answer["successList"].is_array()) {
        for (const auto& entry : answer["successList"]) {
            if (entry.is_object()) {
                auto info = kelvo::FileInfo::fromDictNeedRease(entry);
                if (info) {
                    info->toDictNeedRease();
                }
            }
        }
    }
    return 0;
}
