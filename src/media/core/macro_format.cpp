// The F1-F12 macros without Windows.
#include "media/core/macro_format.h"

#include <cstring>

#include "base/core/settings_core.h"
#include "base/core/wire.h"

namespace {

// Copies an escaped field: the name up to its terminating single
// semicolon, the text (unescape set) to the end of the value, where a
// single semicolon is an ordinary character.  Returns the position behind
// the name's semicolon, or null when there is none.
const char *CopyField(const char *p, char *dst, size_t cap, bool unescape)
{
    size_t n = 0;
    while (*p) {
        char c = *p;
        size_t escape;
        if (c == ';') {
            if (p[1] != ';' && !unescape) {
                dst[n] = '\0';
                return p + 1;
            }
            p += p[1] == ';' ? 2 : 1;
        } else if (unescape && (escape = UnescapeLineChar(p, &c)) != 0) {
            p += escape;
        } else {
            p++;
        }
        if (n + 1 < cap)
            dst[n++] = c;
    }
    dst[n] = '\0';
    return nullptr;
}

// Appends s escaped; false when the next escape would not fit.
bool AppendEscaped(char *out, size_t cap, size_t *n, const char *s, bool text)
{
    for (; *s; s++) {
        char one[2] = {*s, '\0'};
        const char *escape = text ? EscapedLineChar(*s) : nullptr;
        const char *piece = *s == ';' ? ";;" : escape ? escape : one;
        size_t k = std::strlen(piece);
        if (*n + k + 1 > cap)
            return false;
        std::memcpy(out + *n, piece, k);
        *n += k;
        out[*n] = '\0';
    }
    return true;
}

} // namespace

void ParseMacroValue(const char *value, MacroEntry *entry)
{
    std::memset(entry, 0, sizeof(*entry));
    if (!value || !value[0] || !value[1] || value[0] < '0' || value[0] > '9')
        return;
    entry->defined = (uint16_t)(value[0] - '0');
    const char *p = std::strchr(value + 1, ';');
    if (!p)
        return;
    // The name is kept only once its end is found: a value cut inside the
    // name leaves both fields empty rather than a name made of the text.
    char name[MACRO_NAME_SIZE];
    const char *text = CopyField(p + 1, name, sizeof(name), false);
    if (!text)
        return;
    std::memcpy(entry->name, name, sizeof(name));
    CopyField(text, entry->text, sizeof(entry->text), true);
}

void FormatMacroValue(const MacroEntry &entry, char *out, size_t cap)
{
    if (cap == 0)
        return;
    out[0] = '\0';
    if (cap < 3)
        return;
    std::memcpy(out, "1;", 3);
    size_t n = 2;
    char name[MACRO_NAME_SIZE];
    char text[MACRO_TEXT_SIZE];
    // The fields may come straight from a file or a dialog: never read past them.
    std::memcpy(name, entry.name, sizeof(name));
    name[sizeof(name) - 1] = '\0';
    std::memcpy(text, entry.text, sizeof(text));
    text[sizeof(text) - 1] = '\0';
    if (!AppendEscaped(out, cap, &n, name, false) || n + 2 > cap)
        return;
    out[n++] = ';';
    out[n] = '\0';
    AppendEscaped(out, cap, &n, text, true);
}

size_t BuildMacroSpeakRecord(const char *text, uint8_t *out, size_t cap)
{
    size_t n = text ? std::strlen(text) : 0;
    size_t size = MACRO_SPEAK_HEADER + n;
    if (size > cap || size > UINT32_MAX)
        return 0;
    wire::Writer w(out, cap);
    w.word(0, "MSPK");
    w.u32le(4, (uint32_t)size);
    w.bytes(8, text, n);
    return w.ok() ? size : 0;
}

size_t ParseMacroSpeakRecord(const uint8_t *data, size_t length, char *dst, size_t dstSize)
{
    if (!dst || dstSize == 0)
        return 0;
    dst[0] = '\0';
    if (!data)
        return 0;
    wire::Reader r(data, length);
    if (!r.isWord(0, "MSPK"))
        return 0;
    uint32_t stated = r.u32le(4);
    if (!r.ok() || stated <= MACRO_SPEAK_HEADER)
        return 0;
    size_t n = stated - MACRO_SPEAK_HEADER;
    if (n > length - MACRO_SPEAK_HEADER)
        n = length - MACRO_SPEAK_HEADER;
    if (n > dstSize - 1)
        n = dstSize - 1;
    r.bytes(MACRO_SPEAK_HEADER, dst, n);
    dst[n] = '\0';
    return std::strlen(dst);
}

bool IsPairedLineFeed(const char *text, size_t i)
{
    return text[i] == '\n' && i > 0 && text[i - 1] == '\r';
}

size_t MacroTypedBytes(const char *text, uint8_t *out, size_t cap)
{
    size_t n = 0;
    for (size_t i = 0; text[i]; i++) {
        if (IsPairedLineFeed(text, i))
            continue;
        uint8_t byte = (uint8_t)text[i];
        size_t k = byte == 0xFF ? 2 : 1;
        if (n + k > cap)
            return 0;
        out[n++] = byte;
        if (k == 2)
            out[n++] = 0x00;
    }
    return n;
}
