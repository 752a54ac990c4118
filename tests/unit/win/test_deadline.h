// How long a unit test waits for something to happen (a notification, a
// reply, a window).  Every such wait ends as soon as the event comes, so a
// long deadline costs nothing while all is well; the machines that run the
// tests are shared and may have two cores, so the deadlines written in the
// tests are stretched by MIRVAK_TIMEOUT_SCALE (default 4), as the
// end-to-end tests' are.  A window in which something must NOT happen is
// not a deadline and is not stretched.
#pragma once

#include <windows.h>

#include <cstdlib>

inline DWORD StretchedMs(DWORD ms)
{
    static double scale = [] {
        char text[32] = "";
        double s = 4.0;
        if (GetEnvironmentVariableA("MIRVAK_TIMEOUT_SCALE", text, sizeof(text)) && text[0]) {
            double v = std::atof(text);
            if (v >= 1.0)
                s = v;
        }
        return s;
    }();
    return (DWORD)(ms * scale);
}
