/*
 * Keeps the process-wide log state behind one mutex: the sink, the quiet flag and up to 64 recent
 * secrets. Each line is masked under that lock, then goes to the sink, or to standard error when
 * no sink is installed and output is not quiet.
 */
#include "app/Log.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <mutex>

namespace kelvo {

namespace {
std::mutex g_lock;
Log::Sink g_sink;
bool g_quiet = false;
// the most recent secrets; older ones belong to ended sessions
constexpr std::size_t kKeptSecrets = 64;
// Oldest first; secret() drops the front once more than kKeptSecrets are held.
std::deque<std::string> g_secrets;

std::string masked(std::string text) {
    for (const std::string& secret : g_secrets) {
        for (std::size_t at = text.find(secret); at != std::string::npos;
             at = text.find(secret, at + std::char_traits<char>::length(Log::kMasked))) {
            text.replace(at, secret.size(), Log::kMasked);
        }
    }
    return text;
}
}  // namespace

void Log::line(const std::string& text) {
    std::lock_guard lock(g_lock);
    const std::string shown = masked(text);
    if (g_sink) {
        // The sink runs while g_lock is held, so it must not call back into Log.
        g_sink(shown);
        return;
    }
    if (!g_quiet) {
        std::fprintf(stderr, "%s\n", shown.c_str());
    }
}

void Log::secret(const std::string& value) {
    if (value.size() < kShortestSecret) {
        return;
    }
    std::lock_guard lock(g_lock);
    // A repeated secret is not added again, so it cannot push other secrets out of the window.
    if (std::find(g_secrets.begin(), g_secrets.end(), value) != g_secrets.end()) {
        return;
    }
    g_secrets.push_back(value);
    if (g_secrets.size() > kKeptSecrets) {
        g_secrets.pop_front();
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
