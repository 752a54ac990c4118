/*
 * Builds and takes apart user@host texts, reads dotted IPv4 numbers and sorts links into calls and
 * joins. The functions share no state and work on the caller's buffers, cutting text to the
 * capacity given. A link's address is copied out as it stands, without a check for "@", so callers
 * that need one must test it themselves.
 */
#include "directory/core/address.h"

#include <cstring>

#include "base/core/shared.h"

void FormatAddress(char *dst, size_t cap, const char *user, const char *host)
{
    if (!dst || cap == 0)
        return;
    CopyText(dst, cap, user);
    size_t n = std::strlen(dst);
    // The "@" needs room for itself and the NUL: with cap 5 and a user of four letters, 5 < 5
    // fails and the user stands alone.
    if (n + 1 < cap) {
        dst[n++] = '@';
        CopyText(dst + n, cap - n, host);
    }
}

bool SplitAddress(const char *address, char *user, size_t userCap, char *host, size_t hostCap)
{
    if (!address || !*address)
        return false;
    const char *at = std::strchr(address, '@');
    if (!at)
        return false;
    size_t userLen = size_t(at - address);
    if (user && userCap) {
        size_t n = userLen < userCap - 1 ? userLen : userCap - 1;
        std::memmove(user, address, n);
        user[n] = 0;
    }
    CopyText(host, hostCap, at + 1);
    return true;
}

bool ParseDottedIPv4(const char *text, uint32_t *addressNet)
{
    if (!text)
        return false;
    uint8_t parts[4];
    const char *p = text;
    for (int i = 0; i < 4; i++) {
        if (i > 0 && *p++ != '.')
            return false;
        unsigned value = 0;
        int digits = 0;
        // At most four digits are taken, so value stays within 9999 and cannot overflow; a fourth
        // digit is then refused below.
        while (*p >= '0' && *p <= '9' && digits < 4) {
            value = value * 10 + unsigned(*p++ - '0');
            digits++;
        }
        if (digits == 0 || digits > 3 || value > 255)
            return false;
        parts[i] = uint8_t(value);
    }
    if (*p)
        return false;
    if (addressNet)
        std::memcpy(addressNet, parts, 4);
    return true;
}

MirvakLink ParseMirvakLink(const char *url, char *dst, size_t cap)
{
    static const char scheme[] = "mirvak:";
    static const char join[] = "conference:";
    if (dst && cap)
        dst[0] = 0;
    if (!url)
        return MirvakLink::None;
    // A url shorter than the scheme mismatches at its NUL, so the loop does not read past its end.
    for (size_t i = 0; i < sizeof(scheme) - 1; i++) {
        char c = url[i];
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
        if (c != scheme[i])
            return MirvakLink::None;
    }
    const char *link = url + sizeof(scheme) - 1;
    if (std::strncmp(link, join, sizeof(join) - 1) == 0) {
        CopyText(dst, cap, link + sizeof(join) - 1);
        return MirvakLink::Join;
    }
    CopyText(dst, cap, link);
    return MirvakLink::Call;
}
