// A conference connection's send queue: colour changes of one member id
// merge while they wait (but never over that member's own lines while
// there is room for lines), a leaving member takes back its waiting
// announcement, one keep-alive query waits at a time, the front of a
// partly sent packet is never touched, finding what a packet changes costs
// the same whatever the queue holds, and a member that reads nothing keeps
// every membership change a conference can make within the room above its
// lines.
#include "base/core/wire.h"
#include "conference/core/conf_queue.h"
#include "conference/core/conf_wire.h"

#include <cstring>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <random>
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

Bytes Line(uint32_t id, const std::string &text, const char *word = "CDAT")
{
    Bytes p(CONF_LINE_HEADER + text.size());
    BuildConfLine(word, id, text.data(), (uint32_t)text.size(), p.data(), p.size());
    return p;
}

Bytes Query()
{
    Bytes p(CONF_HEADER_SIZE);
    BuildConfHeader("QCON", p.data());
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
    ConfQueueIndex index = {};
    ConfQueue q = {store.data(), CONF_HOST_QUEUE_SIZE, CONF_HOST_LINE_ROOM, 0, 0, &index};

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
    EXPECT_EQ(CONF_QUEUE_ADDED, Put(Line(9, "hi")));
    EXPECT_EQ(CONF_QUEUE_ADDED, Put(Colour(9, 4)));
    EXPECT_EQ(CONF_QUEUE_MERGED, Put(Colour(7, 2)));
    EXPECT_EQ(CONF_QUEUE_MERGED, Put(Colour(9, 5)));
    EXPECT_EQ(CONF_QUEUE_MERGED, Put(Colour(7, 3)));
    EXPECT_EQ("CCLR(7:3) CDAT(9) CCLR(9:5)", Words(Waiting()));
    // The host's own colour (id 0) is one more id.
    EXPECT_EQ(CONF_QUEUE_ADDED, Put(Colour(0, 6)));
    EXPECT_EQ(CONF_QUEUE_MERGED, Put(Colour(0, 8)));
    EXPECT_EQ("CCLR(7:3) CDAT(9) CCLR(9:5) CCLR(0:8)", Words(Waiting()));
}

// A line shows in its speaker's colour as the receiver knows it when the
// line arrives: a change merged into one queued before the line would
// recolour it.
TEST_F(ConfQueueTest, AChangeDoesNotMergeOverItsMembersOwnLineWhileLinesHaveRoom)
{
    struct Case {
        const char *what;
        uint32_t id;
        std::vector<Bytes> before;
        uint32_t lineRoom;
        ConfQueueResult result; // of the change that follows them
        std::string waiting;
    } cases[] = {
        {"its own line between", 7, {Colour(7, 1), Line(7, "in red")}, CONF_HOST_LINE_ROOM, CONF_QUEUE_ADDED,
         "CCLR(7:1) CDAT(7) CCLR(7:2)"},
        {"and the next change merges into the new one", 7, {Colour(7, 1), Line(7, "in red"), Colour(7, 5)},
         CONF_HOST_LINE_ROOM, CONF_QUEUE_MERGED, "CCLR(7:1) CDAT(7) CCLR(7:2)"},
        {"the host's welcome is its line", 0, {Colour(0, 1), Line(0, "welcome", "CWEL")}, CONF_HOST_LINE_ROOM,
         CONF_QUEUE_ADDED, "CCLR(0:1) CWEL(0) CCLR(0:2)"},
        {"a private line too", 7, {Colour(7, 1), Line(7, "psst", "CPDT")}, CONF_HOST_LINE_ROOM, CONF_QUEUE_ADDED,
         "CCLR(7:1) CPDT(7) CCLR(7:2)"},
        {"another member's line is no matter", 7, {Colour(7, 1), Line(9, "in red")}, CONF_HOST_LINE_ROOM,
         CONF_QUEUE_MERGED, "CCLR(7:2) CDAT(9)"},
        // 14 + 18 bytes queued: a change of 14 fits a line room above 48.
        {"no line room left: merged, lines are dropped anyway", 7, {Colour(7, 1), Line(7, "in red")}, 48,
         CONF_QUEUE_MERGED, "CCLR(7:2) CDAT(7)"},
        {"line room just left", 7, {Colour(7, 1), Line(7, "in red")}, 49, CONF_QUEUE_ADDED,
         "CCLR(7:1) CDAT(7) CCLR(7:2)"},
    };
    for (const Case &c : cases) {
        q.queued = q.front = 0;
        index = {};
        q.lineRoom = c.lineRoom;
        for (const Bytes &p : c.before)
            ASSERT_EQ(CONF_QUEUE_ADDED, Put(p)) << c.what;
        EXPECT_EQ(c.result, Put(Colour(c.id, 2))) << c.what;
        EXPECT_EQ(c.waiting, Words(Waiting())) << c.what;
    }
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
    // The colour byte of the CADD may have changed since: only the identity counts.
    Bytes leaving = gone;
    leaving[242] = 9;
    struct Case {
        const char *what;
        std::vector<Bytes> behind; // queued behind its announcement
        bool idShared;
        std::string left;
    } cases[] = {
        {"alone behind its address: its colour goes with it", {Line(7, "x"), Colour(7, 4), Colour(5, 4)}, false,
         "CADD(5) CDAT(7) CCLR(5:4)"},
        // Bob behind the same address, whom the receiver knows already, may
        // have sent the change: it stays, or the receiver keeps Bob's old
        // colour for good.
        {"another member behind its address", {Line(7, "x"), Colour(7, 4), Colour(5, 4)}, true,
         "CADD(5) CDAT(7) CCLR(7:4) CCLR(5:4)"},
        // Its lines stay, and so do the changes between them; the last one
        // is still the one a new change merges into.
        {"alone, changes around its own line", {Colour(7, 4), Line(7, "x"), Colour(7, 6)}, false,
         "CADD(5) CCLR(7:4) CDAT(7) CCLR(7:6)"},
    };
    for (const Case &c : cases) {
        q.queued = q.front = 0;
        index = {};
        Put(Member("CADD", 5, "Stays"));
        Put(gone);
        for (const Bytes &p : c.behind)
            ASSERT_EQ(CONF_QUEUE_ADDED, Put(p)) << c.what;
        ASSERT_TRUE(ConfQueueCancelAdd(&q, leaving.data(), (uint32_t)leaving.size(), c.idShared)) << c.what;
        EXPECT_EQ(c.left, Words(Waiting())) << c.what;
        EXPECT_FALSE(ConfQueueCancelAdd(&q, leaving.data(), (uint32_t)leaving.size(), c.idShared))
            << c.what << ": taken back once";
    }
    EXPECT_EQ(CONF_QUEUE_MERGED, Put(Colour(7, 9)));
    EXPECT_EQ("CADD(5) CCLR(7:4) CDAT(7) CCLR(7:9)", Words(Waiting()));
    q.queued = q.front = 0;
    index = {};
    Put(Member("CADD", 5, "Stays"));
    Put(Line(7, "x"));
    Put(Colour(7, 4));
    Put(Colour(5, 4));

    // Of two announcements behind one address, the leaving member's goes.
    Put(gone);
    Put(Member("CADD", 7, "Twin"));
    Put(Colour(7, 6));
    ASSERT_TRUE(ConfQueueCancelAdd(&q, leaving.data(), (uint32_t)leaving.size(), true));
    EXPECT_EQ("CADD(5) CDAT(7) CCLR(7:4) CCLR(5:4) CADD(7) CCLR(7:6)", Words(Waiting()));
    struct Other {
        const char *what;
        Bytes cadd;
    } others[] = {
        {"another handle", Member("CADD", 7, "Twin2")},
        {"another id", Member("CADD", 8, "Twin")},
        {"a CRMV is no announcement", Member("CRMV", 7, "Twin")},
    };
    for (const Other &o : others)
        EXPECT_FALSE(ConfQueueCancelAdd(&q, o.cadd.data(), (uint32_t)o.cadd.size(), false)) << o.what;
}

TEST_F(ConfQueueTest, AnAnnouncementAlreadyOnItsWayStays)
{
    Bytes cadd = Member("CADD", 7, "Out");
    Put(cadd);
    Put(Colour(7, 2));
    ConfQueueSent(&q, 1);
    EXPECT_FALSE(ConfQueueCancelAdd(&q, cadd.data(), (uint32_t)cadd.size(), false));
    EXPECT_EQ("CCLR(7:2)", Words(Waiting()));
}

TEST_F(ConfQueueTest, MergesAndTakeBacksFindTheirPacketsAfterSendsAndTakeOuts)
{
    Put(Colour(7, 1));
    Put(Line(9, "abc"));
    Put(Colour(5, 1));
    ConfQueueSent(&q, CONF_COLOR_SIZE); // the first change went out whole
    EXPECT_EQ(CONF_QUEUE_MERGED, Put(Colour(5, 2)));
    EXPECT_EQ(CONF_QUEUE_ADDED, Put(Colour(7, 2))) << "the one that went out is not waiting";
    Bytes cadd = Member("CADD", 8, "Brief");
    Put(cadd);
    Put(Colour(3, 1));
    ASSERT_TRUE(ConfQueueCancelAdd(&q, cadd.data(), (uint32_t)cadd.size(), false));
    EXPECT_EQ(CONF_QUEUE_MERGED, Put(Colour(3, 2)));
    EXPECT_EQ(CONF_QUEUE_MERGED, Put(Colour(7, 3)));
    EXPECT_EQ("CDAT(9) CCLR(5:2) CCLR(7:3) CCLR(3:2)", Words(Waiting()));
}

// The host's keep-alive query reaches a member whose lines are full (it
// reads, only slowly), and a member that reads nothing for long gets one
// query, not one every 150 seconds.
TEST_F(ConfQueueTest, AKeepAliveQueryGetsPastFullLinesAndWaitsOneAtATime)
{
    while (Put(Line(1, "filler")) == CONF_QUEUE_ADDED) {
    }
    uint32_t full = q.queued;
    EXPECT_EQ(CONF_QUEUE_ADDED, Put(Query()));
    EXPECT_EQ(CONF_QUEUE_MERGED, Put(Query())) << "one waits already";
    EXPECT_EQ(full + CONF_HEADER_SIZE, q.queued);
    ConfQueueSent(&q, q.queued - 3); // the query is partly on the wire
    EXPECT_EQ(CONF_QUEUE_ADDED, Put(Query())) << "a query under way does not answer for the next";
    EXPECT_EQ("QCON(0)", Words(Waiting()));
}

// A stalled member's queue: its line room full of short lines, and the
// announcements and colour changes of a full conference waiting above
// them.  What a relayed packet changes there is found by the marks, not
// by reading the lines: it costs no more than in a queue without them.
TEST_F(ConfQueueTest, FindingWhatAPacketChangesCostsTheSameWhateverTheQueueHolds)
{
    const uint32_t others = CONF_MAX_MEMBERS - 1;
    Bytes leaver = Member("CADD", 1000 + others / 2, "Leaver");
    auto fill = [&](bool lines) {
        q.queued = q.front = 0;
        index = {};
        while (lines && Put(Line(2000, "")) == CONF_QUEUE_ADDED) {
        }
        for (uint32_t i = 0; i < others; i++) {
            Put(i == others / 2 ? leaver : Member("CADD", 1000 + i, "M"));
            Put(Colour(1000 + i, 1));
        }
    };
    // What each step looks at.
    auto work = [&]() {
        std::vector<uint32_t> looked;
        auto step = [&](const std::function<void()> &f) {
            uint32_t before = index.looked;
            f();
            looked.push_back(index.looked - before);
        };
        for (uint32_t i = 0; i < 20; i++)
            step([&] { Put(Colour(1000 + i % others, (uint8_t)(2 + i % 2))); });
        step([&] { Put(Colour(5000, 1)); }); // a new id
        step([&] { Put(Member("CRMV", 1001)); });
        step([&] { Put(Query()); });
        step([&] { ConfQueueCancelAdd(&q, leaver.data(), (uint32_t)leaver.size(), false); });
        return looked;
    };
    fill(false);
    std::vector<uint32_t> bare = work();
    fill(true);
    ASSERT_GT(q.queued, CONF_HOST_LINE_ROOM - 100) << "the lines fill their room";
    std::vector<uint32_t> stalled = work();
    EXPECT_EQ(bare, stalled);
    for (uint32_t n : stalled)
        EXPECT_LE(n, 16u);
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
    // And the keep-alive query.
    EXPECT_EQ(CONF_QUEUE_ADDED, Put(Query()));
}

// The queue's rules told as walks over its packets, for the marks to be
// checked against: where a colour change merges, and what a leaving
// member's announcement takes with it.
struct WalkedQueue {
    Bytes d;
    uint32_t front = 0, capacity, lineRoom;

    static uint32_t LengthAt(const uint8_t *p) { return wire::Reader(p, 8).u32le(4); }
    static uint32_t IdAt(const uint8_t *p) { return wire::Reader(p, 12).u32le(8); }
    static bool Is(const uint8_t *p, const char *word) { return std::memcmp(p, word, 4) == 0; }
    bool Member(uint32_t at, uint32_t id) const
    {
        return (Is(&d[at], "CADD") || Is(&d[at], "CRMV")) && LengthAt(&d[at]) == CONF_MEMBER_SIZE &&
               IdAt(&d[at]) == id;
    }
    // Where the stretch of id that holds at begins and ends.
    void Stretch(uint32_t id, uint32_t at, uint32_t *from, uint32_t *to) const
    {
        *from = front;
        *to = (uint32_t)d.size();
        for (uint32_t p = front; p < d.size(); p += LengthAt(&d[p]))
            if (Member(p, id) && p <= at)
                *from = p;
            else if (Member(p, id) && *to == d.size())
                *to = p;
    }
    // The last colour change of id in [from, to), -1 for none, and how many.
    long LastColour(uint32_t id, uint32_t from, uint32_t to, bool *lineBehind, int *count) const
    {
        long last = -1;
        *lineBehind = false;
        *count = 0;
        for (uint32_t p = from; p < to; p += LengthAt(&d[p])) {
            if (LengthAt(&d[p]) < CONF_LINE_HEADER || IdAt(&d[p]) != id)
                continue;
            if (Is(&d[p], "CCLR")) {
                last = p;
                *lineBehind = false;
                ++*count;
            } else if (Is(&d[p], "CDAT") || Is(&d[p], "CPDT") || Is(&d[p], "CWEL")) {
                *lineBehind = true;
            }
        }
        return last;
    }
    ConfQueueResult Put(const Bytes &p)
    {
        bool must = ConfPacketMustArrive(p.data(), p.size());
        uint32_t from, to;
        bool behind;
        int count;
        if (Is(p.data(), "CCLR")) {
            Stretch(IdAt(p.data()), (uint32_t)d.size(), &from, &to);
            long c = LastColour(IdAt(p.data()), from, to, &behind, &count);
            if (c >= 0 && !(behind && ConfPacketFits((uint32_t)d.size(), CONF_COLOR_SIZE, lineRoom))) {
                d[c + 12] = p[12];
                return CONF_QUEUE_MERGED;
            }
        }
        for (uint32_t at = front; Is(p.data(), "QCON") && at < d.size(); at += LengthAt(&d[at]))
            if (Is(&d[at], "QCON"))
                return CONF_QUEUE_MERGED;
        if (!ConfPacketFits((uint32_t)d.size(), (uint32_t)p.size(), must ? capacity : lineRoom))
            return must ? CONF_QUEUE_LOST : CONF_QUEUE_DROPPED;
        d.insert(d.end(), p.begin(), p.end());
        return CONF_QUEUE_ADDED;
    }
    bool Cancel(const Bytes &cadd, bool idShared)
    {
        long add = -1;
        for (uint32_t p = front; p < d.size(); p += LengthAt(&d[p]))
            if (Member(p, IdAt(cadd.data())) && Is(&d[p], "CADD") && !std::memcmp(&d[p + 8], &cadd[8], 234))
                add = p;
        if (add < 0)
            return false;
        uint32_t id = IdAt(cadd.data()), from, to, ignored;
        bool behind;
        int count, before;
        Stretch(id, (uint32_t)add, &from, &to);
        long now = LastColour(id, (uint32_t)add, to, &behind, &count);
        Stretch(id, (uint32_t)add - 1, &from, &ignored);
        long was = LastColour(id, from, (uint32_t)add, &behind, &before);
        bool takeNew = now >= 0 && !idShared && count == 1;
        bool takeOld = now >= 0 && !takeNew && was >= 0 && !ConfPacketFits((uint32_t)was, CONF_COLOR_SIZE, lineRoom);
        if (takeNew)
            d.erase(d.begin() + now, d.begin() + now + CONF_COLOR_SIZE);
        d.erase(d.begin() + add, d.begin() + add + CONF_MEMBER_SIZE);
        if (takeOld)
            d.erase(d.begin() + was, d.begin() + was + CONF_COLOR_SIZE);
        return true;
    }
    void Sent(uint32_t n)
    {
        uint32_t at = front;
        while (at < n && at < d.size())
            at += LengthAt(&d[at]);
        front = n >= d.size() ? 0 : n < front ? front - n : at - n;
        d.erase(d.begin(), d.begin() + std::min<size_t>(n, d.size()));
    }
};

TEST_F(ConfQueueTest, TheMarksAgreeWithAWalkOverTheQueue)
{
    std::mt19937 random(7);
    for (int round = 0; round < 16; round++) {
        q.capacity = 3000 + random() % 3000;
        q.lineRoom = 1000 + random() % 1500;
        q.queued = q.front = 0;
        index = {};
        WalkedQueue w;
        w.capacity = q.capacity;
        w.lineRoom = q.lineRoom;
        // A member that reads rarely, one that reads on, and one that
        // always leaves the last few packets unread: its queue never
        // empties, and the marks of what went out pile up until they are
        // swept.
        uint32_t slow = round % 3 == 1 ? 40 : 1;
        bool trickle = round % 3 == 2;
        std::vector<Bytes> adds;
        // Long enough for the marks of what went out to run short.
        for (int op = 0; op < 12000; op++) {
            uint32_t k = random() % 100, id = random() % (trickle ? 32 : 4);
            std::string text(random() % 40, 'x');
            Bytes p;
            if (k < 30)
                p = Colour(id, (uint8_t)(random() % 16));
            else if (k < 50)
                p = Line(id, text, random() % 5 ? "CDAT" : "CPDT");
            else if (k < 60)
                p = ::Member("CADD", id, random() % 2 ? "A" : "B", "u", "h", (uint8_t)(random() % 16));
            else if (k < 63)
                p = ::Member("CRMV", id);
            else if (k < 68)
                p = Query();
            if (!p.empty()) {
                ASSERT_EQ(w.Put(p), Put(p)) << round << " " << op;
                if (k >= 50 && k < 60)
                    adds.push_back(p);
            } else if (k < 78 && !adds.empty()) {
                Bytes leaving = adds[random() % adds.size()];
                bool idShared = random() % 2;
                ASSERT_EQ(w.Cancel(leaving, idShared), ConfQueueCancelAdd(&q, leaving.data(), 244, idShared))
                    << round << " " << op;
            } else if (!trickle && random() % slow == 0) {
                uint32_t n = random() % 4 ? random() % (q.queued + 1) : random() % 20;
                w.Sent(n);
                ConfQueueSent(&q, n);
            }
            if (trickle && q.queued > 600) {
                w.Sent(q.queued - 600);
                ConfQueueSent(&q, q.queued - 600);
            }
            ASSERT_EQ(w.d.size(), q.queued) << round << " " << op;
            ASSERT_EQ(w.front, q.front) << round << " " << op;
            ASSERT_TRUE(std::equal(w.d.begin(), w.d.end(), store.begin())) << round << " " << op;
        }
    }
}

// A member that reads on but never quite catches up: what went out leaves
// marks behind until they run short and are swept, among them those of an
// id whose next announcement is being marked just then.
TEST_F(ConfQueueTest, MarksOfWhatWentOutAreSweptAndTheirIdsStartAgain)
{
    WalkedQueue w;
    w.capacity = q.capacity;
    w.lineRoom = q.lineRoom;
    Bytes filler = Line(1, "the last line is never read");
    for (uint32_t i = 0; i < CONF_QUEUE_MARKS; i++) {
        for (const Bytes &p : {::Member("CADD", 100 + i % (CONF_QUEUE_MARKS / 2), "M"), Colour(100 + i % 7, 1),
                               filler}) {
            ASSERT_EQ(w.Put(p), Put(p)) << i;
        }
        w.Sent(q.queued - (uint32_t)filler.size());
        ConfQueueSent(&q, q.queued - (uint32_t)filler.size());
        Bytes again = ::Member("CADD", 100 + i % 5, "Again");
        ASSERT_EQ(w.Put(again), Put(again)) << i;
        ASSERT_EQ(w.Put(Colour(100 + i % 5, 2)), Put(Colour(100 + i % 5, 2))) << i;
        ASSERT_EQ(w.Put(Colour(100 + i % 5, 3)), Put(Colour(100 + i % 5, 3))) << i;
        ASSERT_TRUE(ConfQueueCancelAdd(&q, again.data(), CONF_MEMBER_SIZE, false)) << i;
        w.Cancel(again, false);
        ASSERT_EQ(w.d.size(), q.queued) << i;
        ASSERT_TRUE(std::equal(w.d.begin(), w.d.end(), store.begin())) << i;
    }
    EXPECT_EQ(filler.size(), q.queued) << "each one left again, and took its colour with it";
}

// Join and leave, over and over, while the member reads nothing and a
// member that stays behind the same address changes its colour between:
// nothing piles up above the line room.
TEST_F(ConfQueueTest, JoiningAndLeavingInALoopLeavesNothingBehind)
{
    for (bool idShared : {false, true}) {
        q.queued = q.front = 0;
        index = {};
        Put(Line(1, "stalled here"));
        uint32_t before = q.queued;
        for (uint32_t i = 0; i < 10000; i++) {
            uint32_t id = idShared ? 50 : 50 + i % 200;
            Bytes cadd = Member("CADD", id, "Loop", "loop", "l.example", (uint8_t)i);
            ASSERT_EQ(CONF_QUEUE_ADDED, Put(cadd));
            ASSERT_NE(CONF_QUEUE_LOST, Put(Colour(id, (uint8_t)(i + 1))));
            ASSERT_TRUE(ConfQueueCancelAdd(&q, cadd.data(), (uint32_t)cadd.size(), idShared)) << i;
        }
        if (idShared) {
            // The stayer's changes are kept, one at most above the line room.
            EXPECT_LT(q.queued, CONF_HOST_LINE_ROOM + 2 * CONF_COLOR_SIZE);
            std::vector<Packet> waiting = Waiting();
            EXPECT_EQ((uint8_t)10000, waiting.back().colour) << "the last change is the last";
        } else {
            EXPECT_EQ(before, q.queued);
        }
    }
}

} // namespace
