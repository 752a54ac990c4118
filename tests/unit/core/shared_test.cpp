/*
 * Checks small pure helpers against fixed expected values: socket error codes turned into string
 * ids, bitmap colour table sizes, bounded text copies, and the parsing of command lines and window
 * placements. Larger input sets sit in local tables that a loop walks, streaming the input so that
 * a failure names its row. Each test owns its buffers, so the tests can run in any order.
 */
#include "base/core/placement.h"
#include "base/core/shared.h"

#include <cstring>
#include <gtest/gtest.h>

TEST(WinsockErrorStringId, KnownCodesMapInOrderAndOthersAreUnknown)
{
    EXPECT_EQ(2900, WinsockErrorStringId(10004));
    EXPECT_EQ(2919, WinsockErrorStringId(10048));
    EXPECT_EQ(2945, WinsockErrorStringId(10093));
    EXPECT_EQ(2949, WinsockErrorStringId(11004));
    // Gaps inside the known range, such as 10005 and 10072, must reach the fallback too, so the id
    // can't be a plain offset from 10004.
    for (int code : {0, 10000, 10005, 10072, 11005, -1})
        EXPECT_EQ(IDS_WSA_UNKNOWN, WinsockErrorStringId(code)) << code;
}

TEST(DibColorTableCount, FollowsColoursUsedThenBitCount)
{
    EXPECT_EQ(255u, DibColorTableCount(255, 8));
    EXPECT_EQ(256u, DibColorTableCount(0, 8));
    EXPECT_EQ(16u, DibColorTableCount(0, 4));
    EXPECT_EQ(2u, DibColorTableCount(0, 1));
    EXPECT_EQ(0u, DibColorTableCount(0, 24));
    // Pixels of 24 bits carry their colour themselves, so even a stated count of 200 gives no
    // table.
    EXPECT_EQ(0u, DibColorTableCount(200, 24));
    EXPECT_EQ(256u, DibColorTableCount(0xFFFFFFFFu, 8)); // a hostile header
}

TEST(CopyText, CutsAndTerminates)
{
    char buf[5];
    CopyText(buf, sizeof(buf), "abcdefgh");
    EXPECT_STREQ("abcd", buf);
    CopyText(buf, sizeof(buf), nullptr);
    EXPECT_STREQ("", buf);
    // A size of 1 leaves room for the terminator alone.
    CopyText(buf, 1, "x");
    EXPECT_STREQ("", buf);
}

TEST(CommandLine, UserSwitchAndAddress)
{
    struct Case {
        const char *line;
        bool hasUser;
        const char *user;
        const char *address;
    } cases[] = {
        {"", false, "", ""},
        {"bob@example.org", false, "", "bob@example.org"},
        {"/L alice@here bob@there", true, "alice@here", "bob@there"},
        {"/l alice@here   bob@there extra", true, "alice@here", "bob@there"},
        {"/L alice@here", true, "alice@here", ""},
        {"/Lalice@here bob@there", true, "alice@here", "bob@there"},
        // A switch later in the line still selects the user; the address is
        // then the first word of the line.
        {"bob@there /L alice@here", true, "alice@here", "bob@there"},
        // "/L" is looked for before "/l".
        {"/l one@a /L two@b", true, "two@b", "/L"},
    };
    for (const Case &c : cases) {
        char user[260], address[260];
        EXPECT_EQ(c.hasUser, CommandLineUser(c.line, user, sizeof(user))) << c.line;
        // The user is compared even when no switch was found, so a false result must still leave
        // an empty string behind.
        EXPECT_STREQ(c.user, user) << c.line;
        CommandLineAddress(c.line, address, sizeof(address));
        EXPECT_STREQ(c.address, address) << c.line;
    }
}

TEST(CommandLine, WordsAreCutToTheirField)
{
    char user[8];
    EXPECT_TRUE(CommandLineUser("/L averyveryverylongname@host", user, sizeof(user)));
    // Eight bytes hold seven characters and the NUL.
    EXPECT_STREQ("averyve", user);
}

TEST(Placement, WellFormedOnlyWithTheFifthField)
{
    struct Case {
        const char *text;
        bool ok;
        long l, t, w, h;
    } cases[] = {
        {"10 20 500 400 1", true, 10, 20, 500, 400},
        {"-8 -30 640 480 3", true, -8, -30, 640, 480},
        {"10 20 500 400", false, 0, 0, 0, 0},
        {"10 20 500 400 ", false, 0, 0, 0, 0},
        {"10  20 500 400 1", false, 0, 0, 0, 0},
        {"a b c d e", false, 0, 0, 0, 0},
        {"", false, 0, 0, 0, 0},
        {"99999999999 0 1 1 1", false, 0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        WindowPlacementText p = {};
        EXPECT_EQ(c.ok, ParsePlacement(c.text, &p)) << c.text;
        // A failed parse promises nothing about the fields here, so they are compared only after
        // success.
        if (c.ok) {
            EXPECT_EQ(c.l, p.left);
            EXPECT_EQ(c.t, p.top);
            EXPECT_EQ(c.w, p.width);
            EXPECT_EQ(c.h, p.height);
        }
    }
    char out[25];
    FormatPlacement(out, sizeof(out), WindowPlacementText{-4, 5, 300, 200}, 1);
    EXPECT_STREQ("-4 5 300 200 1", out);
}
