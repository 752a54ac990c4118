// Editing the address book file in place: removing one entry without
// losing what the list does not show.
#pragma once

#include <cstddef>
#include <string>

#include "directory/core/book.h"

// The book file's new text without the first line that reads as `gone`
// (same mark, address and name).  Every other line keeps its own bytes:
// entries come first, in the order the sorted list shows them, then the
// lines that are no entry, as they were; each line ends with CR LF.  Sets
// *found to whether such a line was there.
std::string RemoveBookLine(const char *data, size_t len, const BookEntry &gone, bool *found);

// Whether two entries name the same line of the file.
bool SameBookEntry(const BookEntry &a, const BookEntry &b);
