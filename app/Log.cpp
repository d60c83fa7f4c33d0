#include "app/Log.h"

#include <cstdio>
#include <mutex>

namespace kelvo {

namespace {
std::mutex g_lock;
Log::Sink g_sink;
bool g_quiet = false;
}  // namespace

void Log::line(const std::string& text) {
    std::lock_guard lock(g_lock);
    if (g_sink) {
        g_sink(text);
        return;
    }
    if (!g_quiet) {
        std::fprintf(stderr, "%s\n", text.c_str());
    }
}

Log::Sink Log::setSink(Sink sink) {
    std::lock_guard lock(g_lock);
    std::swap(g_sink, sink);
    return sink;
}

void Log::setQuiet(bool quiet) {
    std::lock_guard lock(g_lock);
    g_quiet = quiet;
}

}  // namespace kelvo
