// Address lookup: the Chat Connection dialog.
#include "directory/lookup.h"

int ResolveChatAddress(HWND parent, char *hostOut, uint32_t *addressOut, const char *address, char *userOut,
                       const char *subject, int direct)
{
    // placeholder: the Chat Connection dialog comes with the directory subsystem
    (void)parent, (void)hostOut, (void)addressOut, (void)address, (void)userOut, (void)subject, (void)direct;
    return 0;
}
