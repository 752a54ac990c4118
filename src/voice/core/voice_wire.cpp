/*
 * Builds and parses the voice datagrams and gathers coded speech into packets of fixed size. A
 * packet goes through ResetPacketBuffer, BeginPacket, AppendPayload, perhaps MarkPacketLast, and
 * FlushPacket, which copies it to the send queue. Its payload length lives in the packet itself,
 * at offset 40, and neither BeginPacket nor FlushPacket clears it, so the reset has to come before
 * the next packet is filled. The fresh flag tells whether the header and its sequence number are
 * still to be written.
 */
#include "voice/core/voice_wire.h"

#include <cstring>

#include "base/core/wire.h"

size_t BuildVoiceRequest(uint8_t *out, size_t cap, uint32_t id, uint16_t config)
{
    if (cap < VOICE_REQUEST_SIZE)
        return 0;
    wire::Writer w(out, VOICE_REQUEST_SIZE);
    w.word(0, "VUDP");
    w.u32le(4, VOICE_REQUEST_SIZE);
    // Copied as it lies in memory, not converted to little-endian like the numbers around it; the
    // parsers read it back the same way.
    w.bytes(8, &id, 4);
    w.u16le(12, config);
    return VOICE_REQUEST_SIZE;
}

size_t BuildVoiceEnd(uint8_t *out, size_t cap, uint32_t id)
{
    if (cap < VOICE_END_SIZE)
        return 0;
    wire::Writer w(out, VOICE_END_SIZE);
    w.word(0, "VEND");
    w.u32le(4, VOICE_END_SIZE);
    w.bytes(8, &id, 4);
    return VOICE_END_SIZE;
}

size_t BuildLowResHeader(uint8_t *out, size_t cap, const uint8_t *blob, uint16_t n)
{
    size_t size = size_t(LOWRES_HEADER_FIXED) + n;
    if (cap < size || (n && !blob))
        return 0;
    wire::Writer w(out, size);
    w.word(0, "VXHD");
    w.u32le(4, uint32_t(size));
    w.u16le(8, n);
    w.bytes(10, blob, n);
    return size;
}

size_t BuildLowResAck(uint8_t *out, size_t cap)
{
    if (cap < LOWRES_ACK_SIZE)
        return 0;
    wire::Writer w(out, LOWRES_ACK_SIZE);
    w.word(0, "VHAK");
    w.u32le(4, LOWRES_ACK_SIZE);
    return LOWRES_ACK_SIZE;
}

bool ParseVoiceRequest(const uint8_t *data, size_t length, uint32_t *id, uint16_t *config)
{
    if (!data || length < VOICE_REQUEST_SIZE)
        return false;
    // Neither the tag nor the stated size is compared, so the caller must already know which
    // message it holds.
    wire::Reader r(data, length);
    r.bytes(8, id, 4);
    *config = r.u16le(12);
    return r.ok();
}

bool ParseVoiceEnd(const uint8_t *data, size_t length, uint32_t *id)
{
    if (!data || length < VOICE_END_SIZE)
        return false;
    wire::Reader r(data, length);
    r.bytes(8, id, 4);
    return r.ok();
}

bool ParseOldVoiceRequest(const uint8_t *data, size_t length, uint32_t *id)
{
    if (!data || length < 8)
        return false;
    wire::Reader r(data, length);
    // In this form the id follows the first word directly, where the newer request has its size.
    r.bytes(4, id, 4);
    return r.ok();
}

bool ParseLowResHeader(const uint8_t *data, size_t length, const uint8_t **blob, uint16_t *n)
{
    if (!data || length < LOWRES_HEADER_FIXED)
        return false;
    wire::Reader r(data, length);
    uint16_t stated = r.u16le(8);
    // Keeps the returned blob inside the datagram; it points into data and lasts only as long as
    // that.
    if (!r.ok() || size_t(stated) + LOWRES_HEADER_FIXED > length)
        return false;
    *blob = data + LOWRES_HEADER_FIXED;
    *n = stated;
    return true;
}

bool ParseVoicePacket(const uint8_t *data, size_t length, VoicePacketView *view)
{
    if (!data || length != VOICE_PACKET_SIZE)
        return false;
    wire::Reader r(data, length);
    view->flags = r.u32le(0);
    view->sequence = r.u32le(4);
    uint16_t n = r.u16le(40);
    view->payloadLength = n > VOICE_PAYLOAD_MAX ? uint16_t(VOICE_PAYLOAD_MAX) : n;
    view->payload = data + VOICE_PAYLOAD_OFFSET;
    return r.ok();
}

void ResetPacketBuffer(VoicePacketBuffer *p)
{
    std::memset(p->bytes, 0, sizeof(p->bytes));
    p->fresh = true;
}

void BeginPacket(VoicePacketBuffer *p, uint32_t codingFlag, uint32_t *sequence)
{
    // Makes repeated calls harmless while a packet fills: one packet takes one sequence number.
    if (!p->fresh)
        return;
    wire::Writer w(p->bytes, sizeof(p->bytes));
    w.u32le(0, codingFlag);
    w.u32le(4, (*sequence)++);
    p->fresh = false;
}

bool PacketCodingDiffers(const VoicePacketBuffer *p, uint32_t codingFlag)
{
    if (p->fresh)
        return false;
    uint32_t coding = wire::Reader(p->bytes, sizeof(p->bytes)).u32le(0) & (VOICE_FLAG_GSM | VOICE_FLAG_LOWRES);
    return coding != (codingFlag & (VOICE_FLAG_GSM | VOICE_FLAG_LOWRES));
}

uint16_t PacketPayloadLength(const VoicePacketBuffer *p)
{
    return wire::Reader(p->bytes, sizeof(p->bytes)).u16le(40);
}

uint16_t AppendPayload(VoicePacketBuffer *p, const uint8_t *bytes, uint16_t n, uint16_t limit)
{
    if (limit > VOICE_PAYLOAD_MAX)
        limit = VOICE_PAYLOAD_MAX;
    uint16_t used = PacketPayloadLength(p);
    // Must precede the subtraction below, which would wrap if used were above limit.
    if (used >= limit)
        return 0;
    // With 90 bytes used, a limit of 100 and n 33, it takes 10; the caller has to offer the other
    // 23 to a later packet.
    uint16_t take = uint16_t(limit - used) < n ? uint16_t(limit - used) : n;
    std::memcpy(p->bytes + VOICE_PAYLOAD_OFFSET + used, bytes, take);
    uint16_t total = uint16_t(used + take);
    p->bytes[40] = uint8_t(total & 0xFF);
    p->bytes[41] = uint8_t(total >> 8);
    return take;
}

void MarkPacketLast(VoicePacketBuffer *p, uint32_t *sequence)
{
    if (p->fresh) {
        // With no packet begun, an empty one is made to carry the mark; it has no coding flag but
        // takes a sequence number.
        std::memset(p->bytes, 0, sizeof(p->bytes));
        p->bytes[4] = uint8_t(*sequence & 0xFF);
        p->bytes[5] = uint8_t(*sequence >> 8 & 0xFF);
        p->bytes[6] = uint8_t(*sequence >> 16 & 0xFF);
        p->bytes[7] = uint8_t(*sequence >> 24 & 0xFF);
        (*sequence)++;
        p->fresh = false;
    }
    p->bytes[0] |= VOICE_FLAG_LAST;
}

bool QueueDatagram(VoiceSendQueue *q, const uint8_t packet[VOICE_PACKET_SIZE])
{
    // The sum is widened so it cannot wrap. A datagram that would fill the queue to exactly its
    // capacity is refused as well.
    if (!q->data || uint64_t(q->queued) + VOICE_PACKET_SIZE >= q->capacity)
        return false;
    std::memcpy(q->data + q->queued, packet, VOICE_PACKET_SIZE);
    q->queued += VOICE_PACKET_SIZE;
    return true;
}

void DropFirstDatagram(VoiceSendQueue *q)
{
    if (q->queued < VOICE_PACKET_SIZE) {
        q->queued = 0;
        return;
    }
    q->queued -= VOICE_PACKET_SIZE;
    // The two regions overlap when more than one datagram remains, hence memmove.
    std::memmove(q->data, q->data + VOICE_PACKET_SIZE, q->queued);
}

bool FlushPacket(VoicePacketBuffer *p, VoiceSendQueue *q)
{
    bool queued = QueueDatagram(q, p->bytes);
    // Set even when the queue refused the packet, which is then given up; the result tells the
    // caller.
    p->fresh = true;
    return queued;
}
