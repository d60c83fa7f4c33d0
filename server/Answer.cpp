/*
 * Writes JSON and raw answers into an httplib response, checking the FaultSwitches for the named
 * call first. json swaps in an HTML page when the not-JSON switch is on, error wraps its text in
 * an {"error": ...} map, and both end in body, which may cut the bytes short.
 */
#include "server/Answer.h"

#include <algorithm>
#include <memory>

namespace kelvo::server {

std::string Answer::dump(const nlohmann::json& value) {
    // Compact output (indent -1) without ASCII escaping, so non-ASCII text goes out as UTF-8.
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void Answer::json(FaultSwitches& faults, const std::string& call, httplib::Response& res,
                  const nlohmann::json& value) {
    if (faults.notJson(call)) {
        body(faults, call, res, "<html><body>Service Unavailable</body></html>", "text/html");
        return;
    }
    body(faults, call, res, dump(value), "application/json; charset=utf-8");
}

void Answer::error(FaultSwitches& faults, const std::string& call, httplib::Response& res,
                   const std::string& text) {
    json(faults, call, res, {{"error", text}});
}

void Answer::body(FaultSwitches& faults, const std::string& call, httplib::Response& res,
                  std::string bytes, const std::string& contentType) {
    // A negative drop means the switch is off for this call.
    const long long drop = faults.dropAfter(call);
    if (drop < 0) {
        res.set_content(bytes, contentType.c_str());
        return;
    }
    // Announces the whole length, sends `drop` bytes and closes the connection.
    auto shared = std::make_shared<std::string>(std::move(bytes));
    // The cut never exceeds the body; e.g. drop 10 on a 100-byte body sends 10 bytes after
    // announcing 100.
    const std::size_t cut = std::min<std::size_t>(static_cast<std::size_t>(drop), shared->size());
    res.set_content_provider(
        shared->size(), contentType.c_str(),
        [shared, cut](std::size_t offset, std::size_t, httplib::DataSink& sink) {
            if (offset < cut) {
                sink.write(shared->data() + offset, cut - offset);
            }
            // Returning false ends the provider, so the connection closes with the rest of the
            // announced length unsent.
            return false;
        });
}

}  // namespace kelvo::server
