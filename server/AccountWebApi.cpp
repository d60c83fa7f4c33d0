/*
 * Serves the HTML registration and password-recovery pages on an httplib server: GET shows a form,
 * and POST reads the body through readForm, acts on it and answers with another page. Every page
 * goes through send, which wraps the content in one styled template, forbids caching and hands the
 * body to Answer with the request's log entry. Text sent by the browser is put back into pages
 * only through shown. Registration checks the name and password first and then creates the account
 * inside a database transaction.
 */
#include "server/AccountWebApi.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "app/Digits.h"
#include "app/Utf8.h"
#include "app/XmlEscape.h"
#include "server/Answer.h"

namespace kelvo::server {

namespace {

constexpr const char* kRecoverySent = "如果该帐号存在，重设密码的邮件已发出。";
// The same bound the password change call applies, so a password set here can be changed.
constexpr std::size_t kMaxPasswordBytes = 128;

constexpr const char* kStyle =
    "body{margin:0;background:#eef1f5;color:#222;font:16px/1.6 sans-serif}"
    ".card{box-sizing:border-box;width:440px;max-width:94%;margin:64px auto;padding:32px 40px;"
    "background:#fff;border-radius:8px;box-shadow:0 1px 6px rgba(0,0,0,.15)}"
    "h1{margin:0 0 20px;font-size:24px;font-weight:normal;text-align:center}"
    "label{display:block;margin:14px 0 6px;color:#444}"
    "input[type=text],input[type=password]{box-sizing:border-box;width:100%;padding:10px;"
    "font-size:16px;border:1px solid #b8bec8;border-radius:4px}"
    "button{width:100%;margin-top:24px;padding:11px;font-size:17px;color:#fff;"
    "background:#2f7ad8;border:0;border-radius:4px}"
    ".error{margin-bottom:8px;padding:10px 12px;color:#a8231a;background:#fdecea;"
    "border-radius:4px}"
    ".note{margin:12px 0 0;color:#666;font-size:14px}";

// Counts UTF-8 characters by counting the bytes that are not continuation bytes (10xxxxxx), so a
// 1-byte letter followed by a 3-byte character counts 2, not 4.
std::size_t charCount(const std::string& text) {
    std::size_t count = 0;
    for (unsigned char c : text) {
        count += (c & 0xc0) != 0x80 ? 1 : 0;
    }
    return count;
}

std::string decodeFormText(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // In form encoding a plus is a space; a literal plus arrives as %2B.
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] == '%' && i + 2 < text.size() && Digits::hexValue(text[i + 1]) >= 0 &&
                   Digits::hexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(Digits::hexValue(text[i + 1]) * 16 +
                                     Digits::hexValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];  // a stray "%" stays as typed
        }
    }
    return out;
}

// Text sent by the browser is put back into a page only when it is UTF-8, the page's encoding.
std::string shown(const std::string& text) {
    return Utf8::isValid(text) ? AccountWebApi::escapeHtml(text) : std::string();
}

std::string page(const std::string& title, const std::string& content) {
    // The title goes into the page unescaped, so callers pass only their own fixed titles.
    return "<!DOCTYPE html>\n<html lang=\"zh-CN\"><head><meta charset=\"utf-8\">"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
           "<title>" +
           title + "</title><style>" + kStyle +
           "</style></head>\n<body><div class=\"card\">\n<h1>" + title + "</h1>\n" + content +
           "</div></body></html>\n";
}

std::string errorLine(const std::string& error) {
    // An empty error gives no line at all, so a form shown for the first time has no error box.
    return error.empty() ? "" : "<p class=\"error\">" + AccountWebApi::escapeHtml(error) + "</p>\n";
}

}  // namespace

void AccountWebApi::route(httplib::Server& server) {
    server.Get("/accounts/newAccount", [this](const httplib::Request& req, httplib::Response& res) {
        showRegistration(req, res);
    });
    server.Post("/accounts/newAccount", [this](const httplib::Request& req, httplib::Response& res,
                                               const httplib::ContentReader& reader) {
        submitRegistration(req, res, reader);
    });
    server.Get(
        "/user/forgetPassword.action",
        [this](const httplib::Request& req, httplib::Response& res) { showRecovery(req, res); });
    server.Post("/user/forgetPassword.action",
                [this](const httplib::Request& req, httplib::Response& res,
                       const httplib::ContentReader& reader) { submitRecovery(req, res, reader); });
}

std::string AccountWebApi::escapeHtml(const std::string& text) {
    return XmlEscape::html(text);
}

std::optional<std::map<std::string, std::string>> AccountWebApi::parseForm(
    const std::string& body) {
    std::map<std::string, std::string> fields;
    std::size_t start = 0;
    // Using <= lets the text after the last & be read; an empty body or a trailing & gives an
    // empty pair, which is skipped.
    while (start <= body.size()) {
        std::size_t end = body.find('&', start);
        if (end == std::string::npos) {
            end = body.size();
        }
        const std::string pair = body.substr(start, end - start);
        if (!pair.empty()) {
            const std::size_t eq = pair.find('=');
            // A pair without = uses its whole text as the name, with an empty value.
            const std::string name = decodeFormText(pair.substr(0, eq));
            const std::string value =
                eq == std::string::npos ? std::string() : decodeFormText(pair.substr(eq + 1));
            // A name given twice makes the whole form unreadable, so a=1&a=2 gives no form.
            if (!fields.emplace(name, value).second) {
                return std::nullopt;
            }
        }
        start = end + 1;
    }
    return fields;
}

std::optional<std::map<std::string, std::string>> AccountWebApi::readForm(
    const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader) {
    std::string type = req.get_header_value("Content-Type");
    // Only the media type counts: the parameters after ; are cut, trailing spaces trimmed and
    // letters lowered, so "Application/X-WWW-Form-Urlencoded; charset=UTF-8" is accepted.
    type = type.substr(0, type.find(';'));
    while (!type.empty() && type.back() == ' ') {
        type.pop_back();
    }
    for (char& c : type) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    // A request without a Content-Type is still read as a form.
    if (!type.empty() && type != "application/x-www-form-urlencoded") {
        send(req, res, 415, "无法处理的请求",
             "<p>表单须以 application/x-www-form-urlencoded 提交。</p>\n");
        return std::nullopt;
    }
    // The body is read to its end (the server's own limit bounds it) so the connection stays in
    // step, but no more than kMaxFormBytes of it is kept.
    std::string body;
    bool tooLarge = false;
    const bool read = reader([&](const char* data, std::size_t length) {
        // Once the limit is passed the body is dropped and every later chunk ignored, while
        // returning true keeps the reader going to the end.
        if (tooLarge || body.size() + length > kMaxFormBytes) {
            tooLarge = true;
            body.clear();
        } else {
            body.append(data, length);
        }
        return true;
    });
    const std::string declared = req.get_header_value("Content-Length");
    // If reading failed, a declared length above the limit is still reported as too large;
    // allowing at most 19 characters keeps the parsed number within unsigned long long.
    if (tooLarge || (!read && declared.size() > 0 && declared.size() < 20 &&
                     std::strtoull(declared.c_str(), nullptr, 10) > kMaxFormBytes)) {
        send(req, res, 413, "提交的内容过长", "<p>提交的内容超过了 64 KiB，请返回重试。</p>\n");
        return std::nullopt;
    }
    // A failed read with no oversize length ends as the 400 page, like a form that parseForm
    // refuses.
    auto form = read ? parseForm(body) : std::nullopt;
    if (!form) {
        send(req, res, 400, "无法处理的请求", "<p>提交的表单无法识别，请返回重试。</p>\n");
    }
    return form;
}

void AccountWebApi::showRegistration(const httplib::Request& req, httplib::Response& res) {
    // The r query parameter is carried in a hidden field so it comes back with the POST.
    send(req, res, 200, "注册新帐号", registrationForm({"", req.get_param_value("r"), ""}));
}

void AccountWebApi::submitRegistration(const httplib::Request& req, httplib::Response& res,
                                       const httplib::ContentReader& reader) {
    auto form = readForm(req, res, reader);
    if (!form) {
        return;
    }
    // operator[] on the map gives an empty string for a field the form left out, and that empty
    // value then fails the checks below.
    const std::string name = (*form)["name"];
    const std::string error = createAccount(name, (*form)["password"], (*form)["confirm"]);
    if (!error.empty()) {
        // A refusal is a page the user corrects, not a failed request.
        send(req, res, 200, "注册新帐号", registrationForm({name, (*form)["r"], error}));
        return;
    }
    send(req, res, 200, "注册成功",
         "<p>帐号 <strong>" + shown(name) +
             "</strong> 已创建，现在可以用它登录。</p>\n"
             "<p class=\"note\">请关闭本页，回到登录界面输入用户名和密码。</p>\n");
}

std::string AccountWebApi::createAccount(const std::string& name, const std::string& password,
                                         const std::string& confirmation) {
    // Names are also Digest user names and shown in UTF-8 pages and JSON answers.
    if (!Accounts::isValidName(name) || !Utf8::isValid(name)) {
        return "用户名不合法";
    }
    // The minimum is counted in characters but the maximum below in bytes, matching the limit of
    // the password change call.
    if (charCount(password) < kMinPasswordChars) {
        return "密码至少 6 位";
    }
    if (password.size() > kMaxPasswordBytes) {
        return "密码过长";
    }
    if (password.find('\0') != std::string::npos) {
        return "密码含有不允许的字符";
    }
    if (password != confirmation) {
        return "两次输入的密码不一致";
    }
    // The check and the creation are one transaction: addUser resets the password of an
    // existing account, so two registrations of one name must not both reach it.
    bool taken = false;
    std::string error;
    // The body returns false when the name is taken or addUser fails; `taken` tells the first case
    // from the second.
    const bool created = ctx_.db.transaction(
        [&] {
            if (ctx_.accounts.findUser(name)) {
                taken = true;
                return false;
            }
            return ctx_.accounts.addUser(name, password, &error);
        },
        &error);
    if (taken) {
        return "用户名已存在";
    }
    if (!created) {
        // The cause goes only to stderr; the user sees a general message asking them to try later.
        std::fprintf(stderr, "registration failed: %s\n", error.c_str());
        return "注册失败，请稍后再试";
    }
    // An empty string means the account was created.
    return "";
}

void AccountWebApi::showRecovery(const httplib::Request& req, httplib::Response& res) {
    send(req, res, 200, "找回密码", recoveryForm(req.get_param_value("u.email")));
}

void AccountWebApi::submitRecovery(const httplib::Request& req, httplib::Response& res,
                                   const httplib::ContentReader& reader) {
    auto form = readForm(req, res, reader);
    if (!form) {
        return;
    }
    const std::string account = (*form)["u.email"];
    // The same page whether or not the account exists, so the page reveals no accounts. This
    // service sends no mail; the request is only noted in its output.
    if (!ctx_.options.quiet && ctx_.accounts.findUser(account)) {
        std::printf("password recovery asked for account %s (no mail is sent)\n",
                    Accounts::isValidName(account) ? account.c_str() : "?");
        std::fflush(stdout);
    }
    // The answer does not depend on the lookup above.
    send(req, res, 200, "找回密码", std::string("<p>") + kRecoverySent + "</p>\n");
}

std::string AccountWebApi::registrationForm(const Registration& form) {
    // The name and the r value are filled in again after a refusal, so the user only retypes the
    // passwords, which are never put back in the page.
    return errorLine(form.error) +
           "<form method=\"post\" action=\"newAccount\" accept-charset=\"utf-8\">\n"
           "<input type=\"hidden\" name=\"r\" value=\"" +
           shown(form.app) +
           "\">\n"
           "<label for=\"name\">用户名</label>"
           "<input type=\"text\" id=\"name\" name=\"name\" maxlength=\"64\" value=\"" +
           shown(form.name) +
           "\" autofocus>\n"
           "<label for=\"password\">密码</label>"
           "<input type=\"password\" id=\"password\" name=\"password\">\n"
           "<label for=\"confirm\">确认密码</label>"
           "<input type=\"password\" id=\"confirm\" name=\"confirm\">\n"
           "<button type=\"submit\">注册</button>\n</form>\n"
           "<p class=\"note\">用户名不能含有冒号、引号或反斜杠；密码至少 6 位。</p>\n";
}

std::string AccountWebApi::recoveryForm(const std::string& account) {
    // The account from the GET query is filled in, through shown.
    return "<form method=\"post\" action=\"forgetPassword.action\" accept-charset=\"utf-8\">\n"
           "<label for=\"email\">邮箱或用户名</label>"
           "<input type=\"text\" id=\"email\" name=\"u.email\" value=\"" +
           shown(account) +
           "\" autofocus>\n"
           "<button type=\"submit\">发送</button>\n</form>\n"
           "<p class=\"note\">请输入注册时使用的邮箱或用户名。</p>\n";
}

// The refusals from readForm (415, 413 and 400) use this same page, so the browser always gets a
// readable HTML answer.
void AccountWebApi::send(const httplib::Request& req, httplib::Response& res, int status,
                         const std::string& title, const std::string& content) {
    // Pages with password fields must not be kept by the browser or a proxy.
    res.set_header("Cache-Control", "no-store");
    Answer::body(ctx_.faults, RequestLog::callOf(req), res, page(title, content),
                 "text/html; charset=utf-8");
    res.status = status;
}

}  // namespace kelvo::server
