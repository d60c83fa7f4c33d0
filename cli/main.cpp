#include <iostream>
#include <optional>

#include <CLI/CLI.hpp>

#include "app/ConfigFile.h"
#include "app/Heap.h"
#include "cli/AccountCommands.h"
#include "cli/CliSession.h"
#include "cli/FileCommands.h"
#include "cli/TerminalText.h"
#include "cli/TransferCommands.h"
#include "cli/UploadCommands.h"

// kelvo: the tablet client without screens. It shares the tablet's home directory,
// settings record, document folder and listing cache.
int main(int argc, char** argv) {
    using namespace kelvo;
    Heap::setUp();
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
    // what people read escapes the control characters of names and messages; JSON is exact
    bool json = false;
    for (const CLI::App* command : app.get_subcommands()) {
        const CLI::Option* option = command->get_option_no_throw("--json");
        json = json || (option && option->count() > 0);
    }
    std::optional<TerminalText::Guard> escapedOut;
    if (!json) {
        escapedOut.emplace(std::cout);
    }
    TerminalText::Guard escapedErr(std::cerr);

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
