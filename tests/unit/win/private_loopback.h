#pragma once

// Loopback addresses for tests whose scripted servers must listen on the
// servers' fixed ports.  Two test runs on one machine each have a
// wineserver of their own and so hand out the same Windows process ids:
// the address is drawn at random instead, and taken only where every port
// the test needs is free.

#include <winsock2.h>
#include <windows.h>

#include <cstdio>
#include <initializer_list>
#include <string>


namespace private_loopback {

inline bool PortFree(const std::string &dotted, u_short port)
{
    SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
    if (s == INVALID_SOCKET)
        return false;
    sockaddr_in sa = {};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = inet_addr(dotted.c_str());
    bool ok = bind(s, (sockaddr *)&sa, sizeof(sa)) == 0 && listen(s, 1) == 0;
    closesocket(s);
    return ok;
}

// "127.x.y." with x.y of this process's own: append the last byte.  Every
// address 127.x.y.last for a given last byte has every port free.
inline std::string Prefix(std::initializer_list<int> lastBytes, std::initializer_list<u_short> ports)
{
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    unsigned seed = (unsigned)now.QuadPart ^ (GetTickCount() << 16) ^ GetCurrentProcessId();
    for (int attempt = 0; attempt < 64; attempt++) {
        seed = seed * 1103515245u + 12345u;
        unsigned bits = (seed >> 8) & 0xFFFF;
        char prefix[24];
        std::snprintf(prefix, sizeof(prefix), "127.%u.%u.", bits >> 8, bits & 0xFF);
        bool free = true;
        for (int last : lastBytes)
            for (u_short port : ports)
                free = free && PortFree(prefix + std::to_string(last), port);
        if (free)
            return prefix;
    }
    return "127.0.0.";
}

} // namespace private_loopback
