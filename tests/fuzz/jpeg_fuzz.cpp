// A peer's picture, up to the 10240 bytes a transfer takes, decoded as the
// viewer decodes it (the first byte picks the 256-colour form of palette
// displays).  Whatever the bytes, the decoding ends; a bitmap that comes
// out has the layout its header names and lies inside the one block it was
// given, and nothing is left allocated either way.
#include "transfer/core/dib_layout.h"
#include "transfer/core/jpeg_dib.h"
#include "fuzz_check.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

size_t Allocated;
int Blocks;

void *Alloc(size_t n)
{
    Allocated = n;
    Blocks++;
    return std::calloc(1, n);
}

void Release(void *block)
{
    if (block)
        Blocks--;
    std::free(block);
}

uint32_t U32(const uint8_t *p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > 1 + 10240)
        return 0;
    Allocated = 0;
    Blocks = 0;
    const JpegDibMemory memory = {Alloc, Release};
    bool damaged = true;
    uint8_t *dib = DecodeJpegDib(data + 1, size - 1, (data[0] & 1) != 0, memory, &damaged);
    if (!dib) {
        Check(Blocks == 0);
        return 0;
    }
    Check(!damaged && Blocks == 1);
    Check(U32(dib) == DIB_HEADER_SIZE);
    uint32_t width = U32(dib + 4), height = U32(dib + 8);
    uint16_t bits = uint16_t(dib[14] | dib[15] << 8);
    DibLayout l;
    Check(bits == 24 || bits == 8);
    Check(PlanDib(width, height, bits == 24 ? 3 : 1, false, &l));
    Check(l.bitCount == bits && l.totalBytes == Allocated);
    // Every byte of the bitmap is there to be read.
    volatile uint8_t sum = 0;
    for (size_t i = 0; i < Allocated; i++)
        sum = uint8_t(sum + dib[i]);
    Release(dib);
    return 0;
}
