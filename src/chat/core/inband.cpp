/*
 * Builds and parses the records that connected peers exchange in the chat stream, each one opening
 * with a four-letter word. Builders write into a caller's buffer of the record's fixed size. Most
 * parsers first copy the input into a Padded buffer, which checks the word and evens out the
 * length, and then read fields at the builder's offsets, so each pair must change together. WBDT
 * is the exception: its length varies and its message is handed out in place. QueueKeepAlive puts
 * a query record on a send queue, framed or raw.
 */
#include "chat/core/inband.h"

#include <cstring>

#include "base/core/wire.h"
#include "chat/core/cmdport.h"
#include "chat/core/stream.h"

namespace {

// A received record copied into a zero-filled buffer of its full layout, so
// that a short record reads zeros where the block would have held them.
template <size_t N> struct Padded {
    uint8_t buf[N];
    bool matches;
    Padded(const uint8_t *data, size_t size, const char *word) : buf(), matches(false)
    {
        // On a null, short or foreign record buf stays all zero and matches false; callers test
        // matches before trusting the fields.
        if (!data || size < 4 || std::memcmp(data, word, 4) != 0)
            return;
        // Bytes beyond N are dropped and missing ones stay zero. A COLR record of only 8 bytes
        // therefore matches and reads as colour 0.
        std::memcpy(buf, data, size < N ? size : N);
        matches = true;
    }
};

// A record whose one field is a text: the text, NUL-ended within dstSize.
template <size_t N>
bool ParseTextRecord(const uint8_t *data, size_t size, const char *word, size_t off, char *dst, size_t dstSize)
{
    // Emptied before the check, so that a record with another word leaves an empty text and not
    // stale bytes.
    dst[0] = 0;
    Padded<N> p(data, size, word);
    // The text field runs from off to the end of the record, hence the width N - off.
    if (p.matches)
        wire::Reader(p.buf, sizeof(p.buf)).text(off, N - off, dst, dstSize);
    return p.matches;
}

// The length counts the whole record, word and length field included.
void LengthHeader(wire::Writer &w, const char *word, uint32_t length)
{
    w.word(0, word);
    w.u32le(4, length);
}

} // namespace

void BuildListRecord(const ListRecord &rec, uint8_t out[LIST_RECORD_SIZE])
{
    wire::Writer w(out, LIST_RECORD_SIZE);
    // LIST and KLST carry no length field: the id follows the word directly, and the fields behind
    // it adjoin, 8 + 49 = 57 and 57 + 151 = 208.
    w.word(0, rec.minor ? "KLST" : "LIST");
    WriteNetU32(w, 4, rec.connectionId);
    w.text(8, 49, rec.user);
    w.text(57, 151, rec.host);
    WriteNetU32(w, 208, rec.address);
}

bool ParseListRecord(const uint8_t *data, size_t size, ListRecord *rec)
{
    std::memset(rec, 0, sizeof(*rec));
    // The same bytes cannot match both words, so at most one copy is filled. When neither matches,
    // p refers to the unmatched list copy and the test below refuses it.
    Padded<LIST_RECORD_SIZE> list(data, size, "LIST"), klst(data, size, "KLST");
    const Padded<LIST_RECORD_SIZE> &p = klst.matches ? klst : list;
    if (!p.matches)
        return false;
    wire::Reader r(p.buf, sizeof(p.buf));
    rec->minor = klst.matches;
    rec->connectionId = ReadNetU32(r, 4);
    r.text(8, 49, rec->user, sizeof(rec->user));
    r.text(57, 151, rec->host, sizeof(rec->host));
    rec->address = ReadNetU32(r, 208);
    return true;
}

void BuildAnswerRecord(const char *message, uint8_t out[ANSR_RECORD_SIZE])
{
    wire::Writer w(out, ANSR_RECORD_SIZE);
    w.word(0, "ANSR");
    w.text(4, 256, message);
}

bool ParseAnswerRecord(const uint8_t *data, size_t size, char message[256])
{
    return ParseTextRecord<ANSR_RECORD_SIZE>(data, size, "ANSR", 4, message, 256);
}

void BuildQueryRecord(const char word[4], uint8_t out[QUERY_RECORD_SIZE])
{
    // The header is the entire record; the word alone tells one query from another.
    wire::Writer w(out, QUERY_RECORD_SIZE);
    LengthHeader(w, word, QUERY_RECORD_SIZE);
}

void BuildRemoteInfo(const RemoteInfo &info, uint8_t out[RINF_RECORD_SIZE])
{
    wire::Writer w(out, RINF_RECORD_SIZE);
    LengthHeader(w, "RINF", RINF_RECORD_SIZE);
    w.u32le(8, info.version);
    w.text(12, 32, info.handle);
    w.u16le(44, info.caps);
}

bool ParseRemoteInfo(const uint8_t *data, size_t size, RemoteInfo *info)
{
    // Cleared before the word is checked, so a refused record leaves version 0, no handle and no
    // caps.
    std::memset(info, 0, sizeof(*info));
    Padded<RINF_RECORD_SIZE> p(data, size, "RINF");
    if (!p.matches)
        return false;
    wire::Reader r(p.buf, sizeof(p.buf));
    info->version = r.u32le(8);
    r.text(12, 32, info->handle, sizeof(info->handle));
    info->caps = r.u16le(44);
    return true;
}

void BuildAgeInfo(uint16_t minor, uint8_t out[AGEI_RECORD_SIZE])
{
    wire::Writer w(out, AGEI_RECORD_SIZE);
    LengthHeader(w, "AGEI", AGEI_RECORD_SIZE);
    w.u16le(8, minor);
}

bool ParseAgeInfo(const uint8_t *data, size_t size, uint16_t *minor)
{
    // A record with another word yields 0 in *minor as well as false, so the return value is what
    // tells it from a peer that sent 0.
    Padded<AGEI_RECORD_SIZE> p(data, size, "AGEI");
    *minor = p.matches ? wire::Reader(p.buf, sizeof(p.buf)).u16le(8) : 0;
    return p.matches;
}

void BuildHomePage(const char *url, uint8_t out[RPGE_RECORD_SIZE])
{
    wire::Writer w(out, RPGE_RECORD_SIZE);
    LengthHeader(w, "RPGE", RPGE_RECORD_SIZE);
    w.text(8, 260, url);
}

bool ParseHomePage(const uint8_t *data, size_t size, char url[260])
{
    return ParseTextRecord<RPGE_RECORD_SIZE>(data, size, "RPGE", 8, url, 260);
}

void BuildConferenceInfo(const ConferenceInfo &info, uint8_t out[RCNF_RECORD_SIZE])
{
    wire::Writer w(out, RCNF_RECORD_SIZE);
    LengthHeader(w, "RCNF", RCNF_RECORD_SIZE);
    w.text(8, 200, info.address);
    WriteNetU32(w, 208, info.hostAddress);
}

bool ParseConferenceInfo(const uint8_t *data, size_t size, ConferenceInfo *info)
{
    std::memset(info, 0, sizeof(*info));
    Padded<RCNF_RECORD_SIZE> p(data, size, "RCNF");
    if (!p.matches)
        return false;
    wire::Reader r(p.buf, sizeof(p.buf));
    r.text(8, 200, info->address, sizeof(info->address));
    info->hostAddress = ReadNetU32(r, 208);
    return true;
}

void BuildColorRecord(uint8_t colour, uint8_t out[COLR_RECORD_SIZE])
{
    wire::Writer w(out, COLR_RECORD_SIZE);
    LengthHeader(w, "COLR", COLR_RECORD_SIZE);
    w.u8(8, colour);
}

bool ParseColorRecord(const uint8_t *data, size_t size, uint8_t *colour)
{
    // Reading buf[8] needs no size check, for the copy has its full length however short the
    // record was.
    Padded<COLR_RECORD_SIZE> p(data, size, "COLR");
    *colour = p.matches ? p.buf[8] : 0;
    return p.matches;
}

void BuildPrivRecord(bool end, uint32_t id, uint8_t out[PRIV_RECORD_SIZE])
{
    wire::Writer w(out, PRIV_RECORD_SIZE);
    w.word(0, end ? "NPRV" : "PRIV");
    WriteNetU32(w, 4, id);
}

bool ParsePrivRecord(const uint8_t *data, size_t size, bool *end, uint32_t *id)
{
    // As with LIST and KLST, the word itself carries the flag: NPRV sets *end and PRIV clears it.
    // The id sits at offset 4 in both.
    Padded<PRIV_RECORD_SIZE> priv(data, size, "PRIV"), nprv(data, size, "NPRV");
    const Padded<PRIV_RECORD_SIZE> &p = nprv.matches ? nprv : priv;
    *end = nprv.matches;
    *id = 0;
    if (!p.matches)
        return false;
    wire::Reader r(p.buf, sizeof(p.buf));
    *id = ReadNetU32(r, 4);
    return true;
}

size_t BuildWBDataRecord(const void *message, uint16_t n, uint8_t *out, size_t cap)
{
    // The sum is made in size_t, since a message of 65535 bytes plus the header no longer fits 16
    // bits. Too small a buffer gives 0 before anything is written.
    size_t total = size_t(n) + WBDT_HEADER_SIZE;
    if (!out || cap < total)
        return 0;
    wire::Writer w(out, total);
    LengthHeader(w, "WBDT", uint32_t(total));
    w.bytes(WBDT_HEADER_SIZE, message, n);
    return w.ok() ? total : 0;
}

bool ParseWBData(const uint8_t *data, size_t size, const uint8_t **message, uint16_t *n)
{
    *message = nullptr;
    *n = 0;
    // The size test comes first because the subtraction after it would wrap for anything shorter
    // than the header. A header without a message is refused too, and the upper limit keeps *n
    // from being cut to 16 bits.
    if (!data || size <= WBDT_HEADER_SIZE || size - WBDT_HEADER_SIZE > 0xFFFF ||
        std::memcmp(data, "WBDT", 4) != 0)
        return false;
    *message = data + WBDT_HEADER_SIZE;
    *n = uint16_t(size - WBDT_HEADER_SIZE);
    // The message points into data and is not copied, so it is valid only as long as that buffer.
    // Its length comes from size; the length stated in the record is not read.
    return true;
}

bool QueueKeepAlive(uint8_t *queue, uint32_t capacity, uint32_t *used, const char word[4], bool framed)
{
    uint8_t rec[QUERY_RECORD_SIZE];
    BuildQueryRecord(word, rec);
    // Both forms ask for two bytes more than the record, so a raw one is turned away at the same
    // fill level as a framed one. On failure the queue and *used are unchanged.
    if (!QueueHasRoom(*used, capacity, 2 + QUERY_RECORD_SIZE))
        return false;
    if (framed)
        return QueueInbandRecord(queue, capacity, used, rec, sizeof(rec));
    // The raw form goes in at the current end with nothing around it, and *used moves on only
    // after the copy.
    std::memcpy(queue + *used, rec, sizeof(rec));
    *used += sizeof(rec);
    return true;
}
