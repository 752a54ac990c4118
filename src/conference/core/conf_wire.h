// The conference protocol's bytes: the join request that a member sends to
// the host's command port, the packets of the conference stream that runs
// on the connection afterwards, and the byte-by-byte collector that cuts
// the stream into packets.
//
// Member ids are IPv4 addresses kept as WinSock keeps them (network order
// copied into a u32 unchanged); lengths, flags and versions are
// little-endian numbers.  No Windows in here.
#pragma once

#include <cstddef>
#include <cstdint>

enum : uint32_t {
    CONF_JOIN_SIZE = 298,
    CONF_HEADER_SIZE = 8,
    CONF_LINE_HEADER = 12,     // CDAT, CPDT, CWEL before the text
    CONF_HOST_INFO_SIZE = 248, // MINF
    CONF_MEMBER_SIZE = 244,    // CADD, CRMV
    CONF_COLOR_SIZE = 14,      // CCLR
    CONF_ID_SIZE = 12,         // CPRV, DFLW
    CONF_MAX_PACKET = 2048,    // longer packets are skipped
    CONF_MAX_LINE = 1023,      // characters of one typed line
    // From this version on, joiners and hosts send their text colour.
    CONF_COLOR_VERSION = 2304,
    CONF_PROGRAM_VERSION = 3005,
    CONF_MAX_MEMBERS = 75,     // connections of one hosted conference
    CONF_WELCOME_MAX = 255,    // characters of a welcome message
};

// ---- send queues --------------------------------------------------------------
//
// A member that falls behind may miss lines, but not the packets that tell
// it who is there and what the conference does: without them it would show
// a wrong conference for good.  So lines fill a queue only up to its line
// room, and the room above is kept for those packets (conf_queue.h).  A
// hosted member's queue keeps room for whatever a full conference can
// change while the member reads nothing: the greeting of a newcomer (MINF,
// the longest welcome); a waiting CADD for each other member there, and a
// CRMV for each that left after its CADD went out (no more than were there
// when the oldest waiting CRMV was queued), one more of either partly
// sent; a waiting colour change per member id between two CADDs or CRMVs
// of that id, for the members there, those that left and the host, one
// more partly sent (changes kept apart by the member's own lines lie
// within the line room); a few display marks; and the keep-alive query, one
// waiting and one partly sent.  A joined member's queue keeps room for a
// few of its own mode changes and its keep-alive query.
enum : uint32_t {
    CONF_HOST_LINE_ROOM = 14336,
    CONF_MEMBER_LINE_ROOM = 2048,
    CONF_GREETING_SIZE = CONF_HOST_INFO_SIZE + (CONF_MAX_MEMBERS - 1) * CONF_MEMBER_SIZE + CONF_LINE_HEADER +
                         CONF_WELCOME_MAX,
    CONF_MEMBERSHIP_ROOM = CONF_HOST_INFO_SIZE + CONF_LINE_HEADER + CONF_WELCOME_MAX +
                           (2 * (CONF_MAX_MEMBERS - 1) + 1) * CONF_MEMBER_SIZE +
                           (4 * (CONF_MAX_MEMBERS - 1) + 3) * CONF_COLOR_SIZE + (16 + 2) * CONF_HEADER_SIZE,
    CONF_HOST_QUEUE_SIZE = CONF_HOST_LINE_ROOM + CONF_MEMBERSHIP_ROOM + 2,
    CONF_MEMBER_QUEUE_SIZE = CONF_MEMBER_LINE_ROOM + 256,
};
// The packets a receiver must not miss: membership (MINF, CADD, CRMV),
// colours (CCLR), the welcome (CWEL), the display marks (DBGN, DEND), a
// member's private target and follow switch at the host (CPRV, CNPV,
// DFLW) and the keep-alive query (QCON: a member that reads, however
// slowly, is not to be taken for gone).  Lines, URLs and keep-alive
// answers may be dropped.
bool ConfPacketMustArrive(const uint8_t *packet, size_t size);
// The queueing rule: a packet of length bytes joins a queue that holds
// queued bytes while room - (length + 2) > queued.  room is the line room
// for a packet that may be dropped, the whole capacity for one that must
// arrive.
bool ConfPacketFits(uint32_t queued, uint32_t length, uint32_t room);

// ---- the join request -------------------------------------------------------

struct ConfJoinRequest {
    bool minor;             // KCNF rather than CONF
    uint32_t requestId;     // network order
    uint32_t version;
    char confUser[49];      // the conference server ID's user name
    char address[200];      // the joiner's "user@host"
    bool follows;           // flag bit 0
    char handle[31];
    uint8_t colour;
};

// 298 bytes, zero-filled, word CONF.
void BuildConfJoinRequest(const ConfJoinRequest &r, uint8_t out[CONF_JOIN_SIZE]);
// False when the request is shorter than 298 bytes or its word is neither
// CONF nor KCNF.  Every text ends with a NUL inside its field.
bool ParseConfJoinRequest(const uint8_t *data, size_t size, ConfJoinRequest *r);
// "user@host" split at the first '@' (user at most 48, host at most 149
// characters); without an '@' both are the text cut to 48 characters.
void SplitJoinAddress(const char *address, char user[49], char host[150]);

// ---- the packets -------------------------------------------------------------

// A line packet (CDAT, CPDT, CWEL) of 12 + n bytes; 0 when it does not fit
// in cap.
size_t BuildConfLine(const char word[4], uint32_t memberId, const char *text, uint32_t n, uint8_t *out,
                     size_t cap);
struct ConfIdentityFields {
    uint32_t memberId;
    const char *handle;
    const char *user;
    const char *host;
    uint8_t colour;
};
// MINF: 248 bytes.
void BuildConfHostInfo(bool unmoderated, const ConfIdentityFields &f, uint32_t version,
                       uint8_t out[CONF_HOST_INFO_SIZE]);
// CADD (handle and colour filled) or CRMV (id, user and host only): 244.
void BuildConfMember(const char word[4], const ConfIdentityFields &f, uint8_t out[CONF_MEMBER_SIZE]);
// CCLR: 14 bytes.
void BuildConfColor(uint32_t memberId, uint8_t colour, uint8_t out[CONF_COLOR_SIZE]);
// A packet of a word and one u32: CPRV (a member id, as received) or DFLW
// (a number, little-endian).
void BuildConfId(const char word[4], uint32_t value, uint8_t out[CONF_ID_SIZE]);
// A header-only packet (CNPV, QCON, QAFR, DBGN, DEND).
void BuildConfHeader(const char word[4], uint8_t out[CONF_HEADER_SIZE]);

// What a complete packet asks for on this side.
enum ConfPacketKind {
    CONF_PACKET_DROP,
    CONF_PACKET_LINE,       // CDAT (both sides), CPDT and CWEL (joined)
    CONF_PACKET_MEMBER_ADD, // CADD, joined
    CONF_PACKET_MEMBER_REMOVE,
    CONF_PACKET_HOST_INFO,
    CONF_PACKET_QUERY,      // QCON: answer QAFR
    CONF_PACKET_ANSWER,     // QAFR
    CONF_PACKET_FOLLOW,     // DFLW, hosting
    CONF_PACKET_DISPLAY,    // DBGN, DEND, DURL, joined
    CONF_PACKET_PRIVATE,    // CPRV, hosting
    CONF_PACKET_PUBLIC,     // CNPV, hosting
    CONF_PACKET_COLOR,      // CCLR, both
};
// By word, the packet's size against what its handler reads, and the
// direction (a packet that is not meant for this side is dropped).
ConfPacketKind ClassifyConfPacket(const uint8_t *packet, size_t size, bool hosting);

// Fields of received packets; the caller has classified the packet.
struct ConfLineView {
    bool isPrivate; // CPDT
    bool isWelcome; // CWEL
    uint32_t memberId;
    const uint8_t *text;
    uint32_t n;
};
ConfLineView ReadConfLine(const uint8_t *packet, size_t size);
// The line with its text copied into text (at most cap bytes) and CR, LF
// and NUL replaced by spaces: a received line is one line wherever it goes
// (pane, relay, log, speech), so nobody can make it end early or begin a
// forged "Name> " line of its own.  The view's text points into text.
ConfLineView CleanConfLine(const ConfLineView &line, uint8_t *text, size_t cap);
// The byte a received line or name shows in place of c: a space for CR, LF
// and NUL, c itself otherwise.
char ConfLineByte(char c);
// A peer's handle, user or host as it is kept: its line breaks become
// spaces, so that a name never carries one into a pane, the input line
// (a double-click puts a name there), a status text, a title or the log.
void ConfCleanName(char *name);
struct ConfMemberFields {
    uint32_t memberId;
    char handle[31];
    char user[49];
    char host[150];
    bool hasColour;
    uint8_t colour;
};
// CADD and CRMV; the colour is taken only when the packet holds it.
void ReadConfMember(const uint8_t *packet, size_t size, ConfMemberFields *f);
struct ConfHostInfoFields {
    bool unmoderated;
    char handle[31];
    bool hasColour; // 248 bytes or more: colour and version
    uint8_t colour;
    uint32_t version;
};
void ReadConfHostInfo(const uint8_t *packet, size_t size, ConfHostInfoFields *f);
// The u32 at offset 8 as it travels (member ids) and the colour of CCLR.
uint32_t ReadConfId(const uint8_t *packet, size_t size);
uint32_t ReadConfNumber(const uint8_t *packet, size_t size);
uint8_t ReadConfColor(const uint8_t *packet, size_t size);

// ---- the collector -------------------------------------------------------------

// One connection's receiver: the header is kept here, the body goes into a
// block that the caller provides once the header says how long it is.
struct ConfCollector {
    uint8_t header[CONF_HEADER_SIZE];
    uint32_t bytes;  // of the current packet so far
    uint32_t length; // stated length, once the header is complete
    uint32_t skip;   // 1 while an oversized or unstored packet is thrown away
};

enum ConfCollectResult {
    CONF_COLLECT_MORE,       // keep feeding
    CONF_COLLECT_NEED_BLOCK, // allocate length bytes and call ConfCollectorBody (or ConfCollectorSkip)
    CONF_COLLECT_PACKET,     // a packet is complete (ConfCollectedPacket)
    CONF_COLLECT_SKIPPED,    // a packet was thrown away whole
};
ConfCollectResult ConfCollectByte(ConfCollector *c, uint8_t *block, uint8_t byte);
// The block of length bytes for the body: the header is copied into it.
void ConfCollectorBody(ConfCollector *c, uint8_t *block);
// No block: the rest of the packet is thrown away.
void ConfCollectorSkip(ConfCollector *c);
// The complete packet: the header alone for a stated length of 8 or less,
// else the block.  The collector is ready for the next packet afterwards.
const uint8_t *ConfCollectedPacket(ConfCollector *c, const uint8_t *block, uint32_t *size);
