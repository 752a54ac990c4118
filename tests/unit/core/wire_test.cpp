/*
 * Checks the bounds-checked writer and reader that place and fetch fixed-offset fields in a
 * caller's byte buffer. Both carry an ok() state that turns false once a field does not fit, so a
 * caller may handle a whole message and test it once at the end. Most cases build a small buffer
 * and compare its bytes directly, which pins the byte order as well as the values.
 */
#include "base/core/wire.h"

#include <cstring>
#include <gtest/gtest.h>

TEST(Wire, WriterPutsFieldsAtTheirOffsetsInTheirByteOrder)
{
    uint8_t buf[24];
    std::memset(buf, 0xAA, sizeof(buf)); // the writer zero-fills first
    wire::Writer w(buf, sizeof(buf));
    w.word(0, "PORT");
    w.u32be(4, 0x01020304);
    w.u16le(8, 0x0506);
    w.u32le(10, 0x0708090A);
    w.u16be(14, 0x0B0C);
    w.u8(16, 0xFF);
    ASSERT_TRUE(w.ok());
    // The seven bytes not listed are zero, so the comparison also proves that the writer cleared
    // the 0xAA fill after the last field.
    const uint8_t expect[24] = {'P', 'O', 'R', 'T', 1, 2, 3, 4, 6, 5, 0x0A, 9, 8, 7, 0x0B, 0x0C, 0xFF};
    EXPECT_EQ(0, std::memcmp(buf, expect, sizeof(buf)));
}

TEST(Wire, WriterCutsTextsToTheFieldLessOneAndTerminates)
{
    uint8_t buf[8];
    wire::Writer w(buf, sizeof(buf));
    w.text(0, 4, "abcdef");
    w.text(4, 4, "xy");
    EXPECT_EQ(0, std::memcmp(buf, "abc\0xy\0\0", 8));
    w.text(4, 4, nullptr);
    EXPECT_EQ(0, std::memcmp(buf + 4, "\0\0\0\0", 4));
}

TEST(Wire, WriterRefusesFieldsBeyondTheBuffer)
{
    uint8_t buf[6] = {};
    wire::Writer w(buf, sizeof(buf));
    // The field would end at 4 + 4 = 8 in a 6-byte buffer. It is refused whole: the two bytes that
    // would fit stay zero.
    w.u32le(4, 0xFFFFFFFF);
    EXPECT_FALSE(w.ok());
    EXPECT_EQ(0, buf[4]);
    EXPECT_EQ(0, buf[5]);
    wire::Writer w2(buf, sizeof(buf));
    w2.text(2, 8, "long text");
    EXPECT_FALSE(w2.ok());
    wire::Writer w3(buf, sizeof(buf));
    // SIZE_MAX - 1 + 2 wraps to 0, which a plain "offset + length <= size" check would accept.
    w3.bytes(SIZE_MAX - 1, "ab", 2); // offset arithmetic must not wrap
    EXPECT_FALSE(w3.ok());
}

TEST(Wire, ReaderReadsBackWhatTheWriterWrote)
{
    uint8_t buf[16];
    wire::Writer w(buf, sizeof(buf));
    w.word(0, "NACK");
    w.u32be(4, 0xDEADBEEF);
    w.u32le(8, 15);
    w.u16le(12, 3005);
    w.u16be(14, 0x1234);
    wire::Reader r(buf, sizeof(buf));
    EXPECT_TRUE(r.isWord(0, "NACK"));
    EXPECT_FALSE(r.isWord(0, "PORT"));
    EXPECT_EQ(0xDEADBEEFu, r.u32be(4));
    EXPECT_EQ(15u, r.u32le(8));
    EXPECT_EQ(3005u, r.u16le(12));
    EXPECT_EQ(0x1234u, r.u16be(14));
    EXPECT_EQ(uint8_t('N'), r.u8(0));
    EXPECT_TRUE(r.ok());
}

TEST(Wire, ReaderErrorIsStickyAndOutOfRangeReadsGiveZeros)
{
    const uint8_t buf[4] = {1, 2, 3, 4};
    wire::Reader r(buf, sizeof(buf));
    EXPECT_EQ(0u, r.u32le(1));
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(1u, r.u8(0)); // later reads still work, the error stays
    EXPECT_FALSE(r.ok());
    wire::Reader r2(buf, sizeof(buf));
    EXPECT_EQ(0u, r2.u16be(SIZE_MAX));
    EXPECT_FALSE(r2.ok());
    // The nines show that a failed read clears the whole destination, including the places of the
    // two bytes that were in range.
    uint8_t out[3] = {9, 9, 9};
    wire::Reader r3(buf, sizeof(buf));
    r3.bytes(2, out, 3);
    EXPECT_FALSE(r3.ok());
    EXPECT_EQ(0, out[0] | out[1] | out[2]);
}

TEST(Wire, ReaderTextIsAlwaysTerminatedWhateverThePeerSent)
{
    struct Case {
        const char *field; // bytes of an 8-byte field
        size_t dstSize;
        const char *expect;
    } cases[] = {
        {"hello\0\0\0", 16, "hello"},
        {"12345678", 16, "12345678"}, // no NUL in the field: stops at the field's end
        {"12345678", 5, "1234"},      // cut to the destination
        {"\0bcdefgh", 16, ""},
    };
    for (const Case &c : cases) {
        char dst[16];
        // Filling with 'x' leaves no NUL behind, so the string only ends where text() ends it.
        std::memset(dst, 'x', sizeof(dst));
        wire::Reader r(c.field, 8);
        r.text(0, 8, dst, c.dstSize);
        EXPECT_STREQ(c.expect, dst) << c.field;
        EXPECT_TRUE(r.ok());
    }
    // Starts non-empty, so the empty result must come from text() itself.
    char dst[4] = "abc";
    wire::Reader r("ab", 2);
    r.text(0, 8, dst, sizeof(dst)); // field beyond the buffer
    EXPECT_STREQ("", dst);
    EXPECT_FALSE(r.ok());
}

TEST(Wire, WordValueMatchesTheBytesOnTheWire)
{
    const uint8_t talk[4] = {'T', 'A', 'L', 'K'};
    wire::Reader r(talk, 4);
    // The word's first letter is the lowest byte, so "TALK" is 0x4B4C4154.
    EXPECT_EQ(wire::WordValue("TALK"), r.u32le(0));
}
