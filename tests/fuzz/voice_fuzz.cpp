// What a voice peer sends, fed hostile bytes: the first byte picks the
// reader (the datagram, the in-band call records, the low-rate codec's
// header record) and the rest is the input.  Checks the promises the call
// code relies on: a datagram is taken only at 472 bytes with a payload
// inside its field, and a header's blob lies inside its record.  The codec
// library's own decoding of blobs and frames is lowrate_fuzz's.
#include "voice/core/voice_wire.h"

#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    uint8_t pick = data[0];
    // A copy of its exact size, so that ASan sees any read past the end.
    std::vector<uint8_t> input(data + 1, data + size);
    const uint8_t *in = input.empty() ? nullptr : input.data();
    size_t n = input.size();
    switch (pick % 3) {
    case 0: {
        VoicePacketView v;
        if (ParseVoicePacket(in, n, &v)) {
            if (n != VOICE_PACKET_SIZE || v.payloadLength > VOICE_PAYLOAD_MAX || v.payload != in + VOICE_PAYLOAD_OFFSET)
                abort();
            volatile uint8_t sum = 0;
            for (uint16_t i = 0; i < v.payloadLength; i++)
                sum = uint8_t(sum + v.payload[i]);
        }
        break;
    }
    case 1: {
        uint32_t id;
        uint16_t config;
        if (ParseVoiceRequest(in, n, &id, &config) && n < VOICE_REQUEST_SIZE)
            abort();
        if (ParseVoiceEnd(in, n, &id) && n < VOICE_END_SIZE)
            abort();
        ParseOldVoiceRequest(in, n, &id);
        break;
    }
    default: {
        const uint8_t *blob;
        uint16_t len;
        if (ParseLowResHeader(in, n, &blob, &len) && (blob < in || blob + len > in + n))
            abort();
        break;
    }
    }
    return 0;
}
