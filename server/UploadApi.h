#pragma once

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <mutex>
#include <optional>
#include <string>

#include "server/CallParams.h"
#include "server/RestApi.h"
#include "server/ServerContext.h"

namespace kelvo::server {

// The upload server: "mox.vfs.upauth" on the REST endpoint hands out an upload secret and a
// ticket ("mox_tstr"); "/up/up_init", "/up/up_retcon" and "/up/up_blk" then receive the
// content block by block, the server naming every range it wants.
//
// Statuses: "FIN" (the content is held whole; "mox_path" and "mox_size" name it), "REQTCON"
// (the server holds the range "mox_range" from an interrupted upload and asks for its MD5),
// "REQBLK" (send the range "mox_range" next).
class UploadApi {
  public:
    static constexpr long long kTicketSeconds = 24 * 3600;

    explicit UploadApi(ServerContext& ctx) : ctx_(ctx) {}
    void addTo(RestApi& api);
    void route(httplib::Server& server);
    // Ends uploads left unfinished for longer than the upload lifetime (their partial files
    // go), forgets uploads of content never named within it, and takes away content that
    // nothing names any more: no file, no upload, no recent grant, nothing deleted within
    // the lifetime. Runs with the upload steps held off.
    void collect(long long now);

  private:
    struct Upload {
        long long userId = 0;
        std::string fid;
        long long fsize = 0;
        std::string partial;
    };

    nlohmann::json upauth(const RestApi::Call& call);
    nlohmann::json handle(const std::string& step, const CallParams& params,
                          const httplib::Request& req);
    // Checks ticket, signature and the common parameters.
    std::optional<Upload> open(const CallParams& params, std::string* error);
    nlohmann::json init(const Upload& up);
    nlohmann::json retcon(const Upload& up, const CallParams& params);
    nlohmann::json block(const Upload& up, const CallParams& params, const std::string& bytes);

    long long received(const Upload& up);
    void setReceived(const Upload& up, long long bytes);
    nlohmann::json want(const Upload& up, long long from);
    nlohmann::json finished(const Upload& up);
    nlohmann::json status(const Upload& up, const std::string& stat, const std::string& range);

    ServerContext& ctx_;
    std::mutex mutex_;  // one upload step at a time: partial files are appended in order
};

}  // namespace kelvo::server
