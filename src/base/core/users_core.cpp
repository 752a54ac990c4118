/*
 * Checks user addresses and mail directories, splits key lists and reads sizes from text. Case is
 * ignored for ASCII letters only, without regard to the locale. A typed directory first goes
 * through NormaliseUserDir, whose result has the drive, colon and root separator that
 * UserDirLevels skips unchecked.
 */
#include "base/core/users_core.h"

#include <cstring>

const char kUserIniName[] = "MIRVAK.INI";

namespace {

bool IsControl(char c)
{
    return (unsigned char)c < 0x20 || c == 0x7F;
}

bool IsSeparator(char c)
{
    return c == '\\' || c == '/';
}

char Lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? (char)(c - 'A' + 'a') : c;
}

bool SameNoCase(const char *a, const char *b)
{
    // The loop ends with the shorter text, so the final comparison is true only when both ended
    // together.
    for (; *a && *b; a++, b++)
        if (Lower(*a) != Lower(*b))
            return false;
    return *a == *b;
}

} // namespace

bool IsUserAddress(const char *address)
{
    if (!address)
        return false;
    const char *at = std::strchr(address, '@');
    if (!at || at == address || at[1] == 0)
        return false;
    // The brackets and the equals sign have a meaning of their own in an INI file, and a control
    // character could break its line.
    for (const char *p = address; *p; p++)
        if (IsControl(*p) || *p == '=' || *p == '[' || *p == ']')
            return false;
    return true;
}

std::vector<std::string> SplitKeyList(const char *block, size_t len)
{
    std::vector<std::string> keys;
    size_t i = 0;
    // An empty key ends the list: "a", NUL, "b", NUL, NUL gives a and b. The len test also ends a
    // block that lacks the final NULs.
    while (block && i < len && block[i]) {
        size_t start = i;
        while (i < len && block[i])
            i++;
        keys.emplace_back(block + start, i - start);
        i++; // past the key's NUL
    }
    return keys;
}

bool IsKnownUser(const char *address, const char *defaultUser, const std::vector<std::string> &users)
{
    if (defaultUser && defaultUser[0] && SameNoCase(address, defaultUser))
        return true;
    for (const std::string &u : users)
        if (SameNoCase(address, u.c_str()))
            return true;
    return false;
}

UserDirCheck NormaliseUserDir(const char *typed, char *dir, size_t cap)
{
    if (cap)
        dir[0] = 0;
    if (!typed)
        return UserDirCheck::Invalid;
    std::string text = typed;
    // Added before the checks, so "C:" passes as "C:\" while "C:data" fails on its third
    // character.
    if (text.empty() || !IsSeparator(text.back()))
        text += '\\';
    char drive = text[0];
    bool letter = (drive >= 'A' && drive <= 'Z') || (drive >= 'a' && drive <= 'z');
    // A directory relative to a drive's current directory would name a
    // different place whenever that changes: the levels start at the root.
    if (text.size() < 3 || !letter || text[1] != ':' || !IsSeparator(text[2]))
        return UserDirCheck::Invalid;
    // Starts behind the drive's colon, which the forbidden set would otherwise reject.
    for (size_t i = 2; i < text.size(); i++) {
        char c = text[i];
        if (IsControl(c) || std::strchr(":*?\"<>|", c))
            return UserDirCheck::Invalid;
        if (IsSeparator(c) && i + 1 < text.size() && IsSeparator(text[i + 1]))
            return UserDirCheck::Invalid; // an empty level
    }
    // The length counts the added backslash; on failure dir stays empty.
    if (text.size() > kMaxUserDirLength || text.size() >= cap)
        return UserDirCheck::TooLong;
    std::memcpy(dir, text.c_str(), text.size() + 1);
    return UserDirCheck::Ok;
}

std::vector<std::string> UserDirLevels(const char *dir)
{
    std::vector<std::string> levels;
    if (!dir || std::strlen(dir) < 3)
        return levels;
    std::string level;
    // "C:\a\b\" gives a and b, while a bare root gives no levels.
    for (const char *p = dir + 3; *p; p++) {
        if (IsSeparator(*p)) {
            if (!level.empty())
                levels.push_back(level);
            level.clear();
        } else {
            level += *p;
        }
    }
    if (!level.empty())
        levels.push_back(level);
    return levels;
}

size_t LeadingDigits(const char *text)
{
    size_t n = 0;
    while (text && text[n] >= '0' && text[n] <= '9')
        n++;
    return n;
}

long KbFromDigits(const char *text)
{
    const long kCeiling = 1L << 20;
    long kb = 0;
    for (size_t i = 0, n = LeadingDigits(text); i < n; i++) {
        kb = kb * 10 + (text[i] - '0');
        // Tested after each digit, so kb is below 1048576 before the next multiplication and a
        // long row of digits cannot overflow.
        if (kb >= kCeiling)
            return kCeiling;
    }
    return kb;
}
