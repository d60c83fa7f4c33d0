/*
 * Keeps the process's run loop under a mutex; main() makes a PlainRunLoop the first time it finds
 * none installed.
 */
#include "app/RunLoop.h"

#include <mutex>

#include "app/PlainRunLoop.h"

namespace kelvo {

namespace {
std::mutex g_mainLock;
std::shared_ptr<RunLoop> g_main;
}  // namespace

RunLoop& RunLoop::main() {
    std::lock_guard lock(g_mainLock);
    if (!g_main) {
        g_main = std::make_shared<PlainRunLoop>();
    }
    return *g_main;
}

void RunLoop::install(std::shared_ptr<RunLoop> loop) {
    std::lock_guard lock(g_mainLock);
    g_main = std::move(loop);
}

}  // namespace kelvo
