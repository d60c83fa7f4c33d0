#pragma once

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <optional>
#include <string>

#include "server/FileTree.h"
#include "server/RestApi.h"
#include "server/ServerContext.h"
#include "server/Thumbnailer.h"

namespace kelvo::server {

// File content by the address in a record's "url" ("/dl/<token>", POST as the client sends it,
// GET as well), honouring "Range" and streamed from disk; thumbnails by the address that
// "mox.vfs.fpe.image.resize" answers ("/thumb/<token>"); and the page "redirect.html" where an
// expired address leads.
class DownloadApi {
  public:
    static constexpr std::size_t kChunk = 1 << 20;

    explicit DownloadApi(ServerContext& ctx) : ctx_(ctx), thumbnailer_(ctx) {}
    void addTo(RestApi& api);
    void route(httplib::Server& server);

    struct ByteRange {
        long long first = 0;
        long long last = 0;
    };
    enum class RangeKind { None, Satisfiable, Unsatisfiable };
    // Reads one "bytes=a-b", "bytes=a-" or "bytes=-n" range against a size; several ranges
    // or a malformed header count as none (the whole file is sent).
    static RangeKind parseRange(const std::string& header, long long size, ByteRange* range);
    // The range the "wrongContentRange" switch answers instead: one byte later, or one byte
    // earlier when the range starts at the last byte.
    static ByteRange shifted(ByteRange range, long long size);

  private:
    nlohmann::json resize(const RestApi::Call& call);
    // The entry a token names, or none after answering the request (refused or expired).
    std::optional<FileTree::Entry> resolve(const std::string& kind, const httplib::Request& req,
                                           httplib::Response& res, const std::string& call);
    void download(const httplib::Request& req, httplib::Response& res);
    void thumbnail(const httplib::Request& req, httplib::Response& res);

    ServerContext& ctx_;
    Thumbnailer thumbnailer_;
};

}  // namespace kelvo::server
