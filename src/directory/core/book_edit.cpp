// Editing the address book file in place.
#include "directory/core/book_edit.h"

#include <cstring>
#include <vector>

bool SameBookEntry(const BookEntry &a, const BookEntry &b)
{
    return a.mark == b.mark && std::strncmp(a.address, b.address, sizeof(a.address)) == 0 &&
           std::strncmp(a.name, b.name, sizeof(a.name)) == 0;
}

std::string RemoveBookLine(const char *data, size_t len, const BookEntry &gone, bool *found)
{
    struct Line {
        std::string raw;
        bool used;
    };
    std::vector<BookEntry> entries;
    std::vector<Line> entryLines; // raw text of each entry, in file order
    std::string others;
    bool dropped = false;
    size_t start = 0;
    for (size_t i = 0; data && i <= len; i++) {
        if (i < len && data[i] != '\r' && data[i] != '\n')
            continue;
        if (i > start) {
            std::string raw(data + start, i - start);
            std::vector<BookEntry> parsed = ParseBook(raw.data(), raw.size());
            if (parsed.empty()) {
                // Not an entry to this reader, but perhaps to a later one.
                others += raw + "\r\n";
            } else if (!dropped && SameBookEntry(parsed[0], gone)) {
                dropped = true;
            } else {
                entries.push_back(parsed[0]);
                entryLines.push_back({raw, false});
            }
        }
        start = i + 1;
    }
    std::vector<BookEntry> sorted = entries;
    SortBook(&sorted);
    std::string text;
    // Each sorted entry takes the first unused line that reads as it, so
    // equal entries keep their own bytes.
    for (const BookEntry &e : sorted) {
        for (size_t k = 0; k < entries.size(); k++) {
            if (!entryLines[k].used && SameBookEntry(entries[k], e)) {
                entryLines[k].used = true;
                text += entryLines[k].raw + "\r\n";
                break;
            }
        }
    }
    if (found)
        *found = dropped;
    return text + others;
}
