// The address book file MIRBOOK.DAT: one line per entry, the address, a
// comma, the mark D (connect directly) or L (look up through the directory
// servers), then optionally a TAB and the display name.  Lines end with CR
// LF when written; CR, LF or CR LF are all accepted when read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum : uint8_t {
    BOOK_DIRECT = 'D',
    BOOK_LOOKUP = 'L',
};

// One entry of the book, kept as a list item's data.
struct BookEntry {
    uint8_t mark;      // BOOK_DIRECT, BOOK_LOOKUP, or whatever the file held
    char address[200]; // user@host
    char name[31];     // display name, may be empty
};

// The entries of a book file's bytes, in file order.  Lines whose address
// part is shorter than two characters, or whose TAB is followed by no
// name, are left out; addresses are cut to 199 characters, names to 30.
std::vector<BookEntry> ParseBook(const char *data, size_t len);

BookEntry MakeBookEntry(const char *address, const char *name, bool direct);

// What the list shows for an entry: its name, or its address without one.
const char *BookEntryText(const BookEntry &entry);

// The text that AppendBookLine writes before its comment: address, ",",
// and D or L.
std::string BookLineText(const char *address, bool direct);

// One whole line of the file, CR LF included.
std::string FormatBookLine(const BookEntry &entry);

// The whole file, rewritten from a list in the list's order.
std::string FormatBook(const std::vector<BookEntry> &entries);

// Orders entries as the sorted list box shows them: by their shown text,
// without regard to case; equal texts keep their order.
void SortBook(std::vector<BookEntry> *entries);
