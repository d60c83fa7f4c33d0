#pragma once

#include <string>

#include "service/ServiceCall.h"

namespace kelvo {

// Every call the client makes, formed from its raw values. The REST and sign-in
// addresses come from the configuration; upload-server calls take the server's address.
class CallIndex {
  public:
    // Outside a session, signed with the application secret.
    static ServiceCall createClient(const std::string& appSecret, const std::string& device,
                                    const std::string& moxApp, const std::string& ts);
    static ServiceCall signIn(const std::string& appSecret, const std::string& client,
                              const std::string& moxApp, const std::string& ts);
    static ServiceCall forgotPassword(const std::string& appSecret, const std::string& account,
                                      const std::string& ts);
    static ServiceCall authUpdate(const std::string& appSecret, const std::string& account,
                                  const std::string& attributes, const std::string& key,
                                  const std::string& moxApp, const std::string& ts);
    // The sign-out notice: unsigned; "key" carries a signature of "sid" and "ts" with the
    // application secret, so the secret itself never travels.
    static ServiceCall logout(const std::string& appSecret, const std::string& sid,
                              const std::string& ts);

    // Inside a session, signed with the session's secret.
    static ServiceCall getInfo(const std::string& secret, const std::string& sid,
                               const std::string& ts, const std::string& attrs);
    static ServiceCall lsdir(const std::string& secret, const std::string& sid,
                             const std::string& ts, const std::string& fields,
                             const std::string& path);
    static ServiceCall getattr(const std::string& secret, const std::string& sid,
                               const std::string& ts, const std::string& fields,
                               const std::string& files);
    static ServiceCall rmfile(const std::string& secret, const std::string& sid,
                              const std::string& ts, const std::string& files);
    static ServiceCall movefile(const std::string& secret, const std::string& sid,
                                const std::string& ts, const std::string& files,
                                const std::string& path);
    static ServiceCall setattr(const std::string& secret, const std::string& sid,
                               const std::string& ts, const std::string& files);
    static ServiceCall mkfile(const std::string& secret, const std::string& sid,
                              const std::string& ts, const std::string& files);
    static ServiceCall upauth(const std::string& secret, const std::string& sid,
                              const std::string& ts, const std::string& cname);
    static ServiceCall imageResize(const std::string& secret, const std::string& sid,
                                   const std::string& ts, const std::string& files);

    // The upload server's calls, signed with the upload secret in lower case.
    struct Upload {
        std::string server;  // the upload server's address
        std::string secret;
        std::string ts;
        std::string tstr;
        std::string filename;
        std::string fid;
        std::string fsize;
    };
    static ServiceCall upInit(const Upload& upload);
    static ServiceCall upRetcon(const Upload& upload, const std::string& range,
                                const std::string& fcon);
    // Its parameters travel in the multipart body; url() gives the address with them.
    static ServiceCall upBlk(const Upload& upload, const std::string& range);

    // A JSON text of one string, ["..."], with the text escaped as JSON.
    static std::string filesText(const std::string& path);
    // A JSON string literal of the text, quotes included.
    static std::string jsonString(const std::string& text);
};

}  // namespace kelvo
