#include "base/core/placement.h"

#include <cstdio>

namespace {

// One decimal field: optional minus, then digits up to the first other
// character.  At least one digit is required.  Values beyond what a window
// coordinate can be are refused rather than wrapped.
bool ReadField(const char *&p, long *out)
{
    bool neg = false;
    if (*p == '-') {
        neg = true;
        p++;
    }
    if (*p < '0' || *p > '9')
        return false;
    long v = 0;
    while (*p >= '0' && *p <= '9') {
        v = v * 10 + (*p - '0');
        if (v > 1000000)
            return false;
        p++;
    }
    *out = neg ? -v : v;
    return true;
}

} // namespace

bool ParsePlacement(const char *value, WindowPlacementText *out)
{
    if (!value || !out)
        return false;
    const char *p = value;
    long f[4];
    for (int i = 0; i < 4; i++) {
        if (!ReadField(p, &f[i]))
            return false;
        if (*p != ' ')
            return false;
        p++;
    }
    if (*p == 0) // the show field must follow
        return false;
    out->left = f[0];
    out->top = f[1];
    out->width = f[2];
    out->height = f[3];
    return true;
}

void FormatPlacement(char *dst, size_t cap, const WindowPlacementText &p, int show)
{
    if (!dst || !cap)
        return;
    std::snprintf(dst, cap, "%ld %ld %ld %ld %d", p.left, p.top, p.width, p.height, show);
}
