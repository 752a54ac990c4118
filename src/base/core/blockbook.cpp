/*
 * Looks addresses up in the call-blocking book and builds the lines written to the log and book
 * files. IsAddressBlocked picks sections by type and asks BlockSectionBlocks, either directly or
 * through DomainBlocks, which repeats the question for shorter prefixes. The two formatting
 * functions clean their own copies of the texts with SanitizeFileText before joining them, so a
 * control character cannot break a line. No state is kept between calls.
 */
#include "base/core/blockbook.h"

#include <cstdio>
#include <cstring>

#include "base/core/shared.h"

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

char Lower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// key equals [p, end) without regard to case, blanks around it ignored.
bool KeyMatches(const char *p, const char *end, const char *key)
{
    // Blanks are dropped on the book's side only, so a key passed in with blanks around it matches
    // nothing.
    while (p < end && IsBlank(*p))
        p++;
    while (end > p && IsBlank(end[-1]))
        end--;
    size_t n = size_t(end - p);
    if (std::strlen(key) != n)
        return false;
    for (size_t i = 0; i < n; i++)
        if (Lower(p[i]) != Lower(key[i]))
            return false;
    return true;
}

// A value reads as 1 the way the profile functions read a number: blanks,
// then decimal digits up to the first other character.
bool ValueIsOne(const char *p, const char *end)
{
    while (p < end && IsBlank(*p))
        p++;
    unsigned long value = 0;
    bool digits = false;
    while (p < end && *p >= '0' && *p <= '9') {
        value = value * 10 + unsigned(*p - '0');
        // Giving up above 1 also keeps a long run of digits from overflowing: "01" and "1x" read
        // as 1, "10" and "-1" do not.
        if (value > 1)
            return false;
        digits = true;
        p++;
    }
    return digits && value == 1;
}

// Tries every shorter dotted prefix of text, longest first.
bool DomainBlocks(const char *text, const BlockSection &domains)
{
    char prefix[256];
    CopyText(prefix, sizeof(prefix), text);
    for (;;) {
        char *dot = std::strrchr(prefix, '.');
        if (!dot)
            return false;
        *dot = 0;
        if (BlockSectionBlocks(domains, prefix))
            return true;
    }
}

} // namespace

bool BlockSectionBlocks(const BlockSection &section, const char *key)
{
    if (!section.entries || !key)
        return false;
    const char *p = section.entries;
    const char *limit = section.entries + section.size;
    while (p < limit && *p) {
        const char *end = static_cast<const char *>(std::memchr(p, 0, size_t(limit - p)));
        // An entry without its NUL ends at the limit; p then steps past the limit and the loop
        // stops.
        if (!end)
            end = limit;
        const char *eq = static_cast<const char *>(std::memchr(p, '=', size_t(end - p)));
        // The first entry with the key decides, even with value 0 or no "="; later duplicates are
        // not looked at.
        if (KeyMatches(p, eq ? eq : end, key))
            return eq && ValueIsOne(eq + 1, end);
        p = end + 1;
    }
    return false;
}

int IsAddressBlocked(const char *text, int type, const BlockBook &book)
{
    if (!text)
        return 0;
    switch (type) {
    case BLOCK_ADDRESS:
        return BlockSectionBlocks(book.addresses, text) ? 1 : 0;
    case BLOCK_IP:
        // An own entry with value 0 exempts nothing: the shorter prefixes are still tried.
        if (BlockSectionBlocks(book.ips, text))
            return 1;
        return DomainBlocks(text, book.domains) ? 1 : 0;
    case BLOCK_DOMAIN:
        return DomainBlocks(text, book.domains) ? 1 : 0;
    default:
        return 0;
    }
}

std::string FormatLogLine(const LogTime &t, const char *address, const char *handle, const char *subject)
{
    // The widest texts a request's fields can hold.
    char a[256], h[32], s[50];
    CopyText(a, sizeof(a), address);
    CopyText(h, sizeof(h), handle);
    CopyText(s, sizeof(s), subject);
    SanitizeFileText(a, FileText::Plain);
    SanitizeFileText(h, FileText::Plain);
    SanitizeFileText(s, FileText::Plain);
    char stamp[32];
    std::snprintf(stamp, sizeof(stamp), "%02d/%02d/%02d %02d:%02d:%02d", t.month % 100, t.day % 100,
                  t.year % 100, t.hour % 100, t.minute % 100, t.second % 100);
    std::string line = stamp;
    line += " - ";
    line += a;
    if (h[0]) {
        line += " (";
        line += h;
        line += ")";
    }
    line += " - ";
    line += s;
    line += "\r\n";
    return line;
}

std::string FormatFileLine(const char *text, const char *comment)
{
    std::string t = text ? text : "";
    std::string c = comment ? comment : "";
    SanitizeFileText(&t[0], FileText::Plain);
    SanitizeFileText(&c[0], FileText::Plain);
    std::string line = t.c_str();
    if (c[0]) {
        line += '\t';
        line += c.c_str();
    }
    line += "\r\n";
    return line;
}

bool SanitizeFileText(char *text, FileText kind)
{
    if (!text)
        return false;
    // This test must precede the loop, which would turn a TAB into a space and hide it.
    if (kind == FileText::Address && std::strpbrk(text, "\t,=[]"))
        return false;
    // Without the unsigned cast, characters from 0x80 up would be negative where char is signed
    // and would be blanked too.
    for (char *p = text; *p; p++)
        if ((unsigned char)*p < 0x20 || *p == 0x7F)
            *p = ' ';
    return true;
}
