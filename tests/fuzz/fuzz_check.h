#pragma once

#include <cstdio>
#include <cstdlib>

// A failed cross-check ends the run the way a crash does, so libFuzzer keeps the input and the driver fails.
#define FUZZ_CHECK(condition)                                                                                          \
    do {                                                                                                               \
        if (!(condition)) {                                                                                            \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition);                         \
            std::abort();                                                                                              \
        }                                                                                                              \
    } while (false)
