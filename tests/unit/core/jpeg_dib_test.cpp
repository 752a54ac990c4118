// The picture decoder against a JPEG that repeats one scan as often as its
// bytes allow (tests/fuzz/many_scans_jpeg.py makes it; the fuzz corpus holds
// the same picture): each scan is a pass over the whole picture, so the
// decoder gives up after the tenth rather than make hundreds; and against
// the progressive pictures that encoders make, which it shows.
#include "transfer/core/jpeg_dib.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <vector>

extern "C" {
#include <jpeglib.h>
}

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
        {10, true},
        {11, false},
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

// A progressive picture of the given colours made by the library's own
// encoder: its scan script, or the given one.
std::vector<uint8_t> EncodedPicture(J_COLOR_SPACE space, const std::vector<jpeg_scan_info> &script)
{
    const int width = 48, height = 40, components = space == JCS_GRAYSCALE ? 1 : 3;
    jpeg_compress_struct cinfo;
    jpeg_error_mgr error;
    cinfo.err = jpeg_std_error(&error);
    jpeg_create_compress(&cinfo);
    unsigned char *out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &out, &size);
    cinfo.image_width = width;
    cinfo.image_height = height;
    cinfo.input_components = components;
    cinfo.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_colorspace(&cinfo, space);
    jpeg_simple_progression(&cinfo);
    if (!script.empty()) {
        cinfo.scan_info = script.data();
        cinfo.num_scans = (int)script.size();
    }
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<JSAMPLE> row((size_t)width * components);
    while (cinfo.next_scanline < cinfo.image_height) {
        for (size_t i = 0; i < row.size(); i++)
            row[i] = (JSAMPLE)((i * 7 + cinfo.next_scanline * 13) ^ (i * cinfo.next_scanline));
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::vector<uint8_t> jpeg(out, out + size);
    std::free(out);
    return jpeg;
}

size_t Scans(const std::vector<uint8_t> &jpeg)
{
    size_t scans = 0;
    for (size_t i = 0; i + 1 < jpeg.size(); i++)
        scans += jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA;
    return scans;
}

// What the limit counts is how often the scans cover the picture: the
// encoders' scripts have more scans than that, most of them over one
// component, and the small colour ones of a YCbCr picture at that.
TEST(JpegScans, TheProgressivePicturesOfTheEncodersInUseAreShown)
{
    // A tuned encoder's longest: each component's DC alone, the luminance
    // in two bands at a fourth of its precision and three refinements, each
    // colour likewise at half.
    std::vector<jpeg_scan_info> tuned = {
        {1, {0}, 0, 0, 0, 0}, {1, {1}, 0, 0, 0, 0}, {1, {2}, 0, 0, 0, 0},
        {1, {0}, 1, 8, 0, 3}, {1, {0}, 9, 63, 0, 3}, {1, {1}, 1, 8, 0, 2}, {1, {1}, 9, 63, 0, 2},
        {1, {2}, 1, 8, 0, 2}, {1, {2}, 9, 63, 0, 2}, {1, {0}, 1, 63, 3, 2}, {1, {0}, 1, 63, 2, 1},
        {1, {1}, 1, 63, 2, 1}, {1, {2}, 1, 63, 2, 1}, {1, {1}, 1, 63, 1, 0}, {1, {2}, 1, 63, 1, 0},
        {1, {0}, 1, 63, 1, 0},
    };
    const struct {
        const char *encoder;
        J_COLOR_SPACE space;
        std::vector<jpeg_scan_info> script;
        size_t scans;
    } cases[] = {
        {"libjpeg, grey", JCS_GRAYSCALE, {}, 6},
        {"libjpeg, YCbCr", JCS_YCbCr, {}, 10},
        {"libjpeg, RGB", JCS_RGB, {}, 14},
        {"tuned, YCbCr", JCS_YCbCr, tuned, 16},
    };
    const JpegDibMemory memory = {Alloc, Release};
    for (const auto &c : cases) {
        std::vector<uint8_t> jpeg = EncodedPicture(c.space, c.script);
        ASSERT_EQ(c.scans, Scans(jpeg)) << c.encoder;
        bool damaged = true;
        uint8_t *dib = DecodeJpegDib(jpeg.data(), jpeg.size(), false, memory, &damaged);
        EXPECT_NE(nullptr, dib) << c.encoder;
        EXPECT_FALSE(damaged) << c.encoder;
        Release(dib);
    }
}

} // namespace
