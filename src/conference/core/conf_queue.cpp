#include "conference/core/conf_queue.h"

#include <cstring>

#include "base/core/wire.h"

namespace {

enum : uint32_t {
    kIdAt = 8,          // member id of lines, CCLR, CADD and CRMV
    kColourAt = 12,     // CCLR's colour byte
    kIdentityEnd = 242, // CADD: id, handle, user and host lie before it
};

enum : uint8_t {
    MARK_ID = 1,      // a member id: its first stretch and its list
    MARK_ADD = 2,     // a CADD, found by its identity
    MARK_REMOVE = 3,  // a CRMV, found through its id's list only
};

bool IsWord(const uint8_t *p, const char word[4])
{
    return std::memcmp(p, word, 4) == 0;
}

bool IsColour(const uint8_t *p, uint32_t length)
{
    return length == CONF_COLOR_SIZE && IsWord(p, "CCLR");
}

bool IsAdd(const uint8_t *p, uint32_t length)
{
    return length == CONF_MEMBER_SIZE && IsWord(p, "CADD");
}

bool IsMembership(const uint8_t *p, uint32_t length)
{
    return length == CONF_MEMBER_SIZE && (IsWord(p, "CADD") || IsWord(p, "CRMV"));
}

bool IsLine(const uint8_t *p, uint32_t length)
{
    return length >= CONF_LINE_HEADER && (IsWord(p, "CDAT") || IsWord(p, "CPDT") || IsWord(p, "CWEL"));
}

bool IsQuery(const uint8_t *p, uint32_t length)
{
    return length == CONF_HEADER_SIZE && IsWord(p, "QCON");
}

uint32_t IdOf(const uint8_t *p)
{
    uint32_t id;
    std::memcpy(&id, p + kIdAt, 4);
    return id;
}

// An announcement is known by its id, handle, user and host.
uint32_t IdentityHash(const uint8_t *cadd)
{
    uint32_t h = 2166136261u;
    for (uint32_t i = kIdAt; i < kIdentityEnd; i++)
        h = (h ^ cadd[i]) * 16777619u;
    return h;
}

bool StatesItsLength(const uint8_t *packet, uint32_t length)
{
    if (!packet || length < CONF_HEADER_SIZE)
        return false;
    wire::Reader in(packet, CONF_HEADER_SIZE);
    return in.u32le(4) == length;
}

// The packet of length bytes with that word that begins at stream place
// at, when it still waits whole behind the front: its place in the queue
// goes to *pos.  A partly sent packet is never touched.
bool Waits(const ConfQueue *q, uint32_t at, uint32_t length, const char word[4], uint32_t *pos)
{
    uint32_t p = at - q->index->base;
    q->index->looked++;
    if (p < q->front || p > q->queued || q->queued - p < length)
        return false;
    if (!StatesItsLength(q->data + p, length) || !IsWord(q->data + p, word))
        return false;
    *pos = p;
    return true;
}

// ---- the marks ---------------------------------------------------------------

uint32_t BucketOf(uint8_t kind, uint32_t key)
{
    return ((key ^ kind) * 2654435761u) >> 24; // CONF_QUEUE_BUCKETS is 256
}

ConfQueueMark *Mark(ConfQueueIndex *x, uint16_t number)
{
    return number ? &x->marks[number - 1] : nullptr;
}

uint16_t NumberOf(const ConfQueueIndex *x, const ConfQueueMark *m)
{
    return m ? (uint16_t)(m - x->marks + 1) : 0;
}

bool Hashed(const ConfQueueMark *m)
{
    return m->kind == MARK_ID || m->kind == MARK_ADD;
}

void Free(ConfQueueIndex *x, ConfQueueMark *m)
{
    if (Hashed(m)) {
        uint16_t number = NumberOf(x, m);
        uint16_t *link = &x->bucket[BucketOf(m->kind, m->key)];
        while (*link && *link != number)
            link = &Mark(x, *link)->next;
        if (*link)
            *link = m->next;
    }
    m->kind = 0;
    m->next = x->free;
    x->free = NumberOf(x, m);
}

void ClearIndex(ConfQueueIndex *x)
{
    std::memset(x->bucket, 0, sizeof(x->bucket));
    x->fresh = 0;
    x->free = 0;
    x->query = 0;
    x->base = 0;
    x->off = 0;
}

// The last colour change of the stretch of an id, when it still waits:
// its place goes to *pos.
bool StretchColour(const ConfQueue *q, ConfQueueStretch *s, uint32_t id, uint32_t *pos)
{
    if (s->colour && Waits(q, s->colour - 1, CONF_COLOR_SIZE, "CCLR", pos) && IdOf(q->data + *pos) == id)
        return true;
    s->colour = 0;
    return false;
}

bool MembershipWaits(const ConfQueue *q, const ConfQueueMark *m)
{
    uint32_t pos;
    return Waits(q, m->at, CONF_MEMBER_SIZE, m->kind == MARK_ADD ? "CADD" : "CRMV", &pos);
}

// Takes out of an id's list the announcements and removals that went out,
// from its head: all that stood before them went out too, so their
// stretches become the first.  An id with nothing left waiting goes.
void ForgetSent(ConfQueue *q, ConfQueueMark *id)
{
    ConfQueueIndex *x = q->index;
    for (ConfQueueMark *m = Mark(x, id->before); m && !MembershipWaits(q, m); m = Mark(x, id->before)) {
        id->stretch = m->stretch;
        id->before = m->after;
        if (ConfQueueMark *later = Mark(x, m->after))
            later->before = 0;
        else
            id->after = 0;
        Free(x, m);
    }
    uint32_t pos;
    if (!StretchColour(q, &id->stretch, id->key, &pos) && !id->before)
        Free(x, id);
}

// Frees the marks of packets that went out.
void Sweep(ConfQueue *q)
{
    ConfQueueIndex *x = q->index;
    for (uint16_t i = 0; i < x->fresh; i++)
        if (x->marks[i].kind == MARK_ID)
            ForgetSent(q, &x->marks[i]);
    uint32_t pos;
    if (x->query && !Waits(q, x->query - 1, CONF_HEADER_SIZE, "QCON", &pos))
        x->query = 0;
}

// Room for two new marks (an id's and its announcement's), swept for
// before any mark is held: a sweep may free an id's mark.
bool MarksLeft(ConfQueue *q)
{
    ConfQueueIndex *x = q->index;
    for (int pass = 0; pass < 2; pass++) {
        uint32_t left = CONF_QUEUE_MARKS - x->fresh;
        for (uint16_t n = x->free; n && left < 2; n = Mark(x, n)->next)
            left++;
        if (left >= 2)
            return true;
        if (!pass)
            Sweep(q);
    }
    x->off = 1;
    return false;
}

ConfQueueMark *NewMark(ConfQueue *q, uint8_t kind, uint32_t key)
{
    ConfQueueIndex *x = q->index;
    ConfQueueMark *m;
    if (x->free) {
        m = Mark(x, x->free);
        x->free = m->next;
    } else {
        m = &x->marks[x->fresh++]; // MarksLeft made sure of it
    }
    std::memset(m, 0, sizeof(*m));
    m->key = key;
    m->kind = kind;
    if (Hashed(m)) {
        uint32_t b = BucketOf(kind, key);
        m->next = x->bucket[b];
        x->bucket[b] = NumberOf(x, m);
    }
    return m;
}

ConfQueueMark *FindId(ConfQueue *q, uint32_t id)
{
    ConfQueueIndex *x = q->index;
    for (ConfQueueMark *m = Mark(x, x->bucket[BucketOf(MARK_ID, id)]); m; m = Mark(x, m->next)) {
        x->looked++;
        if (m->kind == MARK_ID && m->key == id)
            return m;
    }
    return nullptr;
}

// The stretch that a packet of the id appended now falls in.
ConfQueueStretch *LastStretch(ConfQueueIndex *x, ConfQueueMark *id)
{
    ConfQueueMark *last = Mark(x, id->after);
    return last ? &last->stretch : &id->stretch;
}

// The last waiting announcement with cadd's identity.
ConfQueueMark *FindAdd(ConfQueue *q, const uint8_t *cadd, uint32_t *pos)
{
    ConfQueueIndex *x = q->index;
    uint32_t key = IdentityHash(cadd);
    ConfQueueMark *found = nullptr;
    for (ConfQueueMark *m = Mark(x, x->bucket[BucketOf(MARK_ADD, key)]); m; m = Mark(x, m->next)) {
        x->looked++;
        uint32_t at;
        if (m->kind == MARK_ADD && m->key == key && Waits(q, m->at, CONF_MEMBER_SIZE, "CADD", &at) &&
            std::memcmp(q->data + at + kIdAt, cadd + kIdAt, kIdentityEnd - kIdAt) == 0 && (!found || at > *pos)) {
            found = m;
            *pos = at;
        }
    }
    return found;
}

// What the packet just appended at stream place at changes in the index.
void MarkAppended(ConfQueue *q, const uint8_t *packet, uint32_t length, uint32_t at)
{
    ConfQueueIndex *x = q->index;
    if (IsQuery(packet, length)) {
        x->query = at + 1;
        return;
    }
    bool colour = IsColour(packet, length), membership = IsMembership(packet, length);
    if (!colour && !membership && !IsLine(packet, length))
        return;
    if ((colour || membership) && !MarksLeft(q))
        return;
    ConfQueueMark *id = FindId(q, IdOf(packet));
    if (!id && !colour && !membership)
        return;
    if (!id)
        id = NewMark(q, MARK_ID, IdOf(packet));
    if (colour) {
        ConfQueueStretch *s = LastStretch(x, id);
        s->colour = at + 1;
        s->colours++;
        s->behind = 0;
    } else if (membership) {
        bool add = IsAdd(packet, length);
        ConfQueueMark *m = NewMark(q, add ? MARK_ADD : MARK_REMOVE, add ? IdentityHash(packet) : IdOf(packet));
        m->at = at;
        m->owner = NumberOf(x, id);
        m->before = id->after;
        if (ConfQueueMark *last = Mark(x, id->after))
            last->after = NumberOf(x, m);
        else
            id->before = NumberOf(x, m);
        id->after = NumberOf(x, m);
    } else {
        ConfQueueStretch *s = LastStretch(x, id);
        s->lines = 1;
        s->behind = 1;
    }
}

// Moves up a place that lies behind the packet taken out at pos.  The
// colour and query places are kept + 1 (0 means none): they name the
// packet at pos itself too, but nothing names a packet being taken out.
void Shift(uint32_t *place, uint32_t base, uint32_t pos, uint32_t oldQueued, uint32_t length)
{
    if (*place && *place - base > pos && *place - base <= oldQueued)
        *place -= length;
}

void TakeOut(ConfQueue *q, uint32_t pos, uint32_t length)
{
    std::memmove(q->data + pos, q->data + pos + length, q->queued - pos - length);
    uint32_t oldQueued = q->queued;
    q->queued -= length;
    // Whatever stood behind it moves up.
    ConfQueueIndex *x = q->index;
    for (uint16_t i = 0; i < x->fresh; i++) {
        ConfQueueMark *m = &x->marks[i];
        if (!m->kind)
            continue;
        if (m->kind != MARK_ID)
            Shift(&m->at, x->base, pos, oldQueued, length);
        Shift(&m->stretch.colour, x->base, pos, oldQueued, length);
    }
    Shift(&x->query, x->base, pos, oldQueued, length);
}

} // namespace

ConfQueueResult ConfQueuePacket(ConfQueue *q, const uint8_t *packet, uint32_t length)
{
    bool mustArrive = ConfPacketMustArrive(packet, length);
    // The queue's index and the cuts of its sends rely on every packet in
    // it stating its own length.
    if (!q->data || !StatesItsLength(packet, length))
        return mustArrive ? CONF_QUEUE_LOST : CONF_QUEUE_DROPPED;
    ConfQueueIndex *x = q->index && !q->index->off ? q->index : nullptr;
    uint32_t pos;
    if (x && IsColour(packet, length)) {
        ConfQueueMark *id = FindId(q, IdOf(packet));
        ConfQueueStretch *s = id ? LastStretch(x, id) : nullptr;
        if (s && StretchColour(q, s, id->key, &pos) && !(s->behind && ConfPacketFits(q->queued, length, q->lineRoom))) {
            q->data[pos + kColourAt] = packet[kColourAt];
            return CONF_QUEUE_MERGED;
        }
    }
    if (x && IsQuery(packet, length) && x->query && Waits(q, x->query - 1, CONF_HEADER_SIZE, "QCON", &pos))
        return CONF_QUEUE_MERGED;
    if (!ConfPacketFits(q->queued, length, mustArrive ? q->capacity : q->lineRoom))
        return mustArrive ? CONF_QUEUE_LOST : CONF_QUEUE_DROPPED;
    pos = q->queued;
    std::memcpy(q->data + pos, packet, length);
    q->queued += length;
    if (x)
        MarkAppended(q, packet, length, x->base + pos);
    return CONF_QUEUE_ADDED;
}

bool ConfQueueCancelAdd(ConfQueue *q, const uint8_t *cadd, uint32_t length, bool idShared)
{
    if (!q->data || !q->index || q->index->off || !cadd || !IsAdd(cadd, length))
        return false;
    ConfQueueIndex *x = q->index;
    uint32_t add = 0;
    ConfQueueMark *m = FindAdd(q, cadd, &add);
    if (!m)
        return false;
    // Its stretch joins the one before it.
    ConfQueueMark *id = Mark(x, m->owner);
    ConfQueueMark *earlier = Mark(x, m->before);
    ConfQueueStretch *before = earlier ? &earlier->stretch : &id->stretch;
    uint32_t was, now;
    bool hadColour = StretchColour(q, before, id->key, &was);
    bool hasColour = StretchColour(q, &m->stretch, id->key, &now);
    ConfQueueStretch joined = *before;
    joined.colours = (uint16_t)(before->colours + m->stretch.colours);
    joined.lines = before->lines | m->stretch.lines;
    // The leaving member's own colour change went nowhere the receiver will
    // hear of, when no other member has its id; several of them, with its
    // lines between, stay like those lines.
    bool takeNew = hasColour && !idShared && m->stretch.colours == 1;
    // A change that stays is now the last of the id, as the next would be,
    // and takes the place of one beyond the line room before it.
    bool takeOld = hasColour && !takeNew && hadColour && !ConfPacketFits(was, CONF_COLOR_SIZE, q->lineRoom);
    if (hasColour && !takeNew) {
        joined.colour = m->stretch.colour;
        joined.behind = m->stretch.behind;
    } else {
        joined.behind |= m->stretch.lines;
    }
    joined.colours = (uint16_t)(joined.colours - (takeNew || takeOld));
    *before = joined;
    if (ConfQueueMark *later = Mark(x, m->after))
        later->before = m->before;
    else
        id->after = m->before;
    if (earlier)
        earlier->after = m->after;
    else
        id->before = m->after;
    Free(x, m);
    // Behind the announcement first, before it last, so that each place
    // still holds when its packet goes.
    if (takeNew)
        TakeOut(q, now, CONF_COLOR_SIZE);
    TakeOut(q, add, CONF_MEMBER_SIZE);
    if (takeOld)
        TakeOut(q, was, CONF_COLOR_SIZE);
    return true;
}

void ConfQueueSent(ConfQueue *q, uint32_t sent)
{
    if (sent >= q->queued) {
        q->queued = 0;
        q->front = 0;
        if (q->index)
            ClearIndex(q->index);
        return;
    }
    if (sent < q->front) {
        q->front -= sent;
    } else {
        // The packet in which the cut falls becomes the new front: the
        // packets that went out are walked, no more.
        uint32_t at = q->front;
        while (at < sent) {
            wire::Reader in(q->data + at, q->queued - at);
            uint32_t stated = in.u32le(4);
            if (stated < CONF_HEADER_SIZE || stated > q->queued - at) {
                at = q->queued; // no packet to be found: the rest only goes out
                break;
            }
            at += stated;
        }
        q->front = at - sent;
    }
    std::memmove(q->data, q->data + sent, q->queued - sent);
    q->queued -= sent;
    if (ConfQueueIndex *x = q->index) {
        uint32_t before = x->base;
        x->base += sent;
        // Marks of packets long sent could one day name a place again:
        // they are swept out before the stream goes round.
        if ((before ^ x->base) >> 30)
            Sweep(q);
    }
}
