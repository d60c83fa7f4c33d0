#pragma once

#include <cstdio>
#include <cstdlib>

// A property every input must keep: when it does not, the input is reported as a crash,
// so that the fuzzer keeps it and the replay of the corpus fails on it.
#define KELVO_FUZZ_CHECK(condition)                                                               \
    do {                                                                                          \
        if (!(condition)) {                                                                       \
            std::fprintf(stderr, "%s:%d: property broken: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                         \
        }                                                                                         \
    } while (false)
