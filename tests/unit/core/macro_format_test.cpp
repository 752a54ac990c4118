// The macros' stored value, the spoken-macro record and the typed bytes.
#include "media/core/macro_format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Clearing the whole record first and copying at most one byte less than each field leaves a
// terminator in place, even when a test passes a string longer than the field.
MacroEntry Entry(const char *name, const char *text, uint16_t defined = 1)
{
    MacroEntry e;
    std::memset(&e, 0, sizeof(e));
    e.defined = defined;
    std::memcpy(e.name, name, std::min(std::strlen(name), sizeof(e.name) - 1));
    std::memcpy(e.text, text, std::min(std::strlen(text), sizeof(e.text) - 1));
    return e;
}

std::string Format(const MacroEntry &e)
{
    char value[MACRO_VALUE_SIZE];
    FormatMacroValue(e, value, sizeof(value));
    return value;
}

MacroEntry Parse(const std::string &value)
{
    // The 0x55 fill makes a member the parser fails to set show up: defined would read 0x5555 and
    // the strings would start with 'U' instead of being empty.
    MacroEntry e;
    std::memset(&e, 0x55, sizeof(e)); // the parse clears what was there
    ParseMacroValue(value.c_str(), &e);
    return e;
}

TEST(MacroValue, WritesTheStoredForm)
{
    EXPECT_EQ("1;Hi;Hello\\r\\nBye", Format(Entry("Hi", "Hello\r\nBye")));
    // One semicolon separates fields, so a semicolon inside either field is written twice. The
    // value splits as 1, then a;;b, then x;;y.
    EXPECT_EQ("1;a;;b;x;;y", Format(Entry("a;b", "x;y")));
    // Only the text doubles its backslashes. The name keeps its single one, because the reader
    // knows no backslash escapes there.
    EXPECT_EQ("1;back\\slash;c:\\\\dir\\\\n", Format(Entry("back\\slash", "c:\\dir\\n")));
    // Both separators are written even when the two fields are empty.
    EXPECT_EQ("1;;", Format(Entry("", "")));
}

TEST(MacroValue, SurvivesASaveAndAReload)
{
    // The entries are chosen where escaping could go wrong: a backslash followed by a plain n, a
    // backslash right before the separator, doubled semicolons in the text, and a name and text
    // that fill their fields with 19 and 255 characters.
    const MacroEntry entries[] = {
        Entry("Hi", "Hello\r\nBye"),
        Entry("semi;colon", "one;two;;three"),
        Entry("slash", "a\\nb is not a line break"),
        Entry("trail\\", "ends in a backslash\\"),
        Entry("", "no label"),
        Entry("1234567890123456789", std::string(255, 'x').c_str()),
    };
    for (const MacroEntry &e : entries) {
        MacroEntry back = Parse(Format(e));
        EXPECT_EQ(1, back.defined);
        EXPECT_STREQ(e.name, back.name);
        EXPECT_STREQ(e.text, back.text);
    }
}

TEST(MacroValue, ALongTextFullOfLineBreaksComesBackWhole)
{
    // 85 line breaks in 255 characters: 425 characters in the file, more
    // than a reader of 296 bytes would keep.
    std::string text;
    while (text.size() + 3 <= 255)
        text += "a\r\n";
    MacroEntry e = Entry("lines", text.c_str());
    std::string value = Format(e);
    // Each "a\r\n" grows from 3 to 5 characters, so the 425 characters of text plus the 8 of
    // "1;lines;" make 433.
    EXPECT_GT(value.size(), 295u);
    EXPECT_LT(value.size(), MACRO_VALUE_SIZE);
    EXPECT_STREQ(text.c_str(), Parse(value).text);

    // The worst case of all: every character escaped.
    MacroEntry worst = Entry(std::string(19, ';').c_str(), std::string(255, '\\').c_str());
    value = Format(worst);
    // 1 digit, 2 separators, 19 doubled semicolons (38) and 255 doubled backslashes (510) add up
    // to 551. MACRO_VALUE_SIZE has to leave one more byte for the terminator.
    EXPECT_EQ(MACRO_VALUE_SIZE - 1, value.size());
    MacroEntry back = Parse(value);
    EXPECT_STREQ(worst.name, back.name);
    EXPECT_STREQ(worst.text, back.text);
}

TEST(MacroValue, ReadsWhatTheFileHolds)
{
    struct Case {
        const char *value;
        uint16_t defined;
        const char *name;
        const char *text;
    } cases[] = {
        {"", 0, "", ""},
        {"1", 0, "", ""},                 // too short
        {"x;a;b", 0, "", ""},             // no digit
        {"0;a;b", 0, "a", "b"},
        {"7;a;b", 7, "a", "b"},           // other digits are kept, and count as undefined
        {"1;name", 1, "", ""},            // no end of the name: both empty
        {"1x;n;t", 1, "n", "t"},          // skips to the first semicolon
        {"1noseparator", 1, "", ""},
        {"1;n;a\\qb", 1, "n", "a\\qb"},   // an unknown escape stays
        {"1;n;a\\", 1, "n", "a\\"},
        {"1;n\\r;t\\r", 1, "n\\r", "t\r"}, // the name has no escapes
        {"1;n;a;b", 1, "n", "a;b"},       // a single semicolon in the text is kept
    };
    for (const Case &c : cases) {
        MacroEntry e = Parse(c.value);
        EXPECT_EQ(c.defined, e.defined) << c.value;
        EXPECT_STREQ(c.name, e.name) << c.value;
        EXPECT_STREQ(c.text, e.text) << c.value;
    }
}

TEST(MacroValue, CutsFieldsLongerThanTheirRoom)
{
    // The 21 surplus characters of the name have to be skipped up to its semicolon. If parsing of
    // the text began where the name was cut, the text would start with 'n' instead of 't'.
    std::string value = "1;" + std::string(40, 'n') + ";" + std::string(400, 't');
    MacroEntry e = Parse(value);
    EXPECT_EQ(std::string(19, 'n'), e.name);
    EXPECT_EQ(std::string(255, 't'), e.text);
}

TEST(MacroValue, ASmallBufferNeverSplitsAnEscape)
{
    MacroEntry e = Entry("n", "\r\n\r\n");
    // The full value is "1;n;" plus four escapes, 12 characters, so capacities from 13 up hold all
    // of it and smaller ones cut it. With a capacity of 6 there is room for 5 characters, and the
    // fifth would be half an escape.
    for (size_t cap = 0; cap < 16; cap++) {
        // The extra byte behind the stated capacity is a guard that must still be '#' afterwards.
        // It also gives the vector storage when cap is 0.
        std::vector<char> out(cap + 1, '#');
        FormatMacroValue(e, out.data(), cap);
        EXPECT_EQ('#', out[cap]) << cap;
        // With no capacity not even a terminator is written, so building a string from out would
        // read past its end.
        if (cap == 0)
            continue;
        std::string s(out.data());
        EXPECT_LT(s.size(), cap);
        // A value cut inside an escape would end in a lone backslash.
        if (!s.empty()) {
            EXPECT_NE('\\', s.back()) << cap;
        }
    }
}

// ---- MSPK -------------------------------------------------------------------------

TEST(MacroSpeakRecord, BuildsTheWordTheLengthAndTheText)
{
    uint8_t out[64];
    size_t n = BuildMacroSpeakRecord("Hi\r\nthere", out, sizeof(out));
    // The length counts the 8 bytes of header as well as the 9 of text, and is stored low byte
    // first. No terminator is sent.
    ASSERT_EQ(17u, n);
    const uint8_t expect[] = {'M', 'S', 'P', 'K', 17, 0, 0, 0, 'H', 'i', '\r', '\n', 't', 'h', 'e', 'r', 'e'};
    EXPECT_EQ(0, std::memcmp(expect, out, sizeof(expect)));
    // "Hi" needs 10 bytes. A record that does not fit is refused with 0 rather than shortened,
    // while an empty text still makes a valid record of 8 bytes.
    EXPECT_EQ(0u, BuildMacroSpeakRecord("Hi", out, 9));
    EXPECT_EQ(8u, BuildMacroSpeakRecord("", out, 8));
}

TEST(MacroSpeakRecord, ReadsOnlyWhatArrivedAndWhatFits)
{
    // The stated length is given apart from the text, so a case can claim more or less than it
    // really carries.
    auto record = [](uint32_t stated, const std::string &text) {
        std::vector<uint8_t> r = {'M', 'S', 'P', 'K', (uint8_t)stated, (uint8_t)(stated >> 8),
                                  (uint8_t)(stated >> 16), (uint8_t)(stated >> 24)};
        for (char ch : text)
            r.push_back((uint8_t)ch);
        return r;
    };
    // The text kept is limited by three things at once: the stated length less 8, the bytes that
    // arrived less 8, and the destination less its terminator. Stated 10 leaves 2 characters, and
    // a destination of 4 leaves 3. A zero byte inside the text ends it as well, and the returned
    // count stops there too.
    struct Case {
        uint32_t stated;
        std::string text;
        size_t dst;
        std::string expect;
    } cases[] = {
        {13, "hello", 100, "hello"},
        {8, "ignored", 100, ""},             // no text
        {3, "ignored", 100, ""},             // shorter than its header
        {0xFFFFFFFF, "short", 100, "short"}, // stated past what arrived
        {10, "hello", 100, "he"},            // stated less than arrived
        {13, "hello", 4, "hel"},             // the receiver's room
        {13, std::string("he\0lo", 5), 100, "he"},
    };
    for (const Case &c : cases) {
        std::vector<uint8_t> r = record(c.stated, c.text);
        std::vector<char> dst(c.dst + 1, '#');
        size_t n = ParseMacroSpeakRecord(r.data(), r.size(), dst.data(), c.dst);
        EXPECT_EQ(c.expect, std::string(dst.data())) << c.stated;
        EXPECT_EQ(c.expect.size(), n);
        EXPECT_EQ('#', dst[c.dst]);
    }
    char dst[16] = "x";
    // Six bytes do not even complete the header. The destination starts as "x" to show that a
    // refused record still empties it.
    const uint8_t shortRecord[] = {'M', 'S', 'P', 'K', 20, 0};
    EXPECT_EQ(0u, ParseMacroSpeakRecord(shortRecord, sizeof(shortRecord), dst, sizeof(dst)));
    EXPECT_STREQ("", dst);
    const uint8_t otherWord[] = {'S', 'O', 'N', 'D', 10, 0, 0, 0, 'a', 'b'};
    EXPECT_EQ(0u, ParseMacroSpeakRecord(otherWord, sizeof(otherWord), dst, sizeof(dst)));
}

TEST(MacroSpeakRecord, TheLargestRecordOfTheStreamFitsTheReceiver)
{
    std::vector<uint8_t> r(8 + MACRO_SPEAK_MAX_TEXT, 'a');
    std::memcpy(r.data(), "MSPK", 4);
    // Only the two low length bytes are filled in, which is enough as long as the largest record
    // stays below 65536 bytes.
    r[4] = (uint8_t)r.size();
    r[5] = (uint8_t)(r.size() >> 8);
    r[6] = r[7] = 0;
    std::vector<char> dst(MACRO_SPEAK_MAX_TEXT + 1);
    EXPECT_EQ(MACRO_SPEAK_MAX_TEXT, ParseMacroSpeakRecord(r.data(), r.size(), dst.data(), dst.size()));
}

// ---- typed bytes -------------------------------------------------------------------

TEST(MacroTypedText, LineBreaksGoAsEnterAndAnEscapeByteIsDoubled)
{
    // An FF byte goes out as the pair FF 00. The expected string is built with an explicit length
    // of 3, since its zero byte would otherwise end it early.
    struct Case {
        std::string text;
        std::string bytes;
    } cases[] = {
        {"Hello\r\nBye", "Hello\rBye"},
        {"a\nb\rc", "a\nb\rc"},        // only the LF of a pair is dropped
        {"\r\n\r\n", "\r\r"},
        {"y\xff", std::string("y\xff\x00", 3)},
        {"", ""},
    };
    for (const Case &c : cases) {
        uint8_t out[32];
        size_t n = MacroTypedBytes(c.text.c_str(), out, sizeof(out));
        EXPECT_EQ(c.bytes, std::string((const char *)out, n)) << c.text;
    }
    uint8_t out[4];
    // Output that does not fit gives 0, not a shortened text. In the next case three letters and
    // the two bytes for FF need 5 of the 4 available.
    EXPECT_EQ(0u, MacroTypedBytes("abcde", out, sizeof(out)));
    EXPECT_EQ(0u, MacroTypedBytes("abc\xff", out, sizeof(out))); // the pair would not fit
}

} // namespace
