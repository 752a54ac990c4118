// A conference connection's send queue.  It holds whole packets in the
// order they go out, behind the unsent rest of the one packet whose first
// bytes are already on the wire (the front bytes).
//
// A member that falls behind may miss lines, URLs and keep-alives, but not
// the packets that tell it who is there, what colour each one writes in
// and what the conference does; the room above the lines is kept for
// those.  No member may use that room up for the others: a colour change
// overwrites one of the same member id that is still waiting, and a member
// that leaves takes back its own announcement while it still waits instead
// of adding its removal.  No Windows in here.
#pragma once

#include <cstdint>

#include "conference/core/conf_wire.h"

struct ConfQueue {
    uint8_t *data;
    uint32_t capacity;
    uint32_t lineRoom; // packets that may be missed fill the queue only this far
    uint32_t queued;   // bytes waiting, the front bytes included
    uint32_t front;    // the unsent rest of a packet partly sent
};

enum ConfQueueResult {
    CONF_QUEUE_ADDED,   // appended
    CONF_QUEUE_MERGED,  // a waiting colour change of the same member id took the new colour
    CONF_QUEUE_DROPPED, // no room for a packet that may be missed: lost whole
    CONF_QUEUE_LOST,    // no room for a packet that must arrive
};

// Queues a whole packet of length bytes (its header states that length)
// under the queueing rule: a colour change (CCLR) merges into the last
// waiting one of its member id unless a CADD or CRMV of that id stands
// behind it; anything else is appended when it fits its room.
ConfQueueResult ConfQueuePacket(ConfQueue *q, const uint8_t *packet, uint32_t length);

// A member leaves; cadd is its CADD as the host builds it.  When the
// queue still holds that CADD whole and unsent (id, handle, user and host
// alike; the colour may have changed since), it is taken out together with
// the colour change of that id waiting behind it, and true is returned:
// the receiver never hears of the member, so it needs no CRMV either.
bool ConfQueueCancelAdd(ConfQueue *q, const uint8_t *cadd, uint32_t length);

// sent bytes went out from the front of the queue.
void ConfQueueSent(ConfQueue *q, uint32_t sent);
