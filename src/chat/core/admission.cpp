#include "chat/core/admission.h"

#include <cstring>

#include "chat/core/nack_reasons.h"
#include "chat/core/peer_versions.h"

static char FoldCase(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// Order of two texts with A-Z folded to a-z, as bytes without sign.
static int CompareNoCase(const char *a, const char *b)
{
    a = a ? a : "";
    b = b ? b : "";
    while (*a && FoldCase(*a) == FoldCase(*b)) {
        a++;
        b++;
    }
    unsigned char x = (unsigned char)FoldCase(*a), y = (unsigned char)FoldCase(*b);
    return x < y ? -1 : x > y ? 1 : 0;
}

// Network order as it lies in memory, read as a number.
static uint32_t NetworkValue(uint32_t networkOrder)
{
    uint8_t b[4];
    std::memcpy(b, &networkOrder, sizeof(b));
    return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
}

bool SameTextNoCase(const char *a, const char *b)
{
    if (!a || !b)
        return a == b;
    return CompareNoCase(a, b) == 0;
}

bool KeepOwnCrossingCall(const char *ownAddress, uint32_t ownCallId, const char *callerAddress,
                         uint32_t callerCallId)
{
    int order = CompareNoCase(ownAddress, callerAddress);
    if (order)
        return order < 0;
    return NetworkValue(ownCallId) <= NetworkValue(callerCallId);
}

bool OwnCrossingCallStands(bool ownRequestOut, const char *ownAddress, uint32_t ownCallId,
                           const TalkRequest &caller)
{
    return ownRequestOut && KeepOwnCrossingCall(ownAddress, ownCallId, caller.address, caller.id);
}

static AdmissionDecision Refuse(uint32_t reason, bool writeLog = false)
{
    AdmissionDecision d = {};
    d.action = ADMIT_REFUSE;
    d.reason = reason;
    d.writeLog = writeLog;
    return d;
}

AdmissionDecision DecideTalkAdmission(const AdmissionInput &in)
{
    const TalkRequest &req = *in.request;
    if (!SameTextNoCase(req.user, in.localUser ? in.localUser : ""))
        return Refuse(NACK_WRONG_USER);
    if (in.callerBlocked)
        return Refuse(NACK_CHAT_REFUSED);
    // A second connection to the same peer would show every line twice and
    // could be opened round and round by LIST introductions.
    if (in.alreadyConnected)
        return Refuse(NACK_CHAT_REFUSED);
    bool yieldOwnCall = false;
    if (in.crossingCall) {
        if (OwnCrossingCallStands(in.ownRequestOut, in.ownAddress, in.ownCallId, req))
            return Refuse(NACK_CHAT_REFUSED);
        yieldOwnCall = true;
    }
    // Our user is calling this very peer: the setting that refuses callers
    // does not refuse the call ours gives way to, or neither would stand.
    bool refuse = in.refuseChatRequests && !yieldOwnCall;

    // Counted in 32 bits: the caller's count is a 16-bit field that a peer
    // fills as it likes, and a sum that wrapped would slip past the limit.
    uint32_t open = in.connectionCount + in.pendingConnections + in.requestDialogs;
    // The call we give up leaves its place to the one we take.
    if (yieldOwnCall && in.connectionCount)
        open--;
    if (open >= MAX_CONNECTIONS)
        return Refuse(NACK_NO_ROOM);
    uint32_t group = uint32_t(req.count) + open;
    if ((req.version == PEER_VERSION_SMALL_GROUP_A || req.version == PEER_VERSION_SMALL_GROUP_B) &&
        group > SMALL_GROUP_LIMIT)
        return Refuse(NACK_GROUP_TOO_BIG);
    if (req.version >= PEER_VERSION_GROUP_LIMIT && group > MAX_CONNECTIONS)
        return Refuse(NACK_GROUP_TOO_BIG);

    bool automatic = IsAutomaticTalk(req.word);
    if (automatic && in.answerMachineOn)
        return Refuse(NACK_CHAT_REFUSED);

    AdmissionDecision d = {};
    d.minorNotice = IsMinorTalk(req.word);
    d.dropOwnCall = yieldOwnCall;
    // An automatic call follows an introduction, which only a connected
    // peer can make: our own calls that still connect or wait for their
    // answer, and callers our answering machine took, introduce nobody.
    // Without such a peer the call is logged and asked for like one the
    // caller placed.
    if (automatic && in.liveConnections > 0) {
        // The user who refuses chat requests refuses the automatic ones too:
        // otherwise any peer could join by sending AUTO instead of TALK.
        if (refuse)
            return Refuse(NACK_CHAT_REFUSED);
        d.action = ADMIT_ACCEPT;
        return d;
    }
    d.writeLog = true;
    if (in.answerMachineOn && req.version >= PEER_VERSION_ANSWER) {
        d.action = ADMIT_ACCEPT;
        d.answeringMachine = true;
        return d;
    }
    if (refuse)
        return Refuse(NACK_CHAT_REFUSED, true);
    // One question per caller at a time: a burst of requests from one
    // caller would otherwise stack a dialog on the user for each.  Another
    // user@host from the same address (people behind one router) is
    // another caller and is asked about in turn.
    if (in.callerBeingAsked)
        return Refuse(NACK_CHAT_REFUSED, true);
    d.action = ADMIT_ASK_USER;
    return d;
}

AcceptancePlan PlanTalkAcceptance(const TalkRequest &req, bool answerMachineOn, uint32_t connectionCount)
{
    AcceptancePlan p = {};
    p.minor = IsMinorTalk(req.word);
    p.tellWhiteboard = req.version >= PEER_VERSION_WHITEBOARD;
    if (!answerMachineOn) {
        p.sendAgeInfo = true;
        p.sendRemoteInfo = req.version >= PEER_VERSION_RINF;
        p.sendColors = req.version >= PEER_VERSION_COLOR;
        if (!IsAutomaticTalk(req.word) && connectionCount > 1)
            p.introduceCount = connectionCount - 1;
    } else if (req.version >= PEER_VERSION_ANSWER) {
        p.sendAnswer = true;
    }
    return p;
}
