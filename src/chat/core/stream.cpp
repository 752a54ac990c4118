#include "chat/core/stream.h"

#include <cstring>

#include "base/core/wire.h"
#include "chat/core/peer_versions.h"

// ---- Sending ----------------------------------------------------------------------

bool QueueHasRoom(uint32_t used, uint32_t capacity, size_t n)
{
    return used < capacity && n < size_t(capacity - used);
}

static bool Append(uint8_t *queue, uint32_t capacity, uint32_t *used, const uint8_t *a, size_t an,
                   const void *b, size_t bn)
{
    if (bn > SIZE_MAX - an || !QueueHasRoom(*used, capacity, an + bn))
        return false;
    std::memcpy(queue + *used, a, an);
    if (bn)
        std::memcpy(queue + *used + an, b, bn);
    *used += uint32_t(an + bn);
    return true;
}

bool QueueInbandRecord(uint8_t *queue, uint32_t capacity, uint32_t *used, const void *record, size_t size)
{
    const uint8_t frame[2] = {STREAM_ESCAPE, ESCAPE_RECORD};
    return Append(queue, capacity, used, frame, 2, record, size);
}

bool QueueTypedByte(uint8_t *queue, uint32_t capacity, uint32_t *used, uint8_t byte)
{
    const uint8_t pair[2] = {STREAM_ESCAPE, ESCAPE_LITERAL};
    if (byte == STREAM_ESCAPE)
        return Append(queue, capacity, used, pair, 2, nullptr, 0);
    return Append(queue, capacity, used, &byte, 1, nullptr, 0);
}

void DropSentBytes(uint8_t *queue, uint32_t *used, uint32_t sent)
{
    if (sent >= *used) {
        *used = 0;
        return;
    }
    std::memmove(queue, queue + sent, *used - sent);
    *used -= sent;
}

// ---- Receiving ---------------------------------------------------------------------

void ResetChatStream(ChatStreamState *s)
{
    std::memset(s, 0, sizeof(*s));
}

static uint32_t BlockWord(const ChatStreamState *s)
{
    return uint32_t(s->block[0]) | uint32_t(s->block[1]) << 8 | uint32_t(s->block[2]) << 16 |
           uint32_t(s->block[3]) << 24;
}

static void EndRecord(ChatStreamState *s)
{
    s->escape = ESCAPE_NONE;
    s->count = 0;
    s->expected = 0;
}

static StreamEvent AssembleInbandByte(ChatStreamState *s, uint8_t byte)
{
    StreamEvent ev = {};
    if (s->count == 0)
        std::memset(s->block, 0, sizeof(s->block));
    if (s->count < INBAND_BLOCK_SIZE)
        s->block[s->count] = byte;
    s->count++;
    if (s->count < 8)
        return ev;

    const InbandWordInfo *info = FindInbandWord(s->block);
    if (s->count == 8) {
        if (info && info->size) {
            s->expected = info->size;
        } else {
            // Read as a signed number: a negative length, like any below 8,
            // ends the record at its eighth byte.
            int32_t stated = int32_t(wire::Reader(s->block, 8).u32le(4));
            if (stated > int32_t(MAX_INBAND_LENGTH)) {
                ev.kind = STREAM_ERROR;
                ev.word = BlockWord(s);
                ev.length = uint32_t(stated);
                EndRecord(s);
                return ev;
            }
            s->expected = stated < 8 ? 8 : uint32_t(stated);
        }
    }
    if (s->count < s->expected)
        return ev;

    ev.word = BlockWord(s);
    ev.length = s->expected;
    if (info && s->expected <= INBAND_BLOCK_SIZE) {
        ev.kind = STREAM_RECORD;
        ev.record = s->block;
    } else {
        ev.kind = STREAM_SKIPPED;
    }
    EndRecord(s);
    return ev;
}

StreamEvent FeedChatByte(ChatStreamState *s, uint8_t byte)
{
    StreamEvent ev = {};
    switch (s->escape) {
    case ESCAPE_NONE:
        if (byte == STREAM_ESCAPE) {
            s->escape = ESCAPE_SEEN;
        } else {
            ev.kind = STREAM_TEXT;
            ev.byte = byte;
        }
        break;
    case ESCAPE_SEEN:
        // FF 00 (a typed 0xFF) and FF followed by anything unknown vanish.
        s->escape = byte == ESCAPE_KEY ? ESCAPE_IN_KEY : byte == ESCAPE_RECORD ? ESCAPE_IN_RECORD : ESCAPE_NONE;
        s->count = 0;
        s->expected = 0;
        break;
    case ESCAPE_IN_KEY:
        s->escape = ESCAPE_NONE;
        ev.kind = STREAM_KEY;
        ev.byte = byte;
        break;
    case ESCAPE_IN_RECORD:
        ev = AssembleInbandByte(s, byte);
        break;
    default:
        // Only reachable through a damaged record: start over in text mode.
        ResetChatStream(s);
        break;
    }
    return ev;
}

// ---- The in-band words --------------------------------------------------------------

const InbandWordInfo InbandWords[] = {
    {"WEBN", 268, true, OWNER_BROWSER, 0, false},
    // Sent instead of XFER to peers older than the XFER form.
    {"FILE", 26, true, OWNER_TRANSFER, 0, false},
    {"PORT", 10, false, OWNER_CHAT, 0, false},
    {"NACK", 12, false, OWNER_CHAT, 0, false},
    {"NOWB", 8, false, OWNER_BROWSER, 0, false},
    {"LIST", 212, true, OWNER_CHAT, 0, false},
    {"KLST", 212, true, OWNER_CHAT, 0, false},
    {"VOIC", 10, true, OWNER_VOICE, 0, true},
    {"SOND", 20, true, OWNER_MEDIA, 0, false},
    {"ANSR", 260, true, OWNER_CHAT, PEER_VERSION_ANSWER, false},
    {"PRIV", 8, true, OWNER_CHAT, 0, false},
    {"NPRV", 8, false, OWNER_CHAT, 0, false},
    {"GINF", 0, false, OWNER_CHAT, 0, true},
    {"RINF", 0, false, OWNER_CHAT, PEER_VERSION_RINF, false},
    {"GPGE", 0, false, OWNER_CHAT, 0, false},
    {"RPGE", 0, false, OWNER_BROWSER, 0, false},
    {"GPIC", 0, false, OWNER_TRANSFER, 0, false},
    // The version gate holds for file requests; picture requests go to all.
    {"XFER", 0, true, OWNER_TRANSFER, PEER_VERSION_RINF, false},
    {"VUDP", 0, true, OWNER_VOICE, 0, false},
    {"VEND", 0, true, OWNER_VOICE, 0, false},
    {"QCON", 0, false, OWNER_CHAT, 0, false},
    {"QAFR", 0, false, OWNER_CHAT, 0, false},
    {"GCNF", 0, false, OWNER_CONFERENCE, 0, false},
    {"RCNF", 0, false, OWNER_CONFERENCE, 0, false},
    {"WBDT", 0, true, OWNER_WHITEBOARD, PEER_VERSION_WHITEBOARD, false},
    {"GPRF", 0, false, OWNER_DIRECTORY, 0, false},
    {"RPRF", 0, false, OWNER_DIRECTORY, 0, false},
    {"COLR", 0, false, OWNER_CHAT, PEER_VERSION_COLOR, false},
    {"VXHD", 0, true, OWNER_VOICE, PEER_VERSION_LOWRES_HEADER, false},
    // The codec header's acknowledgement ends at 8 bytes whatever it states.
    {"VHAK", 8, false, OWNER_VOICE, 0, false},
    {"AGEI", 0, false, OWNER_CHAT, 0, false},
    // Older peers get a spoken macro's text as typed bytes instead.
    {"MSPK", 0, true, OWNER_MEDIA, PEER_VERSION_SPOKEN_MACRO, false},
};
const size_t InbandWordCount = sizeof(InbandWords) / sizeof(InbandWords[0]);

const InbandWordInfo *FindInbandWord(const uint8_t *word)
{
    for (size_t i = 0; i < InbandWordCount; i++)
        if (std::memcmp(word, InbandWords[i].word, 4) == 0)
            return &InbandWords[i];
    return nullptr;
}
