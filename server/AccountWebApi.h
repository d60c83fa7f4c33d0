#pragma once

#include <httplib.h>

#include <map>
#include <optional>
#include <string>

#include "server/ServerContext.h"

namespace kelvo::server {

// The account web pages the client opens in its browser, relative to its "account_web"
// address:
//   GET/POST /accounts/newAccount          registration (the form carries "r", the app number)
//   GET/POST /user/forgetPassword.action   password recovery (no mail is sent)
// Forms are posted form-encoded; every page is self-contained UTF-8 HTML without scripts.
class AccountWebApi {
  public:
    // Browser forms here hold a few short fields; anything larger is refused with 413.
    static constexpr std::size_t kMaxFormBytes = 64 * 1024;
    static constexpr std::size_t kMinPasswordChars = 6;

    explicit AccountWebApi(ServerContext& ctx) : ctx_(ctx) {}
    void route(httplib::Server& server);

    // Escapes &, <, >, " and ' so the text stays text in element content and in quoted
    // attribute values.
    static std::string escapeHtml(const std::string& text);
    // Decodes an application/x-www-form-urlencoded body ("+" is a space, %XX a byte); none
    // when a field is given twice, so no field can silently override another.
    static std::optional<std::map<std::string, std::string>> parseForm(const std::string& body);

  private:
    struct Registration {
        std::string name;
        std::string app;
        std::string error;  // shown above the form when not empty
    };

    void showRegistration(const httplib::Request& req, httplib::Response& res);
    void submitRegistration(const httplib::Request& req, httplib::Response& res,
                            const httplib::ContentReader& reader);
    void showRecovery(const httplib::Request& req, httplib::Response& res);
    void submitRecovery(const httplib::Request& req, httplib::Response& res,
                        const httplib::ContentReader& reader);

    // Reads the posted form, or answers the refusal itself (413, 415 or 400) and returns none.
    std::optional<std::map<std::string, std::string>> readForm(
        const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader);
    // Checks the fields and creates the account; "" on success, else the text to show.
    std::string createAccount(const std::string& name, const std::string& password,
                              const std::string& confirmation);

    static std::string registrationForm(const Registration& form);
    static std::string recoveryForm(const std::string& account);
    void send(const httplib::Request& req, httplib::Response& res, int status,
              const std::string& title, const std::string& content);

    ServerContext& ctx_;
};

}  // namespace kelvo::server
