#pragma once

#include <optional>
#include <string>

namespace kelvo::server {

// Secrets, session ids, nonces and tokens, all from the cryptographic random source.
class Random {
  public:
    // `bytes` random bytes as lowercase hexadecimal; none when the source fails.
    static std::optional<std::string> hex(int bytes);
    // As hex(), but a failing random source ends the process: no secret may ever be weak.
    static std::string hexOrDie(int bytes);
};

}  // namespace kelvo::server
