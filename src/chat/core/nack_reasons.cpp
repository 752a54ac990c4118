#include "chat/core/nack_reasons.h"

const char *NackReasonName(uint32_t code)
{
    static const char *const names[] = {
        "file transfer busy",        // 6
        "file transfer declined",    // 7
        "file transfer cannot start", // 8
        "cruise: following another leader",
        "cruise: browser unreachable",
        "cruise: declined or busy",
        "wrong user",                // 12
        "no room",                   // 13
        "group too big",             // 14
        "chat refused",              // 15
        "chat cannot be set up",     // 16
        "voice busy",                // 17
        "voice refused",             // 18
        "voice cannot start",        // 19
        "private chat busy",         // 20
        "private chat declined",     // 21
        "picture busy or conference full",
        "conference refused",        // 23
        "picture or conference cannot be set up",
        "no such conference",        // 25
    };
    static_assert(sizeof(names) / sizeof(names[0]) == NACK_REASON_LAST - NACK_REASON_FIRST + 1,
                  "one name per reason code");
    if (code < NACK_REASON_FIRST || code > NACK_REASON_LAST)
        return "unknown";
    return names[code - NACK_REASON_FIRST];
}
