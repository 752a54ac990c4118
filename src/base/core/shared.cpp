/*
 * Maps error codes to string ids, sizes bitmap colour tables and copies bounded text. The two
 * command-line readers share the word helpers, for which only a space ends a word, so tabs and
 * quotes are ordinary characters. No function keeps state, so they may be called in any order.
 */
#include "base/core/shared.h"

#include <cstring>

namespace {

// The codes whose texts stand at IDS_WSA_FIRST onwards, in that order.
const int kWinsockCodes[] = {
    10004, 10009, 10013, 10014, 10022, 10024, 10035, 10036, 10037, 10038,
    10039, 10040, 10041, 10042, 10043, 10044, 10045, 10046, 10047, 10048,
    10049, 10050, 10051, 10052, 10053, 10054, 10055, 10056, 10057, 10058,
    10059, 10060, 10061, 10062, 10063, 10064, 10065, 10066, 10067, 10068,
    10069, 10070, 10071, 10091, 10092, 10093, 11001, 11002, 11003, 11004,
};
static_assert(sizeof(kWinsockCodes) / sizeof(kWinsockCodes[0]) == IDS_WSA_UNKNOWN - IDS_WSA_FIRST,
              "one string per WinSock code");

const char *SkipSpaces(const char *p)
{
    while (*p == ' ')
        p++;
    return p;
}

const char *SkipWord(const char *p)
{
    while (*p && *p != ' ')
        p++;
    return p;
}

// Needs cap of at least 1, which both callers check first: n + 1 < cap keeps the last byte for the
// NUL.
void CopyWord(char *dst, size_t cap, const char *p)
{
    size_t n = 0;
    while (p[n] && p[n] != ' ' && n + 1 < cap)
        n++;
    std::memcpy(dst, p, n);
    dst[n] = 0;
}

} // namespace

int WinsockErrorStringId(int code)
{
    // The position in the table is the offset from IDS_WSA_FIRST: 10013 stands at index 2 and
    // gives 2902.
    for (size_t i = 0; i < sizeof(kWinsockCodes) / sizeof(kWinsockCodes[0]); i++)
        if (kWinsockCodes[i] == code)
            return IDS_WSA_FIRST + int(i);
    return IDS_WSA_UNKNOWN;
}

unsigned DibColorTableCount(uint32_t colorsUsed, unsigned bitCount)
{
    if (bitCount > 8)
        return 0;
    if (colorsUsed != 0)
        return colorsUsed > 256 ? 256 : unsigned(colorsUsed);
    return 1u << bitCount;
}

void CopyText(char *dst, size_t cap, const char *src)
{
    if (!dst || cap == 0)
        return;
    size_t n = 0;
    if (src)
        while (n + 1 < cap && src[n])
            n++;
    // memmove allows src and dst to overlap, and a null src never reaches it because n is then 0.
    if (n)
        std::memmove(dst, src, n);
    dst[n] = 0;
}

bool CommandLineUser(const char *cmdLine, char *dst, size_t cap)
{
    if (!dst || cap == 0)
        return false;
    dst[0] = 0;
    if (!cmdLine)
        return false;
    const char *sw = std::strstr(cmdLine, "/L");
    if (!sw)
        sw = std::strstr(cmdLine, "/l");
    if (!sw)
        return false;
    CopyWord(dst, cap, SkipSpaces(sw + 2));
    return true;
}

void CommandLineAddress(const char *cmdLine, char *dst, size_t cap)
{
    if (!dst || cap == 0)
        return;
    dst[0] = 0;
    if (!cmdLine)
        return;
    const char *p = SkipSpaces(cmdLine);
    // For "/L ann host" this steps over the switch, then over ann, and stops at host. With nothing
    // after the user word, p rests on the NUL and dst becomes empty.
    if (p[0] == '/' && (p[1] == 'l' || p[1] == 'L'))
        p = SkipSpaces(SkipWord(SkipSpaces(p + 2)));
    CopyWord(dst, cap, p);
}
