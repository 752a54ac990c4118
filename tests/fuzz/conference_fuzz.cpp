// The conference stream as a hostile peer sends it: the collector cuts the
// bytes into packets, and every packet that comes out whole goes through
// the classification and the reader of its kind, on both sides.  The first
// input byte, when it is at least 298 bytes long, is also read as a join
// request.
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

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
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
            have = false;
        } else if (res == CONF_COLLECT_SKIPPED) {
            have = false;
        }
    }
    return 0;
}
