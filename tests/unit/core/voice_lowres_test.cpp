/*
 * Runs generated tones and arbitrary bytes through the LowRes encoder and decoder, and checks the
 * blob that describes the format. The codec works in frames of 160 samples at 8000 a second, coded
 * into LOWRES_FRAME_BYTES each. Encoder and decoder keep their own state, so each has to be
 * initialised with the sample width before its first frame. The codec is lossy, so the tone test
 * compares loudness and pitch and not single samples.
 */
#include "voice/core/lowres_codec.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace {

const double kPi = 3.14159265358979323846;

// An 8-bit sample keeps only the high byte, shifted to centre on 128; a 16-bit one is stored low
// byte first.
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

// Brings both widths to the 16-bit scale, so the same loudness limits serve for either.
std::vector<double> Decoded(const std::vector<uint8_t> &pcm, int width)
{
    std::vector<double> s;
    for (size_t i = 0; i + width <= pcm.size(); i += width)
        s.push_back(width == 2 ? double(int16_t(uint16_t(pcm[i] | pcm[i + 1] << 8))) : (int(pcm[i]) - 128) * 256.0);
    return s;
}

// This is the Goertzel recurrence: it gives the strength of one frequency without a full
// transform. The result is not scaled by the number of samples, so it is only good for comparing
// frequencies within the same signal.
double Power(const std::vector<double> &s, double freq)
{
    double k = 2 * std::cos(2 * kPi * freq / 8000.0), s1 = 0, s2 = 0;
    for (double x : s) {
        double s0 = x + k * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return s1 * s1 + s2 * s2 - k * s1 * s2;
}

} // namespace

TEST(LowResCodec, ATonePassesWithItsPitchAndLoudness)
{
    for (int width : {2, 1}) {
        for (double freq : {300.0, 440.0, 1000.0}) {
            std::vector<uint8_t> in = Tone(freq, 160 * 50, 12000, width);
            LowResEncoder e;
            InitLowResEncoder(&e, width);
            std::vector<uint8_t> coded(50 * LOWRES_FRAME_BYTES);
            ASSERT_EQ(coded.size(), EncodeLowResFrames(&e, in.data(), in.size(), coded.data(), coded.size()));
            LowResDecoder d;
            InitLowResDecoder(&d, width);
            std::vector<uint8_t> out(in.size());
            ASSERT_EQ(in.size(), DecodeLowResFrames(&d, coded.data(), coded.size(), out.data(), out.size()));
            std::vector<double> s = Decoded(out, width);
            s.erase(s.begin(), s.begin() + 800); // the step has settled after 100 ms
            double rms = 0;
            for (double x : s)
                rms += x * x;
            rms = std::sqrt(rms / s.size());
            // A sine of amplitude 12000 has an rms of about 8485, so the accepted range runs from
            // about 4243 to 12728.
            EXPECT_GT(rms, 12000 / std::sqrt(2.0) * 0.5) << freq << " width " << width;
            EXPECT_LT(rms, 12000 / std::sqrt(2.0) * 1.5) << freq << " width " << width;
            for (double other : {200.0, 700.0, 1500.0, 2500.0}) {
                // A reference too near the tone would pick up some of its power. This skips 200 Hz
                // when the tone is 300 Hz.
                if (std::fabs(other - freq) > 100) {
                    EXPECT_GT(Power(s, freq), 10 * Power(s, other)) << freq << " vs " << other;
                }
            }
        }
    }
}

TEST(LowResCodec, EncodingTakesWholeFramesAndRefusesAShortOutput)
{
    std::vector<uint8_t> in = Tone(440, 160 * 3 + 100, 8000, 2);
    LowResEncoder e;
    InitLowResEncoder(&e, 2);
    std::vector<uint8_t> out(3 * LOWRES_FRAME_BYTES);
    // With one byte too few the encoder returns 0 and does not settle for two frames; the decoder,
    // in contrast, delivers the frames that fit.
    EXPECT_EQ(0u, EncodeLowResFrames(&e, in.data(), in.size(), out.data(), out.size() - 1));
    EXPECT_EQ(out.size(), EncodeLowResFrames(&e, in.data(), in.size(), out.data(), out.size()));
    // A frame of 16-bit samples takes 320 bytes, so 319 hold none.
    EXPECT_EQ(0u, EncodeLowResFrames(&e, in.data(), 319, out.data(), out.size()));
}

TEST(LowResCodec, DecodingAnyBytesStaysInsideTheOutputAndDropsPartialFrames)
{
    std::vector<uint8_t> junk(LOWRES_FRAME_BYTES * 2 + 5);
    // The sum wraps at 256, giving varied bytes that no encoder produced.
    for (size_t i = 0; i < junk.size(); i++)
        junk[i] = uint8_t(i * 37 + 250);
    LowResDecoder d;
    InitLowResDecoder(&d, 2);
    // The output allows 55 bytes for each coded byte, the most that decoding may need.
    std::vector<uint8_t> out(55 * junk.size() + 8, 0xCC);
    size_t n = DecodeLowResFrames(&d, junk.data(), junk.size(), out.data(), 55 * junk.size());
    EXPECT_EQ(2u * 320, n);
    EXPECT_LE(n, 55 * junk.size());
    // An output with room for one frame only takes one.
    EXPECT_EQ(320u, DecodeLowResFrames(&d, junk.data(), junk.size(), out.data(), 400));
    EXPECT_EQ(0u, DecodeLowResFrames(&d, junk.data(), LOWRES_FRAME_BYTES - 1, out.data(), out.size()));
    EXPECT_EQ(0u, DecodeLowResFrames(&d, nullptr, 100, out.data(), out.size()));
}

TEST(LowResCodec, TheHeaderBlobCarriesItsLengthAndIsChecked)
{
    uint8_t blob[32];
    ASSERT_EQ(size_t(LOWRES_BLOB_SIZE), MakeLowResBlob(blob, sizeof(blob)));
    EXPECT_EQ(LOWRES_BLOB_SIZE, uint32_t(blob[4] | blob[5] << 8));
    EXPECT_TRUE(CheckLowResBlob(blob, LOWRES_BLOB_SIZE));
    EXPECT_FALSE(CheckLowResBlob(blob, LOWRES_BLOB_SIZE - 1));
    EXPECT_FALSE(CheckLowResBlob(nullptr, LOWRES_BLOB_SIZE));
    for (int at : {0, 4, 6, 8, 10, 12}) {
        // A fresh copy for each offset keeps the damage to a single bit, so each checked field has
        // to cause the refusal by itself.
        uint8_t bad[LOWRES_BLOB_SIZE];
        std::memcpy(bad, blob, sizeof(bad));
        bad[at] ^= 0x40;
        EXPECT_FALSE(CheckLowResBlob(bad, sizeof(bad))) << at;
    }
    EXPECT_EQ(0u, MakeLowResBlob(blob, 15));
}
