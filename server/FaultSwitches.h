#pragma once

#include <nlohmann/json.hpp>

#include <mutex>
#include <string>

namespace kelvo::server {

// Failures the server can be told to produce, so that tests reach every failure path of a
// client over real sockets. A call is named by its "mox_svc" for the REST endpoint, and
// otherwise "auth", "logout.php", "up_init", "up_retcon", "up_blk", "download", "thumbnail";
// "*" names every call.
class FaultSwitches {
  public:
    struct State {
        int latencyMs = 0;  // added before the answers of latencyCall
        std::string latencyCall = "*";
        std::string failCall;      // answered with HTTP 500
        int failCount = -1;        // how many times; -1 without end
        long long dropAfter = -1;  // the connection is closed after this many body bytes
        std::string dropCall = "download";
        std::string notJsonCall;   // answered with a body that is not JSON
        bool ignoreRange = false;  // downloads answer 200 with the whole file
        // A ranged download is answered 206 with the bytes of a range that starts one byte
        // after the one asked (one byte before when the last byte alone was asked), and a
        // Content-Range that says so.
        bool wrongContentRange = false;
        // A ranged download is answered 416 with "Content-Range: bytes */SIZE".
        bool rangeNotSatisfiable = false;
        bool expireUrls = false;    // every download address has expired already
        bool refuseSignIn = false;  // the Digest answer is refused whatever the password
    };

    State snapshot() const;
    void replace(const State& state);
    // Applies the keys present in `changes` (the names of State's fields); false with
    // `error` set for an unknown key or a value of the wrong kind.
    bool apply(const nlohmann::json& changes, std::string* error);
    nlohmann::json toJson() const;

    // True when this answer of `call` is to fail with HTTP 500 (consumes one count).
    bool takeFailure(const std::string& call);
    // The delay to add before this answer of `call`, in milliseconds.
    int latencyOf(const std::string& call) const;
    bool notJson(const std::string& call) const;
    // The body byte count after which the connection of `call` is dropped, or -1.
    long long dropAfter(const std::string& call) const;

    static bool matches(const std::string& pattern, const std::string& call);

  private:
    mutable std::mutex mutex_;
    State state_;
};

}  // namespace kelvo::server
