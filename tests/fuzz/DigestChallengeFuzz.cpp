#include <cstddef>
#include <cstdint>
#include <string>

#include "beans/ResponseHearders.h"
#include "fuzz/FuzzSetup.h"
#include "service/InitClient.h"

// The Digest challenge is a header of the sign-in host's answer: read into its record, and
// answered, whatever it holds.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    quietLog();
    const std::string header(reinterpret_cast<const char*>(data), size);
    if (auto challenge = kelvo::InitClient::parseChallenge(header)) {
        kelvo::InitClient::authorization("demo", "demo123", *challenge, "1355196000");
    }
    return 0;
}
