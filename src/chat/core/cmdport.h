// The command port's packets: the 8-byte request header, the request words
// with their sizes, the step-by-step reading of one request as it arrives,
// the chat request (TalkRequest) and the PORT and NACK replies.
//
// Ids and IPv4 addresses are held the way WinSock holds them: the four bytes
// in network order, copied into a u32 unchanged.  So a connection id taken
// from a request compares equal to the record's id and can be echoed as it
// came, whatever the byte order of the machine.  Lengths, counts, versions
// and flags are numbers, little-endian on the wire.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/core/wire.h"
#include "chat/core/owners.h"

enum : uint32_t {
    REQUEST_HEADER_SIZE = 8,
    TALK_REQUEST_SIZE = 520,
    FILE_REQUEST_SIZE = 26,
    XFER_REQUEST_SIZE = 34,
    CONF_REQUEST_SIZE = 298,
    VOIC_REQUEST_SIZE = 10,
    PORT_REPLY_SIZE = 10,
    NACK_REPLY_SIZE = 12,
    // The bytes-read counter of a pending request is 16 bits wide.
    MAX_REQUEST_SIZE = 65535,
};

// An id or address field: four bytes in network order, kept as they travel.
uint32_t ReadNetU32(wire::Reader &r, size_t off);
void WriteNetU32(wire::Writer &w, size_t off, uint32_t netValue);

enum RequestKind {
    REQUEST_TALK,
    REQUEST_AUTO,
    REQUEST_KTLK,
    REQUEST_KAUT,
    REQUEST_FILE,
    REQUEST_XFER,
    REQUEST_PORT,
    REQUEST_VOIC,
    REQUEST_CONF,
    REQUEST_KCNF,
};

struct RequestWordInfo {
    char word[5];
    RequestKind kind;
    uint32_t size;  // the whole packet; 0: the u32 total length at offset 4 says
    uint32_t least; // with a stated length: the size of the record its handler reads
    RecordOwner owner; // the chat code handles the request itself, or routes it to the
                       // subsystem that registers its handler
};

extern const RequestWordInfo RequestWords[];
extern const size_t RequestWordCount;

// The entry of the word in the first four bytes, or null for a word that the
// command port does not take.
const RequestWordInfo *FindRequestWord(const uint8_t *word);

// The size of the whole packet that begins with this 8-byte header, or 0
// when the request must be refused: a word not in the table, or a stated
// length below what the handler reads or above MAX_REQUEST_SIZE.
uint32_t RequestPacketSize(const uint8_t header[REQUEST_HEADER_SIZE]);

// The request id of a complete packet (at offset 4, or at offset 8 for the
// words that state their length), network order as received.
uint32_t RequestIdOf(const RequestWordInfo &info, const uint8_t *packet, size_t size);

// ---- Reading one request -----------------------------------------------------
//
// The header is read one byte per receive call, so that nothing behind it is
// taken off the socket before the word is known; then the body is read with
// as few calls as the network allows:
//
//     while (p.size == 0) {               // header
//         recv one byte, or return;
//         switch (AddRequestHeaderByte(&p, b)) {
//         case REQUEST_REFUSED: close abortively, free the entry; return;
//         case REQUEST_HEADER_DONE: body = zero-filled block of p.size bytes;
//                                   StartRequestBody(&p, body); break;
//         default: break;
//         }
//     }
//     n = recv(body + p.bytesRead, RequestBodyMissing(&p));
//     if (AddRequestBodyBytes(&p, n) == REQUEST_COMPLETE) dispatch;

struct RequestProgress {
    uint16_t bytesRead;                    // header and body together
    uint8_t header[REQUEST_HEADER_SIZE];   // the first 8 bytes as they arrive
    uint16_t size;                         // the whole packet; 0 until the header is in
};

enum RequestStatus {
    REQUEST_INCOMPLETE,  // keep reading
    REQUEST_HEADER_DONE, // allocate the body of p.size bytes and start it
    REQUEST_COMPLETE,    // the body holds the whole request
    REQUEST_REFUSED,     // close abortively without a reply
};

RequestStatus AddRequestHeaderByte(RequestProgress *p, uint8_t byte);
// Copies the header into the first 8 bytes of the body (p->size bytes).
void StartRequestBody(const RequestProgress *p, uint8_t *body);
size_t RequestBodyMissing(const RequestProgress *p);
// Counts n bytes just received into the body.  More than were missing is a
// caller's error and refuses the request rather than overrun the count.
RequestStatus AddRequestBodyBytes(RequestProgress *p, size_t n);

// The XFER form (34 bytes) of an old-style 26-byte FILE request: total
// length 34, the transfer id, the size, the base name (at most 13
// characters, always NUL-ended whatever the peer sent) and flags 1 = file.
void ConvertFileRequest(const uint8_t *file, size_t fileSize, uint8_t xfer[XFER_REQUEST_SIZE]);

// ---- The chat request ----------------------------------------------------------

enum : uint16_t {
    CAP_HOME_PAGE = 1,
    CAP_PICTURE = 2,
    CAP_CONFERENCE = 4,
    CAP_PROFILE = 8,
};

struct TalkRequest {
    char word[5];       // "TALK", "AUTO", "KTLK" (minor's TALK) or "KAUT" (minor's AUTO)
    uint32_t id;        // the caller's connection id, network order
    char user[50];      // the requested user: the user part of the callee's address
    uint16_t count;     // TALK: the caller's connections, this one included; AUTO: 0
    uint32_t version;   // the caller's protocol version
    char subject[50];
    char handle[32];
    uint16_t caps;      // CAP_* flags
    char address[256];  // the caller's "user@host"
};

// The 520-byte request, zero-filled, texts cut to their fields.
void BuildTalkRequest(const TalkRequest &req, uint8_t out[TALK_REQUEST_SIZE]);
// False for fewer than 520 bytes or a word that is not a chat request;
// every text comes out NUL-ended within its field.
bool ParseTalkRequest(const uint8_t *data, size_t size, TalkRequest *req);

bool IsAutomaticTalk(const char *word); // AUTO, KAUT
bool IsMinorTalk(const char *word);     // KTLK, KAUT

// ---- Replies -----------------------------------------------------------------------

void BuildPortReply(uint8_t out[PORT_REPLY_SIZE], uint32_t id, uint16_t value);
void BuildNackReply(uint8_t out[NACK_REPLY_SIZE], uint32_t id, uint32_t reason);

// How long the reply whose first `have` bytes are in data is in all: 12 for
// a NACK (known once its word is in), else 10.  The caller reads exactly
// that much, so the stream bytes queued behind a PORT stay on the socket.
size_t ReplyLength(const uint8_t *data, size_t have);

struct Reply {
    bool nack;
    uint32_t id;    // network order, as received
    uint32_t value; // PORT: the u16 value; NACK: the reason code
};

// False when fewer bytes than ReplyLength are given.
bool ParseReply(const uint8_t *data, size_t size, Reply *reply);

enum TalkReplyOutcome {
    TALK_REPLY_BAD,      // short, or not the id we sent: "Bad TALK port packet received."
    TALK_REPLY_ACCEPTED, // any word but NACK accepts
    TALK_REPLY_REFUSED,  // NACK, reason in *reason
};

TalkReplyOutcome EvaluateTalkReply(const uint8_t *data, size_t size, uint32_t sentId, uint32_t *reason);
