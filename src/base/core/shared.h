// Small Windows-free pieces of the shared helpers and of start-up: the
// mapping of WinSock codes to their texts' string ids, the colour-table
// size of a device-independent bitmap, bounded text copies and the reading
// of the command line.
#pragma once

#include <cstddef>
#include <cstdint>

// String ids of the WinSock error texts: one per known code, in code order,
// then the "Unknown." text for every other code.
enum : int {
    IDS_WSA_FIRST = 2900,
    IDS_WSA_UNKNOWN = 2950,
};

// The string id of the text of a WinSock error code.
int WinsockErrorStringId(int code);

// Number of colour-table entries of a device-independent bitmap: the
// colours-used field when non-zero, else 2^bits for up to 8 bits a pixel;
// deeper bitmaps have no table.  A colours-used value beyond what the bit
// count can address is cut to 256 so a hostile header cannot make a huge
// palette.
unsigned DibColorTableCount(uint32_t colorsUsed, unsigned bitCount);

// Copies src into dst of capacity cap, cut to cap - 1 characters and always
// NUL-terminated.  A null src gives an empty text.
void CopyText(char *dst, size_t cap, const char *src);

// The local user named by "/L" or "/l" anywhere on the command line ("/L" is
// looked for first): the word after the switch and its spaces.  Returns
// false and leaves dst empty when there is no switch.
bool CommandLineUser(const char *cmdLine, char *dst, size_t cap);

// The address to call from the command line: when the line begins with the
// switch, the first word after the user word, else the first word.
void CommandLineAddress(const char *cmdLine, char *dst, size_t cap);
