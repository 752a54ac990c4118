// The packed device-independent bitmap that a decoded picture becomes: its
// size, its 40-byte header and the palette for true-colour pictures on
// palette displays.
#pragma once

#include <cstddef>
#include <cstdint>

enum : uint32_t {
    DIB_HEADER_SIZE = 40,
    // A peer's picture of at most 10 KB can still claim 65500 by 65500
    // pixels; pictures beyond these bounds are not decoded at all.
    DIB_MAX_SIDE = 8192,
    DIB_MAX_BYTES = 64u * 1024 * 1024,
    // The decoder holds the whole picture once more while it builds the
    // bitmap: the pixels are bounded too, whatever their shape.
    DIB_MAX_PIXELS = 16u * 1024 * 1024,
};

struct DibLayout {
    uint32_t width, height;
    uint32_t rowBytes;     // width x components
    uint32_t paddedRow;    // rounded up to a multiple of 4
    uint32_t padding;      // paddedRow - rowBytes
    uint16_t bitCount;     // 24 or 8
    uint32_t tableEntries; // 256 for 8 bits, 0 for 24
    uint32_t totalBytes;   // header, table and rows
};

// The layout of a picture of the decoder's output: 24 bits for three
// components without quantization, else 8 bits with a 256-entry table.
// False for an empty picture, a component count other than 1 or 3, or a
// picture beyond any of the bounds above.
bool PlanDib(uint32_t width, uint32_t height, uint32_t components, bool quantized, DibLayout *out);

// The header into out (40 bytes): densities times 100 only for a density
// unit of dots per centimetre (2).
void WriteDibHeader(uint8_t *out, const DibLayout &layout, uint8_t densityUnit, uint16_t xDensity,
                    uint16_t yDensity);

// Entry i of the 256-entry palette that stands in for a 24-bit picture on
// a palette display: 8 levels of red (fastest), 8 of green, 4 of blue.
void ViewerPaletteColor(int i, uint8_t *red, uint8_t *green, uint8_t *blue);
