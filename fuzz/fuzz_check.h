// A broken invariant ends the run with what broke and the text it broke on; libFuzzer then saves
// the input as a crash.
#pragma once

#include <QString>
#include <cstdio>
#include <cstdlib>

[[noreturn]] inline void invariantBroken(const char *condition, const char *file, int line, const QString &detail)
{
    std::fprintf(stderr, "%s:%d: invariant broken: %s\n  on: \"%s\"\n", file, line, condition,
                 qUtf8Printable(detail));
    std::abort();
}

#define FUZZ_CHECK(condition, detail)                                        \
    do {                                                                     \
        if (!(condition))                                                    \
            invariantBroken(#condition, __FILE__, __LINE__, (detail));       \
    } while (false)
