// Connections on loopback inside the test process, for tests that play
// the far end of a socket the program uses, and a read of that end which
// handles none of the thread's messages.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "test_deadline.h"

// The connecting end is returned (with that receive buffer when one is
// given), the accepting end stored in *accepted; both are INVALID_SOCKET
// when no connection could be made.
inline SOCKET LoopbackPair(SOCKET *accepted, int receiveBuffer = 0)
{
    *accepted = INVALID_SOCKET;
    SOCKET listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int len = sizeof(a);
    SOCKET connecting = INVALID_SOCKET;
    if (bind(listener, (sockaddr *)&a, sizeof(a)) == 0 && listen(listener, 1) == 0 &&
        getsockname(listener, (sockaddr *)&a, &len) == 0) {
        connecting = socket(AF_INET, SOCK_STREAM, 0);
        if (receiveBuffer)
            setsockopt(connecting, SOL_SOCKET, SO_RCVBUF, (const char *)&receiveBuffer, sizeof(int));
        if (connect(connecting, (sockaddr *)&a, sizeof(a)) == 0)
            *accepted = accept(listener, nullptr, nullptr);
        if (*accepted == INVALID_SOCKET) {
            closesocket(connecting);
            connecting = INVALID_SOCKET;
        }
    }
    closesocket(listener);
    return connecting;
}

// Reads up to n bytes, until they came or the deadline passed; how many
// came.
inline size_t ReadWithoutPumping(SOCKET s, uint8_t *data, size_t n)
{
    size_t have = 0;
    for (DWORD start = GetTickCount(); have < n && GetTickCount() - start < StretchedMs(5000);) {
        fd_set set;
        FD_ZERO(&set);
        FD_SET(s, &set);
        timeval wait = {0, 50000};
        if (select(0, &set, nullptr, nullptr, &wait) != 1)
            continue;
        int r = recv(s, (char *)data + have, (int)(n - have), 0);
        if (r <= 0)
            break;
        have += (size_t)r;
    }
    return have;
}
