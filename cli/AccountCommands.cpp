/*
 * Implements the login, logout and whoami subcommands of the command-line client. addTo registers
 * the subcommands and their options on a CLI11 app; after parsing, run dispatches to whichever of
 * them was parsed. Each service call follows one pattern: take a waiter from the session for a
 * named callback, start the request on a service object with that callback's name, then block on
 * the waiter under a WaitLimit. Login may register the client first, and writes the account and
 * the remember choice into Config before it signs in; its own wait and the account-info wait
 * follow.
 */
#include "cli/AccountCommands.h"

#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iostream>

#include <CLI/CLI.hpp>

#include "app/ConfigFile.h"
#include "app/IZENTCommon.h"
#include "app/Log.h"
#include "beans/Config.h"
#include "cli/CliSession.h"
#include "files/FileManager.h"
#include "service/InitClient.h"
#include "service/UserInfo.h"
#include "transfer/SignOut.h"

namespace kelvo {

namespace {

// Label for the account-info wait; both login and whoami use it.
constexpr const char* kAccountInfo = "服务返回帐号信息";

// A number of bytes as the settings page reads it: single precision, a text that is not a
// number reads as 0.
float bytesOf(const std::string& text) {
    // std::stof reads a leading number and ignores the rest, so "12abc" gives 12; "abc" or an
    // out-of-range value throws, and the catch turns that into 0.
    try {
        std::size_t used = 0;
        float value = std::stof(text, &used);
        return used == 0 ? 0.0f : value;
    } catch (...) {
        return 0.0f;
    }
}

std::string format(const char* pattern, double value) {
    char text[64];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

// Echo is switched off only when stdin is a terminal whose settings could be read; piped input is
// read as a plain line.
std::string promptHidden(const std::string& prompt) {
    std::cerr << prompt << std::flush;
    termios saved{};
    bool terminal = ::isatty(STDIN_FILENO) && ::tcgetattr(STDIN_FILENO, &saved) == 0;
    if (terminal) {
        termios hidden = saved;
        hidden.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSANOW, &hidden);
    }
    std::string line;
    std::getline(std::cin, line);
    // The saved settings are restored, and a newline is printed because the Enter the user typed
    // was not echoed.
    if (terminal) {
        ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
        std::cerr << "\n";
    }
    return line;
}

}  // namespace

void AccountCommands::addTo(CLI::App& app) {
    login_ = app.add_subcommand("login", "登录 (需要时先注册客户端)");
    login_->add_option("USER", loginOptions_.user, "帐号; 缺省为上次使用的帐号");
    login_->add_option("--password-file", loginOptions_.passwordFile, "从文件第一行读取密码");
    auto* remember = login_->add_flag("--remember", remember_, "记住密码并保留会话");
    auto* forget = login_->add_flag("--no-remember", forget_, "不记住密码");
    // CLI11 rejects a command line that gives both flags.
    remember->excludes(forget);
    logout_ = app.add_subcommand("logout", "退出登录并清除本机上此帐号的文件");
    whoami_ = app.add_subcommand("whoami", "帐号, 等级, 容量, 已用, 剩余");
    whoami_->add_flag("--json", json_, "以 JSON 输出");
}

std::optional<int> AccountCommands::run() {
    if (login_ && login_->parsed()) {
        // --remember wins over --no-remember; with neither, remember stays unset and login falls
        // back to the stored isAutoLogin.
        if (remember_) {
            loginOptions_.remember = true;
        } else if (forget_) {
            loginOptions_.remember = false;
        }
        return login(loginOptions_);
    }
    if (logout_ && logout_->parsed()) {
        return logout();
    }
    if (whoami_ && whoami_->parsed()) {
        return whoami(json_);
    }
    // None of this class's subcommands was parsed, so the caller can try other handlers.
    return std::nullopt;
}

AccountCommands::Capacity AccountCommands::capacity(const std::string& spacecapacity,
                                                    const std::string& spaceextcapacity,
                                                    const std::string& usedspacecapacity) {
    // Example: capacity "10737418240" plus extra "0" is 10 GiB, giving " 10.00 G"; used
    // "2684354560" gives " 2.50 G" and a free share of (1 - 0.25) * 100 = " 75.0 %". The sums are
    // single precision, so large byte counts lose their low digits.
    const float total = bytesOf(spacecapacity) + bytesOf(spaceextcapacity);
    const float used = bytesOf(usedspacecapacity);
    const float gib = 1024.0f * 1024.0f * 1024.0f;
    Capacity result;
    result.total = format(" %.2f G", total / gib);
    result.used = format(" %.2f G", used / gib);
    // a total of 0 leaves no share to show
    result.freeShare = total > 0 ? format(" %.1f %%", (1.0f - used / total) * 100.0f) : " -- %";
    return result;
}

std::optional<std::string> AccountCommands::readPassword(const LoginOptions& options) const {
    if (options.passwordFile) {
        std::ifstream in(*options.passwordFile);
        std::string line;
        // Only the first line of the file is used; an empty or unreadable file fails the login
        // with exit code 2.
        if (!in || !std::getline(in, line)) {
            std::cerr << "无法读取密码文件 " << *options.passwordFile << "\n";
            return std::nullopt;
        }
        // Drops the carriage return left by a file with CRLF line endings.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        return line;
    }
    return promptHidden("密码: ");
}

bool AccountCommands::registerClient() {
    auto config = Config::config();
    // A stored client or secret longer than nine characters counts as already registered, so no
    // request is sent.
    if (config->client.value_or("").size() > 9 || config->secret.value_or("").size() > 9) {
        return true;
    }
    auto waiter = session_.waiter({"initCallBack:"});
    auto client = InitClient::initWithTarget(waiter);
    client->initClient("initCallBack");
    auto outcome = waiter->wait(WaitLimit::answer("服务答复客户端注册"));
    // A wait that ran out fails quietly here; otherwise any answer but "YES" is a refusal and its
    // text is shown.
    if (outcome.expired) {
        return false;
    }
    if (outcome.value.text() != "YES") {
        std::cerr << "生成客户端失败";
        if (!outcome.value.text().empty()) {
            std::cerr << ": " << outcome.value.text();
        }
        std::cerr << "\n";
        return false;
    }
    // The client and secret the registration put into the session are kept in the config for later
    // runs.
    config->secret = IZENTCommon::session().value("secret");
    config->client = IZENTCommon::session().value("client");
    config->update();
    return true;
}

int AccountCommands::login(const LoginOptions& options) {
    auto config = Config::config();
    // Without USER the last saved account is used; "(null)" is rejected like an empty name.
    std::string account = options.user.value_or(config->userName.value_or(""));
    if (account.empty() || account == "(null)") {
        std::cerr << "用户名不能为空！\n";
        return 2;
    }
    auto password = readPassword(options);
    if (!password) {
        return 2;
    }
    if (password->empty()) {
        std::cerr << "密码不能为空！\n";
        return 2;
    }
    if (!registerClient()) {
        return 1;
    }
    // The remember choice falls back to the stored auto-login setting when neither flag was given.
    bool remember = options.remember.value_or(config->isAutoLogin == 1);
    IZENTCommon::userPath(account);
    config->userName = account;
    if (remember) {
        config->isAutoLogin = 1;
        config->passWord = *password;
    } else {
        // Without remembering, the stored password and session are cleared, so later commands
        // cannot restore this sign-in.
        config->isAutoLogin = 0;
        config->passWord = "";
        config->session = "";
    }
    config->update();

    auto waiter = session_.waiter({"logined:"});
    auto client = InitClient::initWithTarget(waiter);
    client->login(account, *password, "logined");
    auto outcome = waiter->wait(WaitLimit::answer("服务答复登录 " + account));
    // An expired wait and a refused login both end here with exit code 1; the answer's text, when
    // there is one, is printed.
    if (outcome.value.text() != "YES") {
        if (!outcome.value.text().empty()) {
            std::cerr << outcome.value.text() << "\n";
        }
        return 1;
    }
    // The new session is stored only for a remembered login, which is what session_.restore() in
    // other commands relies on.
    if (config->isAutoLogin == 1) {
        config->session = IZENTCommon::session().value("session");
        config->update();
    }
    Log::line("自动登陆:" + std::to_string(config->isAutoLogin));

    auto infoWaiter = session_.waiter({"loadKelvo:"});
    UserInfo::userInfo(infoWaiter)->getInfo("loadKelvo");
    // a refused answer leaves the sign-in standing, as on the tablet; a service that stopped
    // answering fails the command like every wait that runs out
    bool expired = infoWaiter->wait(WaitLimit::answer(kAccountInfo)).expired;
    UserInfo::userInfo(nullptr);
    if (expired) {
        return 1;
    }
    std::cout << "已登录: " << account << "\n";
    if (!remember) {
        std::cout << "未记住登录, 此会话不会保留给之后的命令\n";
    }
    return 0;
}

int AccountCommands::logout() {
    auto config = Config::config();
    // Nothing to sign out of is treated as success, exit code 0.
    if (!session_.restore()) {
        std::cerr << "未登录\n";
        return 0;
    }
    SignOut::run(true);
    // the account's folder is cleared: the listing cache must not be written back into it
    // when the process ends
    IZENTCommon::session().remove("userPath");
    // a terminal's sign-out also forgets the remembered session, so that the next command
    // does not act on the account any more
    config->session = "";
    config->update();
    std::cout << "已退出\n";
    return 0;
}

int AccountCommands::whoami(bool json) {
    if (!session_.requireSignedIn()) {
        return 1;
    }
    auto waiter = session_.waiter({"info:"});
    auto info = UserInfo::userInfo(waiter);
    info->getInfo("info");
    auto outcome = waiter->wait(WaitLimit::answer(kAccountInfo));
    UserInfo::userInfo(nullptr);
    // A text answer is printed as the reason; only an object answer counts as success, so a text
    // answer still returns 1.
    if (outcome.value.isText()) {
        std::cerr << outcome.value.text() << "\n";
    }
    if (!outcome.value.isObject()) {
        return 1;
    }
    auto config = Config::config();
    Capacity space = capacity(info->spacecapacity.value_or(""), info->spaceextcapacity.value_or(""),
                              info->usedspacecapacity.value_or(""));
    if (json) {
        Json out = {{"account", config->userName.value_or("")},
                    {"level", info->productname.value_or("")},
                    {"capacity", info->spacecapacity.value_or("")},
                    {"extraCapacity", info->spaceextcapacity.value_or("")},
                    {"used", info->usedspacecapacity.value_or("")},
                    {"total", space.total},
                    {"usedText", space.used},
                    {"free", space.freeShare}};
        // The replace handler swaps invalid UTF-8 in the service's strings for a replacement
        // character instead of throwing.
        std::cout << out.dump(2, ' ', false, Json::error_handler_t::replace) << "\n";
        return 0;
    }
    std::cout << "帐号:     " << config->userName.value_or("") << "\n"
              << "用户等级: " << info->productname.value_or("") << "\n"
              << "容量:    " << space.total << "\n"
              << "已用:    " << space.used << "\n"
              << "剩余:    " << space.freeShare << "\n";
    return 0;
}

}  // namespace kelvo
