#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/Paths.h"
#include "files/FileInfo.h"
#include "files/ListingParser.h"
#include "fuzz/FuzzCheck.h"
#include "fuzz/FuzzSetup.h"
#include "service/ServiceRequest.h"

// A listing or attribute answer is the service's text. Every record that leaves the parser
// has a name that can stand as one folder entry, every record turns into a file, and the
// records are the same whichever way the answer was read.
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
    // the client reads the answer of a call first, then takes the records out of it: both
    // ways of reading a listing give the same records
    auto read = kelvo::ServiceRequest::parseAnswer(text);
    if (!read) {
        return 0;
    }
    const kelvo::Json answer = *read;
    auto taken = kelvo::ListingParser::records(std::move(*read), "/Netdisk/文档");
    if (records && taken) {
        KELVO_FUZZ_CHECK(*records == *taken);
    }
    // the attributes of one file arrive as the first entry of "successList"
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
