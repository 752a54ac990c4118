// A conference connection's send queue.  It holds whole packets in the
// order they go out, behind the unsent rest of the one packet whose first
// bytes are already on the wire (the front bytes).
//
// A member that falls behind may miss lines, URLs and keep-alive answers,
// but not the packets that tell it who is there, what colour each one
// writes in and what the conference does, nor the host's keep-alive query
// (a member that reads slowly but reads must be able to answer it); the
// room above the lines is kept for those.  No member may use that room up
// for the others: a colour change overwrites one of the same member id
// that is still waiting, a member that leaves takes back its own
// announcement while it still waits instead of adding its removal, and
// one keep-alive query waits at a time.  No Windows in here.
#pragma once

#include <cstdint>

#include "conference/core/conf_wire.h"

// Where the packets that a later one may change or take back lie, so that
// a flood of colour changes, or a member leaving, costs the host the same
// whatever its stalled members hold: a walk over their queues would let
// one peer's packets buy the whole thread.
//
// A member id's packets fall into stretches: each of its announcements
// and removals (CADD, CRMV) begins one, and a colour change merges only
// into the one waiting in the last stretch (the announcement carries the
// colour as it was, so a change before it must not take a newer one).  An
// id's mark keeps its first stretch and lists its announcements and
// removals in order, each keeping its own stretch: the waiting colour
// change there, and whether a line of the id stands in it.  Taking an
// announcement back joins its stretch to the one before.  Places count
// bytes ever queued (the stream), so that sending moves nothing here.
enum : uint32_t {
    // Every announcement or removal a hosted member's queue can hold and
    // a mark for each of their ids, one for each member id there and the
    // host's, one for each id that left with colour changes of its own
    // still waiting among its lines (each has a line and a change within
    // the line room), and some to spare: marks of packets already sent are
    // swept out when the marks run short.
    CONF_QUEUE_MARKS = 2 * (CONF_HOST_QUEUE_SIZE / CONF_MEMBER_SIZE) + CONF_MAX_MEMBERS + 1 +
                       CONF_HOST_LINE_ROOM / (CONF_LINE_HEADER + CONF_COLOR_SIZE) + 32,
    CONF_QUEUE_BUCKETS = 256,
};
struct ConfQueueStretch {
    uint32_t colour;  // the stream place + 1 of its last colour change, 0 for none
    uint16_t colours; // the colour changes of the id in it
    uint8_t lines;    // a line of the id stands in it
    uint8_t behind;   // a line of the id stands behind its last colour change
};
struct ConfQueueMark {
    uint32_t key; // the member id; an announcement's: its identity's hash
    uint32_t at;  // an announcement's or removal's stream place
    ConfQueueStretch stretch;
    uint16_t next;  // in its bucket or among the free marks (number + 1, 0 for none)
    uint16_t owner; // an announcement's or removal's id mark
    // An id's first and last announcement or removal; theirs the one
    // before and after of the same id.
    uint16_t before, after;
    uint8_t kind; // 0 while free
};
// Zero-filled is empty.
struct ConfQueueIndex {
    uint32_t base;  // the stream place of the queue's first byte
    uint32_t query; // the stream place + 1 of the waiting keep-alive query, 0 for none
    uint16_t fresh; // marks handed out at least once
    uint16_t free;  // the first free mark (number + 1), 0 for none
    // Out of marks even after a sweep, which no conference can cause: until
    // the queue is empty again nothing merges and nothing is taken back.
    uint8_t off;
    uint16_t bucket[CONF_QUEUE_BUCKETS];
    ConfQueueMark marks[CONF_QUEUE_MARKS];
    // Packets and marks looked at to find what a packet changes: what the
    // tests hold to a bound, since a peer must not be able to raise it.
    uint32_t looked;
};

struct ConfQueue {
    uint8_t *data;
    uint32_t capacity;
    uint32_t lineRoom; // packets that may be missed fill the queue only this far
    uint32_t queued;   // bytes waiting, the front bytes included
    uint32_t front;    // the unsent rest of a packet partly sent
    // Without one, every packet is appended: nothing merges or is taken back.
    ConfQueueIndex *index;
};

enum ConfQueueResult {
    CONF_QUEUE_ADDED,   // appended
    CONF_QUEUE_MERGED,  // a waiting packet stands for it (a colour change took the new colour)
    CONF_QUEUE_DROPPED, // no room for a packet that may be missed: lost whole
    CONF_QUEUE_LOST,    // no room for a packet that must arrive
};

// Queues a whole packet of length bytes (its header states that length)
// under the queueing rule.  A colour change (CCLR) merges into the last
// waiting one of its member id unless a CADD or CRMV of that id stands
// behind it; when only a line of that id does, it is appended instead as
// long as it fits within the line room (a merge would recolour that line),
// and merges only beyond it, where lines are dropped anyway.  A
// keep-alive query (QCON) merges into one still waiting.  Anything else is
// appended when it fits its room.
ConfQueueResult ConfQueuePacket(ConfQueue *q, const uint8_t *packet, uint32_t length);

// A member leaves; cadd is its CADD as the host builds it.  When the
// queue still holds that CADD whole and unsent (id, handle, user and host
// alike; the colour may have changed since), it is taken out and true is
// returned: the receiver never hears of the member, so it needs no CRMV
// either.  The colour change of that id waiting behind it goes with it
// when it is the only one there, unless idShared says another member
// behind the same address is there: the change may then be that member's,
// and stays.  When a change stays, the one of the id before the
// announcement goes instead if it lies beyond the line room, so that no
// leaving makes the room above the lines hold more.
bool ConfQueueCancelAdd(ConfQueue *q, const uint8_t *cadd, uint32_t length, bool idShared);

// sent bytes went out from the front of the queue.
void ConfQueueSent(ConfQueue *q, uint32_t sent);
