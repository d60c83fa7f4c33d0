#pragma once

#include <map>
#include <string>

namespace kelvo::server {

// The service's signature rule: the secret followed by every parameter but "mox_key", in
// ascending byte order of the names, each name directly followed by its raw value; the MD5 of
// that text is the signature, upper case for REST calls and lower case for upload-server calls.
class Signer {
  public:
    enum class Case { Upper, Lower };

    static std::string signingText(const std::string& secret,
                                   const std::map<std::string, std::string>& params);
    static std::string sign(const std::string& secret,
                            const std::map<std::string, std::string>& params, Case letterCase);
    // Compares in constant time; the given key must be in the case the call demands.
    static bool verify(const std::string& secret, const std::map<std::string, std::string>& params,
                       const std::string& key, Case letterCase);
    static bool constantTimeEquals(const std::string& a, const std::string& b);
};

}  // namespace kelvo::server
