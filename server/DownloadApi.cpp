/*
 * Serves file bytes and thumbnails by token addresses, and answers the call that makes a
 * thumbnail's address. route binds /dl/ and /thumb/ for both GET and POST to download and
 * thumbnail, and both of those go through resolve first. download applies the Range header itself
 * and streams the chosen bytes from the content file in chunks; the fault switches can distort the
 * range, refuse it or cut the body short. resize issues a thumb token, which thumbnail later
 * accepts.
 */
#include "server/DownloadApi.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "app/Digits.h"
#include "server/Answer.h"

namespace kelvo::server {

namespace {

// Served at /redirect.html, the Location that resolve gives for an expired address.
constexpr const char* kRedirectPage =
    "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>链接已过期</title></head>"
    "<body><p>下载链接已过期,请重新获取文件信息。</p></body></html>";

// Holds the content file's descriptor and closes it on destruction; a failed open (−1) is not
// closed. download shares it with the body provider, so the file stays open until the provider is
// gone.
struct OpenFile {
    explicit OpenFile(int descriptor) : fd(descriptor) {}
    ~OpenFile() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
    int fd;
};

}  // namespace

void DownloadApi::addTo(RestApi& api) {
    // resize reads the caller's session user along with the three named parameters.
    api.add("mox.vfs.fpe.image.resize", RestApi::Secret::Session, {"files", "height", "width"},
            [this](const RestApi::Call& c) { return resize(c); });
}

void DownloadApi::route(httplib::Server& server) {
    auto download = [this](const httplib::Request& req, httplib::Response& res) {
        this->download(req, res);
    };
    auto thumbnail = [this](const httplib::Request& req, httplib::Response& res) {
        this->thumbnail(req, res);
    };
    auto page = [](const httplib::Request&, httplib::Response& res) {
        res.set_content(kRedirectPage, "text/html; charset=utf-8");
    };
    // The token may hold only lowercase hex digits and dashes. It is capture 1, which resolve
    // passes to UrlTokens::parse.
    server.Get(R"(/dl/([0-9a-f-]+))", download);
    server.Post(R"(/dl/([0-9a-f-]+))", download);
    server.Get(R"(/thumb/([0-9a-f-]+))", thumbnail);
    server.Post(R"(/thumb/([0-9a-f-]+))", thumbnail);
    server.Get("/redirect.html", page);
    server.Post("/redirect.html", page);
}

// A header that does not start with bytes=, or that lists several ranges with a comma, counts as
// none. With size 1000: bytes=-100 gives 900–999, bytes=-5000 gives 0–999, bytes=500- and
// bytes=500-2000 both give 500–999, bytes=1000- is unsatisfiable and bytes=5-3 is none.
DownloadApi::RangeKind DownloadApi::parseRange(const std::string& header, long long size,
                                               ByteRange* range) {
    if (header.rfind("bytes=", 0) != 0 || header.find(',') != std::string::npos) {
        return RangeKind::None;
    }
    const std::string spec = header.substr(6);
    const std::size_t dash = spec.find('-');
    if (dash == std::string::npos) {
        return RangeKind::None;
    }
    const std::string a = spec.substr(0, dash);
    const std::string b = spec.substr(dash + 1);
    if (a.empty()) {  // the last n bytes
        const auto n = Digits::decimal(b);
        if (!n) {
            return RangeKind::None;
        }
        // A suffix of zero bytes, or any suffix of an empty file, has nothing to send.
        if (*n == 0 || size == 0) {
            return RangeKind::Unsatisfiable;
        }
        *range = {std::max(0LL, size - *n), size - 1};
        return RangeKind::Satisfiable;
    }
    const auto first = Digits::decimal(a);
    const auto last = b.empty() ? std::nullopt : Digits::decimal(b);
    if (!first || (!b.empty() && !last) || (last && *last < *first)) {
        return RangeKind::None;
    }
    // A start at or past the end cannot be served, while an end past it is clamped to the last
    // byte.
    if (*first >= size) {
        return RangeKind::Unsatisfiable;
    }
    *range = {*first, last ? std::min(*last, size - 1) : size - 1};
    return RangeKind::Satisfiable;
}

// With size 1000, 0–99 becomes 1–100 and 990–999 becomes 991–999, with the end clamped. 999–999
// has no later byte, so it becomes 998–999.
DownloadApi::ByteRange DownloadApi::shifted(ByteRange range, long long size) {
    if (range.first + 1 < size) {
        return {range.first + 1, std::min(range.last + 1, size - 1)};
    }
    return {std::max(0LL, range.first - 1), range.last};
}

// The order of the checks decides the status. It is 404 when the token does not parse, when its
// entry is missing or a folder, or when verify rejects it for this kind and owner; so a thumb
// token cannot open /dl/. It is 302 when the token has expired, when expireUrls is on, or when its
// session handle is no longer live. It is 403 when a token header names another user's session. A
// request without a token header passes on the address alone.
std::optional<FileTree::Entry> DownloadApi::resolve(const std::string& kind,
                                                    const httplib::Request& req,
                                                    httplib::Response& res,
                                                    const std::string& call) {
    const auto parsed = UrlTokens::parse(req.matches[1]);
    const auto entry = parsed ? ctx_.tree.byId(parsed->entryId) : std::nullopt;
    if (!entry || entry->isFolder() || !ctx_.tokens.verify(kind, *parsed, entry->userId)) {
        res.status = 404;
        Answer::error(ctx_.faults, call, res, "file is not exist");
        return std::nullopt;
    }
    // An address lives for its lifetime and only as long as the session it was given to:
    // after a sign-out or a new password it has expired, and the client asks for a new one.
    if (parsed->expiry < ServerContext::now() || ctx_.faults.snapshot().expireUrls ||
        !ctx_.isLiveHandle(entry->userId, parsed->session)) {
        res.status = 302;
        res.set_header("Location", ctx_.baseUrl(req) + "redirect.html");
        return std::nullopt;
    }
    // An address presented with a session must be presented by the owner's session.
    const std::string token = req.get_header_value("token");
    if (!token.empty()) {
        const auto session = ctx_.accounts.session(token);
        if (!session || session->userId != entry->userId) {
            res.status = 403;
            Answer::error(ctx_.faults, call, res, "access denied");
            return std::nullopt;
        }
    }
    return entry;
}

void DownloadApi::download(const httplib::Request& req, httplib::Response& res) {
    // The range is applied here; the HTTP layer must not apply it a second time.
    const std::string rangeHeader = req.get_header_value("Range");
    const_cast<httplib::Request&>(req).ranges.clear();

    const auto entry = resolve("dl", req, res, "download");
    if (!entry) {
        return;
    }
    // The content file is found by the entry's MD5, and a missing file gives 500.
    auto file = std::make_shared<OpenFile>(
        ::open(ctx_.content.path(entry->md5).c_str(), O_RDONLY | O_CLOEXEC));
    if (file->fd < 0) {
        res.status = 500;
        Answer::error(ctx_.faults, "download", res, "content is missing");
        return;
    }
    const long long size = entry->size;
    const auto faults = ctx_.faults.snapshot();
    ByteRange range{0, size - 1};
    // ignoreRange sends the whole file as if no Range had been sent. rangeNotSatisfiable turns a
    // valid range into a 416. wrongContentRange moves both the Content-Range header and the bytes
    // sent, so the two agree with each other but not with the request.
    RangeKind kind = rangeHeader.empty() || faults.ignoreRange
                         ? RangeKind::None
                         : parseRange(rangeHeader, size, &range);
    if (kind == RangeKind::Satisfiable && faults.rangeNotSatisfiable) {
        kind = RangeKind::Unsatisfiable;
    } else if (kind == RangeKind::Satisfiable && faults.wrongContentRange) {
        range = shifted(range, size);
    }
    if (kind == RangeKind::Unsatisfiable) {
        res.status = 416;
        // A 416 names the full size and carries no body.
        res.set_header("Content-Range", "bytes */" + std::to_string(size));
        return;
    }
    if (kind == RangeKind::Satisfiable) {
        res.status = 206;
        res.set_header("Content-Range", "bytes " + std::to_string(range.first) + "-" +
                                            std::to_string(range.last) + "/" +
                                            std::to_string(size));
    } else {
        res.status = 200;
        // A header that parsed as none also sends the whole file, with status 200.
        range = {0, size - 1};
    }
    res.set_header("Accept-Ranges", "bytes");
    res.set_header("ETag", "\"" + entry->md5 + "\"");
    const long long length = range.last - range.first + 1;
    // Only an empty file gets here, because its range is 0 to −1.
    if (length <= 0) {
        res.set_content("", "application/octet-stream");
        return;
    }
    // This is −1 unless the drop switch names this call; otherwise the body stops after that many
    // bytes.
    const long long drop = ctx_.faults.dropAfter("download");
    const long long start = range.first;
    res.set_content_provider(
        static_cast<std::size_t>(length), "application/octet-stream",
        [file, start, length, drop](std::size_t offset, std::size_t, httplib::DataSink& sink) {
            // With a 1000-byte body and dropAfter 300, the provider returns false at offset 300,
            // which ends the connection after 300 bytes. Each call reads at most kChunk bytes with
            // pread at start + offset, so calls share no file position.
            const long long limit = drop >= 0 ? std::min(drop, length) : length;
            if (static_cast<long long>(offset) >= limit) {
                return false;  // the drop switch: close mid-body
            }
            std::vector<char> buffer(
                static_cast<std::size_t>(std::min<long long>(kChunk, limit - offset)));
            const ssize_t n = ::pread(file->fd, buffer.data(), buffer.size(),
                                      static_cast<off_t>(start + static_cast<long long>(offset)));
            // A failed read, or one at end of file, ends the body early.
            if (n <= 0) {
                return false;
            }
            return sink.write(buffer.data(), static_cast<std::size_t>(n));
        });
}

// files must be a JSON array holding exactly one path, and width and height must each be exactly
// the text 48. A folder, a missing file, or a name that Thumbnailer does not take as an image
// gives an error object. The answer is a thumb address tied to the caller's session handle,
// expiring urlLifetime after now.
nlohmann::json DownloadApi::resize(const RestApi::Call& call) {
    std::string error;
    const auto files = RestApi::jsonParam(call, "files", &error);
    if (!files || !files->is_array() || files->size() != 1 || !(*files)[0].is_string()) {
        return {{"error", error.empty() ? "files must name one image" : error}};
    }
    if (call.params.get("width") != "48" || call.params.get("height") != "48") {
        return {{"error", "only 48 x 48 thumbnails are made"}};
    }
    const auto path = FileTree::canonical((*files)[0].get<std::string>(), &error);
    if (!path) {
        return {{"error", error}};
    }
    const auto entry = ctx_.tree.find(call.session->userId, *path);
    if (!entry || entry->isFolder()) {
        return {{"error", FileTree::notExist(*path)}};
    }
    if (!Thumbnailer::isImageName(entry->name)) {
        return {{"error", *path + " is not an image"}};
    }
    const long long expiry = ServerContext::now() + ctx_.options.urlLifetime;
    // The address is the last value of the answer: the client takes the text from "http:" to
    // the end, less the closing quote and brace.
    return {{"url", ctx_.baseUrl(call.req) + "thumb/" +
                        ctx_.tokens.make("thumb", entry->id, entry->userId, expiry,
                                         ctx_.sessionHandle(*call.session))}};
}

// A token that resolve accepts still gets 415 when the thumbnailer cannot make a PNG from the
// stored content; its reason becomes the message.
void DownloadApi::thumbnail(const httplib::Request& req, httplib::Response& res) {
    const auto entry = resolve("thumb", req, res, "thumbnail");
    if (!entry) {
        return;
    }
    std::string error;
    const auto png = thumbnailer_.thumbnail(entry->md5, &error);
    if (!png) {
        res.status = 415;
        Answer::error(ctx_.faults, "thumbnail", res, error);
        return;
    }
    Answer::body(ctx_.faults, "thumbnail", res, *png, "image/png");
}

}  // namespace kelvo::server
