// The low-rate codec engine through its parameter records, as the program
// calls it: the header it hands the peer, the blobs it refuses, what its
// frames carry, and the bounds it keeps on whatever it is fed.
#include "lowrate_engine.h"
#include "voice/core/voice_audio.h"

#include <speex/speex.h>

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace {

const double kPi = 3.14159265358979323846;

// One parameter record, filled as the program fills it.
struct Record {
    // The raw record handed to the engine; fields are reached by offset through the codec helpers,
    // not as struct members.
    uint8_t bytes[CODEC_PARAMS_MAX];

    // The formats give the direction: PCM in and frames out for an encoder, the reverse for a
    // decoder. The size field follows this build's pointer width, which the engine checks, and
    // whatever is not set here stays zero.
    Record(uint32_t inputFormat, uint32_t outputFormat, uint16_t width)
    {
        std::memset(bytes, 0, sizeof(bytes));
        bytes[CP_SIZE] = uint8_t(CodecParamsSize(sizeof(void *)));
        SetCodecField32(bytes, CP_INPUT_FORMAT, inputFormat);
        SetCodecField32(bytes, CP_RATE, 8000);
        bytes[CP_BYTES_PER_SAMPLE] = uint8_t(width);
        SetCodecField32(bytes, CP_OUTPUT_FORMAT, outputFormat);
    }
    // Points the record at the caller's buffers, which must outlive the engine call that follows.
    // The written count is cleared so that Written() cannot report the result of an earlier
    // operation on the same record.
    void Io(const void *in, uint32_t inBytes, void *out, uint32_t outSize)
    {
        SetCodecPointer(bytes, CP_INPUT, CP_INPUT_WIDE, in);
        SetCodecField32(bytes, CP_INPUT_BYTES, inBytes);
        SetCodecPointer(bytes, CP_OUTPUT, CP_OUTPUT_WIDE, out);
        SetCodecField32(bytes, CP_OUTPUT_SIZE, outSize);
        SetCodecField32(bytes, CP_OUTPUT_BYTES, 0);
    }
    uint32_t Written() const { return CodecField32(bytes, CP_OUTPUT_BYTES); }
};

// Reads a 16-bit field with the low byte first: 0x40, 0x1F gives 0x1F40, which is 8000.
uint16_t U16(const uint8_t *p)
{
    return uint16_t(p[0] | p[1] << 8);
}

// Opens the encoder; its codec information block.
std::vector<uint8_t> OpenEncoder(uint16_t width)
{
    // Filled with 0xEE so that a byte the engine leaves alone does not pass for one it cleared.
    std::vector<uint8_t> info(CODEC_INFO_SIZE, 0xEE);
    Record r(CODEC_FORMAT_PCM, CODEC_FORMAT_FRAMES, width);
    r.Io(nullptr, 0, info.data(), uint32_t(info.size()));
    EXPECT_EQ(ENGINE_OK, EngineOpenEncoder(r.bytes));
    return info;
}

// Cuts the blob out of the information block by the length the engine wrote there, so the block
// must come from an open that succeeded.
std::vector<uint8_t> BlobOf(const std::vector<uint8_t> &info)
{
    return std::vector<uint8_t>(info.begin() + CI_BLOB, info.begin() + CI_BLOB + U16(&info[CI_BLOB_LENGTH]));
}

// The byte count is separate from the vector so that a test can claim fewer bytes than the blob
// has. The record is a local and gone on return; RunOp later decodes with a fresh record of the
// same width, so the open decoder must not depend on this one's address.
uint16_t OpenDecoder(const std::vector<uint8_t> &blob, uint16_t width, uint32_t inBytes)
{
    Record r(CODEC_FORMAT_FRAMES, CODEC_FORMAT_PCM, width);
    r.Io(blob.data(), inBytes, nullptr, 0);
    return EngineOpenDecoder(r.bytes);
}

uint16_t OpenDecoder(const std::vector<uint8_t> &blob, uint16_t width = 2)
{
    return OpenDecoder(blob, width, uint32_t(blob.size()));
}

// Runs one operation over in; the output holds what it wrote, and a
// guard of 64 bytes behind the room it was given must stay untouched.
uint16_t RunOp(uint16_t (*op)(uint8_t *), uint16_t width, const std::vector<uint8_t> &in, uint32_t room,
             std::vector<uint8_t> *out)
{
    // The operation itself picks the formats: EngineEncode gets an encoder's record, and any other
    // operation a decoder's.
    bool encoding = op == EngineEncode;
    Record r(encoding ? CODEC_FORMAT_PCM : CODEC_FORMAT_FRAMES, encoding ? CODEC_FORMAT_FRAMES : CODEC_FORMAT_PCM,
             width);
    std::vector<uint8_t> buffer(room + 64, 0xA5);
    // An empty payload goes in as a null pointer with a length of 0.
    r.Io(in.empty() ? nullptr : in.data(), uint32_t(in.size()), buffer.data(), room);
    uint16_t result = op(r.bytes);
    for (size_t i = room; i < buffer.size(); i++)
        EXPECT_EQ(0xA5, buffer[i]) << "written past the room at " << i;
    EXPECT_LE(r.Written(), room);
    // The expectation above records a failure but does not stop, so the copy is limited to the
    // room in case the count is too large.
    out->assign(buffer.begin(), buffer.begin() + (r.Written() <= room ? r.Written() : room));
    return result;
}

// Makes a sine at 8000 samples a second, as 16-bit low byte first or as unsigned 8-bit around 128.
// A peak of 12000 becomes 46 + 128 = 174 in 8 bits.
std::vector<uint8_t> Tone(double freq, int samples, double amplitude, int width)
{
    std::vector<uint8_t> out;
    for (int i = 0; i < samples; i++) {
        int v = int(amplitude * std::sin(2 * kPi * freq * i / 8000.0));
        if (width == 2) {
            out.push_back(uint8_t(uint16_t(v) & 0xFF));
            out.push_back(uint8_t(uint16_t(v) >> 8));
        } else {
            out.push_back(uint8_t((v >> 8) + 128));
        }
    }
    return out;
}

// Brings both widths to the 16-bit scale so that the same limits fit either: the 8-bit 174 becomes
// 46 * 256 = 11776. A last sample that is incomplete is left out.
std::vector<double> Samples(const std::vector<uint8_t> &pcm, int width)
{
    std::vector<double> s;
    for (size_t i = 0; i + width <= pcm.size(); i += width)
        s.push_back(width == 2 ? double(int16_t(U16(&pcm[i]))) : (int(pcm[i]) - 128) * 256.0);
    return s;
}

// The Goertzel recurrence: the energy at one frequency without a whole transform. The result grows
// with the number of samples, so only ratios taken over the same samples mean anything.
double Power(const std::vector<double> &s, double freq)
{
    // The coefficient is twice the cosine of the phase step per sample; at 1000 Hz the step is an
    // eighth of a turn and k is about 1.414.
    double k = 2 * std::cos(2 * kPi * freq / 8000.0), s1 = 0, s2 = 0;
    for (double x : s) {
        double s0 = x + k * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return s1 * s1 + s2 * s2 - k * s1 * s2;
}

// The engine keeps its open codecs between calls, outside the records. Closing both after each
// test keeps one test's encoder or decoder from answering in the next, where ENGINE_NOT_OPEN may
// be expected.
class LowRateEngine : public ::testing::Test {
protected:
    void TearDown() override
    {
        EngineCloseEncoder(nullptr);
        EngineCloseDecoder(nullptr);
    }
};

} // namespace

TEST_F(LowRateEngine, ItsHeaderTellsTheModeAndOpensAPeersDecoder)
{
    std::vector<uint8_t> info = OpenEncoder(2);
    // 160 bits are 20 bytes, and 160 samples at 8000 Hz last 20 ms, so 50 frames a second make
    // 8000 bit/s.
    EXPECT_EQ(160, U16(&info[CI_FRAME_BITS]));
    EXPECT_EQ(160, U16(&info[CI_FRAME_SAMPLES]));
    std::vector<uint8_t> blob = BlobOf(info);
    // Fatal, because the checks below read at offsets that a shorter blob would not have.
    ASSERT_EQ(size_t(LOWRATE_BLOB_SIZE), blob.size()) << "the blob carries its own length at its offset 4";
    EXPECT_EQ(0, std::memcmp(blob.data(), "MVSP", 4));
    EXPECT_EQ(LOWRATE_VERSION, U16(&blob[LB_VERSION]));
    EXPECT_EQ(8000, U16(&blob[LB_RATE]));
    EXPECT_EQ(160, U16(&blob[LB_FRAME_SAMPLES]));
    EXPECT_EQ(20, U16(&blob[LB_FRAME_BYTES]));
    EXPECT_EQ(3, U16(&blob[LB_MODE]));
    // The rest of the information block is cleared.
    for (size_t i = CI_BLOB + blob.size(); i < info.size(); i++)
        ASSERT_EQ(0, info[i]) << i;

    // The same blob opens at either width: the sample width is the choice of the side that
    // listens, given in its record and not in the peer's header.
    for (uint16_t width : {2, 1})
        EXPECT_EQ(ENGINE_OK, OpenDecoder(blob, width));
    // Bytes behind the blob (a later version's fields) are left alone.
    std::vector<uint8_t> longer = blob;
    // The blob's own length field still says 16 while 24 bytes arrive; more than the stated length
    // is accepted, fewer is not.
    longer.resize(24, 0x55);
    EXPECT_EQ(ENGINE_OK, OpenDecoder(longer));

    // The encoder needs room for the block's head and the blob.
    Record r(CODEC_FORMAT_PCM, CODEC_FORMAT_FRAMES, 2);
    // One byte less than the head and the blob need together, so the limit itself is tested.
    r.Io(nullptr, 0, info.data(), CI_BLOB + LOWRATE_BLOB_SIZE - 1);
    EXPECT_EQ(ENGINE_NO_ROOM, EngineOpenEncoder(r.bytes));
}

TEST_F(LowRateEngine, OurEarlierCodecsHeaderAndDamagedHeadersAreRefused)
{
    // The blob of the codec this engine replaces: its peer keeps sending GSM.
    const uint8_t earlier[16] = {'M', 'V', 'L', 'R', 16, 0, 1, 0, 0x40, 0x1F, 160, 0, 23, 0, 0, 0};
    // Its length at offset 4 is 16 as well, so the length does not tell the two headers apart; the
    // word at the front does, MVLR against MVSP.
    EXPECT_EQ(ENGINE_BAD_HEADER, OpenDecoder(std::vector<uint8_t>(earlier, earlier + 16)));

    std::vector<uint8_t> blob = BlobOf(OpenEncoder(2));
    // Each entry replaces one 16-bit field of a good blob, so every check has to refuse on its
    // own. Values go in low byte first: 0x564E at offset 0 writes 'N', 'V' over the first two
    // letters of the word.
    const struct {
        uint32_t at;
        uint16_t value;
    } damages[] = {
        {0, 0x564E},              // the word
        {LB_LENGTH, 15},          // shorter than the fields
        {LB_LENGTH, 17},          // longer than what arrived
        {LB_VERSION, 1},
        {LB_RATE, 11025},
        {LB_FRAME_SAMPLES, 320},
        {LB_FRAME_BYTES, 21},     // not the mode's frame
        {LB_MODE, 0},             // Speex's empty mode
        {LB_MODE, 9},
    };
    for (const auto &d : damages) {
        std::vector<uint8_t> bad = blob;
        bad[d.at] = uint8_t(d.value);
        bad[d.at + 1] = uint8_t(d.value >> 8);
        EXPECT_EQ(ENGINE_BAD_HEADER, OpenDecoder(bad)) << "offset " << d.at << " value " << d.value;
    }
    // The blob is intact here, but only 15 of the 16 bytes its length field promises are said to
    // have arrived.
    EXPECT_EQ(ENGINE_BAD_HEADER, OpenDecoder(blob, 2, LOWRATE_BLOB_SIZE - 1));
    EXPECT_EQ(ENGINE_BAD_HEADER, OpenDecoder({}, 2, 0));
    // A refused header leaves no decoder behind.
    std::vector<uint8_t> out;
    // 0x18 is the first byte of a mode 3 frame, and 40 bytes are two whole frames, so the input
    // gives no cause for refusal; only the absence of an open decoder does.
    EXPECT_EQ(ENGINE_NOT_OPEN, RunOp(EngineDecode, 2, std::vector<uint8_t>(40, 0x18), 2000, &out));
}

TEST_F(LowRateEngine, ATonePassesWithItsPitchAndLoudness)
{
    for (int width : {2, 1}) {
        for (double freq : {300.0, 1000.0, 1800.0, 2500.0, 3200.0}) {
            // A speech codec carries state from frame to frame, so each tone and width opens its
            // own encoder and decoder.
            ASSERT_EQ(ENGINE_OK, OpenDecoder(BlobOf(OpenEncoder(uint16_t(width))), uint16_t(width)));
            // 50 frames of 160 samples: one second of sound.
            std::vector<uint8_t> in = Tone(freq, 160 * 50, 12000, width), coded, out;
            // The room is larger than needed, 1050 bytes for 1000, so the size checked next is the
            // engine's own count and not the limit of the buffer.
            ASSERT_EQ(ENGINE_OK, RunOp(EngineEncode, uint16_t(width), in, 50 * 21, &coded));
            ASSERT_EQ(50u * 20, coded.size()) << "8 kbit/s: 20 bytes a frame";
            ASSERT_EQ(ENGINE_OK, RunOp(EngineDecode, uint16_t(width), coded, 55 * uint32_t(coded.size()), &out));
            ASSERT_EQ(in.size(), out.size());
            std::vector<double> s = Samples(out, width);
            s.erase(s.begin(), s.begin() + 1600); // settled after 200 ms
            double rms = 0;
            for (double x : s)
                rms += x * x;
            rms = std::sqrt(rms / s.size());
            // A sine's RMS is its peak divided by the root of 2: 12000 gives about 8485, so the
            // loudness may lie between roughly 5940 and 11031.
            EXPECT_GT(rms, 12000 / std::sqrt(2.0) * 0.7) << freq << " width " << width;
            EXPECT_LT(rms, 12000 / std::sqrt(2.0) * 1.3) << freq << " width " << width;
            for (double other : {200.0, 700.0, 1400.0, 2100.0, 2800.0, 3600.0}) {
                // A probe close to the tone would pick up the tone's own energy. With these lists
                // that skips just 200 Hz against the 300 Hz tone; elsewhere the tone must have a
                // hundred times the power, which is 20 dB.
                if (std::fabs(other - freq) > 150) {
                    EXPECT_GT(Power(s, freq), 100 * Power(s, other)) << freq << " vs " << other << " width " << width;
                }
            }
        }
    }
}

TEST_F(LowRateEngine, EncodingTakesWholeFramesAndNeverWritesPastItsRoom)
{
    OpenEncoder(2);
    // 580 samples, or 1160 bytes: three frames take 960 bytes and the last 100 samples fill no
    // frame.
    std::vector<uint8_t> in = Tone(440, 160 * 3 + 100, 8000, 2), out;
    // Three whole frames; the rest is not coded.
    EXPECT_EQ(ENGINE_NO_ROOM, RunOp(EngineEncode, 2, in, 3 * 20 - 1, &out));
    // With 59 bytes for 60 the encoder refuses the whole call and does not hand out the two frames
    // that would fit.
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(ENGINE_OK, RunOp(EngineEncode, 2, in, 3 * 20, &out));
    EXPECT_EQ(60u, out.size());
    // Each frame starts with Speex's narrowband flag (0) and mode 3.
    for (size_t f = 0; f < 3; f++)
        EXPECT_EQ(3, out[f * 20] >> 3) << f;
    // One byte short of a 16-bit frame, which is 320 bytes. That is no error: the call succeeds
    // and writes nothing.
    EXPECT_EQ(ENGINE_OK, RunOp(EngineEncode, 2, std::vector<uint8_t>(319), 100, &out));
    EXPECT_TRUE(out.empty());
    // 8-bit samples: a frame is 160 bytes.
    OpenEncoder(1);
    EXPECT_EQ(ENGINE_OK, RunOp(EngineEncode, 1, Tone(440, 320, 8000, 1), 40, &out));
    EXPECT_EQ(40u, out.size());

    EngineCloseEncoder(nullptr);
    // The same input was coded above with less room, so the refusal can come only from the closed
    // encoder.
    EXPECT_EQ(ENGINE_NOT_OPEN, RunOp(EngineEncode, 2, in, 100, &out));
}

TEST_F(LowRateEngine, ACutPayloadLosesOnlyItsCutFrame)
{
    std::vector<uint8_t> blob = BlobOf(OpenEncoder(2)), coded, out;
    ASSERT_EQ(ENGINE_OK, RunOp(EngineEncode, 2, Tone(1000, 160 * 3, 12000, 2), 60, &coded));
    ASSERT_EQ(ENGINE_OK, OpenDecoder(blob));
    // A 20-byte frame decodes to 160 samples of 2 bytes, 320 bytes. Unlike the encoder, the
    // decoder still reports success when room runs out: 959 bytes hold two frames, and the third,
    // which would need 960, is dropped whole.
    const struct {
        uint32_t bytes, room, written;
    } cases[] = {
        {60, 55 * 60, 3 * 320}, // whole
        {50, 55 * 50, 2 * 320}, // the third frame cut: dropped
        {19, 55 * 19, 0},       // less than a frame
        {0, 0, 0},              // an empty payload (the end of a spurt)
        {60, 2 * 320 + 319, 2 * 320}, // no room for the third frame
    };
    for (const auto &c : cases) {
        std::vector<uint8_t> in(coded.begin(), coded.begin() + c.bytes);
        EXPECT_EQ(ENGINE_OK, RunOp(EngineDecode, 2, in, c.room, &out)) << c.bytes << " " << c.room;
        EXPECT_EQ(c.written, out.size()) << c.bytes << " " << c.room;
    }
}

TEST_F(LowRateEngine, ADecoderIsTheRecordsOwnSoTheNextOpensBeforeTheWorkingOneCloses)
{
    std::vector<uint8_t> blob = BlobOf(OpenEncoder(2)), coded;
    ASSERT_EQ(ENGINE_OK, RunOp(EngineEncode, 2, Tone(1000, 160 * 3, 12000, 2), 60, &coded));
    // Two records, told apart by their sample width: 2 bytes a sample
    // for the working decoder, 1 for the next.
    Record working(CODEC_FORMAT_FRAMES, CODEC_FORMAT_PCM, 2), next(CODEC_FORMAT_FRAMES, CODEC_FORMAT_PCM, 1),
        refused(CODEC_FORMAT_FRAMES, CODEC_FORMAT_PCM, 1);
    std::vector<uint8_t> pcm(55 * coded.size());
    // Returns the bytes decoded, or -1 on any error, so that a closed decoder is not mistaken for
    // one that wrote nothing. The record that opened the decoder is used again, with only its
    // buffers and counts replaced.
    auto decoded = [&](Record &r) -> int {
        r.Io(coded.data(), uint32_t(coded.size()), pcm.data(), uint32_t(pcm.size()));
        return EngineDecode(r.bytes) == ENGINE_OK ? int(r.Written()) : -1;
    };
    working.Io(blob.data(), uint32_t(blob.size()), nullptr, 0);
    ASSERT_EQ(ENGINE_OK, EngineOpenDecoder(working.bytes));
    next.Io(blob.data(), uint32_t(blob.size()), nullptr, 0);
    ASSERT_EQ(ENGINE_OK, EngineOpenDecoder(next.bytes));
    // The three frames give 960 bytes at 2 bytes a sample and 480 at 1, so an answer from the
    // wrong decoder would show in the count.
    EXPECT_EQ(3 * 320, decoded(working)) << "the working decoder goes on while the next is open";
    EXPECT_EQ(3 * 160, decoded(next));
    EXPECT_EQ(ENGINE_OK, EngineCloseDecoder(working.bytes));
    EXPECT_EQ(3 * 160, decoded(next)) << "closing the old one leaves the new one";
    // A header that does not open leaves the open one as it was.
    std::vector<uint8_t> bad = blob;
    bad[0] ^= 0xFF;
    // This record has the same width as the one that is open, so a failed open that had already
    // replaced or closed that decoder would be noticed by the decode below.
    refused.Io(bad.data(), uint32_t(bad.size()), nullptr, 0);
    EXPECT_EQ(ENGINE_BAD_HEADER, EngineOpenDecoder(refused.bytes));
    EXPECT_EQ(3 * 160, decoded(next));
    EXPECT_EQ(ENGINE_OK, EngineCloseDecoder(next.bytes));
    EXPECT_EQ(-1, decoded(next)) << "nothing is open any more";
}

TEST_F(LowRateEngine, GarbageDecodesToSilenceOrBoundedSoundInsideTheRoom)
{
    ASSERT_EQ(ENGINE_OK, OpenDecoder(BlobOf(OpenEncoder(2))));
    std::vector<uint8_t> out;
    // Frames that name another mode, or none, are silence.
    for (uint8_t head : {0x00, 0x10, 0x20, 0x80, 0x98, 0xF8, 0xFF}) {
        std::vector<uint8_t> junk(100);
        // The bytes behind each head are varied and mostly nonzero, so silence must come from the
        // head and not from empty data.
        for (size_t i = 0; i < junk.size(); i++)
            junk[i] = uint8_t(i * 37 + 11);
        // The top five bits of a frame's first byte are the flag and the mode: 0x10 names mode 2,
        // 0x20 mode 4, and 0x98 mode 3 but with the flag set. None of the heads is mode 3 with the
        // flag clear, the one kind this decoder was opened for.
        for (size_t f = 0; f < junk.size(); f += 20)
            junk[f] = head;
        ASSERT_EQ(ENGINE_OK, RunOp(EngineDecode, 2, junk, 55 * 100, &out));
        // Silent frames still take their time: 100 bytes are 5 frames, and each gives its full 320
        // bytes.
        ASSERT_EQ(5u * 320, out.size());
        for (size_t i = 0; i < out.size(); i++)
            ASSERT_EQ(0, out[i]) << "head " << int(head) << " byte " << i;
    }
    // Anything at all, at 55 bytes of room a byte as the program gives
    // and at rooms that end inside a frame.
    for (int width : {2, 1}) {
        ASSERT_EQ(ENGINE_OK, OpenDecoder(BlobOf(OpenEncoder(uint16_t(width))), uint16_t(width)));
        // A fixed seed makes the junk the same on every run, so a failure can be repeated. The
        // unsigned arithmetic wraps by definition, and the bytes are taken from bit 16 up because
        // the low bits of such a generator repeat quickly.
        uint32_t seed = 12345;
        for (uint32_t n : {1u, 20u, 21u, 429u, 430u}) {
            std::vector<uint8_t> junk(n);
            for (auto &b : junk) {
                seed = seed * 1103515245 + 12345;
                b = uint8_t(seed >> 16);
            }
            // Without this the first frame would most likely name another mode and be passed over
            // as silence; later frames keep their random heads.
            junk[0] = 0x18; // mode 3: decoded as sound
            // A third of the usual room can end inside a frame: 20 bytes get 366, one 16-bit frame
            // and 46 bytes over. 159 is too little for a frame at either width. The guard in RunOp
            // catches a write past any of them.
            for (uint32_t room : {55 * n, 55 * n / 3, 159u})
                EXPECT_EQ(ENGINE_OK, RunOp(EngineDecode, uint16_t(width), junk, room, &out)) << n << " " << room;
        }
    }
}

TEST_F(LowRateEngine, APeerCodingAnotherModeIsUnderstood)
{
    // The modes a header may name; 0 and 9 on either side are refused in the damaged header test.
    for (uint32_t mode = 1; mode <= 8; mode++) {
        // What Speex itself writes in that mode.
        void *enc = speex_encoder_init(&speex_nb_mode);
        spx_int32_t m = spx_int32_t(mode);
        speex_encoder_ctl(enc, SPEEX_SET_MODE, &m);
        SpeexBits bits;
        speex_bits_init(&bits);
        std::vector<uint8_t> pcm = Tone(500, 160 * 25, 10000, 2);
        // Rounded up to whole bytes: mode 3's 160 bits give 20, while 161 would need 21.
        uint32_t frameBytes = (LowRateFrameBits(mode) + 7) / 8;
        std::vector<uint8_t> coded;
        for (size_t f = 0; f < 25; f++) {
            // Emptied for each frame so that every frame starts on a byte of its own; otherwise
            // the next frame's bits would follow directly on the last one's.
            speex_bits_reset(&bits);
            speex_encode_int(enc, reinterpret_cast<spx_int16_t *>(&pcm[f * 320]), &bits);
            ASSERT_EQ(int(LowRateFrameBits(mode)), bits.nbBits) << "mode " << mode;
            std::vector<uint8_t> frame(frameBytes);
            speex_bits_write(&bits, reinterpret_cast<char *>(frame.data()), int(frameBytes));
            coded.insert(coded.end(), frame.begin(), frame.end());
        }
        speex_bits_destroy(&bits);
        speex_encoder_destroy(enc);

        std::vector<uint8_t> blob = BlobOf(OpenEncoder(2)), out;
        // The mode and the frame size have to change together, since a size that is not the mode's
        // is refused. Writing the low bytes is enough, as the high bytes of 3 and 20 are already
        // zero.
        blob[LB_MODE] = uint8_t(mode);
        blob[LB_FRAME_BYTES] = uint8_t(frameBytes);
        ASSERT_EQ(ENGINE_OK, OpenDecoder(blob)) << mode;
        ASSERT_EQ(ENGINE_OK, RunOp(EngineDecode, 2, coded, 55 * uint32_t(coded.size()), &out));
        ASSERT_EQ(25u * 320, out.size());
        std::vector<double> s = Samples(out, 2);
        s.erase(s.begin(), s.begin() + 1600);
        // The 500 Hz tone must stand out thirtyfold in every mode, a looser margin than the
        // hundredfold asked of mode 3 in the tone test.
        EXPECT_GT(Power(s, 500), 30 * Power(s, 1500)) << "mode " << mode;
    }
}

TEST_F(LowRateEngine, RecordsOfAnotherSizeOrFormatAreRefused)
{
    std::vector<uint8_t> info(CODEC_INFO_SIZE);
    Record r(CODEC_FORMAT_PCM, CODEC_FORMAT_FRAMES, 2);
    r.Io(nullptr, 0, info.data(), CODEC_INFO_SIZE);
    Record wrongSize = r;
    // The size a record has in a program with the other pointer width, 4 bytes against 8. Its
    // pointers lie elsewhere, so it has to be refused before any of them is used.
    wrongSize.bytes[CP_SIZE] = uint8_t(CodecParamsSize(sizeof(void *) == 4 ? 8 : 4));
    EXPECT_EQ(ENGINE_BAD_RECORD, EngineOpenEncoder(wrongSize.bytes));
    EXPECT_EQ(ENGINE_BAD_RECORD, EngineOpenEncoder(nullptr));
    const struct {
        uint32_t offset, value;
    } formats[] = {{CP_INPUT_FORMAT, CODEC_FORMAT_FRAMES}, {CP_OUTPUT_FORMAT, CODEC_FORMAT_PCM}, {CP_RATE, 11025}};
    // Each pass changes one field in a fresh copy of the good record, so that field alone must
    // cause the refusal.
    for (const auto &f : formats) {
        Record bad = r;
        SetCodecField32(bad.bytes, f.offset, f.value);
        EXPECT_EQ(ENGINE_BAD_FORMAT, EngineOpenEncoder(bad.bytes)) << f.offset;
    }
    Record width3 = r;
    width3.bytes[CP_BYTES_PER_SAMPLE] = 3;
    EXPECT_EQ(ENGINE_BAD_FORMAT, EngineOpenEncoder(width3.bytes));
    // A decoder record is not an encoder's.
    Record decoderRecord(CODEC_FORMAT_FRAMES, CODEC_FORMAT_PCM, 2);
    // The buffer and its size are the good record's, which leaves the swapped formats as the only
    // difference.
    decoderRecord.Io(nullptr, 0, info.data(), CODEC_INFO_SIZE);
    EXPECT_EQ(ENGINE_BAD_FORMAT, EngineOpenEncoder(decoderRecord.bytes));
    // The unchanged record opens after all the refusals, which shows that the copies failed for
    // their changed fields and that no refusal blocks a later open.
    EXPECT_EQ(ENGINE_OK, EngineOpenEncoder(r.bytes));
}
