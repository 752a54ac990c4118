// The records and rules of file and picture transfers that need no
// Windows: the request in its two wire forms, the reply a sender waits
// for, the names a request announces and the names a receiver may use,
// and the counting of the transfer time-outs.
//
// Ids are kept the way WinSock keeps them: four bytes in network order
// copied into a u32 unchanged (see chat/core/cmdport.h).  Sizes and flags
// are little-endian numbers on the wire.
#pragma once

#include <cstddef>
#include <cstdint>

enum : uint32_t {
    XFER_RECORD_SIZE = 34,
    FILE_RECORD_SIZE = 26,
    XFER_NAME_FIELD = 14, // 13 characters and a NUL
    TRANSFER_PIECE = 1024,
    // A peer's picture is refused above this many bytes.
    MAX_PICTURE_BYTES = 10240,
    // The data connection's time-outs, in ticks.
    TRANSFER_REPLY_TICKS = 45,
    TRANSFER_DATA_TICKS = 60,
    // A receiver asks its user for up to 90 ticks before it answers (and
    // then perhaps whether to replace the file): a file send waits for the
    // reply longer than that, whatever the receiver's version.  A picture
    // request asks nobody and keeps TRANSFER_REPLY_TICKS.
    TRANSFER_ANSWER_TICKS = 120,
    // A picture is taken only from a peer that was asked for it (a GPIC went
    // to it) this many milliseconds ago or less.
    PICTURE_ASK_MILLIS = 90000,
    PICTURE_ASKS_KEPT = 8,
    // The longest key a peer's address makes in the saved-pictures section.
    PICTURE_KEY_MAX = 200,
    // Peers from this version on take the XFER form of a file request.
    XFER_PEER_VERSION = 172,
};

// Kind flags of a request.
enum : uint32_t {
    TRANSFER_KIND_FILE = 1,
    TRANSFER_KIND_PICTURE = 2,
};

struct TransferRequest {
    uint32_t id;    // network order
    uint32_t size;  // bytes announced
    char name[XFER_NAME_FIELD];
    uint32_t flags; // TRANSFER_KIND_*
};

// The 34-byte XFER and the 26-byte FILE form, zero-filled, the name cut to
// 13 characters.
void BuildXferRecord(const TransferRequest &request, uint8_t out[XFER_RECORD_SIZE]);
void BuildFileRecord(const TransferRequest &request, uint8_t out[FILE_RECORD_SIZE]);

// Reads either form; a FILE record comes out with flags 1.  False for a
// record shorter than its form or another word.  The name always ends
// within its field, whatever the peer sent.
bool ParseTransferRequest(const uint8_t *data, size_t size, TransferRequest *request);

// The name a send announces: the part of the path after its last
// backslash, else after its last colon, else the whole path; cut to 13
// characters.
void AnnouncedName(const char *path, char out[XFER_NAME_FIELD]);

// The name under which a received file may be written: the part after the
// last backslash, slash or colon of the announced name, without the dots
// and spaces at its end (which the file system would drop).  False, with
// out empty, when nothing usable is left: an empty name, dots and spaces
// only, a device name ("CON", "lpt1.txt"), or a character that a file name
// cannot hold.
bool ReceivedBaseName(const char *announced, char *out, size_t cap);

// Whether a file of this name, lying in a folder the program loads or
// starts code from, could run as code: a library, program, driver or
// script by its extension (.dll .exe .com .scr .cpl .ocx .drv .sys .pif
// .bat .cmd), or one of the program's own files by name.  Letter case
// does not count, nor the dots and spaces at the end, which the file
// system drops.
bool IsCodeFileName(const char *name);

// Whether two folders, each given as a full path, are one: letter case
// (A to Z; the caller folds any other letters alike), the separator's
// form, runs of separators, separators at the end and the \\?\ prefix
// do not count.  An empty path is no folder.
bool SameFolderPath(const char *a, const char *b);

// The file a receive writes into until exactly the announced size has
// arrived, in the download directory: "~mvk-", eight hex digits and
// ".partial", or where a long directory leaves no room for that, the short
// form "~mvk", the digits and ".p".  Either is longer than any name a
// request can announce, so no received file is ever taken for one.
enum : uint32_t {
    PARTIAL_NAME_LENGTH = 21,
    PARTIAL_SHORT_NAME_LENGTH = 14,
};
static_assert(uint32_t(PARTIAL_SHORT_NAME_LENGTH) > uint32_t(XFER_NAME_FIELD) - 1,
              "a received name is never as long as a partial file's");
// The partial file name of a serial number, in its long or short form.
void PartialFileName(uint32_t serial, bool shortForm, char out[PARTIAL_NAME_LENGTH + 1]);
// True for exactly the names PartialFileName makes (hex digits of either
// case, as a file system that ignores case may show them).
bool IsPartialFileName(const char *name);

// The name under which a complete file is kept when its own name cannot be
// taken: "stem (n).ext" of the base name ("notes (1).txt", "README (2)").
// False when it does not fit cap.
bool KeptFileName(const char *base, uint32_t n, char *out, size_t cap);

// What a sender makes of the reply read on its data connection.
enum TransferReplyOutcome {
    TRANSFER_REPLY_BAD,      // not 10 or 12 bytes, or another id: keep waiting
    TRANSFER_REPLY_ACCEPTED, // PORT
    TRANSFER_REPLY_REFUSED,  // anything else; the reason code in *reason
};
TransferReplyOutcome EvaluateTransferReply(const uint8_t *data, size_t size, uint32_t id, uint32_t *reason);
// How many more bytes the reply that begins with these n bytes needs
// before it can be judged: a reply may arrive in several pieces.  10 in
// all, 12 once the word reads NACK.
size_t TransferReplyMissing(const uint8_t *have, size_t n);

// Which text a refusal shows.
enum RefusalText {
    REFUSAL_BUSY,
    REFUSAL_CANNOT_START,
    REFUSAL_DECLINED,
};
RefusalText FileRefusalText(uint32_t reason);
RefusalText PictureRefusalText(uint32_t reason);

// One tick of a time-out: true when the count had already reached the
// limit before this tick (the 46th tick for a limit of 45); the count goes
// up either way.
bool TickTimesOut(uint32_t *ticks, uint32_t limit);

// How many bytes a receive asks for next: the smaller of the room it reads
// into and what is still missing, so that no more than announced is ever
// taken off the connection.
uint32_t ReceiveBytesWanted(uint32_t size, uint32_t done, uint32_t room);

// The key under which a saved picture of the peer user@host is recorded in
// the settings file: the address with every character that could end the
// key, start a section or a comment, or break the line ("=", "[", "]",
// ";", control characters) turned into "_", cut to PICTURE_KEY_MAX.
void PictureKey(const char *user, const char *host, char *out, size_t cap);

// The peers this copy asked for their picture, and when (milliseconds of a
// clock that may wrap).  A received picture is taken only from one of them.
struct PictureAsks {
    uint32_t address[PICTURE_ASKS_KEPT]; // IPv4, network order; 0 = free
    uint32_t when[PICTURE_ASKS_KEPT];
};
// Notes an ask; the oldest entry makes room when all are taken.
void NotePictureAsk(PictureAsks *asks, uint32_t address, uint32_t now);
// True, and the ask is used up, when the peer was asked within
// PICTURE_ASK_MILLIS.
bool TakePictureAsk(PictureAsks *asks, uint32_t address, uint32_t now);
