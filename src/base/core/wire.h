// Fixed-offset readers and writers for wire and file records.
//
// Every record that travels to a peer or a server, or lands in a file, is
// built and parsed through these two classes: fields sit at explicit
// offsets with explicit widths and byte orders, so the layout never depends
// on the compiler's struct padding or on the build being 32- or 64-bit.
//
// The reader's error is sticky: a run of reads is followed by one check of
// ok(); a read past the end yields zeros and sets the error, it never reads
// outside the buffer.  This header has no Windows dependency.
#pragma once

#include <cstddef>
#include <cstdint>

namespace wire {

class Writer {
public:
    // The buffer is zero-filled here: every record goes out zero-filled
    // before its fields are written.
    Writer(void *buf, size_t size);

    void u8(size_t off, uint8_t v);
    void u16le(size_t off, uint16_t v);
    void u32le(size_t off, uint32_t v);
    void u16be(size_t off, uint16_t v);
    void u32be(size_t off, uint32_t v);
    // A four-letter word, sent so that it reads as text.
    void word(size_t off, const char word[4]);
    // Text into a fixed field: cut to the field less one and NUL-ended.
    void text(size_t off, size_t field, const char *s);
    // Raw bytes (a text that carries no NUL, a block of data).
    void bytes(size_t off, const void *src, size_t n);

    bool ok() const { return ok_; }
    uint8_t *data() { return buf_; }
    size_t size() const { return size_; }

private:
    bool fits(size_t off, size_t n);
    uint8_t *buf_;
    size_t size_;
    bool ok_;
};

class Reader {
public:
    Reader(const void *buf, size_t size) : buf_(static_cast<const uint8_t *>(buf)), size_(size), ok_(true) {}

    uint8_t u8(size_t off);
    uint16_t u16le(size_t off);
    uint32_t u32le(size_t off);
    uint16_t u16be(size_t off);
    uint32_t u32be(size_t off);
    // True when the four bytes at off spell the word.
    bool isWord(size_t off, const char word[4]);
    // Copies a received text field into dst (capacity dstSize): at most
    // field bytes are read, the copy stops at the first NUL and always ends
    // with one, whatever the peer sent.
    void text(size_t off, size_t field, char *dst, size_t dstSize);
    void bytes(size_t off, void *dst, size_t n);

    bool ok() const { return ok_; }
    size_t size() const { return size_; }

private:
    bool fits(size_t off, size_t n);
    const uint8_t *buf_;
    size_t size_;
    bool ok_;
};

// The four bytes of a word as a little-endian integer: convenient for a
// switch over received words.
constexpr uint32_t WordValue(const char (&w)[5])
{
    return uint32_t(uint8_t(w[0])) | uint32_t(uint8_t(w[1])) << 8 | uint32_t(uint8_t(w[2])) << 16 |
           uint32_t(uint8_t(w[3])) << 24;
}

} // namespace wire
