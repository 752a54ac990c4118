// The sentence collector of the speech feed.
#include "chat/core/sentence.h"

bool AddSentenceByte(char *buffer, uint32_t *length, uint8_t byte)
{
    if (*length > SENTENCE_CAPACITY)
        *length = SENTENCE_CAPACITY; // a damaged count must not write past the buffer
    if (*length < SENTENCE_CAPACITY) {
        buffer[*length] = (char)byte;
        ++*length;
        buffer[*length] = 0;
    }
    return byte == '.' || byte == '!' || byte == '?' || byte == '\r' || byte == '\n' ||
           *length >= SENTENCE_CAPACITY;
}

void TakeBackSentenceByte(char *buffer, uint32_t *length)
{
    if (*length == 0)
        return;
    if (*length > SENTENCE_CAPACITY)
        *length = SENTENCE_CAPACITY;
    --*length;
    buffer[*length] = 0;
}

bool SentenceSpeakable(uint32_t length)
{
    return length > 1;
}

void EmptySentence(char *buffer, uint32_t *length)
{
    *length = 0;
    buffer[0] = 0;
}
