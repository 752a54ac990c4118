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
    bool beingAsked = false; // a dialog for the caller's address is open
};

AdmissionDecision Decide(const Case &c)
{
    TalkRequest req = {};
    std::memcpy(req.word, c.word, 4);
    std::strcpy(req.user, c.user);
    req.count = c.count;
    req.version = c.version;
    AdmissionInput in = {};
    in.request = &req;
    in.localUser = "alice";
    in.callerBlocked = c.blocked;
    in.alreadyConnected = c.connected;
    in.connectionCount = c.connections;
    in.pendingConnections = c.pending;
    in.requestDialogs = c.dialogs;
    in.answerMachineOn = c.answering;
    in.refuseChatRequests = c.refuseSetting;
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
