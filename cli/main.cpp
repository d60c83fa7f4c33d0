#include <iostream>

#include <CLI/CLI.hpp>

#include "app/ConfigFile.h"
#include "cli/AccountCommands.h"
#include "cli/CliSession.h"
#include "cli/FileCommands.h"
#include "cli/TransferCommands.h"
#include "cli/UploadCommands.h"

// kelvo: the tablet client without screens. It shares the tablet's home directory,
// settings record, document folder and listing cache.
int main(int argc, char** argv) {
    using namespace kelvo;
    CLI::App app{"kelvo: 网盘命令行客户端"};
    app.require_subcommand(1);
    std::optional<std::string> configPath;
    bool verbose = false;
    app.add_option("--config", configPath, "配置文件 (kelvo.conf)");
    app.add_flag("-v,--verbose", verbose, "把日志写到标准错误");

    AccountCommands::LoginOptions login;
    auto* loginCommand = app.add_subcommand("login", "登录 (需要时先注册客户端)");
    loginCommand->add_option("USER", login.user, "帐号; 缺省为上次使用的帐号");
    loginCommand->add_option("--password-file", login.passwordFile, "从文件第一行读取密码");
    bool rememberSet = false;
    bool forgetSet = false;
    auto* rememberFlag = loginCommand->add_flag("--remember", rememberSet, "记住密码并保留会话");
    auto* forgetFlag = loginCommand->add_flag("--no-remember", forgetSet, "不记住密码");
    rememberFlag->excludes(forgetFlag);

    app.add_subcommand("logout", "退出登录并清除本机上此帐号的文件");
    bool json = false;
    auto* whoami = app.add_subcommand("whoami", "帐号, 等级, 容量, 已用, 剩余");
    whoami->add_flag("--json", json, "以 JSON 输出");

    FileCommands::ListOptions list;
    auto* ls = app.add_subcommand("ls", "列出文件夹");
    ls->add_option("PATH", list.path, "文件夹, 缺省 /Netdisk");
    ls->add_option("--sort", list.sort, "排序: name, time, type, size")
        ->check(CLI::IsMember({"name", "time", "type", "size"}));
    ls->add_flag("--desc", list.desc, "倒序");
    ls->add_flag("-l,--long", list.longForm, "长格式");
    ls->add_flag("--json", list.json, "以 JSON 输出文件记录");

    std::string path;
    std::string newName;
    bool yes = false;
    auto* stat = app.add_subcommand("stat", "文件属性");
    stat->add_option("PATH", path, "路径")->required();
    stat->add_flag("--json", json, "以 JSON 输出");
    auto* rm = app.add_subcommand("rm", "删除文件或文件夹");
    rm->add_option("PATH", path, "路径")->required();
    rm->add_flag("-y,--yes", yes, "不询问");
    auto* rename = app.add_subcommand("rename", "重命名 (文件保留扩展名)");
    rename->add_option("PATH", path, "路径")->required();
    rename->add_option("NEWNAME", newName, "新名称")->required();
    auto* mkdir = app.add_subcommand("mkdir", "新建文件夹");
    mkdir->add_option("PATH", path, "路径")->required();
    auto* recent = app.add_subcommand("recent", "最近上传");
    recent->add_flag("--json", json, "以 JSON 输出");

    CliSession session;
    TransferCommands transfers(session);
    UploadCommands uploads(session);
    CommandGroup* groups[] = {&transfers, &uploads};
    for (CommandGroup* group : groups) {
        group->addTo(app);
    }

    CLI11_PARSE(app, argc, argv);

    std::string error;
    if (!ConfigFile::load(configPath, &error)) {
        std::cerr << error << "\n";
        return 2;
    }
    session.setVerbose(verbose);
    session.restore();
    AccountCommands account(session);
    FileCommands files(session);
    int code = 0;
    if (loginCommand->parsed()) {
        if (rememberSet) {
            login.remember = true;
        } else if (forgetSet) {
            login.remember = false;
        }
        code = account.login(login);
    } else if (app.got_subcommand("logout")) {
        code = account.logout();
    } else if (whoami->parsed()) {
        code = account.whoami(json);
    } else if (ls->parsed()) {
        code = files.ls(list);
    } else if (stat->parsed()) {
        code = files.stat(path, json);
    } else if (rm->parsed()) {
        code = files.rm(path, yes);
    } else if (rename->parsed()) {
        code = files.rename(path, newName);
    } else if (mkdir->parsed()) {
        code = files.mkdir(path);
    } else if (recent->parsed()) {
        code = files.recent(json);
    } else {
        for (CommandGroup* group : groups) {
            if (auto result = group->run()) {
                code = *result;
                break;
            }
        }
    }
    session.saveChahe();
    return code;
}
