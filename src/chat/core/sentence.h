// The sentence collector that feeds a peer's received text to the speech
// driver: bytes gather until a sentence ends or the buffer is full.
#pragma once

#include <cstdint>

enum : uint32_t {
    SENTENCE_CAPACITY = 150, // characters; the buffer holds one more for the NUL
    SENTENCE_BUFFER_SIZE = SENTENCE_CAPACITY + 1,
};

// Appends the byte (a NUL stays behind it).  True when the sentence is
// complete: the byte ends one (".", "!", "?", CR, LF) or the buffer is full.
// A full buffer never grows: a complete sentence must be taken and emptied.
bool AddSentenceByte(char *buffer, uint32_t *length, uint8_t byte);

// A backspace takes back the last collected character; an empty sentence
// stays empty.
void TakeBackSentenceByte(char *buffer, uint32_t *length);

// Worth speaking: more than one character.
bool SentenceSpeakable(uint32_t length);

void EmptySentence(char *buffer, uint32_t *length);
