// The picture decoder against a JPEG that repeats one scan as often as its
// bytes allow (tests/fuzz/many_scans_jpeg.py makes it; the fuzz corpus holds
// the same picture): each scan is a pass over the whole picture, so the
// decoder gives up after the hundredth rather than make hundreds.
#include "transfer/core/jpeg_dib.h"

#include <cstdint>
#include <cstdlib>
#include <gtest/gtest.h>
#include <vector>

#include "transfer/core/dib_layout.h"

namespace {

// "many_scans_jpeg.py --c-arrays": a progressive 256 x 256 greyscale
// picture up to its first scan, and that scan, a refinement of AC 1-63 in
// one end-of-band run over all its blocks.
const uint8_t kScansHeader[] = {
    0xff, 0xd8, 0xff, 0xdb, 0x00, 0x43, 0x00, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01,
    0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01,
    0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01,
    0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01,
    0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0xff, 0xc2, 0x00, 0x0b, 0x08, 0x01, 0x00, 0x01, 0x00,
    0x01, 0x01, 0x11, 0x00, 0xff, 0xc4, 0x00, 0x14, 0x10, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xe0,
};
const uint8_t kOneScan[] = {
    0xff, 0xda, 0x00, 0x08, 0x01, 0x01, 0x00, 0x01, 0x3f, 0x10, 0x7e, 0xff, 0x00,
};
// The most a received picture holds.
const size_t kPictureBytes = 10240;

std::vector<uint8_t> PictureOfScans(size_t scans)
{
    std::vector<uint8_t> jpeg(kScansHeader, kScansHeader + sizeof(kScansHeader));
    for (size_t i = 0; i < scans; i++)
        jpeg.insert(jpeg.end(), kOneScan, kOneScan + sizeof(kOneScan));
    jpeg.push_back(0xff);
    jpeg.push_back(0xd9);
    return jpeg;
}

void *Alloc(size_t n)
{
    return std::calloc(1, n);
}

void Release(void *block)
{
    std::free(block);
}

TEST(JpegScans, APictureOfMoreScansThanAnyRealOneIsRefused)
{
    const size_t mostThatFit = (kPictureBytes - sizeof(kScansHeader) - 2) / sizeof(kOneScan);
    ASSERT_GT(mostThatFit, 700u);
    const struct {
        size_t scans;
        bool shown;
    } cases[] = {
        {1, true},
        {100, true},
        {101, false},
        {mostThatFit, false}, // the fuzz corpus's picture
    };
    const JpegDibMemory memory = {Alloc, Release};
    for (const auto &c : cases) {
        std::vector<uint8_t> jpeg = PictureOfScans(c.scans);
        ASSERT_LE(jpeg.size(), kPictureBytes);
        for (bool quantize : {false, true}) {
            bool damaged = !c.shown;
            uint8_t *dib = DecodeJpegDib(jpeg.data(), jpeg.size(), quantize, memory, &damaged);
            EXPECT_EQ(c.shown, dib != nullptr) << c.scans << " scans";
            EXPECT_EQ(!c.shown, damaged) << c.scans << " scans";
            if (dib && !quantize) {
                // The flat grey that refinements of nothing leave.
                const uint8_t *pixels = dib + DIB_HEADER_SIZE + 4 * 256;
                EXPECT_EQ(128, pixels[0]);
                EXPECT_EQ(128, pixels[256 * 256 - 1]);
            }
            Release(dib);
        }
    }
}

} // namespace
