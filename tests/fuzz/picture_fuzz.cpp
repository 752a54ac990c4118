// A peer's picture names its own size: the decoder's output dimensions and
// component count, and the density fields of its header, go into the
// bitmap's layout.  Whatever they are, a layout that is accepted stays
// within the bounds and its sizes add up without overflow.
#include "transfer/core/dib_layout.h"
#include "fuzz_check.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

uint32_t U32(const uint8_t *p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 18)
        return 0;
    uint32_t width = U32(data), height = U32(data + 4), components = U32(data + 8);
    bool quantized = data[12] & 1;
    DibLayout l;
    if (!PlanDib(width, height, components, quantized, &l))
        return 0;
    Check(width && height && width <= DIB_MAX_SIDE && height <= DIB_MAX_SIDE);
    Check(l.paddedRow % 4 == 0 && l.paddedRow >= l.rowBytes && l.padding == l.paddedRow - l.rowBytes);
    Check(l.bitCount == 24 || l.bitCount == 8);
    uint64_t total = DIB_HEADER_SIZE + 4ull * l.tableEntries + uint64_t(l.paddedRow) * l.height;
    Check(total == l.totalBytes && total <= DIB_MAX_BYTES);
    uint8_t header[DIB_HEADER_SIZE + 1];
    header[DIB_HEADER_SIZE] = 0xA5;
    WriteDibHeader(header, l, data[13], uint16_t(data[14] | data[15] << 8), uint16_t(data[16] | data[17] << 8));
    Check(header[DIB_HEADER_SIZE] == 0xA5 && U32(header) == DIB_HEADER_SIZE);
    return 0;
}
