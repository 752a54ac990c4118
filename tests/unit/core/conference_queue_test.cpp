// A conference connection's send queue: colour changes of one member id
// merge while they wait, a leaving member takes back its waiting
// announcement, the front of a partly sent packet is never touched, and a
// member that reads nothing keeps every membership change a conference can
// make within the room above its lines.
#include "base/core/wire.h"
#include "conference/core/conf_queue.h"
#include "conference/core/conf_wire.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

typedef std::vector<uint8_t> Bytes;

Bytes Colour(uint32_t id, uint8_t colour)
{
    Bytes p(CONF_COLOR_SIZE);
    BuildConfColor(id, colour, p.data());
    return p;
}

Bytes Member(const char *word, uint32_t id, const char *handle = "H", const char *user = "u",
             const char *host = "h.example", uint8_t colour = 0)
{
    Bytes p(CONF_MEMBER_SIZE);
    BuildConfMember(word, {id, handle, user, host, colour}, p.data());
    return p;
}

Bytes Line(uint32_t id, const std::string &text)
{
    Bytes p(CONF_LINE_HEADER + text.size());
    BuildConfLine("CDAT", id, text.data(), (uint32_t)text.size(), p.data(), p.size());
    return p;
}

struct Packet {
    std::string word;
    uint32_t id;
    uint8_t colour; // CCLR
};

// A queue of the sizes a hosted member's connection has.
class ConfQueueTest : public ::testing::Test {
protected:
    Bytes store = Bytes(CONF_HOST_QUEUE_SIZE);
    ConfQueue q = {store.data(), CONF_HOST_QUEUE_SIZE, CONF_HOST_LINE_ROOM, 0, 0};

    ConfQueueResult Put(const Bytes &p) { return ConfQueuePacket(&q, p.data(), (uint32_t)p.size()); }

    // The whole packets behind the front, as the receiver will read them.
    std::vector<Packet> Waiting() const
    {
        std::vector<Packet> out;
        uint32_t at = q.front;
        while (at + CONF_HEADER_SIZE <= q.queued) {
            const uint8_t *p = q.data + at;
            wire::Reader in(p, CONF_HEADER_SIZE);
            uint32_t length = in.u32le(4);
            if (length < CONF_HEADER_SIZE || at + length > q.queued)
                break;
            uint32_t id = 0;
            if (length >= 12)
                std::memcpy(&id, p + 8, 4);
            out.push_back({std::string((const char *)p, 4), id, length == CONF_COLOR_SIZE ? p[12] : (uint8_t)0});
            at += length;
        }
        EXPECT_EQ(q.queued, at) << "whole packets only behind the front";
        return out;
    }
};

std::string Words(const std::vector<Packet> &packets)
{
    std::string s;
    for (const Packet &p : packets)
        s += (s.empty() ? "" : " ") + p.word + "(" + std::to_string(p.id) + (p.word == "CCLR" ? ":" + std::to_string(p.colour) : "") + ")";
    return s;
}

TEST_F(ConfQueueTest, AColourChangeOverwritesTheOneOfItsIdStillWaiting)
{
    EXPECT_EQ(CONF_QUEUE_ADDED, Put(Colour(7, 1)));
    EXPECT_EQ(CONF_QUEUE_ADDED, Put(Line(7, "hi")));
    EXPECT_EQ(CONF_QUEUE_ADDED, Put(Colour(9, 4)));
    EXPECT_EQ(CONF_QUEUE_MERGED, Put(Colour(7, 2)));
    EXPECT_EQ(CONF_QUEUE_MERGED, Put(Colour(9, 5)));
    EXPECT_EQ(CONF_QUEUE_MERGED, Put(Colour(7, 3)));
    EXPECT_EQ("CCLR(7:3) CDAT(7) CCLR(9:5)", Words(Waiting()));
    // The host's own colour (id 0) is one more id.
    EXPECT_EQ(CONF_QUEUE_ADDED, Put(Colour(0, 6)));
    EXPECT_EQ(CONF_QUEUE_MERGED, Put(Colour(0, 8)));
    EXPECT_EQ("CCLR(7:3) CDAT(7) CCLR(9:5) CCLR(0:8)", Words(Waiting()));
}

TEST_F(ConfQueueTest, AnAnnouncementOfTheIdBehindAWaitingChangeStartsANewOne)
{
    // The CADD carries the colour as it was when queued: a later change
    // must come behind it, not before.
    Put(Colour(7, 1));
    Put(Member("CADD", 7, "Twin"));
    EXPECT_EQ(CONF_QUEUE_ADDED, Put(Colour(7, 2)));
    EXPECT_EQ(CONF_QUEUE_MERGED, Put(Colour(7, 3)));
    Put(Member("CRMV", 7));
    EXPECT_EQ(CONF_QUEUE_ADDED, Put(Colour(7, 4)));
    EXPECT_EQ("CCLR(7:1) CADD(7) CCLR(7:3) CRMV(7) CCLR(7:4)", Words(Waiting()));
}

TEST_F(ConfQueueTest, ThePartlySentFrontIsNeverChangedAndTheCutsFollowThePackets)
{
    Put(Colour(7, 1));
    Put(Line(7, "abcdef"));
    Put(Colour(9, 1));
    ConfQueueSent(&q, 5); // into the first colour change
    EXPECT_EQ(9u, q.front);
    EXPECT_EQ("CDAT(7) CCLR(9:1)", Words(Waiting()));
    EXPECT_EQ(CONF_QUEUE_ADDED, Put(Colour(7, 2))) << "the colour byte of the front may be on the wire";
    ConfQueueSent(&q, 9); // the front exactly
    EXPECT_EQ(0u, q.front);
    ConfQueueSent(&q, 12 + 6 + 3); // past the line into the next change
    EXPECT_EQ(11u, q.front);
    EXPECT_EQ("CCLR(7:2)", Words(Waiting()));
    ConfQueueSent(&q, 2); // within the front
    EXPECT_EQ(9u, q.front);
    ConfQueueSent(&q, q.queued);
    EXPECT_EQ(0u, q.queued);
    EXPECT_EQ(0u, q.front);
}

TEST_F(ConfQueueTest, ALeavingMemberTakesBackItsWaitingAnnouncementAndColour)
{
    Bytes gone = Member("CADD", 7, "Gone", "g", "g.example", 3);
    Put(Member("CADD", 5, "Stays"));
    Put(gone);
    Put(Line(7, "x"));
    Put(Colour(7, 4));
    Put(Colour(5, 4));
    Put(Member("CADD", 7, "Twin")); // another member behind the same address
    Put(Colour(7, 6));
    // The colour byte of the CADD may have changed since: only the identity counts.
    gone[242] = 9;
    ASSERT_TRUE(ConfQueueCancelAdd(&q, gone.data(), (uint32_t)gone.size()));
    EXPECT_EQ("CADD(5) CDAT(7) CCLR(5:4) CADD(7) CCLR(7:6)", Words(Waiting()));
    EXPECT_FALSE(ConfQueueCancelAdd(&q, gone.data(), (uint32_t)gone.size())) << "taken back once";

    struct Case {
        const char *what;
        Bytes cadd;
    } others[] = {
        {"another handle", Member("CADD", 7, "Twin2")},
        {"another id", Member("CADD", 8, "Twin")},
        {"a CRMV is no announcement", Member("CRMV", 7, "Twin")},
    };
    for (const Case &c : others)
        EXPECT_FALSE(ConfQueueCancelAdd(&q, c.cadd.data(), (uint32_t)c.cadd.size())) << c.what;
}

TEST_F(ConfQueueTest, AnAnnouncementAlreadyOnItsWayStays)
{
    Bytes cadd = Member("CADD", 7, "Out");
    Put(cadd);
    Put(Colour(7, 2));
    ConfQueueSent(&q, 1);
    EXPECT_FALSE(ConfQueueCancelAdd(&q, cadd.data(), (uint32_t)cadd.size()));
    EXPECT_EQ("CCLR(7:2)", Words(Waiting()));
}

TEST_F(ConfQueueTest, LinesStopAtTheirRoomAndAnythingMisstatedIsRefused)
{
    const std::string longest(CONF_MAX_LINE, 'x');
    while (q.queued + 1035 + 2 < CONF_HOST_LINE_ROOM)
        ASSERT_EQ(CONF_QUEUE_ADDED, Put(Line(1, longest)));
    uint32_t full = q.queued;
    EXPECT_EQ(CONF_QUEUE_DROPPED, Put(Line(1, longest)));
    EXPECT_EQ(full, q.queued);
    EXPECT_EQ(CONF_QUEUE_ADDED, Put(Member("CADD", 2)));

    Bytes misstated = Colour(3, 1);
    misstated[4] = 99;
    EXPECT_EQ(CONF_QUEUE_LOST, ConfQueuePacket(&q, misstated.data(), (uint32_t)misstated.size()));
    Bytes shortLine = Line(1, "abc");
    shortLine[4] = 200;
    EXPECT_EQ(CONF_QUEUE_DROPPED, ConfQueuePacket(&q, shortLine.data(), (uint32_t)shortLine.size()));
    EXPECT_EQ(full + CONF_MEMBER_SIZE, q.queued);

    // A packet that must arrive and finds no room is lost, and said so.
    q.queued = q.front = 0;
    Put(Line(1, "y"));
    q.capacity = q.queued + CONF_MEMBER_SIZE + 1;
    EXPECT_EQ(CONF_QUEUE_LOST, Put(Member("CADD", 2)));
}

// A member that reads nothing while the conference changes as much as it
// can: the 74 others, whose announcements went out before it stalled,
// leave and 74 new ones come; each of them, the ones leaving and the host
// change colours between every step; its lines are full.  It keeps every
// change that it must not miss.
TEST_F(ConfQueueTest, AStalledMemberKeepsTheWorstChurnOfAFullConference)
{
    const uint32_t others = CONF_MAX_MEMBERS - 1;
    auto colours = [&](uint32_t first, uint32_t count, uint8_t c) {
        for (uint32_t i = 0; i < count; i++)
            ASSERT_NE(CONF_QUEUE_LOST, Put(Colour(first + i, c)));
        ASSERT_NE(CONF_QUEUE_LOST, Put(Colour(0, c)));
    };
    // What went out before: the greeting, and a packet partly on the wire.
    Put(Member("CADD", 1));
    ConfQueueSent(&q, 100);
    while (Put(Line(1, "filler")) == CONF_QUEUE_ADDED) {
    }
    colours(1, others, 1);
    for (uint32_t i = 0; i < others; i++) {
        ASSERT_NE(CONF_QUEUE_LOST, Put(Member("CRMV", 1 + i)));
        colours(1, others, (uint8_t)(2 + i % 7));
    }
    for (uint32_t i = 0; i < others; i++) {
        ASSERT_NE(CONF_QUEUE_LOST, Put(Member("CADD", 1000 + i)));
        colours(1000, others, (uint8_t)(3 + i % 5));
        colours(1, others, (uint8_t)(4 + i % 3));
    }
    EXPECT_LT(q.queued, q.capacity);
    // And with the host's welcome and information on top, as a newcomer
    // gets them.
    Bytes info(CONF_HOST_INFO_SIZE);
    BuildConfHostInfo(false, {0, "Host", "host", "h.example", 0}, CONF_PROGRAM_VERSION, info.data());
    EXPECT_EQ(CONF_QUEUE_ADDED, Put(info));
    Bytes welcome(CONF_LINE_HEADER + CONF_WELCOME_MAX);
    std::string text(CONF_WELCOME_MAX, 'w');
    BuildConfLine("CWEL", 0, text.data(), CONF_WELCOME_MAX, welcome.data(), welcome.size());
    EXPECT_EQ(CONF_QUEUE_ADDED, Put(welcome));
}

// Join and leave, over and over, while the member reads nothing: nothing
// piles up.
TEST_F(ConfQueueTest, JoiningAndLeavingInALoopLeavesNothingBehind)
{
    Put(Line(1, "stalled here"));
    uint32_t before = q.queued;
    for (uint32_t i = 0; i < 10000; i++) {
        Bytes cadd = Member("CADD", 50 + i % 200, "Loop", "loop", "l.example", (uint8_t)i);
        ASSERT_EQ(CONF_QUEUE_ADDED, Put(cadd));
        ASSERT_NE(CONF_QUEUE_LOST, Put(Colour(50 + i % 200, (uint8_t)(i + 1))));
        ASSERT_TRUE(ConfQueueCancelAdd(&q, cadd.data(), (uint32_t)cadd.size())) << i;
    }
    EXPECT_EQ(before, q.queued);
}

} // namespace
