// The benchmarks' CPU time: the kernel and user times that Windows reports
// for a thread or a process, in seconds.
#pragma once

#include <windows.h>

inline double CpuSeconds(const FILETIME &kernel, const FILETIME &user)
{
    ULARGE_INTEGER k, u;
    k.LowPart = kernel.dwLowDateTime;
    k.HighPart = kernel.dwHighDateTime;
    u.LowPart = user.dwLowDateTime;
    u.HighPart = user.dwHighDateTime;
    return double(k.QuadPart + u.QuadPart) / 1e7;
}

// The CPU time the calling thread has spent.
inline double ThreadSeconds()
{
    FILETIME created, exited, kernel, user;
    GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user);
    return CpuSeconds(kernel, user);
}
