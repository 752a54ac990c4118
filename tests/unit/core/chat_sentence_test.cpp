// The speech feed's sentence collector.
#include "chat/core/sentence.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// The array is 8 bytes longer than the collector's own size and filled with 'x', so a write past
// SENTENCE_BUFFER_SIZE shows up as a changed byte. The fill has to come before EmptySentence, or
// it would overwrite what that call sets up.
struct Sentence {
    char buffer[SENTENCE_BUFFER_SIZE + 8];
    uint32_t length = 0;
    Sentence()
    {
        std::memset(buffer, 'x', sizeof(buffer));
        EmptySentence(buffer, &length);
    }
    // Returns the result of the last byte alone: a sentence that completes in mid text is neither
    // reported nor emptied here.
    bool Add(const std::string &text)
    {
        bool complete = false;
        for (char c : text)
            complete = AddSentenceByte(buffer, &length, (uint8_t)c);
        return complete;
    }
};

TEST(SentenceCollector, EndsOnPunctuationAndLineBreaks)
{
    const char enders[] = {'.', '!', '?', '\r', '\n'};
    for (char end : enders) {
        Sentence s;
        EXPECT_FALSE(s.Add("Hi there"));
        EXPECT_TRUE(AddSentenceByte(s.buffer, &s.length, (uint8_t)end)) << (int)end;
        EXPECT_EQ(9u, s.length);
        EXPECT_EQ(0, s.buffer[9]);
        EXPECT_EQ(std::string("Hi there") + end, std::string(s.buffer));
    }
}

TEST(SentenceCollector, LongTextIsSpokenIn150CharacterParts)
{
    Sentence s;
    std::string text(200, 'a');
    int parts = 0;
    std::string spoken;
    for (char c : text) {
        // The 150th 'a' completes a part. The finished text stays in the buffer for the caller to
        // read, and the caller empties it, so the other 50 bytes start a new part.
        if (AddSentenceByte(s.buffer, &s.length, (uint8_t)c)) {
            parts++;
            EXPECT_EQ(150u, s.length);
            spoken += s.buffer;
            EmptySentence(s.buffer, &s.length);
        }
    }
    EXPECT_EQ(1, parts);
    EXPECT_EQ(50u, s.length);
    EXPECT_EQ(150u, spoken.size());
    EXPECT_EQ('x', s.buffer[SENTENCE_BUFFER_SIZE]) << "nothing written past the buffer";
}

TEST(SentenceCollector, BackspaceNeverUnderflows)
{
    Sentence s;
    TakeBackSentenceByte(s.buffer, &s.length);
    EXPECT_EQ(0u, s.length);
    s.Add("ab");
    TakeBackSentenceByte(s.buffer, &s.length);
    TakeBackSentenceByte(s.buffer, &s.length);
    // One more than the two characters held: the unsigned length has to stop at 0 and not wrap.
    TakeBackSentenceByte(s.buffer, &s.length);
    EXPECT_EQ(0u, s.length);
    EXPECT_EQ(0, s.buffer[0]);
    s.Add("c");
    EXPECT_STREQ("c", s.buffer);
}

TEST(SentenceCollector, DamagedCountStaysInsideBuffer)
{
    Sentence s;
    // Far beyond the buffer: used as an index unchecked, this count would write outside the
    // struct.
    s.length = 100000;
    EXPECT_TRUE(AddSentenceByte(s.buffer, &s.length, 'z'));
    EXPECT_EQ(150u, s.length);
    EXPECT_EQ('x', s.buffer[SENTENCE_BUFFER_SIZE]);
}

TEST(SentenceCollector, OnlyMoreThanOneCharacterIsSpoken)
{
    EXPECT_FALSE(SentenceSpeakable(0));
    EXPECT_FALSE(SentenceSpeakable(1));
    EXPECT_TRUE(SentenceSpeakable(2));
}

} // namespace
