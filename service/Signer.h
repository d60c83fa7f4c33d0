#pragma once

#include <string>
#include <utility>
#include <vector>

namespace kelvo {

// A call's parameters: (name, raw value) pairs in the order the address lists them.
using CallParams = std::vector<std::pair<std::string, std::string>>;

// The signing rule: the secret, then every parameter but "mox_key" in ascending byte
// order of its name, each name immediately followed by its raw value, no separators.
class Signer {
  public:
    static std::string signingText(const std::string& secret, const CallParams& params);
    // md5 of the signing text in upper case (REST and sign-in calls).
    static std::string signature(const std::string& secret, const CallParams& params);
    // md5 of the signing text left in lower case (upload-server calls).
    static std::string uploadSignature(const std::string& secret, const CallParams& params);
    // The "mox_ts" form: seconds since 1970 as a decimal integer.
    static std::string timestamp();
};

}  // namespace kelvo
