// The low-rate codec library's decoding path fed a peer's bytes: a header
// blob (the engine's own, with its mode perhaps changed, or one made of
// the input) opens the decoder, and the rest is a datagram payload.
//
// The first byte steers: bit 0 the sample width, bit 1 the engine's own
// blob, bits 2-5 a mode written into that blob (0 keeps it), bits 6-7 the
// room given for the output.  Without the own blob the next byte is the
// blob's length and the blob follows.
//
// Checks what the program relies on: the library never writes past the
// room it is given nor claims more, writes the samples of whole frames
// only, and turns frames of another mode into silence.
#include "lowrate_engine.h"
#include "voice/core/voice_audio.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

void Fill(uint8_t *record, uint32_t inFormat, uint32_t outFormat, uint16_t width, const void *in, uint32_t inBytes,
          void *out, uint32_t room)
{
    std::memset(record, 0, CODEC_PARAMS_MAX);
    record[CP_SIZE] = uint8_t(CodecParamsSize(sizeof(void *)));
    SetCodecField32(record, CP_INPUT_FORMAT, inFormat);
    SetCodecField32(record, CP_RATE, 8000);
    record[CP_BYTES_PER_SAMPLE] = uint8_t(width);
    SetCodecField32(record, CP_OUTPUT_FORMAT, outFormat);
    SetCodecPointer(record, CP_INPUT, CP_INPUT_WIDE, in);
    SetCodecField32(record, CP_INPUT_BYTES, inBytes);
    SetCodecPointer(record, CP_OUTPUT, CP_OUTPUT_WIDE, out);
    SetCodecField32(record, CP_OUTPUT_SIZE, room);
}

std::vector<uint8_t> OwnBlob()
{
    uint8_t record[CODEC_PARAMS_MAX];
    std::vector<uint8_t> info(CODEC_INFO_SIZE);
    Fill(record, CODEC_FORMAT_PCM, CODEC_FORMAT_FRAMES, 2, nullptr, 0, info.data(), CODEC_INFO_SIZE);
    if (EngineOpenEncoder(record) != ENGINE_OK)
        abort();
    EngineCloseEncoder(record);
    uint16_t n = uint16_t(info[CI_BLOB_LENGTH] | info[CI_BLOB_LENGTH + 1] << 8);
    return std::vector<uint8_t>(info.begin() + CI_BLOB, info.begin() + CI_BLOB + n);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    uint8_t steer = data[0];
    uint16_t width = (steer & 1) ? 1 : 2;
    size_t at = 1;
    std::vector<uint8_t> blob;
    if (steer & 2) {
        blob = OwnBlob();
        uint32_t mode = (steer >> 2) & 15;
        if (mode) {
            blob[LB_MODE] = uint8_t(mode);
            blob[LB_FRAME_BYTES] = uint8_t((LowRateFrameBits(mode) + 7) / 8);
        }
    } else {
        if (size < 2)
            return 0;
        size_t n = data[1];
        at = 2;
        if (n > size - at)
            n = size - at;
        blob.assign(data + at, data + at + n);
        at += n;
    }

    uint8_t record[CODEC_PARAMS_MAX];
    // Copies of their exact sizes, so that ASan sees any read past the end.
    std::vector<uint8_t> blobCopy(blob);
    Fill(record, CODEC_FORMAT_FRAMES, CODEC_FORMAT_PCM, width, blobCopy.empty() ? nullptr : blobCopy.data(),
         uint32_t(blobCopy.size()), nullptr, 0);
    if (EngineOpenDecoder(record) != ENGINE_OK)
        return 0;
    uint32_t mode = uint32_t(blob[LB_MODE] | blob[LB_MODE + 1] << 8);
    uint32_t frameBytes = (LowRateFrameBits(mode) + 7) / 8;
    if (!frameBytes)
        abort(); // opened for a mode it cannot read

    std::vector<uint8_t> payload(data + at, data + size);
    uint32_t n = uint32_t(payload.size());
    uint32_t frameOutput = 160 * width;
    uint32_t room;
    switch (steer >> 6) {
    case 0:
        room = 55 * n; // as the program gives it
        break;
    case 1:
        room = 55 * n / 7;
        break;
    case 2:
        room = n / frameBytes * frameOutput;
        break;
    default:
        room = frameOutput - 1;
        break;
    }
    std::vector<uint8_t> out(size_t(room) + 32, 0xA5);
    Fill(record, CODEC_FORMAT_FRAMES, CODEC_FORMAT_PCM, width, payload.empty() ? nullptr : payload.data(), n,
         out.data(), room);
    if (EngineDecode(record) != ENGINE_OK)
        abort(); // an open decoder takes any payload
    uint32_t written = CodecField32(record, CP_OUTPUT_BYTES);
    uint32_t frames = n / frameBytes;
    if (frames > room / frameOutput)
        frames = room / frameOutput;
    if (written != frames * frameOutput)
        abort();
    for (size_t i = room; i < out.size(); i++)
        if (out[i] != 0xA5)
            abort();
    // No frame of the blob's mode: nothing but silence.
    bool any = false;
    for (uint32_t f = 0; f < frames; f++)
        any = any || uint32_t(payload[f * frameBytes] >> 3) == mode;
    if (!any) {
        uint8_t zero = width == 2 ? 0 : 128;
        for (uint32_t i = 0; i < written; i++)
            if (out[i] != zero)
                abort();
    }
    EngineCloseDecoder(record);
    return 0;
}
