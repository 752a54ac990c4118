// The conference stream as a hostile peer sends it: the collector cuts the
// bytes into packets, and every packet that comes out whole goes through
// the classification and the reader of its kind, on both sides, and into a
// send queue as a host relays it, with leavings and sends in between.  The
// first input byte, when it is at least 298 bytes long, is also read as a
// join request.
#include "conference/core/conf_queue.h"
#include "conference/core/conf_rules.h"
#include "conference/core/conf_wire.h"

#include <cstdlib>
#include <cstring>
#include <vector>

static void Handle(const uint8_t *p, uint32_t size)
{
    if (size < CONF_HEADER_SIZE || size > CONF_MAX_PACKET)
        abort();
    for (bool hosting : {false, true}) {
        switch (ClassifyConfPacket(p, size, hosting)) {
        case CONF_PACKET_LINE: {
            uint8_t clean[CONF_MAX_PACKET];
            ConfLineView v = CleanConfLine(ReadConfLine(p, size), clean, sizeof(clean));
            for (uint32_t i = 0; i < v.n; i++)
                if (v.text[i] == '\r' || v.text[i] == '\n' || v.text[i] == 0)
                    abort(); // a received line stays one line
            char shown[CONF_MAX_PACKET + 32];
            size_t n = ConfLineText(shown, sizeof(shown), v.isPrivate, "na\rme", v.isWelcome, v.text, v.n);
            if (n != std::strlen(shown) || std::strpbrk(shown, "\r\n"))
                abort();
            break;
        }
        case CONF_PACKET_MEMBER_ADD:
        case CONF_PACKET_MEMBER_REMOVE: {
            ConfMemberFields f;
            ReadConfMember(p, size, &f);
            if (std::strlen(f.handle) > 30 || std::strlen(f.user) > 48 || std::strlen(f.host) > 149)
                abort();
            break;
        }
        case CONF_PACKET_HOST_INFO: {
            ConfHostInfoFields f;
            ReadConfHostInfo(p, size, &f);
            if (std::strlen(f.handle) > 30)
                abort();
            break;
        }
        case CONF_PACKET_COLOR: ReadConfColor(p, size); ReadConfId(p, size); break;
        case CONF_PACKET_FOLLOW:
        case CONF_PACKET_PRIVATE: ReadConfNumber(p, size); break;
        default: break;
        }
    }
}

// The queue holds whole packets behind its front, each stating its length,
// never more than it can, and one keep-alive query at the most.
static void CheckQueue(const ConfQueue &q)
{
    if (q.queued > q.capacity || q.front > q.queued)
        abort();
    uint32_t at = q.front, queries = 0;
    while (at < q.queued) {
        if (q.queued - at < CONF_HEADER_SIZE)
            abort();
        const uint8_t *p = q.data + at;
        uint32_t length = uint32_t(p[4]) | uint32_t(p[5]) << 8 | uint32_t(p[6]) << 16 | uint32_t(p[7]) << 24;
        if (length < CONF_HEADER_SIZE || length > q.queued - at)
            abort();
        if (length == CONF_HEADER_SIZE && std::memcmp(p, "QCON", 4) == 0 && ++queries > 1)
            abort();
        at += length;
    }
}

// Every whole packet goes into the queue as a relay would put it; a CADD
// also leaves again when the byte after it says so, and the byte after
// each packet says how much of the queue went out.
static void Relay(ConfQueue *q, const uint8_t *p, uint32_t size, uint8_t next)
{
    ConfQueuePacket(q, p, size);
    CheckQueue(*q);
    if (size == CONF_MEMBER_SIZE && std::memcmp(p, "CADD", 4) == 0 && (next & 1)) {
        ConfQueueCancelAdd(q, p, size, (next & 2) != 0);
        CheckQueue(*q);
    }
    ConfQueueSent(q, (uint32_t)next * 37 % (q->queued + 1));
    CheckQueue(*q);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // A small queue, so that it fills.
    std::vector<uint8_t> store(4096);
    static ConfQueueIndex index;
    index = {};
    ConfQueue q = {store.data(), (uint32_t)store.size(), 2048, 0, 0, &index};
    ConfJoinRequest r;
    if (ParseConfJoinRequest(data, size, &r)) {
        char user[49], host[150];
        SplitJoinAddress(r.address, user, host);
    }
    ConfCollector c = {};
    std::vector<uint8_t> block;
    bool have = false;
    for (size_t i = 0; i < size; i++) {
        ConfCollectResult res = ConfCollectByte(&c, have ? block.data() : nullptr, data[i]);
        if (res == CONF_COLLECT_NEED_BLOCK) {
            if (c.length <= CONF_HEADER_SIZE || c.length > CONF_MAX_PACKET)
                abort();
            // An odd length stands for a failed allocation: the packet is skipped.
            if (c.length % 7 == 3) {
                ConfCollectorSkip(&c);
            } else {
                block.assign(c.length, 0);
                have = true;
                ConfCollectorBody(&c, block.data());
            }
        } else if (res == CONF_COLLECT_PACKET) {
            uint32_t n;
            const uint8_t *p = ConfCollectedPacket(&c, have ? block.data() : nullptr, &n);
            Handle(p, n);
            Relay(&q, p, n, i + 1 < size ? data[i + 1] : 0);
            have = false;
        } else if (res == CONF_COLLECT_SKIPPED) {
            have = false;
        }
    }
    return 0;
}
