#pragma once

// What the screen benchmarks (viewer_bench, folder_bench, album_bench) share: the clock, the
// memory figures of /proc/self/status, serving the run loop for a while, a home of their own,
// and noise for the pictures they make.

#include <malloc.h>
#include <stdlib.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/RunLoop.h"

namespace kelvo::bench {

using Clock = std::chrono::steady_clock;

inline double msBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// A field of /proc/self/status in MiB ("VmRSS", "VmHWM").
inline double statusMiB(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field + ":", 0) == 0) {
            return std::strtod(line.c_str() + field.size() + 1, nullptr) / 1024.0;
        }
    }
    return -1;
}

// Frees what the allocator keeps and starts the peak (VmHWM) afresh, so that a peak belongs
// to the part measured after it and not to the making of the test data.
inline void resetPeak() {
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
}

// Serves the main run loop for that long.
inline void serve(double seconds) {
    Clock::time_point until = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                 std::chrono::duration<double>(seconds));
    kelvo::RunLoop::main().runUntil([until] { return Clock::now() >= until; }, seconds + 1);
}

// A home of its own under the temporary folder ("<prefix>-XXXXXX"): the document folder and
// every setting live there, never in the user's.
inline std::string makeHome(const std::string& prefix) {
    std::string pattern =
        std::filesystem::temp_directory_path().string() + "/" + prefix + "-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (::mkdtemp(name.data()) == nullptr) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    std::string home = name.data();
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("KELVO_HOME", home.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (home + "/cache").c_str(), 1);
    ::setenv("KELVO_CONFIG", "", 1);
    return home;
}

// The next value of a xorshift generator: cheap noise for made-up pictures.
inline std::uint32_t nextNoise(std::uint32_t& state) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

}  // namespace kelvo::bench
