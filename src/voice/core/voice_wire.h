// The voice call's records: the in-band signalling records (VUDP, VEND,
// VXHD, VHAK), the 472-byte datagram, the datagram being filled and the
// queue of whole datagrams waiting to be sent.
#pragma once

#include <cstddef>
#include <cstdint>

enum : uint32_t {
    VOICE_REQUEST_SIZE = 14, // VUDP
    VOICE_END_SIZE = 12,     // VEND
    LOWRES_HEADER_FIXED = 10, // VXHD without its blob
    LOWRES_ACK_SIZE = 8,     // VHAK

    VOICE_PACKET_SIZE = 472,
    VOICE_PAYLOAD_OFFSET = 42,
    VOICE_PAYLOAD_MAX = 430,
    // A payload above this is full: 13 GSM frames.
    VOICE_PAYLOAD_FULL = 428,
    VOICE_LOWRES_PAYLOAD_LIMIT = 429,
    VOICE_SEND_QUEUE_BYTES = 100000,

    GSM_FRAME_BYTES = 33,
    GSM_FRAME_SAMPLES = 160,
};

// Datagram flags.
enum : uint32_t {
    VOICE_FLAG_LAST = 1,   // last packet of a talk spurt
    VOICE_FLAG_GSM = 2,
    VOICE_FLAG_DOUBLE = 4, // the receiver interpolates (never sent here)
    VOICE_FLAG_LOWRES = 8,
};

// Call kinds and states.
enum : uint32_t {
    VOICE_KIND_CALLER = 128,
    VOICE_KIND_ANSWERER = 256,
    VOICE_STATE_CLOSED = 1,
    VOICE_STATE_ANSWERING = 2,
    VOICE_STATE_REQUESTED = 8,
    VOICE_STATE_CONNECTED = 32,
};

// VOICE_CONFIG values.
enum : uint16_t {
    VOICE_CONFIG_LOW = 1,
    VOICE_CONFIG_HIGH = 3,
};

// ---- in-band records (ids are kept in network order, as stored) ----------------

size_t BuildVoiceRequest(uint8_t *out, size_t cap, uint32_t id, uint16_t config);
size_t BuildVoiceEnd(uint8_t *out, size_t cap, uint32_t id);
// VXHD: 0 when the blob does not fit into cap.
size_t BuildLowResHeader(uint8_t *out, size_t cap, const uint8_t *blob, uint16_t n);
size_t BuildLowResAck(uint8_t *out, size_t cap);

// Received records (the whole record, word first).  A record shorter than
// its fixed part, or a VXHD whose blob does not fit inside it, is refused.
bool ParseVoiceRequest(const uint8_t *data, size_t length, uint32_t *id, uint16_t *config);
bool ParseVoiceEnd(const uint8_t *data, size_t length, uint32_t *id);
bool ParseLowResHeader(const uint8_t *data, size_t length, const uint8_t **blob, uint16_t *n);

// The id of an old-style VOIC (10 bytes); false when shorter.
bool ParseOldVoiceRequest(const uint8_t *data, size_t length, uint32_t *id);

// ---- datagrams ----------------------------------------------------------------

struct VoicePacketView {
    uint32_t flags;
    uint32_t sequence;
    uint16_t payloadLength; // at most VOICE_PAYLOAD_MAX
    const uint8_t *payload;
};
// Only a datagram of exactly 472 bytes is one; a stated payload length
// beyond the payload field is cut to it.
bool ParseVoicePacket(const uint8_t *data, size_t length, VoicePacketView *view);

// The one datagram being filled.
struct VoicePacketBuffer {
    uint8_t bytes[VOICE_PACKET_SIZE];
    bool fresh;
};
void ResetPacketBuffer(VoicePacketBuffer *p);
// Begins a datagram with the coding flag when the buffer is fresh: cleared,
// flagged, numbered (the counter is advanced).
void BeginPacket(VoicePacketBuffer *p, uint32_t codingFlag, uint32_t *sequence);
// True when the buffer holds a datagram begun in another coding than this
// one: it must be queued before frames of this coding go in.
bool PacketCodingDiffers(const VoicePacketBuffer *p, uint32_t codingFlag);
uint16_t PacketPayloadLength(const VoicePacketBuffer *p);
// Appends as much of the bytes as fits below limit; returns the count.
uint16_t AppendPayload(VoicePacketBuffer *p, const uint8_t *bytes, uint16_t n, uint16_t limit);
// The end of a talk spurt: a fresh buffer becomes an empty numbered packet,
// and flag 1 is set.
void MarkPacketLast(VoicePacketBuffer *p, uint32_t *sequence);

// Whole datagrams waiting to be sent.
struct VoiceSendQueue {
    uint8_t *data;
    uint32_t capacity;
    uint32_t queued; // always a multiple of 472
};
// Appends the datagram while queued + 472 stays below the capacity; false
// (the datagram lost) otherwise.
bool QueueDatagram(VoiceSendQueue *q, const uint8_t packet[VOICE_PACKET_SIZE]);
// Removes the first datagram after it was sent.
void DropFirstDatagram(VoiceSendQueue *q);

// Appends the packet buffer's datagram to the queue and marks the buffer
// fresh; false when the queue had no room.
bool FlushPacket(VoicePacketBuffer *p, VoiceSendQueue *q);
