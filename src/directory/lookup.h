// Address lookup: the Chat Connection dialog.
#pragma once

#include <windows.h>

#include <cstdint>

// Runs the Chat Connection dialog for the address; 1 when it was resolved
// (host, user and IPv4 address filled), 0 when cancelled.
int ResolveChatAddress(HWND parent, char *hostOut, uint32_t *addressOut, const char *address, char *userOut,
                       const char *subject, int direct);
