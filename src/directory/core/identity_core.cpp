/*
 * Applies the text rules of an identity and its profile: starring a refused name, cutting a typed
 * address, checking an age and joining a location line. The functions share no state and don't
 * call each other; they work on the caller's buffers alone.
 */
#include "directory/core/identity_core.h"

#include <cstring>
#include <initializer_list>

#include "base/core/shared.h"
#include "base/user.h"

void StripLeadingStars(char *text)
{
    size_t n = 0;
    while (text[n] == '*')
        n++;
    // The ranges overlap, hence memmove; the + 1 brings the NUL along. Text of stars only becomes
    // empty.
    if (n)
        std::memmove(text, text + n, std::strlen(text + n) + 1);
}

void MarkedText(char *dst, size_t cap, const char *text, bool refused)
{
    if (!cap)
        return;
    if (!refused) {
        CopyText(dst, cap, text);
        return;
    }
    dst[0] = '*';
    CopyText(dst + 1, cap - 1, text);
    // One byte has no room for star and NUL, so the NUL wins.
    if (cap == 1)
        dst[0] = 0;
}

bool CutAddressAtSpace(char *text)
{
    for (size_t i = 0; i < ADDRESS_SPACE_WINDOW && text[i]; i++) {
        if (text[i] == ' ') {
            text[i] = 0;
            return true;
        }
    }
    return false;
}

bool ParseProfileAge(const char *text, uint8_t *age)
{
    if (!text[0]) {
        *age = 0;
        return true;
    }
    unsigned value = 0;
    for (size_t i = 0; text[i]; i++) {
        // Three digits at most, which also rules out overflow: "007" is 7, "0007" fails.
        if (text[i] < '0' || text[i] > '9' || i >= 3)
            return false;
        value = value * 10 + unsigned(text[i] - '0');
    }
    if (value < 1 || value > 255)
        return false;
    *age = uint8_t(value);
    return true;
}

bool HasProfile(const UserRecord &u)
{
    return u.city[0] || u.state[0] || u.country[0] || u.occupation[0] || u.comment[0] || u.age || u.gender;
}

void FormatProfileLocation(char *dst, size_t cap, const UserRecord &u, const char *sep)
{
    if (!cap)
        return;
    dst[0] = 0;
    size_t used = 0;
    for (const char *part : {u.city, u.state, u.country}) {
        if (!part[0])
            continue;
        for (const char *piece : {used ? sep : "", part}) {
            size_t n = std::strlen(piece);
            // Cuts to the space left, keeping one byte for the NUL.
            if (used + n >= cap)
                n = cap - 1 - used;
            std::memcpy(dst + used, piece, n);
            used += n;
            dst[used] = 0;
        }
    }
}
