// What a peer's bytes reach in the speech and macro code: a received
// spoken-macro record (any length, any stated length), the text it carries
// prepared for the speech engine, and, since a settings file may be edited
// by hand, a [MACROS] value.  Checks the promises the window code relies
// on: the text ends inside its buffer, the preparation grows a text by one
// character at most, and a parsed entry's fields are NUL-terminated.
#include "media/core/macro_format.h"
#include "media/core/speech_text.h"

#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    char text[MACRO_SPEAK_MAX_TEXT + 1];
    std::memset(text, 'x', sizeof(text));
    size_t n = ParseMacroSpeakRecord(data, size, text, sizeof(text));
    if (n > MACRO_SPEAK_MAX_TEXT || std::strlen(text) != n)
        abort();

    std::vector<char> copy(SpeechCopySize(n));
    std::memcpy(copy.data(), text, n + 1);
    PrepareSpeechText(copy.data());
    if (std::strlen(copy.data()) > n + 1)
        abort();

    std::vector<char> value(data, data + size);
    value.push_back('\0');
    MacroEntry entry;
    ParseMacroValue(value.data(), &entry);
    if (!std::memchr(entry.name, 0, sizeof(entry.name)) || !std::memchr(entry.text, 0, sizeof(entry.text)))
        abort();
    char out[MACRO_VALUE_SIZE];
    FormatMacroValue(entry, out, sizeof(out));
    MacroEntry back;
    ParseMacroValue(out, &back);
    // Whatever was read is written so that it reads back the same, except
    // for a text that begins with a semicolon, which the format cannot tell
    // from a name that ends in one.
    if (entry.text[0] != ';' && (std::strcmp(entry.name, back.name) != 0 || std::strcmp(entry.text, back.text) != 0))
        abort();
    return 0;
}
