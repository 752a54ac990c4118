// Codes speech the way a voice call does and times it, for the voice codec
// benchmark (scripts/bench.d/voice_codec.py):
//
//   codecbench.exe CODEC INPUT OUTPUT [REPEATS [LIBRARY]]
//
// INPUT is raw 16-bit mono samples at 8000 Hz; OUTPUT gets what the far
// end would play.  CODEC is one of
//   raw     the samples passed through unchanged (the floor);
//   gsm     GSM 06.10 with the program's companding on both sides;
//   lowres  the low-rate codec library (VDK32116.DLL beside this program,
//           or LIBRARY), called by ordinal with the program's parameter
//           records, fed one packet's worth of frames at a time.
// The whole input is coded REPEATS times (default 1), fresh coders each
// time; the output is the first pass.  Prints one line: the thread's CPU
// seconds for encoding and for decoding, the seconds of audio coded in
// all, and the coded bytes of one pass.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" {
#include <gsm.h>
}

#include "cpu_seconds.h"
#include "voice/core/companding.h"
#include "voice/core/voice_audio.h"
#include "voice/core/voice_wire.h"

namespace {

typedef WORD(WINAPI *CodecOperation)(void *params);

struct Timing {
    double encode = 0, decode = 0;
    size_t codedBytes = 0;
};

void Raw(const std::vector<int16_t> &in, std::vector<int16_t> *out, Timing *t)
{
    double start = ThreadSeconds();
    std::vector<int16_t> coded(in);
    t->encode += ThreadSeconds() - start;
    start = ThreadSeconds();
    out->assign(coded.begin(), coded.end());
    t->decode += ThreadSeconds() - start;
    t->codedBytes = in.size() * 2;
}

void Gsm(const std::vector<int16_t> &in, std::vector<int16_t> *out, Timing *t)
{
    static int16_t expand[VOICE_EXPAND_ENTRIES];
    static uint8_t compress[VOICE_COMPRESS_ENTRIES];
    BuildVoiceExpandTable(expand);
    BuildVoiceCompressTable(expand, compress);
    size_t frames = in.size() / GSM_FRAME_SAMPLES;
    std::vector<gsm_byte> coded(frames * GSM_FRAME_BYTES);

    double start = ThreadSeconds();
    gsm encoder = gsm_create();
    for (size_t f = 0; f < frames; f++) {
        gsm_signal samples[GSM_FRAME_SAMPLES];
        // Captured samples become codes, and codes samples again, before GSM.
        for (size_t i = 0; i < GSM_FRAME_SAMPLES; i++)
            samples[i] = expand[CodeOfSample16(compress, in[f * GSM_FRAME_SAMPLES + i])];
        gsm_encode(encoder, samples, &coded[f * GSM_FRAME_BYTES]);
    }
    gsm_destroy(encoder);
    t->encode += ThreadSeconds() - start;

    start = ThreadSeconds();
    gsm decoder = gsm_create();
    out->resize(frames * GSM_FRAME_SAMPLES);
    for (size_t f = 0; f < frames; f++) {
        gsm_signal samples[GSM_FRAME_SAMPLES];
        gsm_decode(decoder, &coded[f * GSM_FRAME_BYTES], samples);
        for (size_t i = 0; i < GSM_FRAME_SAMPLES; i++) {
            uint8_t code;
            (*out)[f * GSM_FRAME_SAMPLES + i] = RequantiseSample(expand, compress, samples[i], &code);
        }
    }
    gsm_destroy(decoder);
    t->decode += ThreadSeconds() - start;
    t->codedBytes = coded.size();
}

struct Library {
    CodecOperation open[2], code[2], close[2]; // [0] encoder, [1] decoder
};

bool LoadCodecLibrary(const char *path, Library *lib)
{
    HMODULE module = LoadLibraryA(path);
    if (!module)
        return false;
    const int ordinals[3][2] = {{1100, 2100}, {1120, 2120}, {1110, 2110}};
    CodecOperation *ops[3] = {lib->open, lib->code, lib->close};
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 2; j++) {
            ops[i][j] = (CodecOperation)(void *)GetProcAddress(module, MAKEINTRESOURCEA(ordinals[i][j]));
            if (!ops[i][j])
                return false;
        }
    return true;
}

// A parameter record filled as the program fills it.
void StartRecord(uint8_t *r, uint32_t inputFormat, uint32_t outputFormat)
{
    std::memset(r, 0, CODEC_PARAMS_MAX);
    r[CP_SIZE] = uint8_t(CodecParamsSize(sizeof(void *)));
    SetCodecField32(r, CP_INPUT_FORMAT, inputFormat);
    SetCodecField32(r, CP_RATE, 8000);
    r[CP_BYTES_PER_SAMPLE] = 2;
    SetCodecField32(r, CP_OUTPUT_FORMAT, outputFormat);
}

bool RunStep(CodecOperation op, uint8_t *r, const void *in, uint32_t inBytes, void *out, uint32_t room,
             uint32_t *written)
{
    SetCodecPointer(r, CP_INPUT, CP_INPUT_WIDE, in);
    SetCodecField32(r, CP_INPUT_BYTES, inBytes);
    SetCodecPointer(r, CP_OUTPUT, CP_OUTPUT_WIDE, out);
    SetCodecField32(r, CP_OUTPUT_SIZE, room);
    SetCodecField32(r, CP_OUTPUT_BYTES, 0);
    if (op(r) != 0)
        return false;
    *written = CodecField32(r, CP_OUTPUT_BYTES);
    return *written <= room;
}

bool LowRes(const Library &lib, const std::vector<int16_t> &in, std::vector<int16_t> *out, Timing *t)
{
    uint8_t enc[CODEC_PARAMS_MAX], dec[CODEC_PARAMS_MAX];
    uint8_t info[CODEC_INFO_SIZE] = {};
    std::vector<std::vector<uint8_t>> payloads;

    double start = ThreadSeconds();
    StartRecord(enc, CODEC_FORMAT_PCM, CODEC_FORMAT_FRAMES);
    SetCodecPointer(enc, CP_OUTPUT, CP_OUTPUT_WIDE, info);
    SetCodecField32(enc, CP_OUTPUT_SIZE, CODEC_INFO_SIZE);
    SetCodecField32(enc, CP_ENC_MODE, CODEC_ENCODER_MODE);
    if (lib.open[0](enc) != 0)
        return false;
    LowResFraming framing = DeriveLowResFraming(uint16_t(info[CI_FRAME_BITS] | info[CI_FRAME_BITS + 1] << 8),
                                                uint16_t(info[CI_FRAME_SAMPLES] | info[CI_FRAME_SAMPLES + 1] << 8), 2);
    uint32_t room = framing.frameBytes * framing.framesPerPacket + 1000;
    std::vector<uint8_t> coded(room);
    const uint8_t *samples = reinterpret_cast<const uint8_t *>(in.data());
    // One datagram's payload per accumulator of samples, as a call sends.
    for (size_t at = 0; at + framing.accumulatorBytes <= in.size() * 2; at += framing.accumulatorBytes) {
        uint32_t n;
        if (!RunStep(lib.code[0], enc, samples + at, framing.accumulatorBytes, coded.data(), room, &n))
            return false;
        if (n > VOICE_LOWRES_PAYLOAD_LIMIT)
            n = VOICE_LOWRES_PAYLOAD_LIMIT;
        payloads.emplace_back(coded.begin(), coded.begin() + n);
    }
    lib.close[0](enc);
    t->encode += ThreadSeconds() - start;

    uint16_t blobLength = uint16_t(info[CI_BLOB_LENGTH] | info[CI_BLOB_LENGTH + 1] << 8);
    start = ThreadSeconds();
    StartRecord(dec, CODEC_FORMAT_FRAMES, CODEC_FORMAT_PCM);
    SetCodecPointer(dec, CP_INPUT, CP_INPUT_WIDE, info + CI_BLOB);
    SetCodecField32(dec, CP_INPUT_BYTES, blobLength);
    float gain = 1.0f;
    std::memcpy(dec + CP_GAIN, &gain, 4);
    if (lib.open[1](dec) != 0)
        return false;
    out->clear();
    t->codedBytes = 0;
    for (const auto &p : payloads) {
        std::vector<uint8_t> pcm(55 * p.size());
        uint32_t n;
        if (!RunStep(lib.code[1], dec, p.data(), uint32_t(p.size()), pcm.data(), uint32_t(pcm.size()), &n))
            return false;
        const int16_t *s = reinterpret_cast<const int16_t *>(pcm.data());
        out->insert(out->end(), s, s + n / 2);
        t->codedBytes += p.size();
    }
    lib.close[1](dec);
    t->decode += ThreadSeconds() - start;
    return true;
}

bool ReadSamples(const char *path, std::vector<int16_t> *samples)
{
    FILE *f = std::fopen(path, "rb");
    if (!f)
        return false;
    int16_t block[4096];
    size_t n;
    while ((n = std::fread(block, 2, 4096, f)) > 0)
        samples->insert(samples->end(), block, block + n);
    std::fclose(f);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: codecbench raw|gsm|lowres INPUT OUTPUT [REPEATS [LIBRARY]]\n");
        return 2;
    }
    const char *codec = argv[1];
    int repeats = argc > 4 ? std::atoi(argv[4]) : 1;
    std::vector<int16_t> in;
    if (!ReadSamples(argv[2], &in) || repeats < 1) {
        std::fprintf(stderr, "cannot read %s\n", argv[2]);
        return 2;
    }
    Library lib;
    bool lowres = std::strcmp(codec, "lowres") == 0;
    if (lowres && !LoadCodecLibrary(argc > 5 ? argv[5] : "VDK32116.DLL", &lib)) {
        std::fprintf(stderr, "cannot load the codec library\n");
        return 1;
    }
    Timing t;
    std::vector<int16_t> first, out;
    for (int i = 0; i < repeats; i++) {
        if (lowres) {
            if (!LowRes(lib, in, &out, &t)) {
                std::fprintf(stderr, "the codec library failed\n");
                return 1;
            }
        } else if (std::strcmp(codec, "gsm") == 0) {
            Gsm(in, &out, &t);
        } else {
            Raw(in, &out, &t);
        }
        if (i == 0)
            first = out;
    }
    FILE *f = std::fopen(argv[3], "wb");
    if (!f || std::fwrite(first.data(), 2, first.size(), f) != first.size()) {
        std::fprintf(stderr, "cannot write %s\n", argv[3]);
        return 1;
    }
    std::fclose(f);
    std::printf("%.6f %.6f %.3f %zu\n", t.encode, t.decode, repeats * in.size() / 8000.0, t.codedBytes);
    return 0;
}
