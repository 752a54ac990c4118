#include "lowrate_engine.h"

#include <cstring>

#include <speex/speex.h>

#include "base/core/wire.h"
#include "voice/core/voice_audio.h"

namespace {

// Encoder settings, chosen by the voice codec benchmark's measures
// (scripts/bench.d/voice_codec.py).  Complexity 8 of 10: tones of 1 and
// 1.8 kHz come through at 22 dB instead of 12 and 10 with Speex's default
// of 2, for about 6 ms of a processor per second of speech.  Speex's own
// high-pass filters (on both ends) shift the fundamental of a low voice:
// the speech-like vowels come out at 3 dB with them and 21 dB without; a
// pole at 0.995 (about 6 Hz) keeps only a microphone's DC out, as GSM's
// offset compensation does.  The decoder's perceptual enhancer is off: it
// reshapes the waveform for a listener's ear (a 300 Hz tone 15 dB with it,
// 33 dB without).
const int EncoderComplexity = 8;
const float DcPole = 0.995f;

// Bits per frame of Speex narrowband modes 1 to 8 (mode 0 sends nothing).
const uint32_t ModeBits[9] = {0, 43, 119, 160, 220, 300, 364, 492, 79};

struct Encoder {
    void *state;
    SpeexBits bits;
    uint32_t bytesPerSample;
    uint32_t frameBytes;
    float dcIn, dcOut; // the DC filter's memory
};

struct Decoder {
    void *state;
    SpeexBits bits;
    uint32_t bytesPerSample;
    uint32_t mode;
    uint32_t frameBytes;
    const uint8_t *record; // the record that opened it
    uint32_t opened;       // order of opening: the latest is the highest
};

Encoder TheEncoder;
// A decoder belongs to the record that opened it, so that a caller may
// open the next one (for a peer's new header) before it closes the one it
// works with.
Decoder Decoders[2];
uint32_t DecodersOpened;

bool ValidRecord(const uint8_t *record)
{
    return record && wire::Reader(record, 2).u16le(CP_SIZE) == CodecParamsSize(sizeof(void *));
}

// An open's record: its size, formats and rate, and the sample width (2
// signed or 1 unsigned) it names.
uint16_t CheckOpenRecord(const uint8_t *record, uint32_t inputFormat, uint32_t outputFormat, uint32_t *width)
{
    if (!ValidRecord(record))
        return ENGINE_BAD_RECORD;
    *width = wire::Reader(record + CP_BYTES_PER_SAMPLE, 2).u16le(0);
    if (CodecField32(record, CP_INPUT_FORMAT) != inputFormat || CodecField32(record, CP_OUTPUT_FORMAT) != outputFormat ||
        CodecField32(record, CP_RATE) != 8000 || (*width != 1 && *width != 2))
        return ENGINE_BAD_FORMAT;
    return ENGINE_OK;
}

// The buffers of one coding step as its record gives them.
struct Step {
    const uint8_t *in;
    uint32_t inBytes;
    uint8_t *out;
    uint32_t room;
};

uint16_t ReadStep(const uint8_t *record, const void *coder, Step *s)
{
    if (!ValidRecord(record))
        return ENGINE_BAD_RECORD;
    if (!coder)
        return ENGINE_NOT_OPEN;
    s->in = static_cast<const uint8_t *>(GetCodecPointer(record, CP_INPUT, CP_INPUT_WIDE));
    s->inBytes = CodecField32(record, CP_INPUT_BYTES);
    s->out = static_cast<uint8_t *>(GetCodecPointer(record, CP_OUTPUT, CP_OUTPUT_WIDE));
    s->room = CodecField32(record, CP_OUTPUT_SIZE);
    return (s->in || !s->inBytes) && (s->out || !s->room) ? ENGINE_OK : ENGINE_BAD_RECORD;
}

int16_t ReadSample(const uint8_t *in, uint32_t i, uint32_t width)
{
    if (width == 2)
        return int16_t(uint16_t(in[i * 2] | in[i * 2 + 1] << 8));
    return int16_t((int(in[i]) - 128) * 256);
}

void WriteSample(uint8_t *out, uint32_t i, uint32_t width, int16_t v)
{
    if (width == 2) {
        out[i * 2] = uint8_t(uint16_t(v) & 0xFF);
        out[i * 2 + 1] = uint8_t(uint16_t(v) >> 8);
    } else {
        out[i] = uint8_t(((uint16_t(v) >> 8) + 128) & 0xFF);
    }
}

uint32_t FrameBytesOfMode(uint32_t mode)
{
    return (LowRateFrameBits(mode) + 7) / 8;
}

void MakeBlob(uint8_t *out, uint32_t frameBytes)
{
    wire::Writer w(out, LOWRATE_BLOB_SIZE);
    w.word(0, "MVSP");
    w.u16le(LB_LENGTH, LOWRATE_BLOB_SIZE);
    w.u16le(LB_VERSION, LOWRATE_VERSION);
    w.u16le(LB_RATE, 8000);
    w.u16le(LB_FRAME_SAMPLES, LOWRATE_FRAME_SAMPLES);
    w.u16le(LB_FRAME_BYTES, uint16_t(frameBytes));
    w.u16le(LB_MODE, LOWRATE_MODE);
}

// The mode a peer's blob of n bytes codes, 0 when this decoder cannot
// read its frames.
uint32_t BlobMode(const uint8_t *blob, uint32_t n)
{
    if (!blob || n < LOWRATE_BLOB_SIZE)
        return 0;
    wire::Reader r(blob, n);
    uint32_t length = r.u16le(LB_LENGTH);
    uint32_t mode = r.u16le(LB_MODE);
    // A later version may append fields; what is here must still read.
    if (!r.isWord(0, "MVSP") || length < LOWRATE_BLOB_SIZE || length > n || r.u16le(LB_VERSION) != LOWRATE_VERSION ||
        r.u16le(LB_RATE) != 8000 || r.u16le(LB_FRAME_SAMPLES) != LOWRATE_FRAME_SAMPLES || !LowRateFrameBits(mode) ||
        r.u16le(LB_FRAME_BYTES) != FrameBytesOfMode(mode))
        return 0;
    return mode;
}

void FreeEncoder()
{
    if (TheEncoder.state) {
        speex_encoder_destroy(TheEncoder.state);
        speex_bits_destroy(&TheEncoder.bits);
    }
    std::memset(&TheEncoder, 0, sizeof(TheEncoder));
}

void FreeDecoder(Decoder &d)
{
    if (d.state) {
        speex_decoder_destroy(d.state);
        speex_bits_destroy(&d.bits);
    }
    std::memset(&d, 0, sizeof(d));
}

// The decoder the record opened; for a record that opened none, the
// latest (a caller that keeps one decoder at a time may use any record).
Decoder *DecoderOf(const uint8_t *record, bool orLatest)
{
    Decoder *latest = nullptr;
    for (Decoder &d : Decoders) {
        if (!d.state)
            continue;
        if (d.record == record)
            return &d;
        if (!latest || d.opened > latest->opened)
            latest = &d;
    }
    return orLatest ? latest : nullptr;
}

// Where a record's new decoder goes: its own earlier one is replaced, else
// a free place is taken, else the oldest decoder makes room.
Decoder &DecoderPlace(const uint8_t *record)
{
    if (Decoder *own = DecoderOf(record, false))
        return *own;
    Decoder *oldest = &Decoders[0];
    for (Decoder &d : Decoders) {
        if (!d.state)
            return d;
        if (d.opened < oldest->opened)
            oldest = &d;
    }
    return *oldest;
}

// Codes one frame of samples into its slot of frameBytes bytes.
void EncodeFrame(const uint8_t *in, uint8_t *slot)
{
    Encoder &e = TheEncoder;
    spx_int16_t pcm[LOWRATE_FRAME_SAMPLES];
    for (uint32_t i = 0; i < LOWRATE_FRAME_SAMPLES; i++) {
        float x = ReadSample(in, i, e.bytesPerSample);
        e.dcOut = x - e.dcIn + DcPole * e.dcOut;
        e.dcIn = x;
        float y = e.dcOut > 32767.0f ? 32767.0f : e.dcOut < -32768.0f ? -32768.0f : e.dcOut;
        pcm[i] = spx_int16_t(y);
    }
    speex_bits_reset(&e.bits);
    speex_encode_int(e.state, pcm, &e.bits);
    std::memset(slot, 0, e.frameBytes);
    speex_bits_write(&e.bits, reinterpret_cast<char *>(slot), int(e.frameBytes));
}

// Decodes one coded frame into samples; a frame of another mode, or one
// Speex calls damaged, is a frame of silence, and the decoder starts
// afresh so that the damage does not ring on.
void DecodeFrame(Decoder &d, const uint8_t *slot, spx_int16_t pcm[LOWRATE_FRAME_SAMPLES])
{
    bool good = uint32_t(slot[0] >> 3) == d.mode;
    if (good) {
        speex_bits_read_from(&d.bits, reinterpret_cast<const char *>(slot), int(d.frameBytes));
        good = speex_decode_int(d.state, &d.bits, pcm) == 0;
    }
    if (!good) {
        std::memset(pcm, 0, sizeof(spx_int16_t) * LOWRATE_FRAME_SAMPLES);
        speex_decoder_ctl(d.state, SPEEX_RESET_STATE, nullptr);
    }
}

} // namespace

uint32_t LowRateFrameBits(uint32_t mode)
{
    return mode < sizeof(ModeBits) / sizeof(ModeBits[0]) ? ModeBits[mode] : 0;
}

uint16_t EngineOpenEncoder(uint8_t *r)
{
    uint32_t width;
    uint16_t result = CheckOpenRecord(r, CODEC_FORMAT_PCM, CODEC_FORMAT_FRAMES, &width);
    if (result != ENGINE_OK)
        return result;
    uint8_t *info = static_cast<uint8_t *>(GetCodecPointer(r, CP_OUTPUT, CP_OUTPUT_WIDE));
    uint32_t room = CodecField32(r, CP_OUTPUT_SIZE);
    if (!info || room < CI_BLOB + LOWRATE_BLOB_SIZE)
        return ENGINE_NO_ROOM;
    FreeEncoder();
    Encoder &e = TheEncoder;
    e.state = speex_encoder_init(&speex_nb_mode);
    if (!e.state)
        return ENGINE_NO_MEMORY;
    speex_bits_init(&e.bits);
    spx_int32_t mode = LOWRATE_MODE, complexity = EncoderComplexity, off = 0;
    speex_encoder_ctl(e.state, SPEEX_SET_MODE, &mode);
    speex_encoder_ctl(e.state, SPEEX_SET_COMPLEXITY, &complexity);
    speex_encoder_ctl(e.state, SPEEX_SET_HIGHPASS, &off);
    e.bytesPerSample = width;
    e.frameBytes = FrameBytesOfMode(LOWRATE_MODE);

    std::memset(info, 0, room < CODEC_INFO_SIZE ? room : CODEC_INFO_SIZE);
    wire::Writer w(info, CI_BLOB);
    w.u16le(CI_FRAME_BITS, uint16_t(LowRateFrameBits(LOWRATE_MODE)));
    w.u16le(CI_FRAME_SAMPLES, LOWRATE_FRAME_SAMPLES);
    MakeBlob(info + CI_BLOB, e.frameBytes);
    return ENGINE_OK;
}

uint16_t EngineEncode(uint8_t *r)
{
    Encoder &e = TheEncoder;
    Step s;
    uint16_t result = ReadStep(r, e.state, &s);
    if (result != ENGINE_OK)
        return result;
    uint32_t frameInput = LOWRATE_FRAME_SAMPLES * e.bytesPerSample;
    // Whole frames only; a rest is not coded.
    uint32_t frames = s.inBytes / frameInput;
    if (uint64_t(frames) * e.frameBytes > s.room)
        return ENGINE_NO_ROOM;
    for (uint32_t f = 0; f < frames; f++)
        EncodeFrame(s.in + size_t(f) * frameInput, s.out + size_t(f) * e.frameBytes);
    SetCodecField32(r, CP_OUTPUT_BYTES, frames * e.frameBytes);
    return ENGINE_OK;
}

uint16_t EngineCloseEncoder(uint8_t *)
{
    FreeEncoder();
    return ENGINE_OK;
}

uint16_t EngineOpenDecoder(uint8_t *r)
{
    uint32_t width;
    uint16_t result = CheckOpenRecord(r, CODEC_FORMAT_FRAMES, CODEC_FORMAT_PCM, &width);
    if (result != ENGINE_OK)
        return result;
    const uint8_t *blob = static_cast<const uint8_t *>(GetCodecPointer(r, CP_INPUT, CP_INPUT_WIDE));
    uint32_t mode = BlobMode(blob, CodecField32(r, CP_INPUT_BYTES));
    if (!mode)
        return ENGINE_BAD_HEADER;
    Decoder &d = DecoderPlace(r);
    FreeDecoder(d);
    d.state = speex_decoder_init(&speex_nb_mode);
    if (!d.state)
        return ENGINE_NO_MEMORY;
    speex_bits_init(&d.bits);
    spx_int32_t off = 0;
    speex_decoder_ctl(d.state, SPEEX_SET_ENH, &off);
    speex_decoder_ctl(d.state, SPEEX_SET_HIGHPASS, &off);
    d.bytesPerSample = width;
    d.mode = mode;
    d.frameBytes = FrameBytesOfMode(mode);
    d.record = r;
    d.opened = ++DecodersOpened;
    return ENGINE_OK;
}

uint16_t EngineDecode(uint8_t *r)
{
    Decoder *open = DecoderOf(r, true);
    Step s;
    uint16_t result = ReadStep(r, open ? open->state : nullptr, &s);
    if (result != ENGINE_OK)
        return result;
    Decoder &d = *open;
    uint32_t frameOutput = LOWRATE_FRAME_SAMPLES * d.bytesPerSample;
    uint32_t written = 0;
    // Whole frames, each only when its samples fit: a cut frame at the end
    // of a payload is dropped.
    for (uint32_t at = 0; s.inBytes - at >= d.frameBytes && s.room - written >= frameOutput; at += d.frameBytes) {
        spx_int16_t pcm[LOWRATE_FRAME_SAMPLES];
        DecodeFrame(d, s.in + at, pcm);
        for (uint32_t i = 0; i < LOWRATE_FRAME_SAMPLES; i++)
            WriteSample(s.out + written, i, d.bytesPerSample, pcm[i]);
        written += frameOutput;
    }
    SetCodecField32(r, CP_OUTPUT_BYTES, written);
    return ENGINE_OK;
}

uint16_t EngineCloseDecoder(uint8_t *r)
{
    // A record that opened none closes them all, as when one was all there was.
    if (Decoder *own = DecoderOf(r, false)) {
        FreeDecoder(*own);
        return ENGINE_OK;
    }
    for (Decoder &d : Decoders)
        FreeDecoder(d);
    return ENGINE_OK;
}
