/*
 * Serves the upload protocol: the REST call mox.vfs.upauth stores a ticket and a secret in
 * upauths, and the three /up/ routes send each step through handle, which runs open (ticket,
 * signature, parameters) and then init, retcon or block under one mutex. An upload's progress
 * lives in the uploads table, keyed by account, fid and size, next to its partial file on disk.
 * received and setReceived read and write that table, and want names the next block. Once the last
 * block is adopted into the content store, finished records a grant and drops the upload row in
 * one transaction, while collect, under the same mutex, ends stale uploads and removes content
 * that nothing names.
 */
#include "server/UploadApi.h"

#include <cstdio>

#include "app/Digits.h"
#include "app/Paths.h"
#include "server/Answer.h"
#include "server/FileTree.h"
#include "server/Random.h"
#include "server/Signer.h"

namespace kelvo::server {

namespace {

// Reads an inclusive "start-end" range, so "0-1023" gives {0, 1023}. It gives nothing when there
// is no dash, when either half fails Digits::decimal, or when the end comes before the start:
// "5-3" is refused, while "7-7" is a one-byte range.
std::optional<std::pair<long long, long long>> parseRange(const std::string& text) {
    const std::size_t dash = text.find('-');
    if (dash == std::string::npos) {
        return std::nullopt;
    }
    const auto a = Digits::decimal(std::string_view(text).substr(0, dash));
    const auto b = Digits::decimal(std::string_view(text).substr(dash + 1));
    if (!a || !b || *b < *a) {
        return std::nullopt;
    }
    return std::pair{*a, *b};
}

}  // namespace

// Registers upauth on the REST endpoint, called with a session secret and the cname parameter.
void UploadApi::addTo(RestApi& api) {
    api.add("mox.vfs.upauth", RestApi::Secret::Session, {"cname"},
            [this](const RestApi::Call& c) { return upauth(c); });
}

void UploadApi::route(httplib::Server& server) {
    // step is copied into each lambda, so each GET route passes on its own name. Parameters come
    // from the query string, and a query that fails CallParams::parse is answered with the parse
    // error before any ticket is looked at.
    for (const std::string step : {"up_init", "up_retcon"}) {
        server.Get("/up/" + step, [this, step](const httplib::Request& req,
                                               httplib::Response& res) {
            std::string error;
            const auto params = CallParams::parse(CallParams::queryOf(req.target), &error);
            Answer::json(ctx_.faults, step, res,
                         params ? handle(step, *params, req) : nlohmann::json{{"error", error}});
        });
    }
    // A block's parameters arrive as multipart parts: every part except "file" becomes a
    // parameter, and the "file" part's content is the block itself, which handle passes to block.
    // A request with no file part gets an error before any check runs.
    server.Post("/up/up_blk", [this](const httplib::Request& req, httplib::Response& res) {
        CallParams params;
        for (const auto& [name, part] : req.files) {
            if (name != "file") {
                params.set(name, part.content);
            }
        }
        Answer::json(ctx_.faults, "up_blk", res,
                     req.has_file("file")
                         ? handle("up_blk", params, req)
                         : nlohmann::json{{"error", "the block has no file part"}});
    });
}

void UploadApi::collect(long long now) {
    // Holding mutex_ keeps every upload step out while partial files and rows are removed.
    std::lock_guard lock(mutex_);
    const long long before = now - ctx_.options.uploadLifetime;
    // The partial files of stale uploads are deleted first, while their rows still give the
    // account, fid and size needed to rebuild each path; the rows are deleted after.
    for (const auto& row :
         ctx_.db.query("SELECT user_id, fid, fsize FROM uploads WHERE updated < ?", {before})) {
        std::remove(
            ctx_.content.partialPath(std::stoll(row[0]), row[1], std::stoll(row[2])).c_str());
    }
    ctx_.db.exec("DELETE FROM uploads WHERE updated < ?", {before});
    // Old grants are dropped before the scan, so they no longer keep content alive.
    ctx_.db.exec("DELETE FROM grants WHERE created < ?", {before});
    // A held MD5 stays if any entry, grant or upload names it, or if it sits in the trash with a
    // deletion at or after the cutoff. Only content with none of these is removed.
    for (const std::string& md5 : ctx_.content.held()) {
        const bool named = !ctx_.db
                                .query(
                                    "SELECT 1 FROM entries WHERE md5 = ?1 UNION ALL "
                                    "SELECT 1 FROM grants WHERE md5 = ?1 UNION ALL "
                                    "SELECT 1 FROM uploads WHERE fid = ?1 UNION ALL "
                                    "SELECT 1 FROM trash WHERE md5 = ?1 AND deleted >= ?2 LIMIT 1",
                                    {md5, before})
                                .empty();
        if (!named) {
            ctx_.content.remove(md5);
        }
    }
}

nlohmann::json UploadApi::upauth(const RestApi::Call& call) {
    // Ticket and secret are fresh random hex; open later checks the upload signatures against this
    // secret.
    const std::string tstr = Random::hexOrDie(16);
    const std::string secret = Random::hexOrDie(16);
    const long long now = ServerContext::now();
    // a ticket lives for minutes: one lost in a power cut fails only the upload it was for,
    // so it is not worth a disk sync on every upload
    ctx_.db.execProgress("DELETE FROM upauths WHERE created < ?", {now - kTicketSeconds});
    // Expired tickets are cleared each time a ticket is issued, and the creation time stored here
    // is what open checks against kTicketSeconds.
    ctx_.db.execProgress("INSERT INTO upauths (tstr, user_id, secret, created) VALUES (?, ?, ?, ?)",
                         {tstr, call.session->userId, secret, now});
    return {{"mox_host", ctx_.hostPort(call.req)},
            {"mox_tapp", "1"},
            {"mox_tstr", tstr},
            {"mox_tver", "1.0"},
            {"secret", secret}};
}

std::optional<UploadApi::Upload> UploadApi::open(const CallParams& params, std::string* error) {
    // All ten parameters must be present before anything else is checked, and the error names the
    // first one missing.
    for (const char* name : {"mox_app", "mox_ts", "mox_fmt", "mox_ver", "mox_tcon", "mox_tstr",
                             "mox_filename", "mox_fid", "mox_fsize", "mox_key"}) {
        if (!params.has(name)) {
            *error = std::string("missing parameter ") + name;
            return std::nullopt;
        }
    }
    // A ticket counts only if it was created within kTicketSeconds. Its row gives the account and
    // the secret the request must be signed with.
    const auto rows =
        ctx_.db.query("SELECT user_id, secret FROM upauths WHERE tstr = ? AND created >= ?",
                      {params.get("mox_tstr"), ServerContext::now() - kTicketSeconds});
    if (rows.empty()) {
        *error = "upload ticket is not exist or has expired";
        return std::nullopt;
    }
    // The signature is checked over every parameter the request carried, in the lower-case form,
    // against mox_key.
    if (!Signer::verify(rows[0][1], params.values(), params.get("mox_key"), Signer::Case::Lower)) {
        *error = "invalid signature";
        return std::nullopt;
    }
    Upload up;
    up.userId = std::stoll(rows[0][0]);
    up.fid = params.get("mox_fid");
    const auto size = Digits::decimal(params.get("mox_fsize"));
    // fid must pass ContentStore::isMd5 and the size must be decimal, because both are used to
    // name the partial file and the stored content.
    if (!ContentStore::isMd5(up.fid) || !size) {
        *error = "invalid mox_fid or mox_fsize";
        return std::nullopt;
    }
    up.fsize = *size;
    if (up.fsize > ctx_.options.maxFileSize) {
        *error = "file too large";
        return std::nullopt;
    }
    // The file name is checked but not kept, since an Upload records only the account, fid and
    // size.
    if (!FileTree::isSafeComponent(params.get("mox_filename"))) {
        *error = "invalid file name";
        return std::nullopt;
    }
    up.partial = ctx_.content.partialPath(up.userId, up.fid, up.fsize);
    return up;
}

nlohmann::json UploadApi::handle(const std::string& step, const CallParams& params,
                                 const httplib::Request& req) {
    // The mutex covers open and the step together, so two requests cannot interleave appends to,
    // or truncations of, a partial file.
    std::lock_guard lock(mutex_);
    std::string error;
    const auto up = open(params, &error);
    if (!up) {
        return {{"error", error}};
    }
    if (step == "up_init") {
        return init(*up);
    }
    if (step == "up_retcon") {
        return retcon(*up, params);
    }
    // Any other step is a block; route only passes up_init, up_retcon or up_blk.
    return block(*up, params, req.get_file_value("file").content);
}

nlohmann::json UploadApi::status(const Upload& up, const std::string& stat,
                                 const std::string& range) {
    // mox_fstat is the recorded byte count, and mox_upcmd tells the client to answer REQTCON with
    // retcon and anything else with a block.
    return {{"mox_fid", up.fid},
            {"mox_fstat", std::to_string(received(up))},
            {"mox_range", range},
            {"mox_upcmd", stat == "REQTCON" ? "retcon" : "upblk"},
            {"mox_upstat", stat}};
}

long long UploadApi::received(const Upload& up) {
    // With no uploads row the default "0" comes back, so an upload that never started reads as
    // zero bytes received.
    return std::stoll(
        ctx_.db.scalar("SELECT received FROM uploads WHERE user_id = ? AND fid = ? AND fsize = ?",
                       {up.userId, up.fid, up.fsize}, "0"));
}

void UploadApi::setReceived(const Upload& up, long long bytes) {
    // the partial file is not synced block by block either: a resumed upload proves its bytes
    // (retcon checks their MD5) and the finished content is checked and synced whole
    ctx_.db.execProgress(
        "INSERT INTO uploads (user_id, fid, fsize, received, updated) "
        "VALUES (?1, ?2, ?3, ?4, ?5) ON CONFLICT (user_id, fid, fsize) "
        "DO UPDATE SET received = ?4, updated = ?5",
        {up.userId, up.fid, up.fsize, bytes, ServerContext::now()});
}

nlohmann::json UploadApi::want(const Upload& up, long long from) {
    // The range is inclusive and stops at the file's end. With a block size of 1048576 and an
    // fsize of 3000000, from 2097152 gives "2097152-2999999".
    const long long to = std::min(from + ctx_.options.blockSize, up.fsize) - 1;
    return status(up, "REQBLK", std::to_string(from) + "-" + std::to_string(to));
}

nlohmann::json UploadApi::finished(const Upload& up) {
    // the grant and the end of the upload in one commit
    ctx_.db.transaction([&] {
        ctx_.db.exec(
            "INSERT OR REPLACE INTO grants (user_id, md5, size, created) VALUES (?, ?, ?, ?)",
            {up.userId, up.fid, up.fsize, ServerContext::now()});
        ctx_.db.exec("DELETE FROM uploads WHERE user_id = ? AND fid = ? AND fsize = ?",
                     {up.userId, up.fid, up.fsize});
        return true;
    });
    // The partial file is removed only after the commit, once the content is held whole in the
    // store.
    std::remove(up.partial.c_str());
    nlohmann::json answer = status(up, "FIN", "");
    // The uploads row was just deleted, so status would report 0 received. mox_fstat is therefore
    // set to the full size, and mox_upcmd is cleared because nothing more is wanted.
    answer["mox_fstat"] = std::to_string(up.fsize);
    answer["mox_upcmd"] = "";
    answer["mox_path"] = "/up/content/" + up.fid;
    answer["mox_size"] = std::to_string(up.fsize);
    return answer;
}

nlohmann::json UploadApi::init(const Upload& up) {
    // Content the account already holds needs no bytes. Content that only another account
    // holds is sent in full all the same: knowing a file's MD5 and size must not be enough
    // to get it (the store still keeps one copy, once the bytes have proved their MD5).
    if (ctx_.content.has(up.fid, up.fsize) && ctx_.tree.ownsContent(up.userId, up.fid, up.fsize)) {
        return finished(up);
    }
    long long have = received(up);
    // an upload's bytes count against the account's space from the first block on
    const auto user = ctx_.accounts.userById(up.userId);
    // Bytes already received are subtracted before the full size is added: with 900 used, 100
    // received, a 300-byte file and a capacity of 1000, 900 - 100 + 300 = 1100 exceeds it and the
    // upload is refused. A missing account is refused too.
    if (!user || ctx_.tree.usedSpace(up.userId) - have + up.fsize > user->capacity) {
        return {{"error", "空间不足"}};
    }
    // The partial file may hold more than was recorded (a crash between the write and the
    // record); what was not recorded is cut off. Less than recorded means it was lost.
    const long long onDisk = Paths::fileSize(up.partial);
    if (onDisk < have) {
        have = 0;
    }
    // The file is cut to the kept length before the record is rewritten, so the file and the row
    // agree; at zero the file is removed outright.
    ctx_.content.truncatePartial(up.partial, have);
    if (have == 0) {
        std::remove(up.partial.c_str());
    }
    setReceived(up, have);
    // When bytes are kept, the client must first prove them by the MD5 of 0 to have-1; otherwise
    // the first block is asked for.
    if (have > 0) {
        return status(up, "REQTCON", "0-" + std::to_string(have - 1));
    }
    return want(up, 0);
}

nlohmann::json UploadApi::retcon(const Upload& up, const CallParams& params) {
    const long long have = received(up);
    const auto range = parseRange(params.get("mox_range"));
    // The claimed range must start at 0 and end inside what is recorded. With 500 bytes received,
    // "0-499" passes and "0-500" is refused.
    if (!range || range->first != 0 || range->second + 1 > have) {
        return {{"error", "invalid mox_range"}};
    }
    const auto held = ContentStore::md5OfPrefix(up.partial, range->second + 1);
    if (held && *held == params.get("mox_fcon")) {
        // The record is lowered to the proven length before the file is cut. If the cut never
        // happens, init later trims whatever the file holds beyond the record.
        setReceived(up, range->second + 1);
        ctx_.content.truncatePartial(up.partial, range->second + 1);
        return want(up, range->second + 1);
    }
    // Not the same bytes: start over.
    std::remove(up.partial.c_str());
    setReceived(up, 0);
    return want(up, 0);
}

nlohmann::json UploadApi::block(const Upload& up, const CallParams& params,
                                const std::string& bytes) {
    if (!params.has("mox_range")) {
        return {{"error", "missing parameter mox_range"}};
    }
    const auto range = parseRange(params.get("mox_range"));
    const long long have = received(up);
    // The end must lie inside the file, and a block may be no longer than blockSize.
    if (!range || range->second >= up.fsize ||
        range->second - range->first + 1 > ctx_.options.blockSize) {
        return {{"error", "invalid mox_range"}};
    }
    if (range->first != have) {
        return want(up, have);  // not the range asked for: ask again
    }
    // The body must be exactly as long as its range: "0-1023" needs 1024 bytes.
    if (static_cast<long long>(bytes.size()) != range->second - range->first + 1) {
        return {{"error", "the block does not match its range"}};
    }
    if (!ctx_.content.appendPartial(up.partial, bytes.data(), bytes.size())) {
        // After a failed append the file is cut back to the recorded length, so the next block
        // starts where the record says.
        ctx_.content.truncatePartial(up.partial, have);
        return {{"error", "cannot store the block"}};
    }
    setReceived(up, range->second + 1);
    // Until the byte at fsize - 1 has arrived, the next range is asked for.
    if (range->second + 1 < up.fsize) {
        return want(up, range->second + 1);
    }
    std::string error;
    // The whole partial file is handed to the store under fid. If the store refuses it, received
    // drops to 0 so the next init starts the upload over.
    if (!ctx_.content.adoptPartial(up.partial, up.fid, &error)) {
        setReceived(up, 0);
        return {{"error", error}};
    }
    return finished(up);
}

}  // namespace kelvo::server
