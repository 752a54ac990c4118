#include "phrase_shaping.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

TEST(PhraseShaping, TheDefaultsLeaveTheVoiceAsRecorded)
{
    EXPECT_DOUBLE_EQ(1.0, PhrasePitchFactor(5));
    EXPECT_DOUBLE_EQ(1.0, PhraseDurationStretch(6));
}

TEST(PhraseShaping, PitchAndSpeedRiseStepByStepFromLowAndSlowToHighAndFast)
{
    for (int step = 0; step < 15; step++) {
        EXPECT_LT(PhrasePitchFactor(step), PhrasePitchFactor(step + 1)) << step;
        EXPECT_GT(PhraseDurationStretch(step), PhraseDurationStretch(step + 1)) << step;
    }
    // The ends: a fifth below the voice to an octave above it; 0.59 times
    // its rate to 2.18 times.
    EXPECT_NEAR(0.707, PhrasePitchFactor(0), 0.001);
    EXPECT_NEAR(2.0, PhrasePitchFactor(15), 0.001);
    EXPECT_NEAR(1 / 0.595, PhraseDurationStretch(0), 0.01);
    EXPECT_NEAR(1 / 2.181, PhraseDurationStretch(15), 0.01);
}

TEST(PhraseShaping, StepsOutsideThePickersRangeCountAsItsEnds)
{
    const int steps[][2] = {{-1, 0}, {-100000, 0}, {16, 15}, {1 << 30, 15}};
    for (auto &s : steps) {
        EXPECT_EQ(PhrasePitchFactor(s[1]), PhrasePitchFactor(s[0])) << s[0];
        EXPECT_EQ(PhraseDurationStretch(s[1]), PhraseDurationStretch(s[0])) << s[0];
    }
}

TEST(PhraseShaping, ALongTextIsCutAtAClauseOrASpaceWithinTheLimit)
{
    const struct {
        const char *text;
        size_t limit;
        size_t piece;
    } cases[] = {
        {"short enough ", 20, 13},                      // fits whole
        {"exactly twenty chars", 20, 20},               // fits to the byte
        {"one two, three four five six seven", 20, 19}, // the comma lies in the first half: last space
        {"one two three, four five six seven", 20, 14}, // behind the comma
        {"one two three. four, five six seven", 26, 20}, // behind the last clause in reach
        {"one two three four five six seven", 20, 18},  // no clause: the last space
        {"abcdefghijklmnopqrstuvwxyz", 10, 10},          // one long word: cut at the limit
        {"a bcdefghijklmnopqrstuvwxyz", 10, 1},          // the only space near the start
    };
    for (auto &c : cases) {
        size_t n = PhrasePieceLength(c.text, std::strlen(c.text), c.limit);
        EXPECT_EQ(c.piece, n) << c.text;
        EXPECT_LE(n, c.limit) << c.text;
    }
}

TEST(PhraseShaping, PiecesCoverTheWholeTextAndEachFits)
{
    std::string text;
    for (int i = 0; i < 300; i++)
        text += (i % 7 == 6) ? "stop. " : (i % 11 == 10) ? "x" : "word ";
    text += std::string(700, 'z');
    size_t at = 0, pieces = 0;
    while (at < text.size()) {
        size_t n = PhrasePieceLength(text.c_str() + at, text.size() - at, PHRASE_PIECE_CHARS);
        ASSERT_GT(n, 0u);
        ASSERT_LE(n, (size_t)PHRASE_PIECE_CHARS);
        at += n;
        pieces++;
    }
    EXPECT_EQ(text.size(), at);
    EXPECT_GE(pieces, text.size() / PHRASE_PIECE_CHARS);
}

// The words of a text cut at its blanks, each said with the given sounds.
std::vector<PhraseWord> Words(const char *text, std::initializer_list<int> sounds)
{
    std::vector<PhraseWord> words;
    const char *at = text;
    for (int s : sounds) {
        const char *blank = std::strchr(at, ' ');
        size_t end = blank ? (size_t)(blank - text) : std::strlen(text);
        words.push_back({end, s});
        at = text + end + 1;
    }
    return words;
}

TEST(PhraseShaping, APhraseOpensWithTheWordsThatFitItsSoundsUpToAClause)
{
    const struct {
        const char *text;
        std::vector<PhraseWord> words;
        size_t opening;
    } cases[] = {
        {"hello there ", Words("hello there ", {4, 3}), 12},                     // fits whole: all of it
        {"when the weather turns cold", Words("when the weather turns cold", {3, 2, 4, 4, 3}),
         16},                                                                     // no clause: the words that fit
        {"hello there, how are you today?", Words("hello there, how are you today?", {4, 3, 2, 2, 2, 4}),
         12},                                                                     // behind the clause, not further
        {"oh, the weather turns cold", Words("oh, the weather turns cold", {2, 2, 4, 4, 3}),
         21},                                                                     // a clause too early is passed
        {"incomprehensibilities abound", Words("incomprehensibilities abound", {20, 5}),
         21},                                                                     // one word over the budget
        {"one two three four five six", Words("one two three", {3, 3, 3}), 13},  // only its start was read
        {"anything", {}, 8},                                                      // no words read: all of it
    };
    for (auto &c : cases)
        EXPECT_EQ(c.opening, PhraseOpeningLength(c.text, std::strlen(c.text), c.words.data(), c.words.size(), 12))
            << c.text;
}
