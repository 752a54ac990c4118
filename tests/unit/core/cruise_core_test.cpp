// The web cruise's records and the follower's rules.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "browser/core/cruise_core.h"

namespace {

TEST(CruiseRecords, WebRecordLayout)
{
    uint8_t out[WEBN_RECORD_SIZE];
    std::memset(out, 0xEE, sizeof(out));
    const uint8_t id[4] = {0x12, 0x34, 0x56, 0x78};
    uint32_t netId;
    std::memcpy(&netId, id, 4);
    BuildWebRecord(netId, "http://a/", out);
    EXPECT_EQ(0, std::memcmp(out, "WEBN\x12\x34\x56\x78http://a/", 17));
    for (size_t i = 17; i < sizeof(out); i++)
        ASSERT_EQ(0, out[i]) << "zero-filled at " << i;

    uint32_t gotId;
    char url[WEBN_URL_FIELD];
    ASSERT_TRUE(ParseWebRecord(out, sizeof(out), &gotId, url));
    EXPECT_EQ(netId, gotId);
    EXPECT_STREQ("http://a/", url);

    BuildWebRecord(netId, nullptr, out);
    ASSERT_TRUE(ParseWebRecord(out, sizeof(out), &gotId, url));
    EXPECT_STREQ("", url);

    uint8_t nowb[NOWB_RECORD_SIZE];
    BuildNoWebRecord(netId, nowb);
    EXPECT_EQ(0, std::memcmp(nowb, "NOWB\x12\x34\x56\x78", 8));
}

TEST(CruiseRecords, HostileWebRecords)
{
    // A URL that fills its field without a NUL is cut to 259 characters.
    std::vector<uint8_t> full(WEBN_RECORD_SIZE, 'A');
    std::memcpy(full.data(), "WEBN\0\0\0\1", 8);
    uint32_t id;
    char url[WEBN_URL_FIELD];
    ASSERT_TRUE(ParseWebRecord(full.data(), full.size(), &id, url));
    EXPECT_EQ(259u, std::strlen(url));

    // Too short, or another word: not a WEBN, and nothing left behind.
    std::memset(url, 'x', sizeof(url));
    EXPECT_FALSE(ParseWebRecord(full.data(), WEBN_RECORD_SIZE - 1, &id, url));
    EXPECT_STREQ("", url);
    EXPECT_FALSE(ParseWebRecord(nullptr, 0, &id, url));
    std::memcpy(full.data(), "NOWB", 4);
    EXPECT_FALSE(ParseWebRecord(full.data(), full.size(), &id, url));
}

TEST(CruiseRules, FollowerDecisionsInOrder)
{
    const uint32_t none = CRUISE_ROLE_NONE, lead = CRUISE_ROLE_LEADER, follow = CRUISE_ROLE_FOLLOWER;
    struct Case {
        bool dialog;
        uint32_t role;
        bool fromLeader, empty;
        int mode;
        WebAction action;
    } cases[] = {
        {true, none, false, true, 1, WEB_REFUSE},         // a dialog is already up
        {true, follow, true, false, 1, WEB_REFUSE},       // even the leader's page
        {false, follow, true, true, 1, WEB_CONFIRM},      // the leader asks again
        {false, follow, true, false, 1, WEB_OPEN},
        {false, follow, false, false, 1, WEB_OTHER_CRUISE},
        {false, follow, false, true, 1, WEB_OTHER_CRUISE},
        {false, lead, false, true, 1, WEB_OTHER_CRUISE},
        {false, lead, true, false, 1, WEB_REFUSE},
        {false, none, false, false, 1, WEB_REFUSE},        // a page without a cruise
        {false, none, false, true, 2, WEB_REFUSE},         // refused by setting
        {false, none, true, false, 1, WEB_REFUSE},         // leader set, browser still starting
        {false, none, false, true, 1, WEB_ASK},
    };
    for (const Case &c : cases) {
        WebSituation s = {c.dialog, c.role, c.fromLeader, c.empty, c.mode};
        EXPECT_EQ(c.action, DecideWebRecord(s))
            << c.dialog << " role " << c.role << " leader " << c.fromLeader << " empty " << c.empty;
    }
}

} // namespace
