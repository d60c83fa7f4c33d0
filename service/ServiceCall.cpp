/*
 * Builds the address, query and signature of one service call. signedParams copies the parameters
 * and swaps in each override by name, and signingText and signature hand that copy to Signer, so
 * the signature covers the overridden values while query and url still carry the original ones.
 * url joins endpoint and path with a single slash and appends query, whose last pair is mox_key
 * when the call is signed.
 */
#include "service/ServiceCall.h"

#include "service/UrlEscape.h"

namespace kelvo {

CallParams ServiceCall::signedParams() const {
    CallParams signedList = params;
    // An override whose name matches no parameter adds nothing; a name listed twice gets the value
    // in each place, and a later override of the same name wins.
    for (const auto& [name, value] : signingOverrides) {
        for (auto& param : signedList) {
            if (param.first == name) {
                param.second = value;
            }
        }
    }
    return signedList;
}

std::string ServiceCall::signingText() const {
    return Signer::signingText(secret, signedParams());
}

std::string ServiceCall::signature() const {
    switch (signatureKind) {
        case Signature::Upper:
            return Signer::signature(secret, signedParams());
        case Signature::Lower:
            return Signer::uploadSignature(secret, signedParams());
        case Signature::None:
            break;
    }
    return "";
}

std::string ServiceCall::query() const {
    std::string text;
    for (const auto& [name, value] : params) {
        if (!text.empty()) {
            text += '&';
        }
        text += name;
        text += '=';
        text += UrlEscape::escapeValue(value);
    }
    if (signatureKind != Signature::None) {
        text += text.empty() ? "" : "&";
        text += "mox_key=" + signature();
    }
    return text;
}

std::string ServiceCall::url() const {
    std::string address = endpoint;
    std::string tail = path;
    if (!address.empty() && address.back() == '/' && !tail.empty() && tail.front() == '/') {
        tail.erase(0, 1);
    } else if (!address.empty() && address.back() != '/' && !tail.empty() && tail.front() != '/') {
        address += '/';
    }
    return UrlEscape::escapeUrl(address) + tail + "?" + query();
}

}  // namespace kelvo
