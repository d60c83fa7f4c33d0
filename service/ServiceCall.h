#pragma once

#include <string>

#include "service/Signer.h"

namespace kelvo {

// One call of the service: where it goes, its parameters in address order, and how it is
// signed. The address carries every value percent-escaped inside it while the signature
// is made over the raw values.
struct ServiceCall {
    enum class Signature { Upper, Lower, None };

    std::string endpoint;  // "http://host:port/"
    std::string path;      // "rest.php", "auth", "logout.php", "up/up_init", ...
    CallParams params;     // without "mox_key"
    std::string secret;
    Signature signatureKind = Signature::Upper;
    // Values signed in place of the address's own (the recovery call signs another
    // application number than the one it sends).
    CallParams signingOverrides;

    // The parameters as they are signed.
    CallParams signedParams() const;
    std::string signingText() const;
    // "" for an unsigned call.
    std::string signature() const;
    // The endpoint, the path, the query in address order and "mox_key" last.
    std::string url() const;
    // "name=value&..." of the parameters and "mox_key", values escaped (POST bodies).
    std::string query() const;
};

}  // namespace kelvo
