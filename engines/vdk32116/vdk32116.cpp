// The low-rate voice codec library: six operations, each taking one
// parameter record and answering 0 for success.  The coding itself is
// src/voice/core/lowres_codec.h; this file reads and writes the records.
//
// One encoder and one decoder exist at a time (a process holds one voice
// call).  The record's pointers sit in its 4-byte fields on a 32-bit build
// and in the 8-byte fields at 142 and 150 on a 64-bit one (size 158).
#include <windows.h>

#include <cstring>

#include "base/core/wire.h"
#include "voice/core/lowres_codec.h"
#include "voice/core/voice_audio.h"

namespace {

enum : WORD {
    CODEC_OK = 0,
    CODEC_BAD_RECORD = 1,
    CODEC_BAD_FORMAT = 2,
    CODEC_NOT_OPEN = 3,
    CODEC_NO_ROOM = 4,
    CODEC_BAD_HEADER = 5,
};

LowResEncoder Encoder;
LowResDecoder Decoder;
bool EncoderOpen;
bool DecoderOpen;

bool ValidRecord(const uint8_t *record)
{
    return record && wire::Reader(record, 2).u16le(0) == CodecParamsSize(sizeof(void *));
}

uint16_t Field16(const uint8_t *record, uint32_t offset)
{
    return wire::Reader(record + offset, 2).u16le(0);
}

} // namespace

extern "C" {

WORD WINAPI CodecOpenEncoder(void *params)
{
    uint8_t *r = (uint8_t *)params;
    if (!ValidRecord(r))
        return CODEC_BAD_RECORD;
    uint16_t width = Field16(r, CP_BYTES_PER_SAMPLE);
    if (CodecField32(r, CP_INPUT_FORMAT) != CODEC_FORMAT_PCM ||
        CodecField32(r, CP_OUTPUT_FORMAT) != CODEC_FORMAT_FRAMES || CodecField32(r, CP_RATE) != 8000 ||
        (width != 1 && width != 2))
        return CODEC_BAD_FORMAT;
    uint8_t *info = (uint8_t *)GetCodecPointer(r, CP_OUTPUT, CP_OUTPUT_WIDE);
    uint32_t room = CodecField32(r, CP_OUTPUT_SIZE);
    if (!info || room < CI_BLOB + LOWRES_BLOB_SIZE)
        return CODEC_NO_ROOM;
    std::memset(info, 0, room < CODEC_INFO_SIZE ? room : CODEC_INFO_SIZE);
    wire::Writer w(info, CI_BLOB);
    w.u16le(CI_FRAME_BITS, LOWRES_FRAME_BITS);
    w.u16le(CI_FRAME_SAMPLES, LOWRES_FRAME_SAMPLES);
    MakeLowResBlob(info + CI_BLOB, room - CI_BLOB);
    InitLowResEncoder(&Encoder, width);
    EncoderOpen = true;
    return CODEC_OK;
}

WORD WINAPI CodecEncode(void *params)
{
    uint8_t *r = (uint8_t *)params;
    if (!ValidRecord(r))
        return CODEC_BAD_RECORD;
    if (!EncoderOpen)
        return CODEC_NOT_OPEN;
    const uint8_t *in = (const uint8_t *)GetCodecPointer(r, CP_INPUT, CP_INPUT_WIDE);
    uint8_t *out = (uint8_t *)GetCodecPointer(r, CP_OUTPUT, CP_OUTPUT_WIDE);
    if (!in || !out)
        return CODEC_BAD_RECORD;
    uint32_t inBytes = CodecField32(r, CP_INPUT_BYTES);
    uint32_t room = CodecField32(r, CP_OUTPUT_SIZE);
    size_t frames = inBytes / (LOWRES_FRAME_SAMPLES * Encoder.bytesPerSample);
    if (frames * LOWRES_FRAME_BYTES > room)
        return CODEC_NO_ROOM;
    size_t written = EncodeLowResFrames(&Encoder, in, inBytes, out, room);
    SetCodecField32(r, CP_OUTPUT_BYTES, uint32_t(written));
    return CODEC_OK;
}

WORD WINAPI CodecCloseEncoder(void *)
{
    EncoderOpen = false;
    return CODEC_OK;
}

WORD WINAPI CodecOpenDecoder(void *params)
{
    uint8_t *r = (uint8_t *)params;
    if (!ValidRecord(r))
        return CODEC_BAD_RECORD;
    uint16_t width = Field16(r, CP_BYTES_PER_SAMPLE);
    if (CodecField32(r, CP_INPUT_FORMAT) != CODEC_FORMAT_FRAMES ||
        CodecField32(r, CP_OUTPUT_FORMAT) != CODEC_FORMAT_PCM || (width != 1 && width != 2))
        return CODEC_BAD_FORMAT;
    const uint8_t *blob = (const uint8_t *)GetCodecPointer(r, CP_INPUT, CP_INPUT_WIDE);
    if (!CheckLowResBlob(blob, CodecField32(r, CP_INPUT_BYTES)))
        return CODEC_BAD_HEADER;
    InitLowResDecoder(&Decoder, width);
    DecoderOpen = true;
    return CODEC_OK;
}

WORD WINAPI CodecDecode(void *params)
{
    uint8_t *r = (uint8_t *)params;
    if (!ValidRecord(r))
        return CODEC_BAD_RECORD;
    if (!DecoderOpen)
        return CODEC_NOT_OPEN;
    const uint8_t *in = (const uint8_t *)GetCodecPointer(r, CP_INPUT, CP_INPUT_WIDE);
    uint8_t *out = (uint8_t *)GetCodecPointer(r, CP_OUTPUT, CP_OUTPUT_WIDE);
    uint32_t inBytes = CodecField32(r, CP_INPUT_BYTES);
    if ((!in && inBytes) || !out)
        return CODEC_BAD_RECORD;
    size_t written = DecodeLowResFrames(&Decoder, in, inBytes, out, CodecField32(r, CP_OUTPUT_SIZE));
    SetCodecField32(r, CP_OUTPUT_BYTES, uint32_t(written));
    return CODEC_OK;
}

WORD WINAPI CodecCloseDecoder(void *)
{
    DecoderOpen = false;
    return CODEC_OK;
}

} // extern "C"
