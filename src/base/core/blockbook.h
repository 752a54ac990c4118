// The pure parts of the call-blocking book MIRBLOCK.DAT, of the request
// log MIRVAK.LOG, and of writing texts that came from peers into the
// program's text files.
#pragma once

#include <cstddef>
#include <string>

// Types of blocked entry, one section of MIRBLOCK.DAT each.
enum : int {
    BLOCK_ADDRESS = 1, // [MIRVAK_ADDR]: user@host
    BLOCK_IP = 2,      // [IP_ADDR]: a dotted IPv4 address
    BLOCK_DOMAIN = 3,  // [DOMAIN_ADDR]: a dotted prefix of IPv4 addresses
};

// One section's entries as the profile functions hand them over: strings
// "key=value", each NUL-ended, the last followed by an empty one.  size
// bounds the whole block, so a block that lost its final NULs is still
// read safely.
struct BlockSection {
    const char *entries;
    size_t size;
};

struct BlockBook {
    BlockSection addresses; // [MIRVAK_ADDR]
    BlockSection ips;       // [IP_ADDR]
    BlockSection domains;   // [DOMAIN_ADDR]
};

// True when the section holds key (matched without regard to case, the
// first entry of that key counting) with a value that reads as 1.
bool BlockSectionBlocks(const BlockSection &section, const char *key);

// 1 when text is blocked as an entry of the given type, else 0.  An IP
// address is blocked by its own entry or by any shorter dotted prefix of
// it in [DOMAIN_ADDR]; a domain entry never blocks the full text itself.
// The caller's text is left as it was.
int IsAddressBlocked(const char *text, int type, const BlockBook &book);

// Local date and time of a logged request.
struct LogTime {
    int year, month, day, hour, minute, second;
};

// One line of MIRVAK.LOG, CR LF included: "MM/DD/YY HH:MM:SS - address
// (handle) - subject"; the parentheses only with a handle.  The texts are
// made fit for the file first.
std::string FormatLogLine(const LogTime &time, const char *address, const char *handle, const char *subject);

// A line that AppendBookLine adds to a file in the book directory: text,
// then a TAB and the comment when the comment is not empty, then CR LF.
// Control characters in either become spaces, so a text from a peer can
// neither end the line early nor add a field.
std::string FormatFileLine(const char *text, const char *comment);

// Kinds of text written to a file.
enum class FileText {
    Plain,   // a name, handle or subject: control characters become spaces
    Address, // an address used as a line's key or an INI key
};

// Makes a text from a peer fit to be written into one of the program's
// text files, in place: control characters become spaces.  An address
// holding a TAB, comma, "=", "[" or "]" cannot be stored safely (it would
// split the line or the INI key): false, and the text is left unchanged.
bool SanitizeFileText(char *text, FileText kind);
