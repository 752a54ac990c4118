// The address book file: any bytes parse into entries whose texts end
// within their fields, and writing the entries back and reading them again
// gives the same entries.
#include "directory/core/book.h"
#include "fuzz_check.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// Written files carry no control characters inside an entry, so compare
// against what the writer makes of them.
bool SameAfterWriting(const BookEntry &a, const BookEntry &b)
{
    return FormatBookLine(a) == FormatBookLine(b);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::vector<BookEntry> entries = ParseBook(reinterpret_cast<const char *>(data), size);
    for (const BookEntry &e : entries) {
        Check(std::memchr(e.address, 0, sizeof(e.address)) != nullptr);
        Check(std::memchr(e.name, 0, sizeof(e.name)) != nullptr);
        Check(e.mark != '\r' && e.mark != '\n' && e.mark != '\t');
    }
    SortBook(&entries);
    std::string file = FormatBook(entries);
    std::vector<BookEntry> again = ParseBook(file.data(), file.size());
    // An entry with an empty address and a mark that reads as a line end
    // cannot occur; every written entry reads back as one entry.
    Check(again.size() == entries.size());
    for (size_t i = 0; i < entries.size(); i++)
        Check(SameAfterWriting(entries[i], again[i]));
    return 0;
}
