// What the speech engine is given: the cleaning and the word shaping.
#include "media/core/speech_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

std::string Prepared(const std::string &text)
{
    // Guard bytes behind the room the shaping may use catch a write too far.
    std::vector<char> buffer(SpeechCopySize(text.size()) + 4, '#');
    std::memcpy(buffer.data(), text.c_str(), text.size() + 1);
    PrepareSpeechText(buffer.data());
    for (size_t i = SpeechCopySize(text.size()); i < buffer.size(); i++)
        EXPECT_EQ('#', buffer[i]) << "written past the copy of \"" << text << "\"";
    EXPECT_LE(std::strlen(buffer.data()), text.size() + 1);
    return buffer.data();
}

TEST(SpeechText, ShapesWordsAsTheEngineWantsThem)
{
    struct Case {
        const char *in;
        const char *out;
    } cases[] = {
        {"Hello World", "hello world "},
        {"brb lol", "brb,lol "},        // no vowel: a comma takes the space
        {"you?", "you  "},              // a bare vowel sound loses its question mark
        {"42", "42,"},                  // no vowel at the end: the comma is appended
        {"why?", "why? "},              // consonants keep the question
        {"ok?", "ok? "},
        {"eh?", "eh? "},               // h is a consonant
        {"oooh?", "oooh? "},
        {"aaa?", "aaa  "},
        {"aaaa?", "aaaa? "},           // five characters and more keep it
        {"?", "  "},
        {"hmm... ok", "hmm... ok "},   // the full stops count as vowels here
        {"tv dvd", "tv,dvd,"},
        {"see  brb  ", "see  brb, "},   // a run of spaces: only the one behind the word goes
        {"  hi", "  hi "},
        {"", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.out, Prepared(c.in)) << "from \"" << c.in << "\"";
}

TEST(SpeechText, CleansWhatTheEngineCannotSay)
{
    EXPECT_EQ("a e i o ", Prepared("A*E<I>O"));
    EXPECT_EQ("a e i ", Prepared("a[e]i"));
    EXPECT_EQ("a e i o u y a ", Prepared("a\\e^i_o`u{y|a"));
    EXPECT_EQ("e i  ", Prepared("e}i~"));
    EXPECT_EQ("a e ", Prepared("A=E"));
    // Kept marks are left as they are.
    EXPECT_EQ("!\"#$%&'()+,-./:;?@ ", Prepared("!\"#$%&'()+,-./:;?@"));
    // Bytes outside printable ASCII become spaces.
    EXPECT_EQ("caf   ", Prepared("caf\xe9\xff"));
}

TEST(SpeechText, ControlCharactersAloneLeaveOnlySpaces)
{
    EXPECT_EQ("    ", Prepared("\r\n\t\x1b"));
    EXPECT_EQ("   ", Prepared("\x01\x7f\x80"));
}

TEST(SpeechText, ALongSentenceGrowsByOneCharacterAtMost)
{
    std::string longest(150, 'b');
    EXPECT_EQ(longest + ",", Prepared(longest));
    std::string words;
    for (int i = 0; i < 30; i++)
        words += "xkz ";
    std::string expect;
    for (int i = 0; i < 30; i++)
        expect += "xkz,";
    EXPECT_EQ(expect, Prepared(words));
}

} // namespace
