/*
 * Turns conference packets into bytes and back, at fixed offsets, and cuts a received byte stream
 * into packets. On the way in, ConfCollectByte gathers a packet, the caller fetches it with
 * ConfCollectedPacket, ClassifyConfPacket checks word, size and direction, and the Read functions
 * then pick out fields, relying on that size check. The only lasting state is the caller's
 * ConfCollector. The Build functions fill a buffer of the caller's, and ConfPacketMustArrive and
 * ConfPacketFits supply the rule for queueing the result.
 */
#include "conference/core/conf_wire.h"

#include <cstring>

#include "base/core/shared.h"
#include "base/core/wire.h"
#include "chat/core/cmdport.h"

// ---- the join request -------------------------------------------------------

void BuildConfJoinRequest(const ConfJoinRequest &r, uint8_t out[CONF_JOIN_SIZE])
{
    // The fields lie end to end: 16 + 49 = 65, 65 + 200 = 265 for the flag byte, 266 + 31 = 297
    // for the colour, the last of the 298 bytes. ParseConfJoinRequest reads the same offsets, so a
    // change here must be made there too.
    wire::Writer w(out, CONF_JOIN_SIZE);
    w.word(0, r.minor ? "KCNF" : "CONF");
    w.u32le(4, CONF_JOIN_SIZE);
    WriteNetU32(w, 8, r.requestId);
    w.u32le(12, r.version);
    w.text(16, 49, r.confUser);
    w.text(65, 200, r.address);
    w.u8(265, r.follows ? 1 : 0);
    w.text(266, 31, r.handle);
    w.u8(297, r.colour);
}

bool ParseConfJoinRequest(const uint8_t *data, size_t size, ConfJoinRequest *r)
{
    // Cleared before any check, so a refused request leaves no old fields behind. A request longer
    // than 298 bytes is accepted and its tail ignored.
    std::memset(r, 0, sizeof(*r));
    if (!data || size < CONF_JOIN_SIZE)
        return false;
    wire::Reader in(data, size);
    if (in.isWord(0, "KCNF"))
        r->minor = true;
    else if (!in.isWord(0, "CONF"))
        return false;
    r->requestId = ReadNetU32(in, 8);
    r->version = in.u32le(12);
    in.text(16, 49, r->confUser, sizeof(r->confUser));
    in.text(65, 200, r->address, sizeof(r->address));
    r->follows = (in.u8(265) & 1) != 0;
    in.text(266, 31, r->handle, sizeof(r->handle));
    r->colour = in.u8(297);
    return in.ok();
}

void SplitJoinAddress(const char *address, char user[49], char host[150])
{
    // Both outputs are emptied first, so a null address yields two empty strings. "a@b@c" splits
    // into "a" and "b@c".
    user[0] = host[0] = '\0';
    if (!address)
        return;
    const char *at = std::strchr(address, '@');
    if (!at) {
        CopyText(user, 49, address);
        // Copied from user, not address, so the host carries the same 48-character cut.
        CopyText(host, 150, user);
        return;
    }
    size_t n = (size_t)(at - address);
    if (n > 48)
        n = 48;
    std::memcpy(user, address, n);
    user[n] = '\0';
    CopyText(host, 150, at + 1);
}

// ---- the packets -------------------------------------------------------------

static void Header(wire::Writer &w, const char word[4], uint32_t length)
{
    // The stated length covers the whole packet, these 8 bytes included; the collector at the
    // other end counts by it.
    w.word(0, word);
    w.u32le(4, length);
}

size_t BuildConfLine(const char word[4], uint32_t memberId, const char *text, uint32_t n, uint8_t *out, size_t cap)
{
    // The writer gets the exact packet size rather than cap, so nothing lands behind the packet.
    size_t size = (size_t)CONF_LINE_HEADER + n;
    if (!out || size > cap || (n && !text))
        return 0;
    wire::Writer w(out, size);
    Header(w, word, (uint32_t)size);
    WriteNetU32(w, 8, memberId);
    if (n)
        w.bytes(12, text, n);
    return w.ok() ? size : 0;
}

static void IdentityFields(wire::Writer &w, const ConfIdentityFields &f, bool withHandle)
{
    WriteNetU32(w, 8, f.memberId);
    // Without the handle, bytes 12 to 42 and the colour at 242 are not written, but user and host
    // keep their offsets, so one reader serves CADD and CRMV.
    if (withHandle)
        w.text(12, 31, f.handle ? f.handle : "");
    w.text(43, 49, f.user ? f.user : "");
    w.text(92, 150, f.host ? f.host : "");
    if (withHandle)
        w.u8(242, f.colour);
}

void BuildConfHostInfo(bool unmoderated, const ConfIdentityFields &f, uint32_t version,
                       uint8_t out[CONF_HOST_INFO_SIZE])
{
    wire::Writer w(out, CONF_HOST_INFO_SIZE);
    Header(w, "MINF", CONF_HOST_INFO_SIZE);
    // This also writes the member id at offset 8, so it must come before the flags that replace it
    // there; the other way round the id would overwrite them.
    IdentityFields(w, f, true);
    // The flags sit where the other packets keep the member id.
    w.u32le(8, unmoderated ? 1 : 0);
    w.u32le(244, version);
}

void BuildConfMember(const char word[4], const ConfIdentityFields &f, uint8_t out[CONF_MEMBER_SIZE])
{
    wire::Writer w(out, CONF_MEMBER_SIZE);
    Header(w, word, CONF_MEMBER_SIZE);
    IdentityFields(w, f, std::memcmp(word, "CRMV", 4) != 0);
}

void BuildConfColor(uint32_t memberId, uint8_t colour, uint8_t out[CONF_COLOR_SIZE])
{
    wire::Writer w(out, CONF_COLOR_SIZE);
    Header(w, "CCLR", CONF_COLOR_SIZE);
    WriteNetU32(w, 8, memberId);
    w.u8(12, colour);
}

void BuildConfId(const char word[4], uint32_t value, uint8_t out[CONF_ID_SIZE])
{
    wire::Writer w(out, CONF_ID_SIZE);
    Header(w, word, CONF_ID_SIZE);
    // Both kinds use offset 8 but differ in byte order: DFLW carries a little-endian number for
    // ReadConfNumber, the others an id for ReadConfId.
    if (std::memcmp(word, "DFLW", 4) == 0)
        w.u32le(8, value);
    else
        WriteNetU32(w, 8, value);
}

void BuildConfHeader(const char word[4], uint8_t out[CONF_HEADER_SIZE])
{
    wire::Writer w(out, CONF_HEADER_SIZE);
    Header(w, word, CONF_HEADER_SIZE);
}

namespace {

enum Side { EITHER, TO_HOST, TO_MEMBER };

struct ConfWordRule {
    char word[5];
    uint32_t least; // bytes its handler reads
    Side side;      // the side that takes it
    ConfPacketKind kind;
};

// least may be smaller than what the builders here send: CADD needs 242 bytes, up to the end of
// the host, and the colour behind it is optional; CCLR needs 13 of its 14. Each word stands here
// once, so the first match decides.
const ConfWordRule kWordRules[] = {
    {"CDAT", 12, EITHER, CONF_PACKET_LINE},
    {"CPDT", 12, TO_MEMBER, CONF_PACKET_LINE},
    {"CWEL", 12, TO_MEMBER, CONF_PACKET_LINE},
    {"CADD", 242, TO_MEMBER, CONF_PACKET_MEMBER_ADD},
    {"CRMV", 12, TO_MEMBER, CONF_PACKET_MEMBER_REMOVE},
    {"MINF", 43, TO_MEMBER, CONF_PACKET_HOST_INFO},
    {"QCON", 8, EITHER, CONF_PACKET_QUERY},
    {"QAFR", 8, EITHER, CONF_PACKET_ANSWER},
    {"DFLW", 12, TO_HOST, CONF_PACKET_FOLLOW},
    {"DBGN", 8, TO_MEMBER, CONF_PACKET_DISPLAY},
    {"DEND", 8, TO_MEMBER, CONF_PACKET_DISPLAY},
    {"DURL", 272, TO_MEMBER, CONF_PACKET_DISPLAY},
    {"CPRV", 12, TO_HOST, CONF_PACKET_PRIVATE},
    {"CNPV", 8, TO_HOST, CONF_PACKET_PUBLIC},
    {"CCLR", 13, EITHER, CONF_PACKET_COLOR},
};

} // namespace

ConfPacketKind ClassifyConfPacket(const uint8_t *packet, size_t size, bool hosting)
{
    if (!packet || size < CONF_HEADER_SIZE)
        return CONF_PACKET_DROP;
    for (const ConfWordRule &rule : kWordRules) {
        if (std::memcmp(packet, rule.word, 4) != 0)
            continue;
        if (size < rule.least)
            return CONF_PACKET_DROP;
        // EITHER passes on both sides. A CADD sent to a host, or a CPRV sent to a joined member,
        // is dropped here whatever its size.
        if ((rule.side == TO_HOST && !hosting) || (rule.side == TO_MEMBER && hosting))
            return CONF_PACKET_DROP;
        return rule.kind;
    }
    return CONF_PACKET_DROP;
}

bool ConfPacketMustArrive(const uint8_t *packet, size_t size)
{
    static const char kWords[][5] = {"MINF", "CADD", "CRMV", "CCLR", "CWEL", "DBGN",
                                     "DEND", "CPRV", "CNPV", "DFLW", "QCON"};
    // Four bytes are enough, as only the word is compared. An unlisted word gives false and so
    // counts as a packet that may be missed.
    if (!packet || size < 4)
        return false;
    for (const char *w : kWords)
        if (std::memcmp(packet, w, 4) == 0)
            return true;
    return false;
}

// The comparison is strict: with 2048 bytes queued and a room of 2304, a length of 253 fits (2303)
// and 254 does not.
bool ConfPacketFits(uint32_t queued, uint32_t length, uint32_t room)
{
    // In 64 bits: a length near 4 GiB must not wrap into a fit.
    return (uint64_t)queued + length + 2 < room;
}

ConfLineView ReadConfLine(const uint8_t *packet, size_t size)
{
    ConfLineView v = {};
    if (!packet || size < CONF_LINE_HEADER)
        return v;
    wire::Reader in(packet, size);
    v.isPrivate = in.isWord(0, "CPDT");
    v.isWelcome = in.isWord(0, "CWEL");
    v.memberId = ReadNetU32(in, 8);
    // The view points into packet and copies nothing, so it lives no longer than the packet's
    // buffer. A 20-byte packet gives n = 8; a packet under 12 bytes gives a null text and n = 0.
    v.text = packet + CONF_LINE_HEADER;
    v.n = (uint32_t)(size - CONF_LINE_HEADER);
    return v;
}

char ConfLineByte(char c)
{
    return c == '\r' || c == '\n' || c == '\0' ? ' ' : c;
}

void ConfCleanName(char *name)
{
    for (char *c = name; c && *c; c++)
        *c = ConfLineByte(*c);
}

ConfLineView CleanConfLine(const ConfLineView &line, uint8_t *text, size_t cap)
{
    ConfLineView v = line;
    v.text = text;
    v.n = 0;
    if (!text)
        return v;
    // Bytes are replaced one for one, so offsets stay as they were; text beyond cap is cut off.
    for (uint32_t i = 0; i < line.n && i < cap && line.text; i++)
        text[v.n++] = (uint8_t)ConfLineByte((char)line.text[i]);
    return v;
}

void ReadConfMember(const uint8_t *packet, size_t size, ConfMemberFields *f)
{
    std::memset(f, 0, sizeof(*f));
    wire::Reader in(packet, size);
    f->memberId = ReadNetU32(in, 8);
    // Fields the packet does not reach stay empty; the reader never goes
    // past its end.
    if (size >= 43)
        in.text(12, 31, f->handle, sizeof(f->handle));
    if (size >= 92)
        in.text(43, 49, f->user, sizeof(f->user));
    if (size >= 242)
        in.text(92, 150, f->host, sizeof(f->host));
    if (size >= 243) {
        f->hasColour = true;
        f->colour = in.u8(242);
    }
}

void ReadConfHostInfo(const uint8_t *packet, size_t size, ConfHostInfoFields *f)
{
    std::memset(f, 0, sizeof(*f));
    wire::Reader in(packet, size);
    f->unmoderated = (in.u32le(8) & 1) != 0;
    if (size >= 43)
        in.text(12, 31, f->handle, sizeof(f->handle));
    // Colour and version are taken together or not at all: any size from 43 to 247 gives the
    // handle only.
    if (size >= CONF_HOST_INFO_SIZE) {
        f->hasColour = true;
        f->colour = in.u8(242);
        f->version = in.u32le(244);
    }
}

uint32_t ReadConfId(const uint8_t *packet, size_t size)
{
    wire::Reader in(packet, size);
    return ReadNetU32(in, 8);
}

uint32_t ReadConfNumber(const uint8_t *packet, size_t size)
{
    wire::Reader in(packet, size);
    return in.u32le(8);
}

uint8_t ReadConfColor(const uint8_t *packet, size_t size)
{
    wire::Reader in(packet, size);
    return in.u8(12);
}

// ---- the collector -------------------------------------------------------------

ConfCollectResult ConfCollectByte(ConfCollector *c, uint8_t *block, uint8_t byte)
{
    // The first 8 bytes go into the header, since the length, and so the block, is not known
    // before the eighth.
    if (c->bytes < CONF_HEADER_SIZE) {
        c->header[c->bytes++] = byte;
        if (c->bytes < CONF_HEADER_SIZE)
            return CONF_COLLECT_MORE;
        wire::Reader in(c->header, CONF_HEADER_SIZE);
        int32_t stated = (int32_t)in.u32le(4);
        c->skip = 0;
        // Read as signed, so 0 to 8 and anything from 0x80000000 up end the packet at its header
        // instead of starting a huge body.
        if (stated <= (int32_t)CONF_HEADER_SIZE) {
            c->length = CONF_HEADER_SIZE;
            return CONF_COLLECT_PACKET;
        }
        c->length = (uint32_t)stated;
        if (c->length > CONF_MAX_PACKET) {
            // The packet is still counted to its stated end, so the next header is found at the
            // right place.
            c->skip = 1;
            return CONF_COLLECT_MORE;
        }
        // The caller must answer with ConfCollectorBody or ConfCollectorSkip before it feeds the
        // next byte, which already belongs to the body.
        return CONF_COLLECT_NEED_BLOCK;
    }
    // bytes is the offset in the whole packet, so the first body byte goes to block[8], behind the
    // copied header.
    if (!c->skip && block)
        block[c->bytes] = byte;
    c->bytes++;
    if (c->bytes < c->length)
        return CONF_COLLECT_MORE;
    if (c->skip || !block) {
        // A skipped packet resets the collector here because there is nothing to fetch; a complete
        // one waits for ConfCollectedPacket.
        c->bytes = c->length = c->skip = 0;
        return CONF_COLLECT_SKIPPED;
    }
    return CONF_COLLECT_PACKET;
}

void ConfCollectorBody(ConfCollector *c, uint8_t *block)
{
    // The header arrived before the block existed; the copy makes the block a whole packet with
    // offsets counted from its word.
    std::memcpy(block, c->header, CONF_HEADER_SIZE);
}

void ConfCollectorSkip(ConfCollector *c)
{
    c->skip = 1;
}

const uint8_t *ConfCollectedPacket(ConfCollector *c, const uint8_t *block, uint32_t *size)
{
    *size = c->length;
    // A header-only packet is returned from inside the collector, so it must be used before the
    // next ConfCollectByte overwrites it.
    const uint8_t *packet = c->length <= CONF_HEADER_SIZE ? c->header : block;
    // Call this after each CONF_COLLECT_PACKET and before the next byte: without the reset that
    // byte would be taken as more body.
    c->bytes = 0;
    c->length = 0;
    c->skip = 0;
    return packet;
}
