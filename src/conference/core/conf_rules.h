// The decisions of a conference that do not need a window: who may join,
// where a member's line goes, which lines the local user sees, and how a
// line is labelled.  No Windows in here.
#pragma once

#include <cstddef>
#include <cstdint>

// ---- admission ---------------------------------------------------------------

// What the host knows about a join request when it checks it.
struct ConfJoinFacts {
    bool blocked;          // the joiner's address is in the call-blocking book
    bool conferenceFound;  // a hosted conference of that user exists
    uint32_t connections;  // of that conference
    uint32_t openDialogs;  // its join-request dialogs open now
    uint32_t maxConnections;
    bool autoConnect;      // admit without asking
    bool minor;            // KCNF
    bool permitAllAges;
    bool joinerBeingAsked; // a join dialog for the same joiner is open (ConfSameJoiner)
};
// A request comes from the joiner that an open join dialog asks about: the
// same address and the same "user@host" (letter case aside).  Another user
// behind the same address is another joiner.
bool ConfSameJoiner(uint32_t address, const char *userHost, uint32_t askedAddress, const char *askedUserHost);
// The checks in their fixed order; ask is called only when the request gets
// that far and returns the user's answer (true Yes).  0 admits, otherwise
// the NACK reason.
uint32_t ConfJoinVerdict(const ConfJoinFacts &f, bool (*ask)(void *context), void *context);

// ---- reading at the host ----------------------------------------------------------

enum : uint32_t {
    // The relay output that what one read of a member brings may make.
    CONF_RELAY_PER_READ = 16384,
};
// The bytes one read of a member's socket takes at a host of `members`
// connections.  All it brings may go to every other member, and one thread
// serves them all, so the read shrinks as the conference grows: a read's
// relay work stays within CONF_RELAY_PER_READ whatever the member count,
// and what it leaves waits on the socket for the next read notification.
// At least one colour change, at most one longest packet.
uint32_t ConfHostReadSize(uint32_t members);

// ---- relay and display -----------------------------------------------------------

enum : uint32_t {
    CONF_PERSON_REMOVED = 1,
    CONF_PERSON_CHOSEN = 2,
    CONF_PERSON_HEAR = 8,
};

// Whether a line is shown in the local view: in choose mode only chosen
// speakers; otherwise all but removed ones.  A speaker without a person
// entry (hasEntry false) cannot be chosen, so choose mode hides it.
bool ConfLineShown(bool chooseMode, bool hasEntry, uint32_t personFlags);

enum ConfRelayKind {
    CONF_RELAY_NONE,
    CONF_RELAY_EVERYONE, // CDAT to every member but the speaker
    CONF_RELAY_ONE,      // CPDT to the member of the speaker's target
};
struct ConfRelayDecision {
    ConfRelayKind relay;
    bool show;     // in the host's Visitors pane
    bool speak;
    bool mark;     // "[P] " in front of the shown line
};
// A member's CDAT at the host.  target is the speaker's member target (0
// everyone, 1 the host, else a member id); targetExists tells whether a
// connection with that id exists.
ConfRelayDecision ConfHostRelay(bool moderated, bool chooseMode, uint32_t speakerFlags, uint32_t target,
                                bool targetExists);

// The display text of a received line: "[P] " when marked, the name cut to
// 10 characters (the welcome's name whole), "> ", then the n text bytes.
// Writes at most cap - 1 bytes and a NUL; returns the bytes written.
size_t ConfLineText(char *dst, size_t cap, bool mark, const char *name, bool nameWhole, const uint8_t *text,
                    uint32_t n);
// The name of a speaker: the handle, or "user@host" when it is empty.
void ConfSpeakerName(char *dst, size_t cap, const char *handle, const char *user, const char *host);
// The name prefix of a pane: the name cut to 10 characters and "> ".
void ConfNamePrefix(char *dst, size_t cap, const char *name);

// The first line of an input text: the bytes before the first CR or LF.
// found is false when the text has no line break yet.
size_t ConfFirstLine(const char *text, bool *found);
