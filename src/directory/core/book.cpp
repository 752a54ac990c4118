/*
 * Turns the bytes of an address book into entries and entries back into lines. Reading splits the
 * data at line ends and drops lines that do not parse, so writing a parsed list back would lose
 * them. The dialog fills its list from the parser, while removal parses line by line and uses the
 * sort here to order what remains. Nothing is kept between calls.
 */
#include "directory/core/book.h"

#include <algorithm>
#include <cstring>

#include "base/core/blockbook.h"
#include "base/core/shared.h"

namespace {

// Copies n bytes of a line into a fixed field, cut to the field.
void CopyPart(char *dst, size_t cap, const char *src, size_t n)
{
    // One byte is held back for the NUL, so cap must be at least 1.
    if (n > cap - 1)
        n = cap - 1;
    std::memcpy(dst, src, n);
    dst[n] = 0;
}

// One line without its end; false when the rules leave it out.
bool ParseBookLine(const char *line, size_t len, BookEntry *entry)
{
    const char *tab = static_cast<const char *>(std::memchr(line, '\t', len));
    size_t partLen = tab ? size_t(tab - line) : len;
    // The part before the TAB must hold at least the two characters that are taken off its end, or
    // partLen - 2 below would wrap around.
    if (partLen < 2)
        return false;
    *entry = BookEntry{};
    if (tab) {
        const char *name = tab + 1;
        size_t rest = len - partLen - 1;
        // A second TAB ends the name, and what follows it is ignored.
        const char *tab2 = static_cast<const char *>(std::memchr(name, '\t', rest));
        size_t nameLen = tab2 ? size_t(tab2 - name) : rest;
        if (nameLen == 0)
            return false;
        CopyPart(entry->name, sizeof(entry->name), name, nameLen);
    }
    entry->mark = uint8_t(line[partLen - 1]);
    // The mark is the last character before the TAB and the comma the one before it. "user@host,D"
    // is 11 long, so the mark is at index 10 and the address is the first 9 characters.
    CopyPart(entry->address, sizeof(entry->address), line, partLen - 2);
    return true;
}

int CompareNoCase(const char *a, const char *b)
{
    for (;; a++, b++) {
        // Going through unsigned char makes bytes above 127 sort after ASCII instead of as
        // negative numbers. Case is folded for A to Z alone.
        int ca = (unsigned char)*a, cb = (unsigned char)*b;
        if (ca >= 'A' && ca <= 'Z')
            ca += 'a' - 'A';
        if (cb >= 'A' && cb <= 'Z')
            cb += 'a' - 'A';
        if (ca != cb || !ca)
            return ca - cb;
    }
}

} // namespace

std::vector<BookEntry> ParseBook(const char *data, size_t len)
{
    std::vector<BookEntry> entries;
    if (!data)
        return entries;
    size_t start = 0;
    // The loop runs one step past the data so that a last line without a line end is still taken.
    // Between CR and LF lies an empty line, which the i > start test skips.
    for (size_t i = 0; i <= len; i++) {
        if (i < len && data[i] != '\r' && data[i] != '\n')
            continue;
        BookEntry entry;
        if (i > start && ParseBookLine(data + start, i - start, &entry))
            entries.push_back(entry);
        start = i + 1;
    }
    return entries;
}

BookEntry MakeBookEntry(const char *address, const char *name, bool direct)
{
    BookEntry entry{};
    entry.mark = direct ? BOOK_DIRECT : BOOK_LOOKUP;
    CopyText(entry.address, sizeof(entry.address), address);
    CopyText(entry.name, sizeof(entry.name), name);
    return entry;
}

const char *BookEntryText(const BookEntry &entry)
{
    return entry.name[0] ? entry.name : entry.address;
}

std::string BookLineText(const char *address, bool direct)
{
    // A null address counts as empty, so the line is then just the comma and the mark.
    std::string line = address ? address : "";
    line += ',';
    line += char(direct ? BOOK_DIRECT : BOOK_LOOKUP);
    return line;
}

std::string FormatBookLine(const BookEntry &entry)
{
    char address[sizeof(entry.address)], name[sizeof(entry.name)];
    CopyText(address, sizeof(address), entry.address);
    CopyText(name, sizeof(name), entry.name);
    std::string text = address;
    text += ',';
    // A NUL read from a damaged file would end the line's text early.
    text += entry.mark ? char(entry.mark) : ' ';
    return FormatFileLine(text.c_str(), name);
}

std::string FormatBook(const std::vector<BookEntry> &entries)
{
    std::string text;
    for (const BookEntry &e : entries)
        text += FormatBookLine(e);
    return text;
}

void SortBook(std::vector<BookEntry> *entries)
{
    // Sorting by name or, without one, by address mixes both kinds in one order, and the stable
    // sort keeps equal texts in file order.
    std::stable_sort(entries->begin(), entries->end(), [](const BookEntry &a, const BookEntry &b) {
        return CompareNoCase(BookEntryText(a), BookEntryText(b)) < 0;
    });
}
