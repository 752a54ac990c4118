/*
 * Checks the editing of INI text held in a string: keys are written into the [Mirvak] section and
 * the whole result is compared byte for byte, so lines that should be left alone are covered too.
 * The edits go through Set, which works on its own copy of the text and passes on whether anything
 * changed. A separate test covers the check that tells 8-bit text from Unicode forms by its raw
 * bytes.
 */
#include "base/core/profile_text.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

std::string Set(std::string text, const std::vector<ProfileKeyValue> &keys, bool *changed = nullptr)
{
    bool c = SetProfileKeys(&text, "Mirvak", keys.data(), keys.size());
    if (changed)
        *changed = c;
    return text;
}

TEST(ProfileText, KeysAreSetInPlaceOrAddedBehindTheSection)
{
    // Section and key names match regardless of case and of blanks around them, and the file's own
    // spelling of the key stays. A line that is rewritten ends in CR LF even if it had a bare LF
    // before, as B=0 does in the padding case. A last line without an end gets one before a new
    // section is added.
    const struct {
        const char *name;
        std::string before;
        std::vector<ProfileKeyValue> keys;
        std::string after;
    } cases[] = {
        {"no file", "", {{"A", "1"}, {"B", "two"}}, "[Mirvak]\r\nA=1\r\nB=two\r\n"},
        {"in place, the file's spelling kept", "[mirvak]\r\na=0\r\nB=2\r\n", {{"A", "1"}},
         "[mirvak]\r\na=1\r\nB=2\r\n"},
        {"new key at the section's end, before the next one",
         "[Mirvak]\r\nA=1\r\n[Other]\r\nx=y\r\n", {{"B", "2"}}, "[Mirvak]\r\nA=1\r\nB=2\r\n[Other]\r\nx=y\r\n"},
        {"new key before the section's trailing blank lines", "[Mirvak]\r\nA=1\r\n\r\n[Other]\r\n",
         {{"B", "2"}}, "[Mirvak]\r\nA=1\r\nB=2\r\n\r\n[Other]\r\n"},
        {"section added at the end", "; note\r\n[Other]\r\nx=y", {{"A", ""}},
         "; note\r\n[Other]\r\nx=y\r\n[Mirvak]\r\nA=\r\n"},
        {"only the first section of the name", "[Mirvak]\r\nA=1\r\n[Mirvak]\r\nB=1\r\n", {{"B", "2"}},
         "[Mirvak]\r\nA=1\r\nB=2\r\n[Mirvak]\r\nB=1\r\n"},
        {"a line without '=' is the key", "[Mirvak]\r\nA\r\n", {{"A", "1"}}, "[Mirvak]\r\nA=1\r\n"},
        {"leading blanks of a value go", "[Mirvak]\r\n", {{"A", "  x y "}}, "[Mirvak]\r\nA=x y \r\n"},
        {"comments, padding and other lines stay", " ; c\r\n[ Mirvak ]\r\n; mine\r\nA = 1 \r\n\r\nB=0\n[O]\r\n k = v\r\n",
         {{"B", "5"}, {"C", "6"}}, " ; c\r\n[ Mirvak ]\r\n; mine\r\nA = 1 \r\n\r\nB=5\r\nC=6\r\n[O]\r\n k = v\r\n"},
        {"an unclosed header is no section", "[Mirvak\r\nA=1\r\n", {{"A", "5"}},
         "[Mirvak\r\nA=1\r\n[Mirvak]\r\nA=5\r\n"},
        {"header last without a line end", "[Mirvak]", {{"A", "1"}}, "[Mirvak]\r\nA=1\r\n"},
    };
    for (const auto &c : cases) {
        bool changed = false;
        EXPECT_EQ(c.after, Set(c.before, c.keys, &changed)) << c.name;
        EXPECT_TRUE(changed) << c.name;
    }
}

TEST(ProfileText, ValuesAlreadyHeldLeaveTheTextAlone)
{
    // The three keys match what is held once case, the padding around the stored 1 and the leading
    // blanks of the new value are ignored. Nothing is rewritten then, so the bare LF ends, the odd
    // spacing and the unfinished last line survive.
    const std::string before = "[Mirvak]\nA =  1  \nB=\n[x]";
    bool changed = true;
    EXPECT_EQ(before, Set(before, {{"a", "1"}, {"B", ""}, {"A", "  1"}}, &changed));
    EXPECT_FALSE(changed);
    // A later key of the same save sees what an earlier one set.
    EXPECT_EQ("[Mirvak]\r\nA=3\r\n", Set("", {{"A", "2"}, {"A", "3"}}));
}

TEST(ProfileText, OnlyTextTheProfileFunctionsReadByteForByteIsSingleByte)
{
    using namespace std::string_literals;
    // The s suffix keeps the zero bytes in the strings, and a zero byte is what gives away UTF-16
    // without a mark. The last case holds just two of the three bytes of the UTF-8 mark, so it
    // counts as ordinary 8-bit text.
    const struct {
        std::string text;
        bool single;
    } cases[] = {
        {"", true},
        {"[Mirvak]\r\nA=1\r\n", true},
        {"\xE9t\xE9=1\r\n\xFF", true}, // 8-bit characters, a lone FF at the end
        {"\xFF\xFE[\0M\0]\0"s, false},  // UTF-16, little end first
        {"\xFE\xFF\0[\0M\0]"s, false},  // UTF-16, big end first
        {"\xEF\xBB\xBF[Mirvak]\r\n", false},
        {"[\0M\0]\0"s, false}, // UTF-16 without its mark
        {"\xEF\xBB", true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.single, IsSingleByteProfileText(c.text)) << c.text;
}

} // namespace
