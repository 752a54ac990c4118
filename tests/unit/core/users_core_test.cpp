/*
 * Pins down the rules for user addresses, the list of known users, a user's directory and the
 * digits typed for a buffer size. The tested functions work on plain text and buffers passed in,
 * so the tests share no state and can run in any order. A directory that is refused has to come
 * back as an empty string along with the reason.
 */
#include "base/core/users_core.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

TEST(LocalUsers, AddressNeedsTextOnBothSidesOfTheAtAndNothingThatBreaksAnIniKey)
{
    // "a@b@c" passes, so a second at sign is allowed as long as text stands on both sides. Equals
    // signs, square brackets and line breaks are refused because in an ini file they would end the
    // key or open a section.
    struct Case {
        const char *address;
        bool ok;
    } cases[] = {
        {"bob@far.host", true},
        {"b@h", true},
        {"a@b@c", true},
        {"@far.host", false},
        {"bob@", false},
        {"bob", false},
        {"", false},
        {"bob=x@h", false},
        {"[bob]@h", false},
        {"bob@h]", false},
        {"bob@h\tx", false},
        {"bob@h\r\n[Mirvak]", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.ok, IsUserAddress(c.address)) << c.address;
    EXPECT_FALSE(IsUserAddress(nullptr));
}

TEST(LocalUsers, KeyListStopsAtTheEmptyKeyOrTheBlocksEnd)
{
    // The empty key between the two NULs ends the list, so "junk" must not appear even though
    // sizeof counts its bytes.
    const char block[] = "bob@far.host\0ann@x\0\0junk\0";
    EXPECT_EQ((std::vector<std::string>{"bob@far.host", "ann@x"}), SplitKeyList(block, sizeof(block)));
    // A block cut short, its last key without a NUL, never reads past len.
    const char cut[] = {'a', '@', 'b', 0, 'c', '@', 'd'};
    EXPECT_EQ((std::vector<std::string>{"a@b", "c@d"}), SplitKeyList(cut, sizeof(cut)));
    EXPECT_TRUE(SplitKeyList(block, 0).empty());
    EXPECT_TRUE(SplitKeyList(nullptr, 10).empty());
}

TEST(LocalUsers, KnownUserIgnoresLetterCase)
{
    std::vector<std::string> users = {"bob@far.host", "ann@x"};
    EXPECT_TRUE(IsKnownUser("BOB@Far.Host", "me@here", users));
    EXPECT_TRUE(IsKnownUser("Me@Here", "me@here", users));
    EXPECT_FALSE(IsKnownUser("carol@far.host", "me@here", users));
    // One letter short of a known address is no match: the whole string is compared, not a prefix.
    EXPECT_FALSE(IsKnownUser("bob@far.hos", "", users));
    EXPECT_FALSE(IsKnownUser("x@y", "", {}));
}

TEST(LocalUsers, DirectoryGetsItsBackslashAndNeedsADriveAndRoot)
{
    struct Case {
        const char *typed;
        UserDirCheck check;
        const char *dir;
    } cases[] = {
        {"C:\\MIRVAK\\ZOLK", UserDirCheck::Ok, "C:\\MIRVAK\\ZOLK\\"},
        {"d:\\users\\bob\\", UserDirCheck::Ok, "d:\\users\\bob\\"},
        {"C:/a/b", UserDirCheck::Ok, "C:/a/b\\"},
        {"C:\\", UserDirCheck::Ok, "C:\\"},
        {"\\MIRVAK\\ZOLK", UserDirCheck::Invalid, ""}, // no drive
        {"C:MIRVAK", UserDirCheck::Invalid, ""},       // relative to the drive's current directory
        {"C:", UserDirCheck::Ok, "C:\\"},      // the added backslash makes it the root
        {"1:\\x", UserDirCheck::Invalid, ""},
        {"", UserDirCheck::Invalid, ""},
        {"C:\\a\\\\b", UserDirCheck::Invalid, ""},
        {"C:\\a*b", UserDirCheck::Invalid, ""},
        {"C:\\a\\b:c", UserDirCheck::Invalid, ""},
        {"C:\\a\nb", UserDirCheck::Invalid, ""},
    };
    for (const Case &c : cases) {
        // Old text in the buffer makes sure that a refused path really clears it.
        char dir[kUserDirCap] = "stale";
        EXPECT_EQ(c.check, NormaliseUserDir(c.typed, dir, sizeof(dir))) << c.typed;
        EXPECT_STREQ(c.dir, dir) << c.typed;
    }
}

TEST(LocalUsers, DirectoryMustLeaveRoomForTheSettingsFileName)
{
    char dir[kUserDirCap];
    // Three characters of root, kMaxUserDirLength - 4 letters and one added backslash make exactly
    // kMaxUserDirLength.
    std::string fits = "C:\\" + std::string(kMaxUserDirLength - 4, 'a'); // plus the added "\"
    ASSERT_EQ(UserDirCheck::Ok, NormaliseUserDir(fits.c_str(), dir, sizeof(dir)));
    EXPECT_EQ(kMaxUserDirLength, std::string(dir).size());
    EXPECT_LE(std::string(dir).size() + std::string(kUserIniName).size(), 259u);
    std::string over = fits + "b";
    EXPECT_EQ(UserDirCheck::TooLong, NormaliseUserDir(over.c_str(), dir, sizeof(dir)));
    EXPECT_STREQ("", dir);
}

TEST(LocalUsers, LevelsBelowTheRootInOrder)
{
    EXPECT_EQ((std::vector<std::string>{"MIRVAK", "users", "bob"}), UserDirLevels("C:\\MIRVAK\\users\\bob\\"));
    // Both kinds of slash separate levels, and the trailing one adds no empty level.
    EXPECT_EQ((std::vector<std::string>{"a", "b"}), UserDirLevels("C:/a/b\\"));
    EXPECT_TRUE(UserDirLevels("C:\\").empty());
    EXPECT_TRUE(UserDirLevels("C:").empty());
}

TEST(BufferSizeEdit, KeepsTheLeadingDigitsAndSaturates)
{
    EXPECT_EQ(2u, LeadingDigits("12a"));
    EXPECT_EQ(0u, LeadingDigits("a12"));
    EXPECT_EQ(3u, LeadingDigits("100"));
    EXPECT_EQ(0u, LeadingDigits(""));
    EXPECT_EQ(12, KbFromDigits("12a"));
    EXPECT_EQ(0, KbFromDigits(""));
    // Twenty digits would overflow the number, so the result is held at 1 << 20, which is 1048576.
    EXPECT_EQ(1L << 20, KbFromDigits("99999999999999999999"));
}
