/*
 * Client side of the server's protocol for the tests: signed query strings, client registration, a
 * digest sign-in, signed service calls and the block upload. A signature is the MD5 of a secret
 * followed by each parameter's name and value in name order. The peer carries state between calls:
 * registerClient sets client, which signIn uses; signIn sets session and secret, which callTarget
 * uses; upload sets the upload secret and token used by uploadStep and uploadBlock. Calls
 * therefore go in the order registerClient, signIn, then call or upload.
 */
#include "ServerPeer.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <thread>

#include "app/Md5.h"

namespace kelvo::server::test {

// Parsing without exceptions: a body that is not JSON yields a discarded value instead of
// throwing.
nlohmann::json ServerPeer::Reply::json() const {
    return nlohmann::json::parse(body, nullptr, false);
}

// Always the loopback address; the control header is added to every request only when a token is
// given.
ServerPeer::ServerPeer(int port, const std::string& controlToken) : http_("127.0.0.1", port) {
    http_.set_read_timeout(std::chrono::seconds(20));
    if (!controlToken.empty()) {
        http_.set_default_headers({{kelvo::test::ServerProcess::kControlHeader, controlToken}});
    }
}

std::string ServerPeer::md5(const std::string& text) {
    return Md5::of(text);
}

std::string ServerPeer::upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

// The std::map sorts by name, and for a repeated name keeps the first value. Values follow names
// with no separator: secret "s" with b=2 and a=1 signs "sa1b2". mox_key is skipped, so signing a
// list that already holds one gives the same result.
std::string ServerPeer::sign(const std::string& secret, const Params& params, bool upperCase) {
    std::map<std::string, std::string> sorted(params.begin(), params.end());
    std::string text = secret;
    for (const auto& [name, value] : sorted) {
        if (name != "mox_key") {
            text += name + value;
        }
    }
    return upperCase ? upper(md5(text)) : md5(text);
}

// Bytes below 0x21, from 0x7f up (each byte of a UTF-8 name), and the listed signs become %XX, so
// "a b" is "a%20b" and "%" is "%25"; &, =, + and / stay as they are.
std::string ServerPeer::escape(const std::string& text) {
    static const std::string kExcluded = " \"#%<>{}|\\^[]`";
    std::string out;
    for (unsigned char c : text) {
        if (c < 0x21 || c >= 0x7f || kExcluded.find(static_cast<char>(c)) != std::string::npos) {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// Parameters keep the order given, not the sorted order of sign; escaping the joined text leaves
// the & and = separators intact because escape does not touch them.
std::string ServerPeer::query(const Params& params) {
    std::string q;
    for (const auto& [name, value] : params) {
        q += (q.empty() ? "" : "&") + name + "=" + value;
    }
    return escape(q);
}

// Seconds since the epoch, in decimal.
std::string ServerPeer::timestamp() {
    return std::to_string(std::time(nullptr));
}

// A failed connection yields a default-constructed Reply instead of a response.
ServerPeer::Reply ServerPeer::get(const std::string& target, const httplib::Headers& headers) {
    auto res = http_.Get(target.c_str(), headers);
    if (!res) {
        return {};
    }
    return {res->status, res->body, res->headers};
}

ServerPeer::Reply ServerPeer::post(const std::string& target, const httplib::Headers& headers,
                                   const std::string& body, const std::string& contentType) {
    auto res = http_.Post(target.c_str(), headers, body, contentType.c_str());
    if (!res) {
        return {};
    }
    return {res->status, res->body, res->headers};
}

// mox_key is signed before it is added, so it is always the last parameter; a reply without
// "client" leaves client empty.
std::string ServerPeer::registerClient() {
    const std::string now = timestamp();
    Params p = {{"device", "testdevice"},
                {"mox_app", kMoxApp},
                {"mox_svc", "mox.auth.createClient"},
                {"mox_ts", now},
                {"type", "1"}};
    p.push_back({"mox_key", sign(kAppSecret, p, true)});
    const auto answer = get("/rest.php?" + query(p)).json();
    client = answer.value("client", "");
    return client;
}

// Two GETs of the same target: the first, without Authorization, fetches the challenge; the second
// answers it.
nlohmann::json ServerPeer::signIn(const std::string& user, const std::string& password) {
    const std::string now = timestamp();
    Params p = {{"client", client}, {"mox_app", kMoxApp}, {"mox_ts", now}};
    p.push_back({"mox_key", sign(kAppSecret, p, true)});
    const std::string target = "/auth?" + query(p);
    const Reply challenge = get(target, {{"DI", kDi}});
    // The client's reading rule: drop "Digest ", wrap in braces, "=" becomes ":", quote keys.
    std::string header;
    for (const auto& [name, value] : challenge.headers) {
        if (strcasecmp(name.c_str(), "WWW-Authenticate") == 0) {
            header = value;
        }
    }
    // Drops the 7 characters of "Digest "; any "=" in values is turned into ":" along with the
    // separators.
    std::string text = header.substr(std::min<std::size_t>(7, header.size()));
    std::replace(text.begin(), text.end(), '=', ':');
    // Each key is quoted wherever it occurs, so realm="x",nonce="n" becomes
    // "realm":"x","nonce":"n" and parses as a JSON object.
    for (const std::string key : {"realm", "qop", "nonce", "opaque"}) {
        std::string quoted;
        for (std::size_t at = 0; at < text.size();) {
            if (text.compare(at, key.size(), key) == 0) {
                quoted += "\"" + key + "\"";
                at += key.size();
            } else {
                quoted += text[at++];
            }
        }
        text = quoted;
    }
    // If the text does not parse, or a key is missing, the field reads "(null)" and the sign-in
    // goes on with it.
    const auto fields = nlohmann::json::parse("{" + text + "}", nullptr, false);
    auto field = [&](const char* key) {
        return fields.is_object() ? fields.value(key, "(null)") : std::string("(null)");
    };
    // Digest response in the RFC 2617 form, with the same timestamp used as both nonce count and
    // cnonce.
    const std::string ha1 = md5(user + ":" + field("realm") + ":" + password);
    const std::string ha2 = md5("GET:/auth");
    const std::string response =
        md5(ha1 + ":" + field("nonce") + ":" + now + ":" + now + ":" + field("qop") + ":" + ha2);
    const std::string authorization =
        "Digest username=\"" + user + "\",realm=\"" + field("realm") + "\",nonce=\"" +
        field("nonce") + "\",uri=\"/auth\",cnonce=\"" + now + "\",nc=\"" + now + "\",response=\"" +
        response + "\",qop=\"" + field("qop") + "\",opaque=\"" + field("opaque") + "\"";
    // Kept so a caller can replay the exact sign-in request.
    lastSignIn = {target, authorization};
    const auto answer = get(target, {{"DI", kDi}, {"Authorization", authorization}}).json();
    if (answer.is_object() && answer.contains("session")) {
        session = answer["session"];
        secret = answer["secret"];
    }
    return answer;
}

// Uses the member ts rather than the clock; the signature uses the session secret and is appended
// last.
std::string ServerPeer::callTarget(const std::string& svc, Params params) {
    params.push_back({"mox_sid", session});
    params.push_back({"mox_svc", svc});
    params.push_back({"mox_ts", ts});
    params.push_back({"mox_key", sign(secret, params, true)});
    return "/rest.php?" + query(params);
}

nlohmann::json ServerPeer::call(const std::string& svc, Params params) {
    return get(callTarget(svc, std::move(params)), {{"DI", kDi}}).json();
}

// The upload steps sign with the upload secret in lower case, over the parameters before mox_key
// is added.
nlohmann::json ServerPeer::uploadStep(const std::string& step, const Params& params) {
    Params p = params;
    p.push_back({"mox_key", sign(uploadSecret, params, false)});
    return get("/up/" + step + "?" + query(p), {{"DI", kDi}}).json();
}

// The Content-Type boundary is ten dashes and the id; each delimiter line in the body adds the two
// leading dashes of multipart, hence twelve, and the closing one two trailing dashes.
nlohmann::json ServerPeer::uploadBlock(const Params& params, const std::string& bytes) {
    const std::string id = "7b" + md5(bytes + timestamp()).substr(0, 10);
    const std::string dashes = "------------" + id;
    std::string body;
    Params p = params;
    p.push_back({"mox_key", sign(uploadSecret, params, false)});
    for (const auto& [name, value] : p) {
        body += dashes + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" +
                value + "\r\n";
    }
    std::string fileName;
    for (const auto& [name, value] : params) {
        if (name == "mox_filename") {
            fileName = value;
        }
    }
    body += dashes + "\r\nContent-Disposition: form-data; name=\"file\";filename=\"" + fileName +
            "\"\r\nContent-Type: application/octet-stream\r\n\r\n" + bytes + "\r\n";
    body += dashes + "--\r\n";
    return post("/up/up_blk", {{"DI", kDi}}, body, "multipart/form-data; boundary=----------" + id)
        .json();
}

// The server drives the loop through mox_upstat: FIN registers the file with mkfile; otherwise
// mox_range "a-b" names inclusive offsets, so "0-4095" sends 4096 bytes from 0. REQTCON asks for
// the MD5 of that range through up_retcon and counts no block. A negative stopAfterBlocks never
// stops; otherwise the reply asking for the next block is returned once that many blocks are sent.
nlohmann::json ServerPeer::upload(const std::string& folder, const std::string& name,
                                  const std::string& content, std::vector<std::string>* statuses,
                                  long long stopAfterBlocks) {
    // Without mox_host the upauth reply is an error and is passed back as it is.
    const auto auth = call("mox.vfs.upauth", {{"cname", kDi}});
    if (!auth.contains("mox_host")) {
        return auth;
    }
    uploadSecret = auth["secret"];
    uploadTstr = auth["mox_tstr"];
    uploadHost = auth["mox_host"];
    const std::string fid = md5(content);
    const std::string fsize = std::to_string(content.size());
    const Params base = {{"mox_app", "1"},       {"mox_ts", ts},   {"mox_fmt", "JSON"},
                         {"mox_ver", "1.0"},     {"mox_tcon", ""}, {"mox_tstr", uploadTstr},
                         {"mox_filename", name}, {"mox_fid", fid}, {"mox_fsize", fsize}};
    nlohmann::json answer = uploadStep("up_init", base);
    long long blocks = 0;
    // A reply without mox_upstat ends the loop and is returned, such as an error.
    while (answer.is_object() && answer.contains("mox_upstat")) {
        const std::string stat = answer["mox_upstat"];
        if (statuses) {
            statuses->push_back(stat);
        }
        if (stat == "FIN") {
            // The entry names the file by folder and name and takes its url and size from the FIN
            // reply.
            const nlohmann::json entry = {{"createTime", ts},
                                          {"accessTime", ts},
                                          {"name", folder + "/" + name},
                                          {"kelvo.Status", "0"},
                                          {"md5", fid},
                                          {"type", "File"},
                                          {"modifyTime", ts},
                                          {"url", answer["mox_path"]},
                                          {"size", answer["mox_size"]},
                                          {"merge", "false"}};
            return call("mox.vfs.mkfile", {{"files", nlohmann::json::array({entry}).dump()}});
        }
        const std::string range = answer["mox_range"];
        const long long a = std::stoll(range.substr(0, range.find('-')));
        const long long b = std::stoll(range.substr(range.find('-') + 1));
        const std::string bytes =
            content.substr(static_cast<std::size_t>(a), static_cast<std::size_t>(b - a + 1));
        Params p = base;
        p.push_back({"mox_range", range});
        if (stat == "REQTCON") {
            p.push_back({"mox_fcon", md5(bytes)});
            answer = uploadStep("up_retcon", p);
            continue;
        }
        if (stopAfterBlocks >= 0 && blocks == stopAfterBlocks) {
            return answer;
        }
        answer = uploadBlock(p, bytes);
        ++blocks;
    }
    return answer;
}

// Lists the folder and returns the url of the first entry with exactly that name; an empty text
// means no such entry or a failed listing.
std::string ServerPeer::fileUrl(const std::string& folder, const std::string& name) {
    const auto listing =
        call("mox.vfs.lsdir", {{"fields", R"(["size", "url","md5"])"}, {"path", folder}});
    for (const auto& entry : listing.value("childList", nlohmann::json::array())) {
        if (entry.value("name", "") == name) {
            return entry.value("url", "");
        }
    }
    return "";
}

std::string ServerPeer::pathOfUrl(const std::string& url) {
    const std::size_t scheme = url.find("://");
    const std::size_t slash = url.find('/', scheme == std::string::npos ? 0 : scheme + 3);
    return slash == std::string::npos ? "/" : url.substr(slash);
}

}  // namespace kelvo::server::test
