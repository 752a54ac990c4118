// The text a speech engine is given: what a peer typed, cleaned of what the
// engine cannot say, with its words shaped so that the engine spells out
// words it could not pronounce and does not raise its voice at the end of
// short words that are only sounds.
#pragma once

#include <cstddef>

// Room a copy of a text of n characters needs for the preparation: the
// shaping may add one character, and the NUL follows it.
constexpr size_t SpeechCopySize(size_t n)
{
    return n + 3;
}

// Lower-cases A-Z and turns every byte the engine cannot say into a space.
void CleanSpeechText(char *text);

// Shapes the words of a cleaned text in place.  The text grows by at most
// one character: the buffer must hold strlen(text) + 2 bytes.
void ShapeSpeechWords(char *text);

// Both, in that order.
void PrepareSpeechText(char *text);
