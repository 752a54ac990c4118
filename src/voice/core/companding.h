// The 8-bit speech codes of the voice engine: a mu-law curve whose largest
// magnitude is 32256.  Captured samples become codes before GSM coding, and
// every decoded sample passes through a code on its way to the speaker.
// The program ships the two tables as data resources; the builders here
// make the same tables, so the resources can be checked against them.
#pragma once

#include <cstdint>

enum : unsigned {
    VOICE_EXPAND_ENTRIES = 256,
    VOICE_COMPRESS_ENTRIES = 8192,
    // Sizes of the two data resources.
    VOICE_EXPAND_RESOURCE_BYTES = 512,
    VOICE_COMPRESS_RESOURCE_BYTES = 16384,
};

// Code to linear sample.
void BuildVoiceExpandTable(int16_t table[VOICE_EXPAND_ENTRIES]);
// 13-bit index (the sample read as unsigned and shifted right by 3) to code.
void BuildVoiceCompressTable(const int16_t expand[VOICE_EXPAND_ENTRIES], uint8_t table[VOICE_COMPRESS_ENTRIES]);

// The resources' byte images: 256 little-endian values, and 8192
// little-endian 16-bit entries whose high byte is 0.
void VoiceExpandResource(const int16_t expand[VOICE_EXPAND_ENTRIES], uint8_t out[VOICE_EXPAND_RESOURCE_BYTES]);
void VoiceCompressResource(const uint8_t compress[VOICE_COMPRESS_ENTRIES],
                           uint8_t out[VOICE_COMPRESS_RESOURCE_BYTES]);
// Unpacks the resources; false when a size is not the resource's own.
bool ReadVoiceExpandResource(const uint8_t *data, uint32_t size, int16_t expand[VOICE_EXPAND_ENTRIES]);
bool ReadVoiceCompressResource(const uint8_t *data, uint32_t size, uint8_t compress[VOICE_COMPRESS_ENTRIES]);

inline uint8_t CodeOfSample16(const uint8_t *compress, int16_t s)
{
    return compress[uint16_t(s) >> 3];
}
// An 8-bit sample is unsigned with 128 as zero; it is taken at the middle
// of the 32 indexes its top bits cover.
inline uint8_t CodeOfSample8(const uint8_t *compress, uint8_t b)
{
    return compress[((b + 128) & 0xFF) * 32 + 15];
}
inline uint8_t Sample8OfCode(const int16_t *expand, uint8_t code)
{
    return uint8_t(((uint16_t(expand[code]) >> 8) + 128) & 0xFF);
}
