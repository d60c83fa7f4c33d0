// kelvo-server: the local service that speaks the Kelvo client's whole protocol.
#include <signal.h>

#include <cstdio>
#include <thread>

#include "app/ConfigFile.h"
#include "server/KelvoServer.h"
#include "server/ServerOptions.h"

int main(int argc, char** argv) {
    std::string message;
    int exitCode = 0;
    auto options = kelvo::server::ServerOptions::parse(argc, argv, &message, &exitCode);
    if (!options) {
        std::fprintf(exitCode == 0 ? stdout : stderr, "%s\n", message.c_str());
        return exitCode;
    }
    std::string error;
    if (!kelvo::ConfigFile::load(options->configPath, &error)) {
        std::fprintf(stderr, "kelvo-server: %s\n", error.c_str());
        return 1;
    }
    const kelvo::ConfigFile& config = kelvo::ConfigFile::current();
    if (options->listen.empty() && !kelvo::server::ServerOptions::hostPortOfUrl(
                                       config.rest(), &options->host, &options->port)) {
        std::fprintf(stderr, "kelvo-server: cannot read the rest address %s\n",
                     config.rest().c_str());
        return 1;
    }

    // SIGINT and SIGTERM are taken by one thread that stops the server; every other thread
    // (the HTTP workers start later) inherits the blocked mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    signal(SIGPIPE, SIG_IGN);

    kelvo::server::KelvoServer server(*options, config);
    if (!server.prepare(&error) || !server.bind(&error)) {
        std::fprintf(stderr, "kelvo-server: %s\n", error.c_str());
        return 1;
    }
    std::thread waiter([&server, stopSignals] {
        int received = 0;
        sigwait(&stopSignals, &received);
        server.stop();
    });
    std::printf("kelvo-server listening on %s\n", server.address().c_str());
    if (server.control().enabled()) {
        std::printf("control endpoint /_control/ on; its token is in %s\n",
                    server.control().tokenPath().c_str());
    }
    std::fflush(stdout);
    const bool served = server.run();
    if (waiter.joinable()) {
        // run() also ends on a listening failure; wake the waiter so the process can end.
        pthread_kill(waiter.native_handle(), SIGTERM);
        waiter.join();
    }
    std::printf("kelvo-server stopped\n");
    return served ? 0 : 1;
}
