// The F1-F12 macros without Windows: the table entry, the [MACROS] value
// format of the settings file, the spoken-macro record MSPK and the bytes a
// macro becomes when it is typed to an older peer.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int MACRO_COUNT = 12;
constexpr size_t MACRO_NAME_SIZE = 20;  // 19 characters and a NUL
constexpr size_t MACRO_TEXT_SIZE = 256; // 255 characters and a NUL

// One macro as the table holds it in memory, F1 first.
struct MacroEntry {
    uint16_t defined; // 1 defined; 0 not; 2-9 read from a file count as not
    char name[MACRO_NAME_SIZE];
    char text[MACRO_TEXT_SIZE]; // line breaks as CR LF
};
static_assert(sizeof(MacroEntry) == 278, "the table is twelve entries of 278 bytes");

// The longest value FormatMacroValue writes, NUL included: every semicolon
// doubled and every byte of the text escaped to two.
constexpr size_t MACRO_VALUE_SIZE = 2 + 2 * (MACRO_NAME_SIZE - 1) + 1 + 2 * (MACRO_TEXT_SIZE - 1) + 1;

// Fills the entry from a [MACROS] value ("1;name;text"); the entry is
// cleared first and stays undefined for a value that does not begin with a
// digit or is shorter than two characters.
void ParseMacroValue(const char *value, MacroEntry *entry);

// The value of a defined entry: "1;" + name + ";" + text, semicolons
// doubled, CR, LF and backslash escaped in the text.  out needs
// MACRO_VALUE_SIZE bytes; the value is cut (never a split escape) when it
// has fewer.
void FormatMacroValue(const MacroEntry &entry, char *out, size_t cap);

// ---- MSPK -----------------------------------------------------------------------

constexpr size_t MACRO_SPEAK_HEADER = 8;
// What the receiver keeps of a record: the whole record block of the chat
// stream less the header.
constexpr size_t MACRO_SPEAK_MAX_TEXT = 464;

// "MSPK", the u32le total length and the text without NUL.  The record's
// size, or 0 when it does not fit cap.
size_t BuildMacroSpeakRecord(const char *text, uint8_t *out, size_t cap);

// The text of a received record of `length` bytes, NUL-terminated in dst:
// its stated length is believed only as far as the bytes that arrived and
// dst reach, and the text ends at a NUL inside it.  The text's length.
size_t ParseMacroSpeakRecord(const uint8_t *data, size_t length, char *dst, size_t dstSize);

// ---- typed text -------------------------------------------------------------------

// The chat-stream bytes of a macro typed to a peer without spoken macros:
// CR LF goes as CR alone, like the Enter key, and a 0xFF goes as the escape
// pair FF 00, like a typed one.  The byte count, or 0 when they do not fit
// cap (nothing is sent then: a macro goes whole or not at all).
size_t MacroTypedBytes(const char *text, uint8_t *out, size_t cap);

// True when the byte at text[i] is the LF of a CR LF pair: typing skips it.
bool IsPairedLineFeed(const char *text, size_t i);
