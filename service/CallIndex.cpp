/*
 * Builds the ServiceCall for each call the client makes to the service. Most calls go through
 * rest, which targets the configured REST address and rest.php with the given secret. Sign-in and
 * logout go to the auth address instead, and the three upload steps go through upload to the
 * server that upauth named. Each builder fills in only the endpoint, path, parameters, secret and
 * signing choices.
 */
#include "service/CallIndex.h"

#include "app/ConfigFile.h"
#include "app/Value.h"

namespace kelvo {

namespace {

// Only endpoint, path, parameters and secret are set; the signature kind keeps ServiceCall's
// default.
ServiceCall rest(const std::string& secret, CallParams params) {
    ServiceCall call;
    call.endpoint = ConfigFile::current().rest();
    call.path = "rest.php";
    call.params = std::move(params);
    call.secret = secret;
    return call;
}

ServiceCall upload(const CallIndex::Upload& upload, const std::string& path, CallParams extra) {
    ServiceCall call;
    call.endpoint = upload.server;
    call.path = path;
    // These nine parameters are the ones UploadApi::open requires besides mox_key, and any extra
    // parameters follow them. Lower signing matches the lower-case check open makes with the
    // ticket's secret.
    call.params = {{"mox_app", "1"},
                   {"mox_ts", upload.ts},
                   {"mox_fmt", "JSON"},
                   {"mox_ver", "1.0"},
                   {"mox_tcon", ""},
                   {"mox_tstr", upload.tstr},
                   {"mox_filename", upload.filename},
                   {"mox_fid", upload.fid},
                   {"mox_fsize", upload.fsize}};
    call.params.insert(call.params.end(), extra.begin(), extra.end());
    call.secret = upload.secret;
    call.signatureKind = ServiceCall::Signature::Lower;
    return call;
}

}  // namespace

ServiceCall CallIndex::createClient(const std::string& appSecret, const std::string& device,
                                    const std::string& moxApp, const std::string& ts) {
    return rest(appSecret, {{"device", device},
                            {"mox_app", moxApp},
                            {"mox_svc", "mox.auth.createClient"},
                            {"mox_ts", ts},
                            {"type", "1"}});
}

ServiceCall CallIndex::signIn(const std::string& appSecret, const std::string& client,
                              const std::string& moxApp, const std::string& ts) {
    ServiceCall call;
    call.endpoint = ConfigFile::current().auth();
    call.path = "auth";
    // Sign-in goes to the auth address, not the REST one, and carries only the client, the app and
    // the timestamp.
    call.params = {{"client", client}, {"mox_app", moxApp}, {"mox_ts", ts}};
    call.secret = appSecret;
    return call;
}

ServiceCall CallIndex::forgotPassword(const std::string& appSecret, const std::string& account,
                                      const std::string& ts) {
    ServiceCall call = rest(appSecret, {{"account", account},
                                        {"mox_app", "73515"},
                                        {"mox_svc", "mox.auth.forgotPassword"},
                                        {"mox_ts", ts}});
    // the service knows the recovery call by this number in its signature
    call.signingOverrides = {{"mox_app", "48257"}};
    return call;
}

ServiceCall CallIndex::authUpdate(const std::string& appSecret, const std::string& account,
                                  const std::string& attributes, const std::string& key,
                                  const std::string& moxApp, const std::string& ts) {
    return rest(appSecret, {{"mox_svc", "mox.auth.update"},
                            {"account", account},
                            {"attributes", attributes},
                            {"key", key},
                            {"mox_app", moxApp},
                            {"mox_ts", ts}});
}

ServiceCall CallIndex::logout(const std::string& appSecret, const std::string& sid,
                              const std::string& ts) {
    ServiceCall call;
    call.endpoint = ConfigFile::current().auth();
    call.path = "logout.php";
    // The logout key is computed here over sid and ts alone, and signing is then set to None so
    // nothing more is added.
    call.params = {{"sid", sid},
                   {"ts", ts},
                   {"key", Signer::signature(appSecret, {{"sid", sid}, {"ts", ts}})}};
    call.signatureKind = ServiceCall::Signature::None;
    return call;
}

ServiceCall CallIndex::getInfo(const std::string& secret, const std::string& sid,
                               const std::string& ts, const std::string& attrs) {
    return rest(
        secret,
        {{"attrs", attrs}, {"mox_sid", sid}, {"mox_svc", "mox.user.getInfo"}, {"mox_ts", ts}});
}

ServiceCall CallIndex::lsdir(const std::string& secret, const std::string& sid,
                             const std::string& ts, const std::string& fields,
                             const std::string& path) {
    return rest(secret, {{"fields", fields},
                         {"mox_sid", sid},
                         {"mox_svc", "mox.vfs.lsdir"},
                         {"mox_ts", ts},
                         {"path", path}});
}

ServiceCall CallIndex::getattr(const std::string& secret, const std::string& sid,
                               const std::string& ts, const std::string& fields,
                               const std::string& files) {
    return rest(secret, {{"fields", fields},
                         {"files", files},
                         {"mox_sid", sid},
                         {"mox_svc", "mox.vfs.getattr"},
                         {"mox_ts", ts}});
}

ServiceCall CallIndex::rmfile(const std::string& secret, const std::string& sid,
                              const std::string& ts, const std::string& files) {
    // A removal always sends reserve as "true".
    return rest(secret, {{"files", files},
                         {"mox_sid", sid},
                         {"mox_svc", "mox.vfs.rmfile"},
                         {"mox_ts", ts},
                         {"reserve", "true"}});
}

ServiceCall CallIndex::movefile(const std::string& secret, const std::string& sid,
                                const std::string& ts, const std::string& files,
                                const std::string& path) {
    return rest(secret, {{"files", files},
                         {"mox_sid", sid},
                         {"mox_svc", "mox.vfs.movefile"},
                         {"mox_ts", ts},
                         {"path", path}});
}

ServiceCall CallIndex::setattr(const std::string& secret, const std::string& sid,
                               const std::string& ts, const std::string& files) {
    return rest(
        secret,
        {{"files", files}, {"mox_sid", sid}, {"mox_svc", "mox.vfs.setattr"}, {"mox_ts", ts}});
}

ServiceCall CallIndex::mkfile(const std::string& secret, const std::string& sid,
                              const std::string& ts, const std::string& files) {
    return rest(
        secret,
        {{"files", files}, {"mox_sid", sid}, {"mox_svc", "mox.vfs.mkfile"}, {"mox_ts", ts}});
}

ServiceCall CallIndex::upauth(const std::string& secret, const std::string& sid,
                              const std::string& ts, const std::string& cname) {
    return rest(
        secret,
        {{"cname", cname}, {"mox_sid", sid}, {"mox_svc", "mox.vfs.upauth"}, {"mox_ts", ts}});
}

ServiceCall CallIndex::imageResize(const std::string& secret, const std::string& sid,
                                   const std::string& ts, const std::string& files) {
    // The 48 by 48 size matches the side the server's Thumbnailer makes.
    return rest(secret, {{"files", files},
                         {"height", "48"},
                         {"mox_sid", sid},
                         {"mox_svc", "mox.vfs.fpe.image.resize"},
                         {"mox_ts", ts},
                         {"width", "48"}});
}

// up_init sends only the common parameters; retcon adds the range and the MD5 of its bytes, and a
// block adds just its range.
ServiceCall CallIndex::upInit(const Upload& up) {
    return upload(up, "/up/up_init", {});
}

ServiceCall CallIndex::upRetcon(const Upload& up, const std::string& range,
                                const std::string& fcon) {
    return upload(up, "/up/up_retcon", {{"mox_range", range}, {"mox_fcon", fcon}});
}

ServiceCall CallIndex::upBlk(const Upload& up, const std::string& range) {
    return upload(up, "/up/up_blk", {{"mox_range", range}});
}

std::string CallIndex::jsonString(const std::string& text) {
    // dump(-1, ' ', false, replace) gives compact JSON, leaves non-ASCII characters unescaped and
    // puts U+FFFD in place of invalid UTF-8 instead of throwing.
    return Json(text).dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string CallIndex::filesText(const std::string& path) {
    // Wraps one path in a one-element JSON array: /a"b gives ["/a\"b"].
    return "[" + jsonString(path) + "]";
}

}  // namespace kelvo
