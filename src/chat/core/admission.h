// The callee's decision on an incoming chat request, as a pure function:
// the window code gathers what it knows (counts, the blocking book's answer,
// the answering machine, the setting) and acts on the result (NACK, the
// Chat Request dialog, acceptance), so the order of the checks lives in one
// place that tests can reach.
#pragma once

#include <cstdint>

#include "chat/core/cmdport.h"

// At most this many chat connections at once.
constexpr uint32_t MAX_CONNECTIONS = 6;
// Old peers (versions 140 and 150) keep their whole group within this.
constexpr uint32_t SMALL_GROUP_LIMIT = 4;

struct AdmissionInput {
    const TalkRequest *request;
    const char *localUser;       // the local user name
    bool callerBlocked;          // the caller's user@host is in the call-blocking book
    bool alreadyConnected;       // a connection to the caller exists (see FindPeerConnection)
    // Our own call to the caller is still waiting for its answer: the two
    // copies called each other at the same moment.
    bool crossingCall;
    bool ownRequestOut;          // that call's TALK or AUTO has been sent
    const char *ownAddress;      // the "user@host" our own chat requests carry
    uint32_t ownCallId;          // the id of our waiting call, network order
    uint32_t connectionCount;    // chat connection records, our unanswered calls among them
    uint32_t liveConnections;    // connected peers, answering-machine connections not counted
    uint32_t pendingConnections; // chat windows being created right now
    uint32_t requestDialogs;     // Chat Request dialogs now open
    bool answerMachineOn;
    bool refuseChatRequests;     // incoming chat requests are set to be refused
    bool callerBeingAsked;       // a Chat Request dialog asks about this caller (user@host and address)
};

enum AdmissionAction {
    ADMIT_REFUSE,   // send NACK with the reason; the socket is left for the caller to close
    ADMIT_ASK_USER, // ask with the Chat Request dialog; No or no answer: NACK 15
    ADMIT_ACCEPT,   // accept without asking
};

struct AdmissionDecision {
    AdmissionAction action;
    uint32_t reason;       // ADMIT_REFUSE: the NACK reason
    bool writeLog;         // append the request to the request log first (TALK, KTLK past the counts,
                           // and AUTO, KAUT while no connection is open)
    bool answeringMachine; // the answering machine takes the call (ANSR, answering-machine connection)
    bool minorNotice;      // once accepted: "You are connected to a minor."
    bool dropOwnCall;      // close our own waiting call to the caller before going on
};

AdmissionDecision DecideTalkAdmission(const AdmissionInput &in);

// When two copies call each other at once, each sees the other's request
// while its own call waits, and neither can ask the other which call to
// keep.  Both must decide on values that both hold alike, whatever address
// translation lies between them or whichever of their addresses they see:
// the two callers' "user@host" texts (each copy's own, and the one in the
// other's request) and, when those are the same without regard to case,
// the two call ids.  The call placed by the lower one stands: its caller
// keeps it and refuses the incoming call; the other copy accepts the
// incoming call and drops its own.  Ids in network order.  When both
// texts and ids are the same nothing tells the calls apart, and the own
// call is kept.
bool KeepOwnCrossingCall(const char *ownAddress, uint32_t ownCallId, const char *callerAddress,
                         uint32_t callerCallId);

// Whether our own waiting call stands against the caller's crossing one.
// Only a call whose request is out is weighed by KeepOwnCrossingCall: one
// still connecting always yields, for the caller's request in hand proves
// that its path works, while ours may never connect (a router that drops
// incoming connections), and the caller cannot be deciding on a request
// it never got, so the two copies still agree.
bool OwnCrossingCallStands(bool ownRequestOut, const char *ownAddress, uint32_t ownCallId,
                           const TalkRequest &caller);

// What goes out behind the PORT of an accepted chat request, in this order.
struct AcceptancePlan {
    bool sendAgeInfo;       // AGEI
    bool sendRemoteInfo;    // RINF
    bool sendColors;        // two COLR: the local history's base colour, then the current one
    uint32_t introduceCount; // SendConnectionList(new connection, n) when not 0
    bool sendAnswer;        // ANSR, and mark the connection as an answering-machine one
    bool tellWhiteboard;    // the whiteboard manager learns of the peer
    bool minor;             // set the connection's minor flag
};

// connectionCount counts the new connection already.
AcceptancePlan PlanTalkAcceptance(const TalkRequest &req, bool answerMachineOn, uint32_t connectionCount);

// Case-insensitive equality of two texts, single-byte letters A-Z only, as
// user names are compared.
bool SameTextNoCase(const char *a, const char *b);
