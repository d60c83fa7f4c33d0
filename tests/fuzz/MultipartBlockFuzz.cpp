#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <thread>

#include "app/ConfigFile.h"
#include "app/IZENTCommon.h"
#include "app/Paths.h"
#include "fuzz/FuzzCheck.h"
#include "fuzz/FuzzSetup.h"
#include "server/KelvoServer.h"
#include "server/Signer.h"

// The body of "/up/up_blk" as a client sends it: multipart framing that the HTTP server
// parses, the signed form fields, and the block that lands in the partial file of an upload.
// The real service runs once in this process on a loopback port; every input is one raw
// request on a fresh connection.
//
// Input: the first byte chooses the Content-Type header (bits 0-1) and whether the body is
// the input alone (bit 2 clear) or starts with the form fields of a valid signed upload
// (bit 2 set). In the second case the input up to its first "\n" is the field "mox_range",
// and the rest follows the fields as it is: the "file" part, more parts, broken framing.
//
// Every request gets a whole answer with a status line before the time-out, and the server
// keeps accepting connections; a 200 answer is a JSON object that refuses the block with an
// "error" or names the next step; the upload's recorded progress is the size of its partial
// file. The data folder (kelvo-fuzz-* in /dev/shm, else the temporary folder) is removed at
// exit, not after a crash.

namespace {

namespace fs = std::filesystem;
using kelvo::server::KelvoServer;

constexpr const char* kBoundary = "----------7bfuzz0000001";
constexpr const char* kTstr = "0123456789abcdef0123456789abcdef";
constexpr const char* kSecret = "fedcba9876543210fedcba9876543210";
constexpr long long kBlockSize = 128;
constexpr int kAnswerSeconds = 5;  // a handler that takes longer than this has hung

// The content of the one upload the signed fields name: shorter than a block, so a single
// block can finish it.
const std::string& uploadContent() {
    static const std::string content = [] {
        std::string bytes;
        for (int i = 0; i < 100; ++i) {
            bytes += static_cast<char>('a' + i % 26);
        }
        return bytes;
    }();
    return content;
}

struct Service {
    fs::path folder;
    KelvoServer* server = nullptr;
    std::thread thread;
    long long userId = 0;
    std::string partial;
};

Service& service();

void stopService() {
    Service& s = service();
    s.server->stop();
    if (s.thread.joinable()) {
        s.thread.join();
    }
    std::error_code ignored;
    fs::remove_all(s.folder, ignored);
}

fs::path newDataFolder() {
    std::error_code error;
    // tmpfs where there is one: every block is synced to its partial file
    const fs::path base =
        fs::is_directory("/dev/shm", error) ? fs::path("/dev/shm") : fs::temp_directory_path();
    std::string pattern = (base / "kelvo-fuzz-XXXXXX").string();
    KELVO_FUZZ_CHECK(mkdtemp(pattern.data()) != nullptr);
    return pattern;
}

Service& service() {
    static Service* const s = [] {
        auto* made = new Service;
        made->folder = newDataFolder();
        kelvo::server::ServerOptions options;
        options.host = "127.0.0.1";
        options.port = 0;
        options.dataFolder = (made->folder / "data").string();
        options.addUsers = {"fuzz:fuzz-password"};
        options.blockSize = kBlockSize;
        options.quiet = true;
        // never destroyed: the server's worker threads may outlive static destruction
        made->server = new KelvoServer(options, kelvo::ConfigFile());
        std::string error;
        KELVO_FUZZ_CHECK(made->server->prepare(&error) && made->server->bind(&error));
        auto& ctx = made->server->context();
        const auto user = ctx.accounts.findUser("fuzz");
        KELVO_FUZZ_CHECK(user.has_value());
        made->userId = user->id;
        KELVO_FUZZ_CHECK(ctx.db.exec(
            "INSERT INTO upauths (tstr, user_id, secret, created) VALUES (?, ?, ?, ?)",
            {kTstr, made->userId, kSecret, 4102444800LL}));  // a ticket that does not expire
        const std::string content = uploadContent();
        made->partial = ctx.content.partialPath(made->userId, kelvo::IZENTCommon::md5(content),
                                                static_cast<long long>(content.size()));
        // The socket listens already: connections made before run() wait in its backlog.
        made->thread = std::thread([server = made->server] { server->run(); });
        std::atexit(stopService);
        return made;
    }();
    return *s;
}

std::string contentType(unsigned choice) {
    const std::string boundary = kBoundary;
    switch (choice % 4) {
        case 0:
            return "multipart/form-data; boundary=" + boundary;
        case 1:
            return "multipart/form-data; boundary=\"" + boundary + "\"";
        case 2:
            return "multipart/form-data; charset=utf-8; boundary=" + boundary + "; x=y";
        default:
            return "multipart/form-data";
    }
}

std::string part(const std::string& name, const std::string& value) {
    return std::string("--") + kBoundary + "\r\nContent-Disposition: form-data; name=\"" + name +
           "\"\r\n\r\n" + value + "\r\n";
}

// The signed fields of the upload, "mox_key" last, as the client writes them.
std::string signedFields(const std::string& range) {
    const std::string& content = uploadContent();
    std::map<std::string, std::string> fields = {{"mox_app", "1"},
                                                 {"mox_ts", "1700000000"},
                                                 {"mox_fmt", "JSON"},
                                                 {"mox_ver", "1.0"},
                                                 {"mox_tcon", ""},
                                                 {"mox_tstr", kTstr},
                                                 {"mox_filename", "fuzz.bin"},
                                                 {"mox_fid", kelvo::IZENTCommon::md5(content)},
                                                 {"mox_fsize", std::to_string(content.size())},
                                                 {"mox_range", range}};
    std::string body;
    for (const auto& [name, value] : fields) {
        body += part(name, value);
    }
    using kelvo::server::Signer;
    return body + part("mox_key", Signer::sign(kSecret, fields, Signer::Case::Lower));
}

// Sends the whole request and reads the whole answer; the connection is closed by the server.
// Empty when the server reset the connection.
std::string exchange(int port, const std::string& request) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    KELVO_FUZZ_CHECK(fd >= 0);
    timeval timeout{kAnswerSeconds, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // the server stays up: every input can connect
    KELVO_FUZZ_CHECK(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0);
    std::size_t sent = 0;
    while (sent < request.size()) {
        const ssize_t n = send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            break;  // the server may answer before it has read everything, and close
        }
        sent += static_cast<std::size_t>(n);
    }
    std::string answer;
    char buffer[16384];
    for (;;) {
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) {
            // closed, or reset: a server that answers before it has read the whole body and
            // closes resets the connection, and what it sent may be lost with the reset.
            // Never timed out.
            KELVO_FUZZ_CHECK(n == 0 || errno == ECONNRESET);
            if (n < 0) {
                answer.clear();
            }
            break;
        }
        answer.append(buffer, static_cast<std::size_t>(n));
    }
    close(fd);
    return answer;
}

// The recorded progress of the upload and its partial file agree.
void checkPartial(Service& s) {
    auto& ctx = s.server->context();
    const std::string& content = uploadContent();
    const long long recorded =
        std::stoll(ctx.db.scalar("SELECT received FROM uploads WHERE user_id = ? AND fid = ?",
                                 {s.userId, kelvo::IZENTCommon::md5(content)}, "0"));
    const long long onDisk = kelvo::Paths::fileSize(s.partial);
    KELVO_FUZZ_CHECK(recorded >= 0 && recorded < static_cast<long long>(content.size()));
    KELVO_FUZZ_CHECK(onDisk == recorded || (onDisk == -1 && recorded == 0));
}

// Every input starts from an upload that has received nothing, so that the outcome of an
// input does not depend on the ones before it.
void resetUpload(Service& s) {
    auto& ctx = s.server->context();
    ctx.db.exec("DELETE FROM uploads", {});
    ctx.db.exec("DELETE FROM grants", {});
    std::error_code ignored;
    fs::remove(s.partial, ignored);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    quietLog();
    if (size == 0) {
        return 0;
    }
    Service& s = service();
    const unsigned choice = data[0];
    std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::string body;
    if (choice & 4) {
        const std::size_t line = rest.find('\n');
        const std::string_view range = rest.substr(0, line);
        body = signedFields(std::string(range.substr(0, 64)));
        rest = line == std::string_view::npos ? std::string_view() : rest.substr(line + 1);
    }
    body += rest;

    if (choice & 4) {
        resetUpload(s);  // only a signed block can reach the upload's state
    }
    const std::string request =
        "POST /up/up_blk HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(s.server->port()) +
        "\r\nContent-Type: " + contentType(choice) +
        "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" +
        body;
    const std::string answer = exchange(s.server->port(), request);
    if (answer.empty()) {
        checkPartial(s);
        return 0;  // reset: the next input finds out whether the server is still up
    }

    // an answer with a status line
    KELVO_FUZZ_CHECK(answer.rfind("HTTP/1.1 ", 0) == 0);
    KELVO_FUZZ_CHECK(answer.size() >= 12);
    const std::string status = answer.substr(9, 3);
    KELVO_FUZZ_CHECK(status.find_first_not_of("0123456789") == std::string::npos);
    const std::size_t headEnd = answer.find("\r\n\r\n");
    KELVO_FUZZ_CHECK(headEnd != std::string::npos);
    if (status == "200") {
        const auto json = nlohmann::json::parse(answer.substr(headEnd + 4), nullptr, false);
        KELVO_FUZZ_CHECK(json.is_object());
        // a block is either refused with a reason or answered with the next step
        KELVO_FUZZ_CHECK(json.contains("error") || json.contains("mox_upstat"));
    }
    checkPartial(s);
    return 0;
}
