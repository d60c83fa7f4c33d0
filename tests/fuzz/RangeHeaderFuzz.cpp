/*
 * Feeds a fuzzed Range header to DownloadApi::parseRange with a file size taken from the input's
 * first four bytes, and checks that any satisfiable range starts at zero or later, is ordered, and
 * ends inside the file.
 */
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/FuzzCheck.h"
#include "fuzz/FuzzSetup.h"
#include "server/DownloadApi.h"

// A "Range" header from a client: a range the service serves lies inside the file.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    quietLog();
    if (size < sizeof(std::uint32_t)) {
        return 0;
    }
    std::uint32_t fileSize = 0;
    // memcpy reads the size without any alignment need, and an unsigned 32-bit size always casts
    // to a non-negative long long.
    std::memcpy(&fileSize, data, sizeof(fileSize));
    const std::string header(reinterpret_cast<const char*>(data) + sizeof(fileSize),
                             size - sizeof(fileSize));
    using Api = kelvo::server::DownloadApi;
    Api::ByteRange range;
    const auto kind = Api::parseRange(header, static_cast<long long>(fileSize), &range);
    if (kind == Api::RangeKind::Satisfiable) {
        KELVO_FUZZ_CHECK(range.first >= 0);
        KELVO_FUZZ_CHECK(range.first <= range.last);
        KELVO_FUZZ_CHECK(range.last < static_cast<long long>(fileSize));
    }
    return 0;
}
