#include "voice/core/companding.h"

#include <cmath>
#include <cstdlib>

namespace {

// The G.711 mu-law expansion of a code: bit 7 set is the sign of +0 and the
// positive values, the other bits are sent inverted.
int MuLawExpand(uint8_t code)
{
    unsigned u = uint8_t(~code);
    int t = int(((u & 0x0F) << 3) + 0x84) << ((u & 0x70) >> 4);
    return (u & 0x80) ? 0x84 - t : t - 0x84;
}

// The mu-law magnitude stretched from 32124 to 32256.  A fraction is
// carried up only above .55, which keeps the first two segments on their
// exact steps (0, 8, ... 120, then 132) while the larger values still land
// on their nearest unit.
int ScaledExpansion(int linear)
{
    double scaled = std::fabs(double(linear) * 32256.0 / 32124.0);
    double whole = std::floor(scaled);
    int magnitude = int(scaled - whole > 0.55 ? whole + 1 : whole);
    return linear < 0 ? -magnitude : magnitude;
}

} // namespace

void BuildVoiceExpandTable(int16_t table[VOICE_EXPAND_ENTRIES])
{
    for (unsigned c = 0; c < VOICE_EXPAND_ENTRIES; c++)
        table[c] = int16_t(ScaledExpansion(MuLawExpand(uint8_t(c))));
}

void BuildVoiceCompressTable(const int16_t expand[VOICE_EXPAND_ENTRIES], uint8_t table[VOICE_COMPRESS_ENTRIES])
{
    for (unsigned i = 0; i < VOICE_COMPRESS_ENTRIES; i++) {
        int sample = int(int16_t(uint16_t(i * 8 + 4)));
        // Nearest expansion; a tie goes to the lower value, and of the two
        // zeros the one of the sample's sign.
        int best = -1;
        int bestDistance = 0;
        for (unsigned c = 0; c < VOICE_EXPAND_ENTRIES; c++) {
            int value = expand[c];
            int distance = std::abs(value - sample);
            if (best >= 0) {
                int current = expand[best];
                if (distance > bestDistance)
                    continue;
                if (distance == bestDistance) {
                    if (value > current)
                        continue;
                    if (value == current) {
                        bool positiveCode = (c & 0x80) != 0;
                        if (positiveCode != (sample >= 0))
                            continue;
                    }
                }
            }
            best = int(c);
            bestDistance = distance;
        }
        table[i] = uint8_t(best);
    }
}

void VoiceExpandResource(const int16_t expand[VOICE_EXPAND_ENTRIES], uint8_t out[VOICE_EXPAND_RESOURCE_BYTES])
{
    for (unsigned c = 0; c < VOICE_EXPAND_ENTRIES; c++) {
        out[c * 2] = uint8_t(uint16_t(expand[c]) & 0xFF);
        out[c * 2 + 1] = uint8_t(uint16_t(expand[c]) >> 8);
    }
}

void VoiceCompressResource(const uint8_t compress[VOICE_COMPRESS_ENTRIES], uint8_t out[VOICE_COMPRESS_RESOURCE_BYTES])
{
    for (unsigned i = 0; i < VOICE_COMPRESS_ENTRIES; i++) {
        out[i * 2] = compress[i];
        out[i * 2 + 1] = 0;
    }
}

bool ReadVoiceExpandResource(const uint8_t *data, uint32_t size, int16_t expand[VOICE_EXPAND_ENTRIES])
{
    if (!data || size != VOICE_EXPAND_RESOURCE_BYTES)
        return false;
    for (unsigned c = 0; c < VOICE_EXPAND_ENTRIES; c++)
        expand[c] = int16_t(uint16_t(data[c * 2] | data[c * 2 + 1] << 8));
    return true;
}

bool ReadVoiceCompressResource(const uint8_t *data, uint32_t size, uint8_t compress[VOICE_COMPRESS_ENTRIES])
{
    if (!data || size != VOICE_COMPRESS_RESOURCE_BYTES)
        return false;
    for (unsigned i = 0; i < VOICE_COMPRESS_ENTRIES; i++)
        compress[i] = data[i * 2];
    return true;
}
