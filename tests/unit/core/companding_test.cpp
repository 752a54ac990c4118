/*
 * Checks the tables that turn 16-bit and 8-bit voice samples into one-byte codes and back. The
 * expand table gives each code its sample value, and the compress table, built from it, gives each
 * group of eight neighbouring sample values its code. The tests compare known rows, the mu-law
 * formula and a search over all the codes with one shared pair of tables. They then take samples
 * through both directions and the tables through their resource images.
 */
#include "voice/core/companding.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace {

// The expand table has to be built first, because the compress table is worked out from it.
struct Tables {
    int16_t expand[VOICE_EXPAND_ENTRIES];
    uint8_t compress[VOICE_COMPRESS_ENTRIES];
    Tables()
    {
        BuildVoiceExpandTable(expand);
        BuildVoiceCompressTable(expand, compress);
    }
};

// Built on the first call and shared by all the tests, which only read it.
const Tables &T()
{
    static Tables t;
    return t;
}

} // namespace

TEST(Companding, ExpandTableHoldsTheTellingRows)
{
    const struct {
        int code;
        int value;
    } rows[] = {{0x00, -32256}, {0x01, -31228}, {0x0F, -16833}, {0x10, -16062}, {0x70, -120}, {0x7F, 0},
                {0x80, 32256},  {0x8F, 16833},  {0xEF, 132},    {0xF0, 120},    {0xFF, 0}};
    for (const auto &r : rows)
        EXPECT_EQ(r.value, T().expand[r.code]) << "code " << r.code;
    // The first segment steps by 8 from +0.
    for (int c = 0xFF, v = 0; c >= 0xF0; c--, v += 8)
        EXPECT_EQ(v, T().expand[c]);
}

TEST(Companding, ExpandTableIsTheScaledMuLawCurveWithinOneUnit)
{
    for (int c = 0; c < 256; c++) {
        // Mu-law codes are stored inverted, and the cast drops the high bits that ~ sets in an
        // int. For code 0x80, u is 0x7F: (120 + 132) << 7 is 32256, and less the bias of 132 that
        // is 32124, which the scaling turns into 32256.
        unsigned u = uint8_t(~c);
        int t = int(((u & 0x0F) << 3) + 0x84) << ((u & 0x70) >> 4);
        int linear = (u & 0x80) ? 0x84 - t : t - 0x84;
        double ideal = linear * 32256.0 / 32124.0;
        EXPECT_LE(std::abs(T().expand[c] - ideal), 1.0) << "code " << c;
        // Mirror codes are the same magnitude with the other sign.
        EXPECT_EQ(T().expand[c], -T().expand[c ^ 0x80]) << "code " << c;
    }
}

TEST(Companding, CompressTableHoldsTheTellingRows)
{
    const struct {
        int index;
        int code;
    } rows[] = {{0, 0xFF},    {1, 0xFE},    {15, 0xF0},   {16, 0xEF},   {1000, 0xA0}, {4000, 0x80},
                {4095, 0x80}, {4096, 0x00}, {5000, 0x07}, {8190, 0x7D}, {8191, 0x7E}};
    for (const auto &r : rows)
        EXPECT_EQ(r.code, T().compress[r.index]) << "index " << r.index;
}

TEST(Companding, EveryIndexTakesANearestCode)
{
    for (int i = 0; i < 8192; i++) {
        // The middle of the eight samples that share an index. From 4096 on the value wraps to
        // negative: 4096 gives -32764 and 8191 gives -4.
        int sample = int16_t(uint16_t(i * 8 + 4));
        int chosen = std::abs(T().expand[T().compress[i]] - sample);
        // Only a strictly nearer code fails. Sample 4 of index 0 lies as far from 0 as from 8, and
        // which of the two is taken is settled by the rows above.
        for (int c = 0; c < 256; c++)
            ASSERT_LE(chosen, std::abs(T().expand[c] - sample)) << "index " << i << " code " << c;
    }
}

TEST(Companding, SamplesRoundTripThroughTheirCodes)
{
    // As an unsigned number -8 is 65528, which falls in index 8191 and so takes code 0x7E. The
    // extremes come back as 32256 and -32256, the largest values a code can hold.
    const struct {
        int16_t sample;
        uint8_t code;
        int16_t back;
    } rows[] = {{0, 0xFF, 0}, {-8, 0x7E, -8}, {32767, 0x80, 32256}, {-32768, 0x00, -32256}, {8, 0xFE, 8}};
    for (const auto &r : rows) {
        uint8_t code = CodeOfSample16(T().compress, r.sample);
        EXPECT_EQ(r.code, code) << r.sample;
        EXPECT_EQ(r.back, T().expand[code]) << r.sample;
    }
    // 8-bit samples: 255 the top, 0 the bottom; each is taken at the middle
    // of its 32 indexes, so 128 (zero) reads as index 15, code 0xF0.
    EXPECT_EQ(0xF0, CodeOfSample8(T().compress, 128));
    EXPECT_EQ(0x80, CodeOfSample8(T().compress, 255));
    EXPECT_EQ(0x00, CodeOfSample8(T().compress, 0));
    EXPECT_EQ(128, Sample8OfCode(T().expand, 0xFF));
    // The high byte of -32256 is 0x82, or 130; adding 128 gives 258, which wraps to 2. The lowest
    // 8-bit sample therefore comes back as 2, not 0.
    EXPECT_EQ(uint8_t((uint16_t(-32256) >> 8) + 128), Sample8OfCode(T().expand, 0x00));
}

TEST(Companding, ResourceImagesRoundTripAndRefuseOtherSizes)
{
    uint8_t expandImage[VOICE_EXPAND_RESOURCE_BYTES], compressImage[VOICE_COMPRESS_RESOURCE_BYTES];
    VoiceExpandResource(T().expand, expandImage);
    VoiceCompressResource(T().compress, compressImage);
    EXPECT_EQ(0x00, expandImage[0]); // -32256 = 0x8200, little-endian
    EXPECT_EQ(0x82, expandImage[1]);
    // Index 1 has code 0xFE, so a zero here shows that the image does not pack its codes one byte
    // apart.
    EXPECT_EQ(0x00, compressImage[1]);

    int16_t expand[VOICE_EXPAND_ENTRIES];
    uint8_t compress[VOICE_COMPRESS_ENTRIES];
    ASSERT_TRUE(ReadVoiceExpandResource(expandImage, sizeof(expandImage), expand));
    ASSERT_TRUE(ReadVoiceCompressResource(compressImage, sizeof(compressImage), compress));
    for (int c = 0; c < 256; c++)
        EXPECT_EQ(T().expand[c], expand[c]);
    for (int i = 0; i < 8192; i++)
        EXPECT_EQ(T().compress[i], compress[i]);

    EXPECT_FALSE(ReadVoiceExpandResource(expandImage, sizeof(expandImage) - 1, expand));
    // 8192 is the number of entries, not the size of the image in bytes, and only the exact size
    // is accepted.
    EXPECT_FALSE(ReadVoiceCompressResource(compressImage, 8192, compress));
    EXPECT_FALSE(ReadVoiceExpandResource(nullptr, sizeof(expandImage), expand));
}
