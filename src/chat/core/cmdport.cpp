/*
 * Turns command-port packets into structs and back, and tracks how much of an incoming request has
 * arrived; all of it works on the caller's buffers and no socket is touched. Requests are sized
 * through the RequestWords table: AddRequestHeaderByte gathers eight bytes, RequestPacketSize
 * looks the word up and yields the length, and the body functions count the rest until the packet
 * is whole. That progress lives in the caller's RequestProgress, so one request can be spread over
 * many receive calls. The chat request and the replies are built and parsed as complete buffers,
 * with ids copied in network order throughout.
 */
#include "chat/core/cmdport.h"

#include <cstring>

uint32_t ReadNetU32(wire::Reader &r, size_t off)
{
    uint32_t v = 0;
    r.bytes(off, &v, sizeof(v));
    return v;
}

void WriteNetU32(wire::Writer &w, size_t off, uint32_t netValue)
{
    w.bytes(off, &netValue, sizeof(netValue));
}

// A row gives either size or least and leaves the other 0. A zero size tells RequestPacketSize to
// read the length from the packet and RequestIdOf to look for the id at offset 8, so a new row
// must suit both. No packet may be shorter than the 8-byte header that StartRequestBody copies.
const RequestWordInfo RequestWords[] = {
    {"TALK", REQUEST_TALK, TALK_REQUEST_SIZE, 0, OWNER_CHAT},
    {"AUTO", REQUEST_AUTO, TALK_REQUEST_SIZE, 0, OWNER_CHAT},
    {"KTLK", REQUEST_KTLK, TALK_REQUEST_SIZE, 0, OWNER_CHAT},
    {"KAUT", REQUEST_KAUT, TALK_REQUEST_SIZE, 0, OWNER_CHAT},
    {"FILE", REQUEST_FILE, FILE_REQUEST_SIZE, 0, OWNER_TRANSFER},
    {"XFER", REQUEST_XFER, 0, XFER_REQUEST_SIZE, OWNER_TRANSFER},
    // A connect-back: the chat code offers it to the features' hooks.
    {"PORT", REQUEST_PORT, PORT_REPLY_SIZE, 0, OWNER_CHAT},
    // An old version's voice request, always refused.
    {"VOIC", REQUEST_VOIC, VOIC_REQUEST_SIZE, 0, OWNER_CHAT},
    {"CONF", REQUEST_CONF, 0, CONF_REQUEST_SIZE, OWNER_CONFERENCE},
    {"KCNF", REQUEST_KCNF, 0, CONF_REQUEST_SIZE, OWNER_CONFERENCE},
};
const size_t RequestWordCount = sizeof(RequestWords) / sizeof(RequestWords[0]);

const RequestWordInfo *FindRequestWord(const uint8_t *word)
{
    for (size_t i = 0; i < RequestWordCount; i++)
        if (std::memcmp(word, RequestWords[i].word, 4) == 0)
            return &RequestWords[i];
    return nullptr;
}

uint32_t RequestPacketSize(const uint8_t header[REQUEST_HEADER_SIZE])
{
    const RequestWordInfo *info = FindRequestWord(header);
    if (!info)
        return 0;
    if (info->size)
        return info->size;
    // Only words that state their length get here; in the fixed-size ones offset 4 holds the id.
    // An XFER stating 34 yields 34, one stating 33 yields 0 and is refused.
    wire::Reader r(header, REQUEST_HEADER_SIZE);
    uint32_t n = r.u32le(4);
    // The upper bound also protects the 16-bit size in RequestProgress: 65536 would be cut to 0
    // there, which means that the header is not in yet.
    if (n < info->least || n > MAX_REQUEST_SIZE)
        return 0;
    return n;
}

uint32_t RequestIdOf(const RequestWordInfo &info, const uint8_t *packet, size_t size)
{
    wire::Reader r(packet, size);
    // A stated length takes offset 4 and pushes the id to 8.
    return ReadNetU32(r, info.size ? 4 : 8);
}

RequestStatus AddRequestHeaderByte(RequestProgress *p, uint8_t byte)
{
    if (p->size || p->bytesRead >= REQUEST_HEADER_SIZE)
        return REQUEST_REFUSED; // the header is already complete: the caller lost track
    p->header[p->bytesRead++] = byte;
    if (p->bytesRead < REQUEST_HEADER_SIZE)
        return REQUEST_INCOMPLETE;
    uint32_t size = RequestPacketSize(p->header);
    if (!size)
        return REQUEST_REFUSED;
    // Setting the size is what ends the header phase. bytesRead stays at 8, so a TALK of 520 bytes
    // has 512 missing.
    p->size = uint16_t(size);
    return REQUEST_HEADER_DONE;
}

void StartRequestBody(const RequestProgress *p, uint8_t *body)
{
    std::memcpy(body, p->header, REQUEST_HEADER_SIZE);
}

size_t RequestBodyMissing(const RequestProgress *p)
{
    return p->size > p->bytesRead ? size_t(p->size - p->bytesRead) : 0;
}

RequestStatus AddRequestBodyBytes(RequestProgress *p, size_t n)
{
    // A receive error of -1 passed on as n becomes a huge size_t and is refused here as well. An n
    // of 0 changes nothing and leaves an unfinished request incomplete.
    if (!p->size || n > RequestBodyMissing(p))
        return REQUEST_REFUSED;
    p->bytesRead = uint16_t(p->bytesRead + n);
    return p->bytesRead == p->size ? REQUEST_COMPLETE : REQUEST_INCOMPLETE;
}

void ConvertFileRequest(const uint8_t *file, size_t fileSize, uint8_t xfer[XFER_REQUEST_SIZE])
{
    wire::Reader r(file, fileSize);
    wire::Writer w(xfer, XFER_REQUEST_SIZE);
    char name[14];
    // The name fills the last 14 bytes of the 26-byte FILE packet, offsets 12 to 25. It goes
    // through a local buffer because the XFER layout holds it at 16, behind the added length
    // field.
    r.text(12, 14, name, sizeof(name));
    w.word(0, "XFER");
    w.u32le(4, XFER_REQUEST_SIZE);
    WriteNetU32(w, 8, ReadNetU32(r, 4));
    w.u32le(12, r.u32le(8));
    w.text(16, 14, name);
    w.u32le(30, 1);
}

// ---- The chat request ----------------------------------------------------------

static bool IsTalkWord(const char *word)
{
    static const char *const words[] = {"TALK", "AUTO", "KTLK", "KAUT"};
    for (const char *w : words)
        if (std::memcmp(word, w, 4) == 0)
            return true;
    return false;
}

bool IsAutomaticTalk(const char *word)
{
    return std::memcmp(word, "AUTO", 4) == 0 || std::memcmp(word, "KAUT", 4) == 0;
}

bool IsMinorTalk(const char *word)
{
    return std::memcmp(word, "KTLK", 4) == 0 || std::memcmp(word, "KAUT", 4) == 0;
}

void BuildTalkRequest(const TalkRequest &req, uint8_t out[TALK_REQUEST_SIZE])
{
    // Offsets must match ParseTalkRequest field for field. Neither function touches bytes 148 to
    // 263, between caps and address.
    wire::Writer w(out, TALK_REQUEST_SIZE);
    w.word(0, req.word);
    WriteNetU32(w, 4, req.id);
    w.text(8, 50, req.user);
    w.u16le(58, req.count);
    w.u32le(60, req.version);
    w.text(64, 50, req.subject);
    w.text(114, 32, req.handle);
    w.u16le(146, req.caps);
    w.text(264, 256, req.address);
}

bool ParseTalkRequest(const uint8_t *data, size_t size, TalkRequest *req)
{
    // Clearing first means that a refused packet leaves an all-zero request, not the fields of an
    // earlier one. The size is tested before the word, so a short buffer is not read.
    std::memset(req, 0, sizeof(*req));
    if (!data || size < TALK_REQUEST_SIZE || !IsTalkWord(reinterpret_cast<const char *>(data)))
        return false;
    wire::Reader r(data, size);
    std::memcpy(req->word, data, 4);
    req->id = ReadNetU32(r, 4);
    r.text(8, 50, req->user, sizeof(req->user));
    req->count = r.u16le(58);
    req->version = r.u32le(60);
    r.text(64, 50, req->subject, sizeof(req->subject));
    r.text(114, 32, req->handle, sizeof(req->handle));
    req->caps = r.u16le(146);
    r.text(264, 256, req->address, sizeof(req->address));
    return r.ok();
}

// ---- Replies -----------------------------------------------------------------------

void BuildPortReply(uint8_t out[PORT_REPLY_SIZE], uint32_t id, uint16_t value)
{
    wire::Writer w(out, PORT_REPLY_SIZE);
    w.word(0, "PORT");
    WriteNetU32(w, 4, id);
    w.u16le(8, value);
}

void BuildNackReply(uint8_t out[NACK_REPLY_SIZE], uint32_t id, uint32_t reason)
{
    wire::Writer w(out, NACK_REPLY_SIZE);
    w.word(0, "NACK");
    WriteNetU32(w, 4, id);
    w.u32le(8, reason);
}

size_t ReplyLength(const uint8_t *data, size_t have)
{
    // With fewer than four bytes the answer is 10 for the time being, so ask again once the word
    // is in; a NACK then needs two bytes more.
    return have >= 4 && std::memcmp(data, "NACK", 4) == 0 ? NACK_REPLY_SIZE : PORT_REPLY_SIZE;
}

bool ParseReply(const uint8_t *data, size_t size, Reply *reply)
{
    std::memset(reply, 0, sizeof(*reply));
    if (!data || size < ReplyLength(data, size))
        return false;
    wire::Reader r(data, size);
    reply->nack = r.isWord(0, "NACK");
    reply->id = ReadNetU32(r, 4);
    // The reason is 32 bits wide and a PORT value 16, which accounts for the lengths 12 and 10.
    reply->value = reply->nack ? r.u32le(8) : r.u16le(8);
    return r.ok();
}

TalkReplyOutcome EvaluateTalkReply(const uint8_t *data, size_t size, uint32_t sentId, uint32_t *reason)
{
    Reply reply;
    *reason = 0;
    // The id is checked before the word, so a NACK for another id counts as bad, not as a refusal,
    // and its reason stays 0.
    if (!ParseReply(data, size, &reply) || reply.id != sentId)
        return TALK_REPLY_BAD;
    if (!reply.nack)
        return TALK_REPLY_ACCEPTED;
    *reason = reply.value;
    return TALK_REPLY_REFUSED;
}
