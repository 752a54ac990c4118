// The low-resolution path: the outside codec library, loaded by name and
// called by ordinal, the exchange of its header (VXHD, VHAK) with the peer,
// and the coding and decoding of its datagrams.
#include "base/core/wire.h"
#include "base/helpers.h"
#include "chat/connection.h"
#include "chat/inband.h"
#include "voice/core/voice_audio.h"
#include "voice/voice_internal.h"

#include <cstring>

namespace {

typedef uint16_t(WINAPI *CodecOperation)(void *params);

enum {
    ORD_OPEN_ENCODER = 1100,
    ORD_CLOSE_ENCODER = 1110,
    ORD_ENCODE = 1120,
    ORD_OPEN_DECODER = 2100,
    ORD_CLOSE_DECODER = 2110,
    ORD_DECODE = 2120,
};

HMODULE CodecLibrary;
uint8_t EncoderParams[CODEC_PARAMS_MAX];
// Two decoder records: a peer's new header opens its decoder in the spare
// one while the working one still plays, and they change places only when
// the new one opened.
uint8_t DecoderRecords[2][CODEC_PARAMS_MAX];
uint8_t *DecoderParams = DecoderRecords[0]; // the working decoder's
uint8_t CodecInfo[CODEC_INFO_SIZE];
bool EncoderOpen;
bool DecoderOpen;
uint8_t *DecoderBlob;
LowResFraming Framing;
uint8_t *Accumulator;
uint32_t AccumulatorFill;

CodecOperation Operation(int ordinal)
{
    if (!CodecLibrary)
        CodecLibrary = LoadEngineLibrary("VDK32116.DLL");
    if (!CodecLibrary)
        return nullptr;
    return (CodecOperation)(void *)GetProcAddress(CodecLibrary, MAKEINTRESOURCEA(ordinal));
}

uint16_t Call(int ordinal, uint8_t *params)
{
    CodecOperation op = Operation(ordinal);
    return op ? op(params) : 0xFFFF;
}

void StartRecord(uint8_t *params, uint32_t inputFormat, uint32_t outputFormat, uint16_t bytesPerSample)
{
    wire::Writer w(params, CODEC_PARAMS_MAX);
    w.u16le(CP_SIZE, (uint16_t)CodecParamsSize(sizeof(void *)));
    w.u32le(CP_INPUT_FORMAT, inputFormat);
    w.u32le(CP_RATE, 8000);
    w.u16le(CP_BYTES_PER_SAMPLE, bytesPerSample);
    w.u32le(CP_OUTPUT_FORMAT, outputFormat);
}

// One coding step of the library: the output block (freed by the caller)
// and its length, or none when the library failed.
uint8_t *RunCodec(uint8_t *params, int ordinal, const uint8_t *input, uint32_t bytes, uint32_t outputSize,
                  uint16_t *outLength)
{
    *outLength = 0;
    uint8_t *out = (uint8_t *)AllocGlobalMem(outputSize ? outputSize : 1);
    if (!out)
        return nullptr;
    SetCodecPointer(params, CP_INPUT, CP_INPUT_WIDE, input);
    SetCodecField32(params, CP_INPUT_BYTES, bytes);
    SetCodecField32(params, CP_RESERVED, 0);
    SetCodecPointer(params, CP_OUTPUT, CP_OUTPUT_WIDE, out);
    SetCodecField32(params, CP_OUTPUT_SIZE, outputSize);
    SetCodecField32(params, CP_OUTPUT_BYTES, 0);
    if (Call(ordinal, params) != 0) {
        FreeGlobalMem(&out);
        return nullptr;
    }
    uint32_t written = CodecField32(params, CP_OUTPUT_BYTES);
    // The library's count is believed only within the block it was given.
    *outLength = (uint16_t)(written > outputSize ? outputSize : written);
    return out;
}

} // namespace

int OpenLowResEncoder()
{
    CloseLowResEncoder();
    std::memset(CodecInfo, 0, sizeof(CodecInfo));
    StartRecord(EncoderParams, CODEC_FORMAT_PCM, CODEC_FORMAT_FRAMES, VoiceInputFormat.nBlockAlign == 2 ? 2 : 1);
    SetCodecPointer(EncoderParams, CP_OUTPUT, CP_OUTPUT_WIDE, CodecInfo);
    SetCodecField32(EncoderParams, CP_OUTPUT_SIZE, CODEC_INFO_SIZE);
    SetCodecField32(EncoderParams, CP_ENC_MODE, CODEC_ENCODER_MODE);
    if (Call(ORD_OPEN_ENCODER, EncoderParams) != 0)
        return 0;
    EncoderOpen = true;
    wire::Reader info(CodecInfo, sizeof(CodecInfo));
    Framing = DeriveLowResFraming(info.u16le(CI_FRAME_BITS), info.u16le(CI_FRAME_SAMPLES),
                                  VoiceInputFormat.nBlockAlign == 2 ? 2 : 1);
    Accumulator = Framing.accumulatorBytes ? (uint8_t *)AllocGlobalMem(Framing.accumulatorBytes) : nullptr;
    AccumulatorFill = 0;
    if (!Accumulator) {
        CloseLowResEncoder();
        return 0;
    }
    return 1;
}

void CloseLowResEncoder()
{
    if (EncoderOpen)
        Call(ORD_CLOSE_ENCODER, EncoderParams);
    EncoderOpen = false;
    FreeGlobalMem(&Accumulator);
    AccumulatorFill = 0;
}

int OpenLowResDecoder(uint8_t *blob)
{
    uint8_t *spare = DecoderParams == DecoderRecords[0] ? DecoderRecords[1] : DecoderRecords[0];
    std::memset(spare, 0, CODEC_PARAMS_MAX);
    StartRecord(spare, CODEC_FORMAT_FRAMES, CODEC_FORMAT_PCM, VoiceOutputFormat.nBlockAlign == 2 ? 2 : 1);
    SetCodecPointer(spare, CP_INPUT, CP_INPUT_WIDE, blob);
    SetCodecField32(spare, CP_INPUT_BYTES, wire::Reader(blob, 6).u16le(4));
    float gain = 1.0f;
    std::memcpy(spare + CP_GAIN, &gain, 4);
    // A header that does not open leaves the call with the decoder it has.
    if (Call(ORD_OPEN_DECODER, spare) != 0) {
        FreeGlobalMem(&blob);
        return 0;
    }
    CloseLowResDecoder();
    DecoderParams = spare;
    DecoderBlob = blob;
    DecoderOpen = true;
    return 1;
}

void CloseLowResDecoder()
{
    if (DecoderOpen)
        Call(ORD_CLOSE_DECODER, DecoderParams);
    DecoderOpen = false;
    FreeGlobalMem(&DecoderBlob);
}

uint8_t *LowResEncode(const uint8_t *samples, uint32_t bytes, uint16_t *outLength)
{
    if (!EncoderOpen) {
        *outLength = 0;
        return nullptr;
    }
    return RunCodec(EncoderParams, ORD_ENCODE, samples, bytes, Framing.frameBytes * Framing.framesPerPacket + 1000,
                    outLength);
}

uint8_t *LowResDecode(const uint8_t *payload, uint32_t bytes, uint16_t *outLength)
{
    if (!DecoderOpen) {
        *outLength = 0;
        return nullptr;
    }
    return RunCodec(DecoderParams, ORD_DECODE, payload, bytes, 55 * bytes, outLength);
}

void SendLowResHeader(ConnectionRecord *connection)
{
    wire::Reader info(CodecInfo, sizeof(CodecInfo));
    uint16_t n = info.u16le(CI_BLOB_LENGTH);
    if (n > CODEC_INFO_SIZE - CI_BLOB)
        return;
    uint8_t record[LOWRES_HEADER_FIXED + CODEC_INFO_SIZE];
    size_t size = BuildLowResHeader(record, sizeof(record), CodecInfo + CI_BLOB, n);
    if (size)
        QueueInband(connection, record, size);
}

void SendLowResHeaderAck(ConnectionRecord *connection)
{
    uint8_t record[LOWRES_ACK_SIZE];
    if (BuildLowResAck(record, sizeof(record)))
        QueueInband(connection, record, sizeof(record));
}

void HandleLowResHeader(ConnectionRecord *connection, const uint8_t *record, uint32_t length)
{
    const uint8_t *blob;
    uint16_t n;
    // Only the peer of the running call has a decoder to open; the blob
    // must hold its own length field.
    if (!VoiceCall || VoiceCall->connection != connection || !ParseLowResHeader(record, length, &blob, &n) || n < 6)
        return;
    uint8_t *copy = (uint8_t *)AllocGlobalMem(n);
    if (!copy)
        return;
    std::memcpy(copy, blob, n);
    // The blob's own length must not claim more than arrived.
    if (wire::Reader(copy, n).u16le(4) > n) {
        FreeGlobalMem(&copy);
        return;
    }
    if (OpenLowResDecoder(copy))
        SendLowResHeaderAck(connection);
}

namespace {

// Codes the first bytes of the accumulator into the packet being filled.
// Within a spurt the packet is queued when the next output would not fit;
// the end of a spurt stays in it (after a packet it does not fit in is
// queued), for the packet that ends the spurt.
void CodeAccumulator(uint32_t bytes, bool endOfSpurt)
{
    uint16_t outLength;
    uint8_t *out = LowResEncode(Accumulator, bytes, &outLength);
    if (!out)
        return;
    if (endOfSpurt && !VoicePacket.fresh &&
        PacketPayloadLength(&VoicePacket) + outLength > VOICE_LOWRES_PAYLOAD_LIMIT)
        QueueVoicePacket();
    BeginVoicePacket(VOICE_FLAG_LOWRES);
    AppendPayload(&VoicePacket, out, outLength, VOICE_LOWRES_PAYLOAD_LIMIT);
    FreeGlobalMem(&out);
    if (!endOfSpurt && PacketPayloadLength(&VoicePacket) + outLength >= VOICE_LOWRES_PAYLOAD_LIMIT)
        QueueVoicePacket();
}

} // namespace

void PacketizeLowResFrames(const uint8_t *samples, uint32_t bytes)
{
    if (!Accumulator || !EncoderOpen)
        return;
    uint32_t at = 0;
    while (at < bytes) {
        uint32_t take = Framing.accumulatorBytes - AccumulatorFill;
        if (take > bytes - at)
            take = bytes - at;
        std::memcpy(Accumulator + AccumulatorFill, samples + at, take);
        AccumulatorFill += take;
        at += take;
        if (AccumulatorFill < Framing.accumulatorBytes)
            break;
        AccumulatorFill = 0;
        CodeAccumulator(Framing.accumulatorBytes, false);
    }
}

void FlushLowResFrames()
{
    uint32_t fill = AccumulatorFill;
    AccumulatorFill = 0;
    if (!fill || !Accumulator || !EncoderOpen || !Framing.sampleBytesPerFrame)
        return;
    // The rest of the spurt goes now, padded with silence to whole frames,
    // rather than at the front of the next spurt, which may come minutes
    // later.  The accumulator holds whole frames, so the padding fits.
    uint32_t frame = Framing.sampleBytesPerFrame;
    uint32_t whole = (fill + frame - 1) / frame * frame;
    if (whole > Framing.accumulatorBytes)
        whole = Framing.accumulatorBytes;
    std::memset(Accumulator + fill, VoiceInputFormat.nBlockAlign == 2 ? 0 : 0x80, whole - fill);
    CodeAccumulator(whole, true);
}

void DecodeLowResPacket(const VoicePacketView &packet)
{
    uint16_t outLength;
    uint8_t *out = LowResDecode(packet.payload, packet.payloadLength, &outLength);
    if (!out)
        return;
    uint32_t width = VoiceOutputFormat.nBlockAlign == 2 ? 2 : 1;
    AddPlaybackSamples(out, outLength, width, (packet.flags & VOICE_FLAG_LAST) != 0);
    FreeGlobalMem(&out);
    if (packet.flags & VOICE_FLAG_LAST)
        FlushLastPlayback();
}
