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

    CliSession session;
    AccountCommands account(session);
    FileCommands files(session);
    TransferCommands transfers(session);
    UploadCommands uploads(session);
    // in this order in the help
    CommandGroup* groups[] = {&account, &files, &transfers, &uploads};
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
    int code = 0;
    for (CommandGroup* group : groups) {
        if (auto result = group->run()) {
            code = *result;
            break;
        }
    }
    session.saveChahe();
    return code;
}
