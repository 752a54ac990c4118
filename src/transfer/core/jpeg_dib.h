// A peer's JPEG, decoded from memory into the packed device-independent
// bitmap of dib_layout.h.  No Windows in here: the decoding of hostile
// pictures is also run natively, under the sanitizers and the fuzzer.
#pragma once

#include <cstddef>
#include <cstdint>

// Where the bitmap's memory comes from: alloc gives n zeroed bytes or null,
// release frees what alloc gave.
struct JpegDibMemory {
    void *(*alloc)(size_t n);
    void (*release)(void *block);
};

// The bitmap of the JPEG, in memory from memory.alloc, or null: *damaged
// then tells a picture that cannot be decoded from a lack of memory.  With
// quantize the picture is reduced to 256 colours and an 8-bit bitmap with
// that table (for palette displays).
uint8_t *DecodeJpegDib(const uint8_t *jpeg, size_t size, bool quantize, const JpegDibMemory &memory,
                       bool *damaged);
