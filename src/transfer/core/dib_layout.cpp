/*
 * Works out the size of a packed bitmap and fills in its header. PlanDib comes first: it refuses
 * sizes beyond the bounds and derives the row, table and total sizes from which WriteDibHeader
 * then takes its fields. ViewerPaletteColor depends on nothing but its index.
 */
#include "transfer/core/dib_layout.h"

#include "base/core/wire.h"

bool PlanDib(uint32_t width, uint32_t height, uint32_t components, bool quantized, DibLayout *out)
{
    *out = DibLayout{};
    if (width == 0 || height == 0 || width > DIB_MAX_SIDE || height > DIB_MAX_SIDE ||
        uint64_t(width) * height > DIB_MAX_PIXELS)
        return false;
    if (components != 1 && components != 3)
        return false;
    DibLayout d = {};
    d.width = width;
    d.height = height;
    d.rowBytes = width * components;
    // A row of 3 pixels with 3 components has 9 bytes: (9 + 3) & ~3 is 12, so 3 bytes are padding.
    d.paddedRow = (d.rowBytes + 3) & ~3u;
    d.padding = d.paddedRow - d.rowBytes;
    bool trueColor = components == 3 && !quantized;
    d.bitCount = trueColor ? 24 : 8;
    d.tableEntries = trueColor ? 0 : 256;
    // A table entry takes 4 bytes. A grey picture of 5 by 2 needs 40 + 1024 + 8 * 2 = 1080.
    uint64_t total = uint64_t(DIB_HEADER_SIZE) + 4u * d.tableEntries + uint64_t(d.paddedRow) * height;
    if (total > DIB_MAX_BYTES)
        return false;
    d.totalBytes = (uint32_t)total;
    *out = d;
    return true;
}

void WriteDibHeader(uint8_t *out, const DibLayout &layout, uint8_t densityUnit, uint16_t xDensity,
                    uint16_t yDensity)
{
    wire::Writer w(out, DIB_HEADER_SIZE);
    w.u32le(0, DIB_HEADER_SIZE);
    w.u32le(4, layout.width);
    w.u32le(8, layout.height);
    w.u16le(12, 1);
    w.u16le(14, layout.bitCount);
    w.u32le(16, 0);
    w.u32le(20, 0);
    if (densityUnit == 2) {
        w.u32le(24, uint32_t(xDensity) * 100);
        w.u32le(28, uint32_t(yDensity) * 100);
    }
    w.u32le(32, layout.bitCount == 8 ? 256 : 0);
    w.u32le(36, 0);
}

void ViewerPaletteColor(int i, uint8_t *red, uint8_t *green, uint8_t *blue)
{
    // Keeps the index in 0 to 255. Entry 77 gives red 160, green 32, blue 64.
    i &= 255;
    *red = uint8_t((i % 8) * 32);
    *green = uint8_t(((i / 8) % 8) * 32);
    *blue = uint8_t((i / 64) * 64);
}
