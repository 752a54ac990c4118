// Packets exchanged with the directory servers: the global server's
// register and lookup requests and their replies, and the local (VELD)
// server's length-prefixed register and lookup packets and their replies.
//
// Replies are gathered by readers that ask the socket for no more than the
// reply still lacks, so a server's extra bytes are never consumed, and that
// never trust a stated length beyond the few fields the program reads.
// The readers are plain records: all-zero is a valid "nothing yet" state,
// so they may live in a zero-filled context block.
#pragma once

#include <cstddef>
#include <cstdint>

enum : uint16_t {
    GLOBAL_SERVER_PORT = 23213,
    VELD_SERVER_PORT = 13224,
};

enum : size_t {
    REGS_SIZE = 278,             // GlobalRegisterRequest
    GLOBAL_REPLY_SIZE = 12,      // reply to REGS; least reply to RQST
    GLOBAL_LOOKUP_REPLY_MAX = 14,
    RQST_SIZE = 264,             // GlobalLookupRequest
    DIR_ADDRESS_TEXT = 256,      // user@host field of REGS and RQST
    VELD_HEADER_SIZE = 26,
    VELD_REPLY_FIELDS = 10,      // a VELD reply's fields end here
};

// VELD packet types.
enum : uint8_t {
    VELD_REGISTER = 0,
    VELD_REGISTER_PROFILE = 1,
    VELD_LOOKUP = 2,
    VELD_REFRESH = 4,
};
enum : uint8_t { VELD_STATUS_DECLINED = 21 };

// Kinds of registration attempt (the worker's mode).
enum : uint32_t {
    REG_MODE_REGISTER = 16,
    REG_MODE_REFRESH = 512,
    REG_MODE_SECONDARY = 1024,
};

struct UserRecord;

// ---- requests ----------------------------------------------------------

// REGS into buf (at least REGS_SIZE bytes).  counter is RequestCounter at
// connect time; it goes out in network order.  localDirect goes out as 0
// or 1.  Returns REGS_SIZE, or 0 when buf is too small.
size_t BuildGlobalRegister(uint8_t *buf, size_t size, uint32_t counter, uint32_t version, uint32_t localDirect,
                           const char *user, const char *host, const char *password);

// RQST into buf (at least RQST_SIZE bytes); counter as for REGS.
size_t BuildGlobalLookup(uint8_t *buf, size_t size, uint32_t counter, const char *user, const char *host);

// The register packet's type: with the profile when it changed (never for
// a secondary identity), else refresh for a refresh, else plain.
uint8_t VeldRegisterType(uint32_t mode, bool profileChanged);

// A VELD register packet of the given type.  profile supplies the handle
// and profile fields for type 1 (ignored otherwise).  Returns the packet's
// length; the packet is written only when size is at least that, so a
// first call with no buffer tells how much to allocate.  The low 16 bits
// of counter go out little-endian.
size_t BuildVeldRegister(uint8_t *buf, size_t size, uint8_t type, uint32_t counter, const char *appName,
                         uint16_t version, const char *user, const char *host, const char *password,
                         const UserRecord *profile);

// The VELD lookup packet; its sequence field carries the counter's high 16
// bits, most significant byte first.  Length and writing as above.
size_t BuildVeldLookup(uint8_t *buf, size_t size, uint32_t counter, const char *appName, uint16_t version,
                       const char *user, const char *host);

// ---- gathering replies -------------------------------------------------

// A global server's reply: complete once `least` bytes are there, and
// never more than `most` are read.
struct GlobalReplyReader {
    uint8_t data[GLOBAL_LOOKUP_REPLY_MAX];
    uint16_t have;
    uint16_t least;
    uint16_t most;

    void Start(size_t leastBytes, size_t mostBytes);
    // Bytes to ask the socket for now; 0 once complete.
    size_t Need() const;
    // Takes up to Need() of the bytes; returns how many it took.
    size_t Feed(const void *bytes, size_t n);
    bool Done() const { return least != 0 && have >= least; }
};

// A VELD reply: a u16 total length L (counting itself), then L - 2 bytes.
// Only the first VELD_REPLY_FIELDS bytes are kept; the rest is taken from
// the socket and dropped, so a huge stated length costs no memory.
struct VeldReplyReader {
    uint8_t head[VELD_REPLY_FIELDS];
    uint16_t length;
    uint32_t have;

    void Start();
    size_t Need() const;
    size_t Feed(const void *bytes, size_t n);
    bool Done() const { return have >= 2 && have >= length; }
};

// ---- reading replies ---------------------------------------------------

// What a registration reply says.
enum class RegReply {
    Accepted,
    AcceptedOutOfDate,
    DeclinedOutOfDate,
    DeclinedPassword,
    DeclinedBadPacket,
    ServerError,
    Declined,
    Malformed, // too short to carry its fields: acted on like no reply
};

RegReply ReadGlobalRegisterReply(const GlobalReplyReader &reply);

struct VeldRegisterResult {
    RegReply reply;
    uint16_t refreshInterval; // seconds, for an accepted reply; 0 = none
};
VeldRegisterResult ReadVeldRegisterReply(const VeldReplyReader &reply);

// The status text of a registration reply (0 for none), and the box that
// goes with it (0 for none).  veld picks the local server's texts.
int RegReplyStatusText(RegReply reply, bool veld);
int RegReplyBoxText(RegReply reply, bool veld);

// A refused identity is marked with a leading "*" on user and handle,
// each cut to its field.
void MarkRefusedIdentity(UserRecord *user);

// What a lookup reply says.
enum class LookupReply {
    Found,         // address holds the user's IPv4 address
    ResolveHost,   // all ones: resolve the host part with the name service
    NotInDatabase,
    Failed,        // any other refusal
    Malformed,     // too short to carry its fields
};

struct LookupResult {
    LookupReply reply;
    uint32_t address; // network order in memory, as the socket functions hold it
};

LookupResult ReadGlobalLookupReply(const GlobalReplyReader &reply);
LookupResult ReadVeldLookupReply(const VeldReplyReader &reply);

// The status text of a lookup reply (also the box's text for a refusal);
// 0 for a malformed reply, which the dialog treats as a failed lookup.
int LookupReplyText(LookupReply reply, bool veld);
