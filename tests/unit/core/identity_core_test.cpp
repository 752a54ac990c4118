/*
 * Pins down the text helpers for user identities and profiles at their edges: stars at the front
 * of a name, a space in an address, the limits of an age, and profile fields left empty. Each test
 * puts literals into a local buffer or a zeroed UserRecord, calls one helper and compares the
 * text, flag or number it leaves. The tests share no state, so their order does not matter.
 */
#include "base/user.h"
#include "directory/core/identity_core.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

TEST(IdentityMark, StarsAreStrippedAndTheMarkCostsNoCharacter)
{
    char text[16];
    // The text is copied first because the helper edits its argument in place, and a literal must
    // not be written to.
    std::strcpy(text, "**bob");
    StripLeadingStars(text);
    EXPECT_STREQ("bob", text);
    std::strcpy(text, "b*ob*");
    StripLeadingStars(text);
    EXPECT_STREQ("b*ob*", text);
    std::strcpy(text, "***");
    StripLeadingStars(text);
    EXPECT_STREQ("", text);

    // A user name of the full 48 characters keeps all of them: the mark
    // goes in front only where peers see it, in a field one larger.
    std::string full(48, 'u');
    // Room for the mark, the 48 characters and the terminator exactly: 1 + 48 + 1.
    char marked[50];
    MarkedText(marked, sizeof(marked), full.c_str(), true);
    EXPECT_EQ("*" + full, std::string(marked));
    MarkedText(marked, sizeof(marked), full.c_str(), false);
    EXPECT_EQ(full, std::string(marked));
    // Into a field without room, the text is cut, never overrun.
    char small[4];
    // Four bytes hold the star, two letters and the terminator; the mark is kept and the name is
    // cut.
    MarkedText(small, sizeof(small), "abcdef", true);
    EXPECT_STREQ("*ab", small);
    // Starts as 'x' so that the empty result proves the terminator was written.
    char one[1] = {'x'};
    MarkedText(one, sizeof(one), "abc", true);
    EXPECT_STREQ("", one);
}

TEST(IdentityAddress, ASpaceAmongTheFirstNineteenCharactersCutsTheText)
{
    struct Case {
        const char *typed;
        bool cut;
        const char *after;
    } cases[] = {
        {"bob@example.com", false, "bob@example.com"},
        {"bob @example.com", true, "bob"},
        {" bob", true, ""},
        {"0123456789012345678 x", false, "0123456789012345678 x"}, // space is the 20th
        {"012345678901234567 x", true, "012345678901234567"},      // space is the 19th
        {"", false, ""},
    };
    for (const Case &c : cases) {
        char text[64];
        std::strcpy(text, c.typed);
        EXPECT_EQ(c.cut, CutAddressAtSpace(text)) << c.typed;
        EXPECT_STREQ(c.after, text) << c.typed;
    }
}

TEST(ProfileAge, OnlyEmptyOrOneTo255IsTaken)
{
    struct Case {
        const char *text;
        bool ok;
        uint8_t age;
    } cases[] = {
        {"", true, 0}, {"1", true, 1}, {"42", true, 42}, {"255", true, 255}, {"007", true, 7},
        {"0", false, 0}, {"256", false, 0}, {"999", false, 0}, {"-1", false, 0}, {"4a", false, 0},
        {" 4", false, 0}, {"1000", false, 0},
    };
    for (const Case &c : cases) {
        // 99 is no expected value, so the empty text passes only if the parser itself stores 0.
        uint8_t age = 99;
        EXPECT_EQ(c.ok, ParseProfileAge(c.text, &age)) << c.text;
        if (c.ok) {
            EXPECT_EQ(c.age, age) << c.text;
        }
    }
}

TEST(ProfileLocation, OnlyTheGivenPartsAreJoined)
{
    struct Case {
        const char *city, *state, *country, *shown;
    } cases[] = {
        {"", "", "Norway", "Norway"},
        {"Oslo", "", "Norway", "Oslo, Norway"},
        {"Oslo", "Viken", "Norway", "Oslo, Viken, Norway"},
        {"", "Viken", "", "Viken"},
        {"", "", "", ""},
    };
    for (const Case &c : cases) {
        UserRecord u{};
        std::strcpy(u.city, c.city);
        std::strcpy(u.state, c.state);
        std::strcpy(u.country, c.country);
        char line[200];
        FormatProfileLocation(line, sizeof(line), u, ", ");
        EXPECT_STREQ(c.shown, line);
    }
    // Three full fields do not overrun a small line.
    UserRecord u{};
    // Only 49 bytes are filled; the zeroed record supplies the terminator behind them.
    std::memset(u.city, 'c', 49);
    std::memset(u.state, 's', 49);
    std::memset(u.country, 'n', 49);
    char line[60];
    FormatProfileLocation(line, sizeof(line), u, ", ");
    EXPECT_EQ(59u, std::strlen(line));
    // The 59 characters are 49 of the city, 2 of the separator and the first 8 of the state.
    EXPECT_EQ(std::string(49, 'c') + ", " + std::string(8, 's'), std::string(line));
}

TEST(ProfileState, AnyFieldMakesAProfile)
{
    UserRecord u{};
    EXPECT_FALSE(HasProfile(u));
    std::strcpy(u.handle, "not profile");
    std::strcpy(u.homePage, "http://x/");
    EXPECT_FALSE(HasProfile(u));
    u.gender = 2;
    EXPECT_TRUE(HasProfile(u));
    // Each field is cleared before the next is set, so that one field alone has to make the
    // profile.
    u.gender = 0;
    u.age = 30;
    EXPECT_TRUE(HasProfile(u));
    u.age = 0;
    std::strcpy(u.comment, "hi");
    EXPECT_TRUE(HasProfile(u));
}
