#include "conference/core/conf_queue.h"

#include <cstring>

#include "base/core/wire.h"

namespace {

enum : uint32_t {
    kIdAt = 8,          // member id of CCLR, CADD and CRMV
    kColourAt = 12,     // CCLR's colour byte
    kIdentityEnd = 242, // CADD: id, handle, user and host lie before it
};

bool IsWord(const uint8_t *p, const char word[4])
{
    return std::memcmp(p, word, 4) == 0;
}

// The whole packets behind the front, one at a time.  A length the queue
// could not hold ends the walk: nothing behind it is touched.
struct Walk {
    const ConfQueue *q;
    uint32_t at;
    uint32_t length;

    explicit Walk(const ConfQueue *queue) : q(queue), at(queue->front), length(0) { step(0); }
    bool more() const { return length != 0; }
    const uint8_t *packet() const { return q->data + at; }
    void next() { step(length); }

private:
    void step(uint32_t by)
    {
        at += by;
        length = 0;
        if (at + CONF_HEADER_SIZE > q->queued)
            return;
        wire::Reader in(q->data + at, CONF_HEADER_SIZE);
        uint32_t stated = in.u32le(4);
        if (stated >= CONF_HEADER_SIZE && stated <= q->queued - at)
            length = stated;
    }
};

bool IsMembership(const uint8_t *p, uint32_t length)
{
    return length == CONF_MEMBER_SIZE && (IsWord(p, "CADD") || IsWord(p, "CRMV"));
}

bool SameId(const uint8_t *a, const uint8_t *b)
{
    return std::memcmp(a + kIdAt, b + kIdAt, 4) == 0;
}

void TakeOut(ConfQueue *q, uint32_t at, uint32_t length)
{
    std::memmove(q->data + at, q->data + at + length, q->queued - at - length);
    q->queued -= length;
}

// The waiting colour change of the packet's member id that a new one may
// overwrite: the last one with no CADD or CRMV of that id behind it.  A
// member's announcement carries its colour as it was, so a change queued
// before it must not take a newer colour.
bool FindWaitingColour(const ConfQueue *q, const uint8_t *packet, uint32_t *at)
{
    bool found = false;
    for (Walk w(q); w.more(); w.next()) {
        if (!SameId(w.packet(), packet))
            continue;
        if (w.length == CONF_COLOR_SIZE && IsWord(w.packet(), "CCLR")) {
            *at = w.at;
            found = true;
        } else if (IsMembership(w.packet(), w.length)) {
            found = false;
        }
    }
    return found;
}

bool StatesItsLength(const uint8_t *packet, uint32_t length)
{
    if (!packet || length < CONF_HEADER_SIZE)
        return false;
    wire::Reader in(packet, CONF_HEADER_SIZE);
    return in.u32le(4) == length;
}

} // namespace

ConfQueueResult ConfQueuePacket(ConfQueue *q, const uint8_t *packet, uint32_t length)
{
    bool mustArrive = ConfPacketMustArrive(packet, length);
    // The walks over the queue rely on every packet in it stating its own
    // length.
    if (!q->data || !StatesItsLength(packet, length))
        return mustArrive ? CONF_QUEUE_LOST : CONF_QUEUE_DROPPED;
    uint32_t at;
    if (length == CONF_COLOR_SIZE && IsWord(packet, "CCLR") && FindWaitingColour(q, packet, &at)) {
        q->data[at + kColourAt] = packet[kColourAt];
        return CONF_QUEUE_MERGED;
    }
    if (!ConfPacketFits(q->queued, length, mustArrive ? q->capacity : q->lineRoom))
        return mustArrive ? CONF_QUEUE_LOST : CONF_QUEUE_DROPPED;
    std::memcpy(q->data + q->queued, packet, length);
    q->queued += length;
    return CONF_QUEUE_ADDED;
}

bool ConfQueueCancelAdd(ConfQueue *q, const uint8_t *cadd, uint32_t length)
{
    if (!q->data || !cadd || length != CONF_MEMBER_SIZE || !IsWord(cadd, "CADD"))
        return false;
    bool found = false;
    uint32_t add = 0;
    for (Walk w(q); w.more(); w.next())
        if (w.length == CONF_MEMBER_SIZE && IsWord(w.packet(), "CADD") &&
            std::memcmp(w.packet() + kIdAt, cadd + kIdAt, kIdentityEnd - kIdAt) == 0) {
            add = w.at;
            found = true;
        }
    if (!found)
        return false;
    // The colour change behind the announcement (one at most, up to the
    // next CADD or CRMV of the id) belonged to what the receiver will now
    // never hear of.
    Walk w(q);
    while (w.more() && w.at <= add)
        w.next();
    for (; w.more(); w.next()) {
        if (!SameId(w.packet(), cadd))
            continue;
        if (IsMembership(w.packet(), w.length))
            break;
        if (w.length == CONF_COLOR_SIZE && IsWord(w.packet(), "CCLR")) {
            TakeOut(q, w.at, w.length);
            break;
        }
    }
    TakeOut(q, add, CONF_MEMBER_SIZE);
    return true;
}

void ConfQueueSent(ConfQueue *q, uint32_t sent)
{
    if (sent >= q->queued) {
        q->queued = 0;
        q->front = 0;
        return;
    }
    if (sent < q->front) {
        q->front -= sent;
    } else {
        // The packet in which the cut falls becomes the new front.
        Walk w(q);
        while (w.more() && w.at + w.length <= sent)
            w.next();
        if (!w.more())
            q->front = q->queued - sent; // no packet to be found: the rest only goes out
        else
            q->front = w.at < sent ? w.at + w.length - sent : 0;
    }
    std::memmove(q->data, q->data + sent, q->queued - sent);
    q->queued -= sent;
}
