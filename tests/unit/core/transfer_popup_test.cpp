/*
 * Pins the arithmetic of a transfer's progress box and the planning of a bitmap in memory. Tables
 * of inputs and expected results cover progress figures, the zone under a point and the sizes of a
 * picture's parts. PlanDib has to succeed before WriteDibHeader can use the layout it fills; the
 * header is then read back field by field from its bytes.
 */
#include "transfer/core/dib_layout.h"
#include "transfer/core/xfer_popup_core.h"

#include <cstring>
#include <gtest/gtest.h>

namespace {

TEST(TransferPopup, PercentageAndBarFollowDoneOverTotal)
{
    // Both results round down: 999 of 1000 gives 99 percent and 999 * 191 / 1000 = 190 pixels, so
    // the full 191 needs every byte. With the largest totals a product taken in 32 bits would
    // wrap.
    struct Case {
        uint32_t done, total;
        int percent, bar;
    } cases[] = {
        {333, 1000, 33, 63},
        {0, 1000, 0, 0},
        {1000, 1000, 100, 191},
        {999, 1000, 99, 190},
        {5, 0, 0, 0},               // nothing announced: no bar, 0 percent
        {2000, 1000, 100, 191},     // more than announced stays inside the box
        {0xFFFFFFFF, 0xFFFFFFFF, 100, 191},
        {0x7FFFFFFF, 0xFFFFFFFF, 49, 95},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.percent, ProgressPercent(c.done, c.total)) << c.done << "/" << c.total;
        EXPECT_EQ(c.bar, ProgressBarWidth(c.done, c.total)) << c.done << "/" << c.total;
    }
}

TEST(TransferPopup, PercentDigits)
{
    EXPECT_EQ(1, PercentDigits(0));
    EXPECT_EQ(1, PercentDigits(9));
    EXPECT_EQ(2, PercentDigits(10));
    EXPECT_EQ(2, PercentDigits(99));
    EXPECT_EQ(3, PercentDigits(100));
}

TEST(TransferPopup, ZonesAreTestedInTheirOrder)
{
    // Edges belong to their zone: x = 72 still hits ZONE_HIDE, 73 is ZONE_BODY. The frame begins
    // again at x = 223 and y = 201.
    struct Case {
        int x, y;
        PopupZone zone;
    } cases[] = {
        {0, 0, ZONE_FRAME},     {4, 100, ZONE_FRAME},   {223, 100, ZONE_FRAME}, {100, 201, ZONE_FRAME},
        {5, 5, ZONE_BODY},      {222, 200, ZONE_BODY},  {97, 161, ZONE_PERCENT}, {136, 183, ZONE_PERCENT},
        {96, 170, ZONE_BODY},   {14, 155, ZONE_HIDE},   {72, 191, ZONE_HIDE},   {73, 170, ZONE_BODY},
        {156, 153, ZONE_CANCEL}, {213, 193, ZONE_CANCEL}, {214, 170, ZONE_BODY}, {100, 100, ZONE_BODY},
        // The frame wins over a button that reaches into it.
        {213, 201, ZONE_FRAME},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.zone, PopupZoneAt(c.x, c.y)) << c.x << "," << c.y;
}

uint32_t LE32(const uint8_t *p)
{
    // Each byte is widened first: as a plain int, a high byte of 0x80 or more shifted by 24 would
    // not fit.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

TEST(TransferDib, LayoutByComponentsAndQuantization)
{
    // Rows are padded to a multiple of four: 10 pixels of 3 bytes make 30, padded to 32, and two
    // rows follow the 40-byte header. One-byte pixels add 256 table entries of 4 bytes, 1024 in
    // all. The pixel bound still admits 4096 * 4096 = 8192 * 2048 = 16777216; one row or column
    // more is refused.
    struct Case {
        uint32_t width, height, components;
        bool quantized;
        bool ok;
        uint16_t bits;
        uint32_t paddedRow, padding, entries, total;
    } cases[] = {
        {10, 2, 3, false, true, 24, 32, 2, 0, 40 + 64},
        {10, 2, 1, false, true, 8, 12, 2, 256, 40 + 1024 + 24},
        {10, 2, 1, true, true, 8, 12, 2, 256, 40 + 1024 + 24}, // colour quantized to indices
        {4, 1, 3, false, true, 24, 12, 0, 0, 52},
        {1, 1, 1, false, true, 8, 4, 3, 256, 40 + 1024 + 4},
        {10, 2, 4, false, false, 0, 0, 0, 0, 0}, // CMYK
        {0, 2, 3, false, false, 0, 0, 0, 0, 0},
        {2, 0, 3, false, false, 0, 0, 0, 0, 0},
        {65500, 65500, 3, false, false, 0, 0, 0, 0, 0}, // a tiny file that claims a huge picture
        {8192, 8192, 3, false, false, 0, 0, 0, 0, 0},   // 192 MB: beyond the byte bound
        {4096, 4096, 3, false, true, 24, 12288, 0, 0, 40 + 12288u * 4096},
        // Grey pictures stay below the byte bound far longer: the pixels
        // are bounded on their own.
        {8192, 2048, 1, false, true, 8, 8192, 0, 256, 40 + 1024 + 8192u * 2048},
        {8192, 2049, 1, false, false, 0, 0, 0, 0, 0},
        {8192, 8191, 1, false, false, 0, 0, 0, 0, 0},
        {4097, 4096, 3, false, false, 0, 0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        DibLayout d;
        ASSERT_EQ(c.ok, PlanDib(c.width, c.height, c.components, c.quantized, &d)) << c.width << "x" << c.height;
        if (!c.ok)
            continue;
        EXPECT_EQ(c.bits, d.bitCount);
        EXPECT_EQ(c.paddedRow, d.paddedRow);
        EXPECT_EQ(c.padding, d.padding);
        EXPECT_EQ(c.entries, d.tableEntries);
        EXPECT_EQ(c.total, d.totalBytes);
    }
}

TEST(TransferDib, HeaderFieldsAndDensity)
{
    DibLayout d;
    ASSERT_TRUE(PlanDib(30, 20, 1, false, &d));
    uint8_t h[DIB_HEADER_SIZE];
    // A field that WriteDibHeader skipped would show as 0xEE bytes instead of a chance zero.
    std::memset(h, 0xEE, sizeof(h));
    WriteDibHeader(h, d, 2, 30, 40);
    EXPECT_EQ(40u, LE32(h));
    EXPECT_EQ(30u, LE32(h + 4));
    EXPECT_EQ(20u, LE32(h + 8)) << "positive height: rows bottom-up";
    EXPECT_EQ(1, h[12] | h[13] << 8);
    EXPECT_EQ(8, h[14] | h[15] << 8);
    EXPECT_EQ(0u, LE32(h + 16));
    EXPECT_EQ(0u, LE32(h + 20));
    EXPECT_EQ(3000u, LE32(h + 24)) << "dots per centimetre times 100";
    EXPECT_EQ(4000u, LE32(h + 28));
    EXPECT_EQ(256u, LE32(h + 32));
    EXPECT_EQ(0u, LE32(h + 36));

    // The buffer still holds the first header, so the zeroes below prove that density and table
    // size are overwritten, not left at 3000, 4000 and 256.
    ASSERT_TRUE(PlanDib(30, 20, 3, false, &d));
    WriteDibHeader(h, d, 1, 72, 72); // dots per inch: no density in the header
    EXPECT_EQ(24, h[14] | h[15] << 8);
    EXPECT_EQ(0u, LE32(h + 24));
    EXPECT_EQ(0u, LE32(h + 28));
    EXPECT_EQ(0u, LE32(h + 32));
}

TEST(TransferDib, TrueColourStandInPalette)
{
    // Bits 0 to 2 of the index give red and bits 3 to 5 green, in steps of 32; bits 6 and 7 give
    // blue in steps of 64. Index 63 = 7 + 7 * 8 is therefore 224, 224, 0, and 255 adds 3 * 64 =
    // 192 of blue.
    struct Case {
        int index;
        uint8_t r, g, b;
    } cases[] = {
        {0, 0, 0, 0}, {1, 32, 0, 0}, {7, 224, 0, 0}, {8, 0, 32, 0}, {63, 224, 224, 0}, {64, 0, 0, 64}, {255, 224, 224, 192},
    };
    for (const Case &c : cases) {
        uint8_t r, g, b;
        ViewerPaletteColor(c.index, &r, &g, &b);
        EXPECT_EQ(c.r, r) << c.index;
        EXPECT_EQ(c.g, g) << c.index;
        EXPECT_EQ(c.b, b) << c.index;
    }
}

} // namespace
