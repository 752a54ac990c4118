/*
 * Checks the voice records that open and close a call and the fixed-size datagrams that carry the
 * sound. Records start with a four-letter tag and their total length, and are built and parsed in
 * the same byte layout. For datagrams, frames are appended to a packet buffer, which is flushed
 * into a send queue when full and drained from the front. The buffer has to be reset before its
 * first use, and BeginPacket has to come before a payload is appended.
 */
#include "voice/core/voice_wire.h"

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

TEST(VoiceRecords, BuildersPutEveryFieldAtItsOffset)
{
    uint8_t buf[64];
    const uint32_t id = 0x04030201; // kept as stored: bytes 01 02 03 04
    ASSERT_EQ(14u, BuildVoiceRequest(buf, sizeof(buf), id, 3));
    // The length of 14 counts the whole record: tag 4, length 4, id 4 and a two-byte value, low
    // byte first.
    const uint8_t vudp[14] = {'V', 'U', 'D', 'P', 14, 0, 0, 0, 1, 2, 3, 4, 3, 0};
    EXPECT_EQ(0, std::memcmp(buf, vudp, 14));

    ASSERT_EQ(12u, BuildVoiceEnd(buf, sizeof(buf), id));
    const uint8_t vend[12] = {'V', 'E', 'N', 'D', 12, 0, 0, 0, 1, 2, 3, 4};
    EXPECT_EQ(0, std::memcmp(buf, vend, 12));

    const uint8_t blob[5] = {9, 8, 7, 6, 5};
    // Ten bytes come before the blob: tag, total length and a two-byte blob length. With five
    // bytes of blob that makes 15.
    ASSERT_EQ(15u, BuildLowResHeader(buf, sizeof(buf), blob, 5));
    const uint8_t vxhd[15] = {'V', 'X', 'H', 'D', 15, 0, 0, 0, 5, 0, 9, 8, 7, 6, 5};
    EXPECT_EQ(0, std::memcmp(buf, vxhd, 15));

    ASSERT_EQ(8u, BuildLowResAck(buf, sizeof(buf)));
    EXPECT_EQ(0, std::memcmp(buf, "VHAK\x08\0\0\0", 8));

    // Nothing is written into a buffer too small for the record.
    EXPECT_EQ(0u, BuildVoiceRequest(buf, 13, id, 1));
    EXPECT_EQ(0u, BuildLowResHeader(buf, 14, blob, 5));
}

TEST(VoiceRecords, ParsersRefuseShortRecordsAndBlobsBeyondTheRecord)
{
    uint8_t buf[64];
    BuildVoiceRequest(buf, sizeof(buf), 0xAABBCCDD, 1);
    uint32_t id = 0;
    uint16_t config = 0;
    ASSERT_TRUE(ParseVoiceRequest(buf, 14, &id, &config));
    EXPECT_EQ(0xAABBCCDDu, id);
    EXPECT_EQ(1, config);
    EXPECT_FALSE(ParseVoiceRequest(buf, 13, &id, &config));
    EXPECT_FALSE(ParseVoiceRequest(nullptr, 14, &id, &config));

    BuildVoiceEnd(buf, sizeof(buf), 7);
    EXPECT_TRUE(ParseVoiceEnd(buf, 12, &id));
    EXPECT_EQ(7u, id);
    EXPECT_FALSE(ParseVoiceEnd(buf, 11, &id));

    const uint8_t blob[6] = {1, 2, 3, 4, 6, 0};
    size_t n = BuildLowResHeader(buf, sizeof(buf), blob, 6);
    const uint8_t *got;
    uint16_t len;
    ASSERT_TRUE(ParseLowResHeader(buf, n, &got, &len));
    EXPECT_EQ(6, len);
    // The parser hands back a pointer into the received buffer and not a copy, so the blob can be
    // used only as long as that buffer stays unchanged.
    EXPECT_EQ(buf + 10, got);
    // The stated blob length must fit inside what arrived.
    EXPECT_FALSE(ParseLowResHeader(buf, n - 1, &got, &len));
    // The blob now claims 65535 bytes in a record of 16.
    buf[8] = 0xFF;
    buf[9] = 0xFF;
    EXPECT_FALSE(ParseLowResHeader(buf, n, &got, &len));
    // Nine bytes end in the middle of the blob length field.
    EXPECT_FALSE(ParseLowResHeader(buf, 9, &got, &len));
}

TEST(VoicePackets, OnlyWhole472ByteDatagramsAreTakenAndTheirPayloadIsHeld)
{
    // The ten spare bytes let the sizes 473 and 482 below be tried without stating more than the
    // vector holds.
    std::vector<uint8_t> d(VOICE_PACKET_SIZE + 10, 0);
    d[0] = 3;
    d[4] = 9;
    d[40] = 0xFF; // a stated payload of 0xFFFF
    d[41] = 0xFF;
    VoicePacketView v;
    ASSERT_TRUE(ParseVoicePacket(d.data(), VOICE_PACKET_SIZE, &v));
    EXPECT_EQ(3u, v.flags);
    EXPECT_EQ(9u, v.sequence);
    // A payload length that is too large is cut to the 430 bytes that fit between offset 42 and
    // the end at 472; the datagram itself is still accepted.
    EXPECT_EQ(VOICE_PAYLOAD_MAX, v.payloadLength);
    EXPECT_EQ(d.data() + 42, v.payload);
    for (size_t wrong : {size_t(0), size_t(400), size_t(471), size_t(473), size_t(482)})
        EXPECT_FALSE(ParseVoicePacket(d.data(), wrong, &v)) << wrong;
}

namespace {

// A capture stream of frames of 33 bytes going through the packetizer as
// the engine drives it: a packet leaves when its payload passes 428.
struct Packetizer {
    VoicePacketBuffer packet;
    // Must be declared before queue, which takes its address while the members are initialised in
    // order. A copy of this struct would have a queue still pointing into the storage of the first
    // one.
    std::vector<uint8_t> storage = std::vector<uint8_t>(VOICE_SEND_QUEUE_BYTES);
    VoiceSendQueue queue = {storage.data(), VOICE_SEND_QUEUE_BYTES, 0};
    uint32_t sequence = 100;
    int lost = 0;
    Packetizer() { ResetPacketBuffer(&packet); }

    void Frames(int n)
    {
        uint8_t frame[GSM_FRAME_BYTES];
        for (int i = 0; i < n; i++) {
            std::memset(frame, i + 1, sizeof(frame));
            // Called for each frame, but it takes a new sequence number only when the buffer is
            // fresh; later frames of the same packet join the one already begun.
            BeginPacket(&packet, VOICE_FLAG_GSM, &sequence);
            AppendPayload(&packet, frame, GSM_FRAME_BYTES, VOICE_PAYLOAD_MAX);
            // Twelve frames make 396 bytes and stay in the buffer; the thirteenth brings 429,
            // which passes 428 and sends the packet.
            if (PacketPayloadLength(&packet) > VOICE_PAYLOAD_FULL && !FlushPacket(&packet, &queue))
                lost++;
        }
    }
    void Stop()
    {
        // A partly filled packet gets the last flag added. If the buffer is fresh, an empty packet
        // with its own sequence number is made, so the end of a talk spurt is sent even right
        // after a full packet.
        MarkPacketLast(&packet, &sequence);
        if (!FlushPacket(&packet, &queue))
            lost++;
    }
    VoicePacketView At(int i)
    {
        // The view points into storage, so it must be read before the queue is drained or
        // refilled.
        VoicePacketView v = {};
        EXPECT_TRUE(ParseVoicePacket(storage.data() + i * VOICE_PACKET_SIZE, VOICE_PACKET_SIZE, &v));
        return v;
    }
};

} // namespace

TEST(VoicePackets, TalkSpurtsPackThirteenFramesAndEndWithTheLastFlag)
{
    const struct {
        int frames;
        int packets;
        uint32_t lastFlags;
        uint16_t lastPayload;
    } cases[] = {
        {12, 1, VOICE_FLAG_GSM | VOICE_FLAG_LAST, 396}, // a stop after 12 frames
        {13, 2, VOICE_FLAG_LAST, 0},                     // a stop right after a full packet
        {26, 3, VOICE_FLAG_LAST, 0},                     // one capture buffer: two full packets
        {14, 2, VOICE_FLAG_GSM | VOICE_FLAG_LAST, 33},
        {0, 1, VOICE_FLAG_LAST, 0},
    };
    for (const auto &c : cases) {
        Packetizer p;
        p.Frames(c.frames);
        p.Stop();
        ASSERT_EQ(uint32_t(c.packets * VOICE_PACKET_SIZE), p.queue.queued) << c.frames;
        for (int i = 0; i + 1 < c.packets; i++) {
            VoicePacketView v = p.At(i);
            EXPECT_EQ(VOICE_FLAG_GSM, v.flags);
            EXPECT_EQ(429, v.payloadLength);
            EXPECT_EQ(100u + i, v.sequence);
        }
        VoicePacketView last = p.At(c.packets - 1);
        EXPECT_EQ(c.lastFlags, last.flags) << c.frames;
        EXPECT_EQ(c.lastPayload, last.payloadLength) << c.frames;
        EXPECT_EQ(100u + c.packets - 1, last.sequence) << c.frames;
        // Behind the payload the datagram is zero.
        const uint8_t *raw = p.storage.data() + (c.packets - 1) * VOICE_PACKET_SIZE;
        for (size_t b = 42 + last.payloadLength; b < VOICE_PACKET_SIZE; b++)
            ASSERT_EQ(0, raw[b]) << c.frames << " byte " << b;
        // Offsets 8 to 39, between the sequence number and the payload length, stay zero.
        for (size_t b = 8; b < 40; b++)
            ASSERT_EQ(0, raw[b]);
    }
}

TEST(VoicePackets, TheSendQueueHolds211DatagramsAndDrainsFromTheFront)
{
    Packetizer p;
    p.Frames(13 * 215);
    EXPECT_EQ(211u * VOICE_PACKET_SIZE, p.queue.queued);
    // 215 packets are offered and 211 fit. Exactly four losses also show that a refused packet is
    // discarded: if it stayed in the buffer, later frames would keep trying to flush it and the
    // count would be higher.
    EXPECT_EQ(4, p.lost);
    EXPECT_EQ(100u, p.At(0).sequence);
    DropFirstDatagram(&p.queue);
    EXPECT_EQ(210u * VOICE_PACKET_SIZE, p.queue.queued);
    // Dropping the first datagram moves the others down, so number 101 is now at offset 0.
    EXPECT_EQ(101u, p.At(0).sequence);
    // Room again: the next packet gets in.
    p.Frames(13);
    EXPECT_EQ(211u * VOICE_PACKET_SIZE, p.queue.queued);
    // Draining an empty queue leaves it empty.
    VoiceSendQueue empty = {p.storage.data(), VOICE_SEND_QUEUE_BYTES, 0};
    DropFirstDatagram(&empty);
    EXPECT_EQ(0u, empty.queued);
}

TEST(VoicePackets, AppendStopsAtTheLimit)
{
    VoicePacketBuffer p;
    ResetPacketBuffer(&p);
    uint32_t seq = 0;
    BeginPacket(&p, VOICE_FLAG_LOWRES, &seq);
    std::vector<uint8_t> big(500, 0x5A);
    // The return value is the number of bytes taken, not the number offered: 429 of 500. Raising
    // the limit to 430 below lets exactly one more in.
    EXPECT_EQ(429, AppendPayload(&p, big.data(), 500, VOICE_LOWRES_PAYLOAD_LIMIT));
    EXPECT_EQ(0, AppendPayload(&p, big.data(), 10, VOICE_LOWRES_PAYLOAD_LIMIT));
    EXPECT_EQ(1, AppendPayload(&p, big.data(), 10, VOICE_PAYLOAD_MAX));
    EXPECT_EQ(430, PacketPayloadLength(&p));
    EXPECT_EQ(0, AppendPayload(&p, big.data(), 10, 1000)); // never past the payload field
}

TEST(VoicePackets, AChangeOfCodingNeedsANewDatagram)
{
    VoicePacketBuffer p;
    ResetPacketBuffer(&p);
    uint32_t seq = 0;
    EXPECT_FALSE(PacketCodingDiffers(&p, VOICE_FLAG_LOWRES)) << "a fresh buffer takes any coding";
    BeginPacket(&p, VOICE_FLAG_GSM, &seq);
    uint8_t frame[GSM_FRAME_BYTES] = {};
    AppendPayload(&p, frame, sizeof(frame), VOICE_PAYLOAD_MAX);
    EXPECT_FALSE(PacketCodingDiffers(&p, VOICE_FLAG_GSM));
    EXPECT_TRUE(PacketCodingDiffers(&p, VOICE_FLAG_LOWRES));
    // Set by hand here, as no flush happens in this test. It makes BeginPacket start a new header
    // with the other coding.
    p.fresh = true;
    BeginPacket(&p, VOICE_FLAG_LOWRES, &seq);
    EXPECT_TRUE(PacketCodingDiffers(&p, VOICE_FLAG_GSM));
    EXPECT_FALSE(PacketCodingDiffers(&p, VOICE_FLAG_LOWRES));
}
