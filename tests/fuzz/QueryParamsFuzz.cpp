#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/FuzzSetup.h"
#include "server/CallParams.h"

// The service reads a call's parameters from whatever query a client sends.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    quietLog();
    const std::string query(reinterpret_cast<const char*>(data), size);
    std::string error;
    kelvo::server::CallParams::parse(query, &error);
    kelvo::server::CallParams::parse(kelvo::server::CallParams::queryOf("/rest.php?" + query),
                                     &error);
    kelvo::server::CallParams::percentDecode(query);
    return 0;
}
