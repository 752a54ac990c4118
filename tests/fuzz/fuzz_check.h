// What a fuzz target's invariants end in: a broken one aborts, which
// libFuzzer reports with the input that broke it.
#pragma once

#include <cstdlib>

inline void Check(bool condition)
{
    if (!condition)
        std::abort();
}
