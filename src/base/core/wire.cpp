/*
 * Places fixed-width fields at byte offsets in a caller's buffer and takes them out again. Field
 * accesses pass through fits(), which clears ok_ at the first field not lying wholly inside; later
 * fields that do fit are still written or read, but nothing sets ok_ again. Neither class owns its
 * buffer, so the buffer must outlive the object.
 */
#include "base/core/wire.h"

#include <cstring>

namespace wire {

Writer::Writer(void *buf, size_t size) : buf_(static_cast<uint8_t *>(buf)), size_(size), ok_(true)
{
    if (buf_ && size_)
        std::memset(buf_, 0, size_);
}

bool Writer::fits(size_t off, size_t n)
{
    // Testing off first keeps size_ - off from wrapping, where off + n could overflow and pass.
    // With size_ 10 and off 8, n = 2 fits and n = 3 is refused.
    if (!buf_ || off > size_ || n > size_ - off) {
        ok_ = false;
        return false;
    }
    return true;
}

void Writer::u8(size_t off, uint8_t v)
{
    if (fits(off, 1))
        buf_[off] = v;
}

void Writer::u16le(size_t off, uint16_t v)
{
    if (fits(off, 2)) {
        buf_[off] = uint8_t(v);
        buf_[off + 1] = uint8_t(v >> 8);
    }
}

void Writer::u32le(size_t off, uint32_t v)
{
    // Lowest byte first: 0x11223344 is stored as 44 33 22 11.
    if (fits(off, 4))
        for (int i = 0; i < 4; i++)
            buf_[off + i] = uint8_t(v >> (8 * i));
}

void Writer::u16be(size_t off, uint16_t v)
{
    if (fits(off, 2)) {
        buf_[off] = uint8_t(v >> 8);
        buf_[off + 1] = uint8_t(v);
    }
}

void Writer::u32be(size_t off, uint32_t v)
{
    if (fits(off, 4))
        for (int i = 0; i < 4; i++)
            buf_[off + i] = uint8_t(v >> (8 * (3 - i)));
}

void Writer::word(size_t off, const char w[4])
{
    if (fits(off, 4))
        std::memcpy(buf_ + off, w, 4);
}

void Writer::text(size_t off, size_t field, const char *s)
{
    if (field == 0 || !fits(off, field))
        return;
    // Stops one short of the field to leave room for the NUL: ten letters into a field of 8 store
    // seven. A null s leaves n at 0, which clears the whole field.
    size_t n = 0;
    if (s)
        while (n < field - 1 && s[n])
            n++;
    if (n)
        std::memcpy(buf_ + off, s, n);
    // Clears the whole tail, so a shorter text written over a longer one leaves none of it behind.
    std::memset(buf_ + off + n, 0, field - n);
}

void Writer::bytes(size_t off, const void *src, size_t n)
{
    if (n && fits(off, n))
        std::memcpy(buf_ + off, src, n);
}

bool Reader::fits(size_t off, size_t n)
{
    if (!buf_ || off > size_ || n > size_ - off) {
        ok_ = false;
        return false;
    }
    return true;
}

uint8_t Reader::u8(size_t off)
{
    return fits(off, 1) ? buf_[off] : 0;
}

uint16_t Reader::u16le(size_t off)
{
    return fits(off, 2) ? uint16_t(buf_[off] | buf_[off + 1] << 8) : 0;
}

uint32_t Reader::u32le(size_t off)
{
    if (!fits(off, 4))
        return 0;
    uint32_t v = 0;
    for (int i = 3; i >= 0; i--)
        v = v << 8 | buf_[off + i];
    return v;
}

uint16_t Reader::u16be(size_t off)
{
    return fits(off, 2) ? uint16_t(buf_[off] << 8 | buf_[off + 1]) : 0;
}

uint32_t Reader::u32be(size_t off)
{
    if (!fits(off, 4))
        return 0;
    uint32_t v = 0;
    for (int i = 0; i < 4; i++)
        v = v << 8 | buf_[off + i];
    return v;
}

bool Reader::isWord(size_t off, const char w[4])
{
    return fits(off, 4) && std::memcmp(buf_ + off, w, 4) == 0;
}

void Reader::text(size_t off, size_t field, char *dst, size_t dstSize)
{
    if (!dst || dstSize == 0)
        return;
    // Emptied before the bounds check, so a refused field still leaves a valid text in dst.
    dst[0] = 0;
    if (!fits(off, field))
        return;
    size_t n = 0;
    while (n < field && n < dstSize - 1 && buf_[off + n])
        n++;
    std::memcpy(dst, buf_ + off, n);
    dst[n] = 0;
}

void Reader::bytes(size_t off, void *dst, size_t n)
{
    if (!n)
        return;
    if (fits(off, n))
        std::memcpy(dst, buf_ + off, n);
    else
        std::memset(dst, 0, n);
}

} // namespace wire
