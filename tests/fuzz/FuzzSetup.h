#pragma once

#include "app/Log.h"

// The parsers log what they drop; a fuzzer's millions of inputs must not fill the terminal.
inline void quietLog() {
    static const bool quiet = [] {
        kelvo::Log::setSink([](const std::string&) {});
        return true;
    }();
    (void)quiet;
}
