// The text a speech engine is given.
#include "media/core/speech_text.h"

#include <cstring>

namespace {

// The marks the engine reads as part of speech; every other non-alphanumeric
// byte would be spelled out or choke it.
bool KeptByEngine(unsigned char c)
{
    if (c == ' ' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'))
        return true;
    return c != 0 && std::strchr("!\"#$%&'(),+-./:;?@", c) != nullptr;
}

bool HasAnyOf(const char *begin, const char *end, const char *set)
{
    for (const char *p = begin; p < end; p++)
        if (std::strchr(set, *p))
            return true;
    return false;
}

} // namespace

void CleanSpeechText(char *text)
{
    for (unsigned char *p = (unsigned char *)text; *p; p++) {
        if (*p >= 'A' && *p <= 'Z')
            *p = (unsigned char)(*p - 'A' + 'a');
        if (!KeptByEngine(*p))
            *p = ' ';
    }
}

void ShapeSpeechWords(char *text)
{
    size_t length = std::strlen(text);
    size_t i = 0;
    bool lastGotComma = false;
    bool anyWord = false;
    while (i < length) {
        if (text[i] == ' ') {
            i++;
            continue;
        }
        size_t start = i;
        while (i < length && text[i] != ' ')
            i++;
        const char *begin = text + start;
        const char *end = text + i;
        anyWord = true;
        lastGotComma = false;
        if (!HasAnyOf(begin, end, "aeiouy,.?!")) {
            // A run of consonants or digits: the comma makes the engine
            // pause behind it instead of gluing it to the next word.
            if (i < length) {
                text[i] = ',';
                i++;
            } else {
                text[length++] = ',';
                text[length] = '\0';
                i = length;
            }
            lastGotComma = true;
        } else if (end - begin < 5 && !HasAnyOf(begin, end, "bcdfghjklmnpqrstvwxz") && end[-1] == '?') {
            // "eh?", "you?": the question lift sounds wrong on a bare vowel sound.
            text[i - 1] = ' ';
        }
    }
    if (anyWord && !lastGotComma) {
        text[length++] = ' ';
        text[length] = '\0';
    }
}

void PrepareSpeechText(char *text)
{
    CleanSpeechText(text);
    ShapeSpeechWords(text);
}
