// The chat stream: typed bytes one per key, and in-band records behind the
// two bytes FF 02.  This is the Windows-free half: the send queue's rule,
// the receiving escape state machine with the assembly of in-band records,
// and the table of every in-band word with its size rule.
#pragma once

#include <cstddef>
#include <cstdint>

#include "chat/core/owners.h"

// ---- Sending ----------------------------------------------------------------------
//
// A queue holds typed bytes and whole framed records.  Whatever is appended
// goes in whole or not at all, and at least one byte always stays free
// behind it; a record that does not fit is dropped silently.

constexpr uint32_t SEND_QUEUE_CAPACITY = 1024;

constexpr uint8_t STREAM_ESCAPE = 0xFF;
constexpr uint8_t ESCAPE_LITERAL = 0x00; // FF 00: a typed 0xFF, which the peer drops
constexpr uint8_t ESCAPE_KEY = 0x01;     // FF 01 x: reserved
constexpr uint8_t ESCAPE_RECORD = 0x02;  // FF 02: an in-band record follows

// True when n more bytes fit with a byte to spare.
bool QueueHasRoom(uint32_t used, uint32_t capacity, size_t n);

// Appends FF 02 and the record of `size` bytes when it fits; false, queue
// unchanged, when it does not.
bool QueueInbandRecord(uint8_t *queue, uint32_t capacity, uint32_t *used, const void *record, size_t size);

// Appends one typed byte; 0xFF goes as the pair FF 00, both bytes or none,
// so an escape is never split from its second byte.
bool QueueTypedByte(uint8_t *queue, uint32_t capacity, uint32_t *used, uint8_t byte);

// After a send call took `sent` bytes: the unsent rest moves to the front.
void DropSentBytes(uint8_t *queue, uint32_t *used, uint32_t sent);

// ---- Receiving ---------------------------------------------------------------------

// The part of an in-band record that the receiver keeps; longer records are
// counted through and skipped.
constexpr uint32_t INBAND_BLOCK_SIZE = 472;
// A stated length above this cannot be a record of this protocol: the
// stream is out of step and the connection has to go.
constexpr uint32_t MAX_INBAND_LENGTH = 65535;

enum EscapeState : uint32_t {
    ESCAPE_NONE = 0,    // text
    ESCAPE_SEEN = 1,    // after FF
    ESCAPE_IN_KEY = 2,  // after FF 01
    ESCAPE_IN_RECORD = 3, // inside a record after FF 02
};

// Plain data, kept in the connection's record and zero-filled with it.  The
// record block lives here rather than being allocated at a record's first
// byte: an allocation that failed would drop the machine back to text mode
// and show the rest of the record as characters.
struct ChatStreamState {
    uint32_t escape;                  // EscapeState
    uint32_t count;                   // bytes of the current record, the unstored ones too
    uint32_t expected;                // its whole length once 8 bytes are in, else 0
    uint8_t block[INBAND_BLOCK_SIZE]; // its first bytes, zero behind what arrived
};

enum StreamEventKind {
    STREAM_NOTHING,  // the byte was swallowed (escape, part of a record)
    STREAM_TEXT,     // event.byte is text for the pane
    STREAM_KEY,      // event.byte followed FF 01: reserved, ignored by the window
    STREAM_RECORD,   // a complete record: event.record, event.length bytes
    STREAM_SKIPPED,  // a record read through and discarded (unknown word, or longer than the block)
    STREAM_ERROR,    // impossible stated length: close the connection
};

struct StreamEvent {
    StreamEventKind kind;
    uint8_t byte;          // STREAM_TEXT, STREAM_KEY
    uint32_t word;         // STREAM_RECORD, STREAM_SKIPPED, STREAM_ERROR: wire::WordValue form
    // STREAM_RECORD: the record's bytes in the state's block.  They stay
    // there only until the next byte is parsed: a handler that keeps the
    // record, or that runs a modal loop (in which more bytes of the same
    // connection arrive), works on a copy of its own.
    const uint8_t *record;
    uint32_t length;       // STREAM_RECORD, STREAM_SKIPPED: bytes of the record; STREAM_ERROR: the stated length
};

void ResetChatStream(ChatStreamState *s);

// Feeds one received byte through the escape state machine and the record
// assembly.  A record's bytes are held zero-filled behind what arrived, so a
// record shorter than its layout reads as zeros in its missing fields.
StreamEvent FeedChatByte(ChatStreamState *s, uint8_t byte);

// ---- The in-band words --------------------------------------------------------------

struct InbandWordInfo {
    char word[5];
    uint16_t size;       // fixed size; 0: the u32 total length at offset 4 says
    bool ownsBlock;      // the handler keeps the record: hand it a block of its own
    RecordOwner owner;   // who reads the record's content: the chat code itself, or the
                         // subsystem that registers the word's handler
    uint32_t minVersion; // the sender offers it only to peers of this version or later (0: all)
    bool neverSent;      // only read, for old peers' sake
};

extern const InbandWordInfo InbandWords[];
extern const size_t InbandWordCount;

// The entry of the word in the first four bytes, or null for a word not in
// the table (such a record is read through by its length and discarded).
const InbandWordInfo *FindInbandWord(const uint8_t *word);
