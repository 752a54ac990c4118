#include "chat/core/admission.h"
#include "chat/core/nack_reasons.h"

#include <cstring>
#include <gtest/gtest.h>

namespace {

struct Case {
    const char *what;
    const char *word;
    const char *user;     // requested user
    uint16_t count;       // caller's count
    uint32_t version;
    bool blocked;
    bool connected;       // the same peer is connected already
    uint32_t connections, pending, dialogs;
    bool answering;
    bool refuseSetting;
    // expected
    AdmissionAction action;
    uint32_t reason;
    bool log;
    bool answeringMachine;
    bool minor;
    bool beingAsked = false; // a dialog for the same caller is open
    int live = -1;           // connected peers; -1: every connection is one
};

// crossing: our own call to the caller waits; once its request is out,
// the two callers' user@host and call ids decide which call stands.
struct Crossing {
    const char *own = "alice@192.0.2.11";
    uint32_t ownId = 0;
    const char *caller = "dave@192.0.2.2";
    uint32_t callerId = 0;
    bool ownRequestOut = true;
};

AdmissionDecision Decide(const Case &c, bool crossing = false, Crossing x = {})
{
    TalkRequest req = {};
    std::memcpy(req.word, c.word, 4);
    std::strcpy(req.user, c.user);
    req.count = c.count;
    req.version = c.version;
    std::strcpy(req.address, x.caller);
    req.id = x.callerId;
    AdmissionInput in = {};
    in.request = &req;
    in.localUser = "alice";
    in.callerBlocked = c.blocked;
    in.alreadyConnected = c.connected;
    in.connectionCount = c.connections;
    in.liveConnections = c.live < 0 ? c.connections : uint32_t(c.live);
    in.pendingConnections = c.pending;
    in.requestDialogs = c.dialogs;
    in.answerMachineOn = c.answering;
    in.refuseChatRequests = c.refuseSetting;
    in.crossingCall = crossing;
    in.ownRequestOut = x.ownRequestOut;
    in.ownAddress = x.own;
    in.ownCallId = x.ownId;
    in.callerBeingAsked = c.beingAsked;
    return DecideTalkAdmission(in);
}

} // namespace

TEST(ChatAdmission, ChecksRunInTheirOrderWithTheirReasons)
{
    const AdmissionAction R = ADMIT_REFUSE, ASK = ADMIT_ASK_USER, OK = ADMIT_ACCEPT;
    const Case cases[] = {
        // what                               word   user     cnt  ver   blk  dup  conn pend dlg  am     refuse  action reason log    am     minor
        {"name differing in case is ours",    "TALK", "ALICE", 1, 3005, false, false, 0, 0, 0, false, false, ASK, 0, true, false, false},
        {"wrong user before blocking",        "TALK", "bob",   1, 3005, true,  false, 0, 0, 0, false, false, R, 12, false, false, false},
        {"wrong user before room",            "TALK", "bob",   1, 3005, false, false, 6, 0, 0, false, false, R, 12, false, false, false},
        {"blocked",                           "TALK", "alice", 1, 3005, true,  false, 0, 0, 0, false, false, R, 15, false, false, false},
        {"blocked before room",               "TALK", "alice", 1, 3005, true,  false, 6, 0, 0, false, false, R, 15, false, false, false},
        {"five open and a dialog: no room",   "TALK", "alice", 1, 3005, false, false, 5, 0, 1, false, false, R, 13, false, false, false},
        {"pending windows count",             "TALK", "alice", 1, 3005, false, false, 3, 2, 1, false, false, R, 13, false, false, false},
        {"five open: room for one",           "TALK", "alice", 1, 3005, false, false, 5, 0, 0, false, false, ASK, 0, true, false, false},
        {"3005 count 4 with three: 7 > 6",    "TALK", "alice", 4, 3005, false, false, 3, 0, 0, false, false, R, 14, false, false, false},
        {"3005 count 3 with three: 6",        "TALK", "alice", 3, 3005, false, false, 3, 0, 0, false, false, ASK, 0, true, false, false},
        {"150 count 2 with three: 5 > 4",     "TALK", "alice", 2, 150,  false, false, 3, 0, 0, false, false, R, 14, false, false, false},
        {"3005 count 2 with three: 5",        "TALK", "alice", 2, 3005, false, false, 3, 0, 0, false, false, ASK, 0, true, false, false},
        {"140 count 2 with three",            "TALK", "alice", 2, 140,  false, false, 3, 0, 0, false, false, R, 14, false, false, false},
        {"150 count 1 with three: 4",         "TALK", "alice", 1, 150,  false, false, 3, 0, 0, false, false, ASK, 0, true, false, false},
        {"151 has no group test",             "TALK", "alice", 50, 151, false, false, 3, 0, 0, false, false, ASK, 0, true, false, false},
        {"152 has no group test",             "TALK", "alice", 50, 152, false, false, 3, 0, 0, false, false, ASK, 0, true, false, false},
        {"145 has no group test",             "TALK", "alice", 50, 145, false, false, 3, 0, 0, false, false, ASK, 0, true, false, false},
        {"153 is held to six",                "TALK", "alice", 4, 153,  false, false, 3, 0, 0, false, false, R, 14, false, false, false},
        {"huge count cannot wrap the sum",    "TALK", "alice", 65535, 3005, false, false, 1, 0, 0, false, false, R, 14, false, false, false},
        {"group test counts dialogs",         "TALK", "alice", 3, 3005, false, false, 2, 0, 2, false, false, R, 14, false, false, false},
        {"AUTO while answering",              "AUTO", "alice", 0, 3005, false, false, 0, 0, 0, true,  false, R, 15, false, false, false},
        {"KAUT while answering",              "KAUT", "alice", 0, 3005, false, false, 0, 0, 0, true,  false, R, 15, false, false, false},
        {"AUTO accepted without asking",      "AUTO", "alice", 0, 3005, false, false, 2, 0, 0, false, false, OK, 0, false, false, false},
        {"AUTO refused by setting",           "AUTO", "alice", 0, 3005, false, false, 2, 0, 0, false, true,  R, 15, false, false, false},
        {"KAUT refused by setting",           "KAUT", "alice", 0, 3005, false, false, 2, 0, 0, false, true,  R, 15, false, false, false},
        // Nobody can have introduced a caller to a copy with no connection.
        {"AUTO with no connection asks",      "AUTO", "alice", 0, 3005, false, false, 0, 0, 0, false, false, ASK, 0, true, false, false},
        {"AUTO with no connection, refusing", "AUTO", "alice", 0, 3005, false, false, 0, 0, 0, false, true,  R, 15, true, false, false},
        {"only pending windows: AUTO asks",   "AUTO", "alice", 0, 3005, false, false, 0, 1, 1, false, false, ASK, 0, true, false, false},
        {"KAUT with no connection asks",      "KAUT", "alice", 0, 3005, false, false, 0, 0, 0, false, false, ASK, 0, true, false, true},
        {"peer already connected",            "TALK", "alice", 1, 3005, false, true,  1, 0, 0, false, false, R, 15, false, false, false},
        {"AUTO from a connected peer",        "AUTO", "Alice", 0, 3005, false, true,  1, 0, 0, false, false, R, 15, false, false, false},
        {"wrong user before connected test",  "TALK", "bob",   1, 3005, false, true,  1, 0, 0, false, false, R, 12, false, false, false},
        {"KAUT accepted, minor notice",       "KAUT", "alice", 0, 3005, false, false, 1, 0, 0, false, false, OK, 0, false, false, true},
        {"answering machine takes 154",       "TALK", "alice", 1, 154,  false, false, 0, 0, 0, true,  true,  OK, 0, true, true, false},
        {"answering, 153 asks",               "TALK", "alice", 1, 153,  false, false, 0, 0, 0, true,  false, ASK, 0, true, false, false},
        {"answering, 153 refused by setting", "TALK", "alice", 1, 153,  false, false, 0, 0, 0, true,  true,  R, 15, true, false, false},
        {"refused by setting",                "TALK", "alice", 1, 3005, false, false, 0, 0, 0, false, true,  R, 15, true, false, false},
        {"KTLK asks, logs, minor notice",     "KTLK", "alice", 1, 3005, false, false, 0, 0, 0, false, false, ASK, 0, true, false, true},
        {"caller already being asked",        "TALK", "alice", 1, 3005, false, false, 0, 0, 1, false, false, R, 15, true, false, false, true},
        {"asked caller, answering machine",   "TALK", "alice", 1, 154,  false, false, 0, 0, 1, true,  false, OK, 0, true, true, false, true},
        // Only a connected peer can have introduced an automatic caller.
        {"AUTO while only our calls wait",    "AUTO", "alice", 0, 3005, false, false, 2, 0, 0, false, false, ASK, 0, true, false, false, false, 0},
        {"AUTO, one of three connected",      "AUTO", "alice", 0, 3005, false, false, 3, 0, 0, false, false, OK, 0, false, false, false, false, 1},
        {"AUTO, only the answering machine's","AUTO", "alice", 0, 3005, false, false, 1, 0, 0, false, false, ASK, 0, true, false, false, false, 0},
        {"KAUT while only our calls wait",    "KAUT", "alice", 0, 3005, false, false, 1, 0, 0, false, false, ASK, 0, true, false, true, false, 0},
        {"AUTO unintroduced, refusing",       "AUTO", "alice", 0, 3005, false, false, 2, 0, 0, false, true,  R, 15, true, false, false, false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        AdmissionDecision d = Decide(c);
        EXPECT_EQ(c.action, d.action);
        if (c.action == ADMIT_REFUSE) {
            EXPECT_EQ(c.reason, d.reason);
        }
        EXPECT_EQ(c.log, d.writeLog);
        EXPECT_EQ(c.answeringMachine, d.answeringMachine);
        if (c.action != ADMIT_REFUSE) {
            EXPECT_EQ(c.minor, d.minorNotice);
        }
    }
}

TEST(ChatAdmission, UserNamesCompareWithoutCase)
{
    EXPECT_TRUE(SameTextNoCase("Alice", "aLICE"));
    EXPECT_TRUE(SameTextNoCase("", ""));
    EXPECT_FALSE(SameTextNoCase("alice", "alic"));
    EXPECT_FALSE(SameTextNoCase("alic", "alice"));
    EXPECT_FALSE(SameTextNoCase("alice", ""));
    EXPECT_FALSE(SameTextNoCase("a[", "a{")) << "only letters fold";
}

TEST(ChatAdmission, AcceptanceQueuesByVersionAndAnsweringMachine)
{
    const struct {
        const char *what;
        const char *word;
        uint32_t version;
        bool answering;
        uint32_t connections; // the new one included
        AcceptancePlan plan;  // age, rinf, colors, introduce, answer, whiteboard, minor
    } cases[] = {
        {"old peer, alone", "TALK", 150, false, 1, {true, false, false, 0, false, false, false}},
        {"172 gets RINF", "TALK", 172, false, 1, {true, true, false, 0, false, false, false}},
        {"2202 whiteboard", "TALK", 2202, false, 1, {true, true, false, 0, false, true, false}},
        {"3005 with two others", "TALK", 3005, false, 3, {true, true, true, 2, false, true, false}},
        {"AUTO introduces nobody", "AUTO", 3005, false, 3, {true, true, true, 0, false, true, false}},
        {"KTLK minor", "KTLK", 2204, false, 2, {true, true, true, 1, false, true, true}},
        {"answering 154", "TALK", 154, true, 2, {false, false, false, 0, true, false, false}},
        {"answering 3005", "TALK", 3005, true, 2, {false, false, false, 0, true, true, false}},
        {"answering on, 153 accepted by user", "TALK", 153, true, 1, {false, false, false, 0, false, false, false}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TalkRequest req = {};
        std::memcpy(req.word, c.word, 4);
        req.version = c.version;
        AcceptancePlan p = PlanTalkAcceptance(req, c.answering, c.connections);
        EXPECT_EQ(c.plan.sendAgeInfo, p.sendAgeInfo);
        EXPECT_EQ(c.plan.sendRemoteInfo, p.sendRemoteInfo);
        EXPECT_EQ(c.plan.sendColors, p.sendColors);
        EXPECT_EQ(c.plan.introduceCount, p.introduceCount);
        EXPECT_EQ(c.plan.sendAnswer, p.sendAnswer);
        EXPECT_EQ(c.plan.tellWhiteboard, p.tellWhiteboard);
        EXPECT_EQ(c.plan.minor, p.minor);
    }
}

namespace {

uint32_t Id(uint32_t value)
{
    uint8_t bytes[4] = {uint8_t(value >> 24), uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)};
    uint32_t v;
    std::memcpy(&v, bytes, sizeof(v));
    return v; // as the request carries it: network order in memory
}

} // namespace

TEST(ChatAdmission, CrossingCallsLeaveExactlyOneOfThePairStanding)
{
    // Each copy sees its own user@host and call id and the other's, the
    // same pair whatever addresses lie between them: exactly one of the two
    // keeps its own call, and the other gives its own up.
    const struct {
        const char *what;
        const char *a;
        uint32_t aId;
        const char *b;
        uint32_t bId;
    } pairs[] = {
        {"names decide", "alice@203.0.113.5", 9, "dave@198.51.100.9", 3},
        {"names decide whatever the addresses", "zed@10.0.0.1", 1, "amy@9.0.0.2", 2},
        {"a longer name after its prefix", "dave@host", 1, "dave@host2", 1},
        {"case does not count; the ids decide", "Dave@Host", 7, "dave@host", 5},
        {"same name: the ids decide", "dave@host", 0x01000000, "dave@host", 0x00000002},
        {"ids as numbers, not bytes in memory", "x@y", 0x00000100, "x@y", 0x00010000},
        {"bytes above 127 order after ASCII", "\xE9mile@h", 1, "zed@h", 1},
    };
    for (const auto &p : pairs) {
        SCOPED_TRACE(p.what);
        bool aKeeps = KeepOwnCrossingCall(p.a, Id(p.aId), p.b, Id(p.bId));
        bool bKeeps = KeepOwnCrossingCall(p.b, Id(p.bId), p.a, Id(p.aId));
        EXPECT_NE(aKeeps, bKeeps);
    }
    EXPECT_TRUE(KeepOwnCrossingCall("amy@h", Id(9), "bob@h", Id(1))) << "the lower name's call stands";
    EXPECT_TRUE(KeepOwnCrossingCall("x@y", Id(0x00000100), "x@y", Id(0x00010000))) << "then the lower id's";
    EXPECT_TRUE(KeepOwnCrossingCall("x@y", Id(4), "X@Y", Id(4))) << "nothing tells them apart: keep ours";

    const AdmissionAction R = ADMIT_REFUSE, ASK = ADMIT_ASK_USER, OK = ADMIT_ACCEPT;
    const char *low = "alice@192.0.2.11", *high = "dave@192.0.2.2";
    const bool SENT = true, CONNECTING = false;
    const struct {
        const char *what;
        const char *word;
        const char *own, *caller;
        bool out;       // our own call's request is out
        bool connected; // besides the crossing call, a connected one exists
        uint32_t connections, pending;
        bool answering;
        bool refuseSetting;
        bool blocked;
        AdmissionAction action;
        uint32_t reason;
        bool drop;
        int live = -1; // connected peers; -1: every connection is one
    } cases[] = {
        // what                                                word    own   caller out   conn   cnt pend am    refuse blk    action reason drop
        {"lower side keeps its call once its request is out", "AUTO", low, high, SENT, false, 2, 0, false, false, false, R, 15, false},
        {"higher side takes the call and drops its own",      "AUTO", high, low, SENT, false, 2, 0, false, false, false, OK, 0, true},
        // The caller's request proves its path; ours may never connect.
        {"a call still connecting yields, lower or not",      "AUTO", low, high, CONNECTING, false, 2, 0, false, false, false, OK, 0, true},
        {"a connecting call yields to a TALK, which is asked","TALK", low, high, CONNECTING, false, 2, 0, false, false, false, ASK, 0, true},
        {"the dropped call's place is free for the taken one","AUTO", high, low, SENT, false, 6, 0, false, false, false, OK, 0, true},
        {"so is a connecting call's",                         "AUTO", low, high, CONNECTING, false, 6, 0, false, false, false, OK, 0, true},
        {"no room even with our call gone",                   "AUTO", high, low, SENT, false, 6, 1, false, false, false, R, 13, false},
        {"a user's call crossing ours is asked, ours dropped","TALK", high, low, SENT, false, 3, 0, false, false, false, ASK, 0, true},
        {"refused anyway: our call stays",                    "AUTO", high, low, SENT, false, 2, 0, true, false, false, R, 15, false},
        {"blocked: refused, our call stays",                  "TALK", low, high, CONNECTING, false, 2, 0, false, false, true, R, 15, false},
        {"a connection to the peer refuses whatever the order","AUTO", high, low, SENT, true, 2, 0, false, false, false, R, 15, false},
        // Our user is calling that very peer: the refusing setting does
        // not refuse the call ours gives way to, though the prompt stays.
        {"refusing setting, yielding: the AUTO is taken",     "AUTO", high, low, SENT, false, 2, 0, false, true, false, OK, 0, true},
        {"refusing setting, yielding: the TALK is asked",     "TALK", high, low, SENT, false, 2, 0, false, true, false, ASK, 0, true},
        {"refusing setting, connecting call yields: asked",   "TALK", low, high, CONNECTING, false, 1, 0, false, true, false, ASK, 0, true},
        {"refusing setting, unintroduced AUTO: asked",        "AUTO", high, low, SENT, false, 1, 0, false, true, false, ASK, 0, true, 0},
        {"refusing setting, keeping ours: refused",           "AUTO", low, high, SENT, false, 2, 0, false, true, false, R, 15, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Case k = {c.what, c.word, "alice", uint16_t(std::strcmp(c.word, "TALK") == 0 ? 1 : 0), 3005, c.blocked,
                  c.connected, c.connections, c.pending, 0, c.answering, c.refuseSetting, c.action, c.reason, false,
                  false, false};
        k.live = c.live;
        Crossing x;
        x.own = c.own;
        x.ownId = Id(5);
        x.caller = c.caller;
        x.callerId = Id(5);
        x.ownRequestOut = c.out;
        AdmissionDecision d = Decide(k, !c.connected, x);
        EXPECT_EQ(c.action, d.action);
        if (c.action == ADMIT_REFUSE) {
            EXPECT_EQ(c.reason, d.reason);
        }
        EXPECT_EQ(c.drop, d.dropOwnCall);
    }
}
