/*
 * Pins the packets sent to two kinds of directory server and the way their replies are gathered
 * and read. The global server uses fixed-size packets that open with a four-letter tag; VELD
 * packets open with their own length and carry counted texts. For both, a reader is started, fed
 * bytes until it is done, and then handed to a function that turns it into a reply value, which in
 * turn selects a status text and perhaps a message box. An unfinished or too short reply comes out
 * as Malformed. The helpers build such replies and feed them in one piece, while the reader tests
 * vary the pieces.
 */
#include "base/user.h"
#include "directory/core/dir_res.h"
#include "directory/core/dir_wire.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Takes a length rather than stopping at a NUL, so padding and binary fields take part in the
// comparison.
std::string Bytes(const uint8_t *p, size_t n)
{
    return std::string(reinterpret_cast<const char *>(p), n);
}

// Reads the low byte first whatever the machine's own order: BD 0B gives 0x0BBD, which is 3005.
uint16_t U16le(const uint8_t *p)
{
    return uint16_t(p[0] | p[1] << 8);
}

// Feeds the bytes once and returns the reader even if it is not done. The cases with short replies
// rely on that to reach Malformed.
GlobalReplyReader GlobalReply(const std::string &bytes, size_t least, size_t most)
{
    GlobalReplyReader r;
    r.Start(least, most);
    r.Feed(bytes.data(), bytes.size());
    return r;
}

// No limits are passed here, since a VELD reply states its own length in its first two bytes.
VeldReplyReader VeldReply(const std::string &bytes)
{
    VeldReplyReader r;
    r.Start();
    r.Feed(bytes.data(), bytes.size());
    return r;
}

// A VELD reply: L, two unread bytes, status, one unread byte, the u16 at
// offset 6 and the u16 at offset 8, cut or padded to L bytes.
std::string VeldReplyBytes(uint16_t length, uint8_t status, uint16_t at6, uint16_t at8)
{
    // Two-byte values go in low byte first, so an interval of 300 (0x012C) becomes 2C 01.
    std::string s = {char(length), char(length >> 8), 0, 0, char(status), 0, char(at6), char(at6 >> 8),
                     char(at8), char(at8 >> 8)};
    // The two length bytes stay even when the stated length is 0 or 1, otherwise the reader could
    // not learn of it. A length of 6 cuts off both trailing values, and 12 adds two zero bytes.
    s.resize(length < 2 ? 2 : length, '\0');
    return s;
}

} // namespace

TEST(GlobalRegister, LayoutIsByteExact)
{
    // The four spare bytes hold 0xCC, so that a write past the packet shows up.
    uint8_t buf[REGS_SIZE + 4];
    std::memset(buf, 0xCC, sizeof(buf));
    ASSERT_EQ(size_t(REGS_SIZE), BuildGlobalRegister(buf, sizeof(buf), 0x01020304, 3005, 1, "alice",
                                                      "example.test", "secret"));
    EXPECT_EQ("REGS", Bytes(buf, 4));
    EXPECT_EQ(std::string("\x01\x02\x03\x04", 4), Bytes(buf + 4, 4)); // sequence in network order
    EXPECT_EQ(std::string("\xBD\x0B\0\0", 4), Bytes(buf + 8, 4));     // 3005 little-endian
    EXPECT_EQ(std::string("\x01\0", 2), Bytes(buf + 12, 2));
    EXPECT_EQ(std::string("alice@example.test") + std::string(256 - 18, '\0'), Bytes(buf + 14, 256));
    EXPECT_EQ(std::string("secret\0\0", 8), Bytes(buf + 270, 8));
    EXPECT_EQ(0xCC, buf[REGS_SIZE]); // nothing beyond the packet

    // Any non-zero direct flag goes out as 1; a password is cut to 7.
    BuildGlobalRegister(buf, sizeof(buf), 7, 3005, 0x100, "u", "h", "12345678901");
    // The flag 0x100 has a zero low byte, so merely storing its low byte would send 0. The test
    // for non-zero has to come before the value is narrowed.
    EXPECT_EQ(std::string("\x01\0", 2), Bytes(buf + 12, 2));
    EXPECT_EQ(std::string("1234567\0", 8), Bytes(buf + 270, 8));
    // One byte too few gives 0 instead of a partial packet.
    EXPECT_EQ(0u, BuildGlobalRegister(buf, REGS_SIZE - 1, 7, 3005, 0, "u", "h", "p"));
}

TEST(GlobalRegister, LongestIdentityFitsTheAddressField)
{
    // These are the longest user and host that are kept: 48 + 1 + 149 = 198 characters, which
    // leaves room for the NUL in the 256-byte field.
    std::string user(48, 'u'), host(149, 'h');
    uint8_t buf[REGS_SIZE];
    BuildGlobalRegister(buf, sizeof(buf), 1, 3005, 0, user.c_str(), host.c_str(), "p");
    std::string field = Bytes(buf + 14, 256);
    EXPECT_EQ(user + "@" + host, field.substr(0, field.find('\0')));
    // Over-long texts are cut to their identity fields, never past 256.
    std::string huge(400, 'x');
    BuildGlobalRegister(buf, sizeof(buf), 1, 3005, 0, huge.c_str(), huge.c_str(), huge.c_str());
    field = Bytes(buf + 14, 256);
    EXPECT_EQ(std::string(48, 'x') + "@" + std::string(149, 'x'), field.substr(0, field.find('\0')));
}

TEST(GlobalLookup, RequestLayoutIsByteExact)
{
    uint8_t buf[RQST_SIZE];
    // The request carries no port, flag or password, so the address field follows the sequence
    // number directly at offset 8.
    ASSERT_EQ(size_t(RQST_SIZE), BuildGlobalLookup(buf, sizeof(buf), 0xA1B2C3D4, "bob", "192.0.2.7"));
    EXPECT_EQ("RQST", Bytes(buf, 4));
    EXPECT_EQ("\xA1\xB2\xC3\xD4", Bytes(buf + 4, 4));
    EXPECT_EQ(std::string("bob@192.0.2.7") + std::string(256 - 13, '\0'), Bytes(buf + 8, 256));
}

TEST(GlobalRegister, ReplyCodesAndTheirTexts)
{
    // A box of 0 means that the reply has a status text but no message box.
    struct Case {
        const char *tag;
        uint32_t code;
        RegReply reply;
        int status, box;
    } cases[] = {
        {"PORT", 0, RegReply::Accepted, IDS_REG_ACCEPTED, 0},
        {"PORT", 1, RegReply::AcceptedOutOfDate, IDS_REG_ACCEPTED_OLD, 0},
        {"PORT", 2, RegReply::Accepted, IDS_REG_ACCEPTED, 0},
        {"NACK", 1, RegReply::DeclinedOutOfDate, IDS_REG_DECLINED_OLD, IDS_VERSION_OUT_OF_DATE},
        {"NACK", 2, RegReply::DeclinedPassword, IDS_REG_DECLINED_PASSWORD, IDS_PASSWORD_REFUSED_BOX},
        {"NACK", 3, RegReply::DeclinedBadPacket, IDS_REG_DECLINED_BAD_PACKET, 0},
        {"NACK", 4, RegReply::ServerError, IDS_REG_SERVER_ERROR, 0},
        {"NACK", 5, RegReply::Declined, IDS_REG_DECLINED, 0},
        {"port", 0, RegReply::Declined, IDS_REG_DECLINED, 0}, // the tag is matched exactly
        {"XXXX", 0x01000000, RegReply::Declined, IDS_REG_DECLINED, 0}, // code is little-endian
    };
    for (const Case &c : cases) {
        // Bytes 4 to 7 are filled with FF to show that they do not affect the result; the code
        // follows at offset 8, low byte first.
        std::string reply = std::string(c.tag, 4) + "\xFF\xFF\xFF\xFF" +
                            std::string{char(c.code), char(c.code >> 8), char(c.code >> 16), char(c.code >> 24)};
        RegReply got = ReadGlobalRegisterReply(GlobalReply(reply, 12, 12));
        EXPECT_EQ(int(c.reply), int(got)) << c.tag << " " << c.code;
        EXPECT_EQ(c.status, RegReplyStatusText(got, false)) << c.tag << " " << c.code;
        EXPECT_EQ(c.box, RegReplyBoxText(got, false)) << c.tag << " " << c.code;
    }
}

TEST(GlobalReplyReader, GathersPiecesAndNeverReadsPastTheReply)
{
    // The explicit length 22 keeps the NULs: 12 bytes of reply, the optional XY, and 8 bytes that
    // belong to something else.
    const std::string reply = std::string("PORT\0\0\0\0\xC0\x00\x02\x07XYtrailing", 22);
    // Register reply: 5 then 7 bytes; not complete before the twelfth.
    GlobalReplyReader r;
    r.Start(12, 12);
    EXPECT_EQ(12u, r.Need());
    EXPECT_EQ(5u, r.Feed(reply.data(), 5));
    EXPECT_FALSE(r.Done());
    // Five bytes already hold the tag PORT, yet nothing may be concluded from it before the reply
    // is complete.
    EXPECT_EQ(int(RegReply::Malformed), int(ReadGlobalRegisterReply(r)));
    EXPECT_EQ(7u, r.Need());
    EXPECT_EQ(7u, r.Feed(reply.data() + 5, reply.size() - 5)); // takes no more than it needs
    EXPECT_TRUE(r.Done());
    EXPECT_EQ(0u, r.Need());
    EXPECT_EQ(0u, r.Feed("more", 4));
    // Read as a register reply, C0 00 02 07 is the code 0x070200C0. It is not 1, so the
    // registration counts as plainly accepted.
    EXPECT_EQ(int(RegReply::Accepted), int(ReadGlobalRegisterReply(r)));

    // Lookup reply: complete at 12, but a 14-byte reply is read whole when
    // it arrives in one piece, and one byte at a time completes at 12.
    struct Case {
        size_t pieces; // bytes a feed
        size_t total;  // bytes offered
        size_t taken;
    } cases[] = {{14, 22, 14}, {12, 12, 12}, {1, 22, 12}, {13, 13, 13}, {11, 11, 11}};
    for (const Case &c : cases) {
        GlobalReplyReader g;
        g.Start(12, 14);
        size_t taken = 0;
        // The offset moves by the whole piece offered, not by what was taken. That works because a
        // piece is taken in part just when it completes the reply, and the loop then ends.
        for (size_t off = 0; off < c.total && !g.Done(); off += c.pieces)
            taken += g.Feed(reply.data() + off, std::min(c.pieces, c.total - off));
        EXPECT_EQ(c.taken, taken) << c.pieces << "/" << c.total;
        LookupResult res = ReadGlobalLookupReply(g);
        // Eleven bytes are all taken, but the last byte of the address is absent, so there is no
        // address to compare.
        if (c.taken < 12) {
            EXPECT_EQ(int(LookupReply::Malformed), int(res.reply));
            continue;
        }
        EXPECT_EQ(int(LookupReply::Found), int(res.reply));
        const uint8_t ip[4] = {0xC0, 0x00, 0x02, 0x07};
        // The address is compared as bytes in memory, which must stand in the order in which they
        // arrived.
        EXPECT_EQ(0, std::memcmp(&res.address, ip, 4));
    }
    // A reader asked for more than its room keeps to its room.
    GlobalReplyReader big;
    big.Start(100, 100);
    EXPECT_EQ(size_t(GLOBAL_LOOKUP_REPLY_MAX), big.Need());
}

TEST(GlobalLookup, ReplyCasesAndTheirTexts)
{
    // A code counts with all four bytes: 05 00 00 00 is 5 and means not in the database, while 05
    // 00 00 01 is 0x01000005 and a plain failure. An address of four FF bytes asks for the host to
    // be resolved instead, under the same text as a found one.
    struct Case {
        std::string reply;
        LookupReply expect;
        int text;
    } cases[] = {
        {std::string("PORT\0\0\0\0\x0A\x01\x02\x03", 12), LookupReply::Found, IDS_LOOKUP_FOUND},
        {std::string("PORT\0\0\0\0\xFF\xFF\xFF\xFF\0\0", 14), LookupReply::ResolveHost, IDS_LOOKUP_FOUND},
        {std::string("NACK\0\0\0\0\x05\0\0\0", 12), LookupReply::NotInDatabase, IDS_LOOKUP_NOT_IN_DATABASE},
        {std::string("NACK\0\0\0\0\x05\0\0\x01", 12), LookupReply::Failed, IDS_LOOKUP_CHECK_ADDRESS},
        {std::string("NACK\0\0\0\0\0\0\0\0", 12), LookupReply::Failed, IDS_LOOKUP_CHECK_ADDRESS},
        {std::string("PORT\0\0\0\0\x0A\x01", 10), LookupReply::Malformed, 0},
    };
    for (const Case &c : cases) {
        LookupResult res = ReadGlobalLookupReply(GlobalReply(c.reply, 12, 14));
        EXPECT_EQ(int(c.expect), int(res.reply)) << c.reply.size();
        EXPECT_EQ(c.text, LookupReplyText(res.reply, false));
    }
}

TEST(VeldRegister, PacketTypesFollowModeAndProfileChange)
{
    // A changed profile turns a refresh into a registration with profile, because the refresh
    // packet has no room for one. In secondary mode the change is ignored and the plain
    // registration goes out.
    EXPECT_EQ(VELD_REGISTER, VeldRegisterType(REG_MODE_REGISTER, false));
    EXPECT_EQ(VELD_REGISTER_PROFILE, VeldRegisterType(REG_MODE_REGISTER, true));
    EXPECT_EQ(VELD_REFRESH, VeldRegisterType(REG_MODE_REFRESH, false));
    EXPECT_EQ(VELD_REGISTER_PROFILE, VeldRegisterType(REG_MODE_REFRESH, true));
    EXPECT_EQ(VELD_REGISTER, VeldRegisterType(REG_MODE_SECONDARY, false));
    EXPECT_EQ(VELD_REGISTER, VeldRegisterType(REG_MODE_SECONDARY, true));
}

TEST(VeldRegister, PlainAndRefreshLayoutsAreByteExact)
{
    for (uint8_t type : {VELD_REGISTER, VELD_REFRESH}) {
        // A null buffer of size 0 asks for the length alone, so the caller can allocate exactly
        // that much.
        size_t need = BuildVeldRegister(nullptr, 0, type, 0x12345678, "Mirvak", 3005, "al", "h.test", "pw", nullptr);
        ASSERT_EQ(28u + 9 + 2, need);
        std::vector<uint8_t> buf(need + 2, 0xCC);
        ASSERT_EQ(need, BuildVeldRegister(buf.data(), need, type, 0x12345678, "Mirvak", 3005, "al", "h.test",
                                          "pw", nullptr));
        // Of the counter 0x12345678 the low half 0x5678 is sent, as 78 56. The two packet types
        // differ in the byte at offset 4 alone.
        std::string expect = std::string("\x27\x00\x78\x56", 4) + char(type) + '\0' +
                             std::string("Mirvak") + std::string(10, '\0') + std::string("\xBD\x0B\x09\x00", 4) +
                             "al@h.test" + std::string("\x02\x00pw", 4);
        EXPECT_EQ(expect, Bytes(buf.data(), need)) << int(type);
        EXPECT_EQ(0xCC, buf[need]);
    }
    // Too small a buffer: the length is told, nothing is written.
    uint8_t small[10];
    std::memset(small, 0xCC, sizeof(small));
    // The result is the length needed, not the length written, so a caller must compare it with
    // its buffer size before sending.
    EXPECT_EQ(39u, BuildVeldRegister(small, sizeof(small), 0, 1, "Mirvak", 3005, "al", "h.test", "pw", nullptr));
    EXPECT_EQ(0xCC, small[0]);
}

TEST(VeldRegister, ProfileLayoutIsByteExact)
{
    UserRecord u{};
    std::strcpy(u.handle, "Al");
    std::strcpy(u.city, "Oslo");
    std::strcpy(u.country, "NO");
    std::strcpy(u.occupation, "pilot");
    std::strcpy(u.comment, "hi there");
    u.age = 42;
    u.gender = 2;
    size_t need = BuildVeldRegister(nullptr, 0, VELD_REGISTER_PROFILE, 0x1FFFF, "Mirvak", 3005, "a", "b", "", &u);
    // The order is handle, city, state, country, occupation, age, gender. The empty state still
    // gets its TAB; without it the later values would move up one place.
    std::string profile = "Al\tOslo\t\tNO\tpilot\t42\t2";
    // The 32 are the 26 bytes up to the identity and three more lengths, for password, profile and
    // comment. With 3 + 0 + 22 + 8 bytes of text the packet has 65.
    ASSERT_EQ(32u + 3 + 0 + profile.size() + 8, need);
    std::vector<uint8_t> buf(need);
    BuildVeldRegister(buf.data(), need, VELD_REGISTER_PROFILE, 0x1FFFF, "Mirvak", 3005, "a", "b", "", &u);
    EXPECT_EQ(need, U16le(&buf[0]));
    EXPECT_EQ(0xFFFFu, U16le(&buf[2])); // the counter's low 16 bits
    EXPECT_EQ(1, buf[4]);
    EXPECT_EQ(3u, U16le(&buf[24]));
    EXPECT_EQ("a@b", Bytes(&buf[26], 3));
    EXPECT_EQ(0u, U16le(&buf[29])); // an empty password
    EXPECT_EQ(profile.size(), U16le(&buf[31]));
    EXPECT_EQ(profile, Bytes(&buf[33], profile.size()));
    // The profile's length is at 31 and its text starts at 33, so the comment's length is at 33 +
    // 22 = 55 and its text at 57.
    size_t c = 33 + profile.size();
    EXPECT_EQ(8u, U16le(&buf[c]));
    EXPECT_EQ("hi there", Bytes(&buf[c + 2], 8));

    // Full fields whose NUL was lost stay within their fields.
    std::memset(&u, 'z', sizeof(u));
    need = BuildVeldRegister(nullptr, 0, VELD_REGISTER_PROFILE, 0, "Mirvak", 3005, "a", "b", "p", &u);
    // The profile has 30 characters of handle, four texts of 49, six TABs, and age and gender as
    // "122", the value of 'z'. With the 254 of the comment the total is 528.
    EXPECT_EQ(32u + 3 + 1 + (30 + 4 * 49 + 6 + 3 + 3) + 254, need);
}

TEST(VeldLookup, PacketCarriesTheCountersHighBitsMostSignificantFirst)
{
    // A lookup sends the upper half of the counter, high byte first, where a registration sends
    // the lower half, low byte first. 0xA1B2C3D4 gives A1 B2 here, and a counter below 0x10000
    // gives two zero bytes.
    struct Case {
        uint32_t counter;
        const char *field;
    } cases[] = {{0x0000FFFF, "\0\0"}, {0x00010000, "\0\x01"}, {0xA1B2C3D4, "\xA1\xB2"}};
    for (const Case &c : cases) {
        uint8_t buf[64];
        ASSERT_EQ(26u + 13, BuildVeldLookup(buf, sizeof(buf), c.counter, "Mirvak", 3005, "bob", "192.0.2.7"));
        EXPECT_EQ(39u, U16le(buf));
        EXPECT_EQ(std::string(c.field, 2), Bytes(buf + 2, 2)) << std::hex << c.counter;
        EXPECT_EQ(VELD_LOOKUP, buf[4]);
        EXPECT_EQ(0, buf[5]);
        EXPECT_EQ(13u, U16le(buf + 24));
        EXPECT_EQ("bob@192.0.2.7", Bytes(buf + 26, 13));
    }
    // A program name longer than its field is cut and terminated.
    uint8_t buf[64];
    BuildVeldLookup(buf, sizeof(buf), 0, "ABCDEFGHIJKLMNOPQRST", 3005, "a", "b");
    // The field has 16 bytes, so 15 of the 20 letters stay and the last byte is the NUL.
    EXPECT_EQ(std::string("ABCDEFGHIJKLMNO\0", 16), Bytes(buf + 6, 16));
}

TEST(VeldReplyReader, StatedLengthsFromTinyToHuge)
{
    // A stated length of 0 or 1 is less than the length field itself. The reader is then done
    // after the two bytes it had to read, rather than waiting for more or counting below zero.
    struct Case {
        std::string bytes;
        size_t offered;   // bytes fed, one piece at a time of `piece`
        size_t piece;
        bool done;
        size_t taken;
    } cases[] = {
        {VeldReplyBytes(10, 0, 0, 300), 10, 10, true, 10},
        {VeldReplyBytes(10, 0, 0, 300) + "next", 14, 14, true, 10}, // the next bytes stay unread
        {VeldReplyBytes(10, 0, 0, 300), 10, 1, true, 10},
        {VeldReplyBytes(10, 0, 0, 300), 9, 3, false, 9},
        {VeldReplyBytes(0, 0, 0, 0), 2, 2, true, 2},  // a length that cannot hold itself
        {VeldReplyBytes(1, 0, 0, 0), 2, 1, true, 2},
        {VeldReplyBytes(2, 0, 0, 0), 2, 2, true, 2},
        {VeldReplyBytes(6, 21, 5, 0), 6, 6, true, 6},
        {VeldReplyBytes(40000, 0, 1, 60), 40000, 4096, true, 40000}, // only its head is kept
    };
    for (const Case &c : cases) {
        VeldReplyReader r;
        r.Start();
        size_t taken = 0;
        for (size_t off = 0; off < c.offered && !r.Done(); off += c.piece)
            taken += r.Feed(c.bytes.data() + off, std::min(c.piece, c.offered - off));
        EXPECT_EQ(c.done, r.Done()) << c.bytes.size();
        EXPECT_EQ(c.taken, taken) << c.bytes.size();
        // With 9 of 10 bytes fed, one is still needed; a finished reader needs none, even if more
        // bytes were on offer.
        EXPECT_EQ(c.done ? 0u : c.bytes.size() - taken, r.Need());
    }
}

TEST(VeldRegister, ReplyCasesAndTheirTexts)
{
    // Status 21 declines, and the value at offset 6 gives the reason; the unlisted reason 9 is
    // taken as a refused password. The interval at offset 8 counts for an accepted reply, so the
    // 99 in a declined one is dropped. Nine bytes cut that interval in half, and five end before
    // the reason, hence Malformed.
    struct Case {
        std::string bytes;
        RegReply reply;
        uint16_t interval;
        int status, box;
    } cases[] = {
        {VeldReplyBytes(10, 0, 0, 300), RegReply::Accepted, 300, IDS_VELD_ACCEPTED, 0},
        {VeldReplyBytes(12, 7, 1, 0), RegReply::AcceptedOutOfDate, 0, IDS_VELD_ACCEPTED_OLD, 0},
        {VeldReplyBytes(10, 21, 1, 99), RegReply::DeclinedOutOfDate, 0, IDS_VELD_DECLINED_OLD,
         IDS_VERSION_OUT_OF_DATE},
        {VeldReplyBytes(10, 21, 2, 0), RegReply::DeclinedPassword, 0, IDS_VELD_DECLINED_PASSWORD, 0},
        {VeldReplyBytes(10, 21, 3, 0), RegReply::DeclinedBadPacket, 0, IDS_VELD_DECLINED_BAD_PACKET, 0},
        {VeldReplyBytes(10, 21, 4, 0), RegReply::ServerError, 0, IDS_VELD_DECLINED_ERROR, 0},
        {VeldReplyBytes(10, 21, 9, 0), RegReply::DeclinedPassword, 0, IDS_VELD_DECLINED_PASSWORD, 0},
        // Shorter than its fields: neither accepted nor a new interval.
        {VeldReplyBytes(9, 0, 0, 300), RegReply::Malformed, 0, 0, 0},
        {VeldReplyBytes(5, 21, 0, 0), RegReply::Malformed, 0, 0, 0},
        {VeldReplyBytes(0, 0, 0, 0), RegReply::Malformed, 0, 0, 0},
    };
    for (const Case &c : cases) {
        VeldRegisterResult res = ReadVeldRegisterReply(VeldReply(c.bytes));
        EXPECT_EQ(int(c.reply), int(res.reply)) << c.bytes.size();
        EXPECT_EQ(c.interval, res.refreshInterval) << c.bytes.size();
        EXPECT_EQ(c.status, RegReplyStatusText(res.reply, true));
        EXPECT_EQ(c.box, RegReplyBoxText(res.reply, true));
    }
    // An unfinished reply is not read.
    VeldReplyReader r;
    r.Start();
    std::string reply = VeldReplyBytes(10, 0, 0, 300);
    // Eight bytes already contain the status and the code, but the interval is still to come, so
    // the reply must not count as accepted.
    r.Feed(reply.data(), 8);
    EXPECT_EQ(int(RegReply::Malformed), int(ReadVeldRegisterReply(r).reply));
}

TEST(VeldLookup, ReplyCasesAndTheirTexts)
{
    std::string found = VeldReplyBytes(10, 0, 0, 0);
    // The address takes offsets 6 to 9, where the two 16-bit values otherwise stand. The length 4
    // is given because the address contains a zero byte.
    found.replace(6, 4, "\xC0\x00\x02\x09", 4);
    std::string ones = VeldReplyBytes(14, 0, 0xFFFF, 0xFFFF);
    // Eight bytes hold just half of the address, so that reply is Malformed although its status is
    // 0.
    struct Case {
        std::string bytes;
        LookupReply reply;
        int text;
    } cases[] = {
        {found, LookupReply::Found, IDS_VELD_LOOKUP_FOUND},
        {ones, LookupReply::ResolveHost, IDS_VELD_LOOKUP_FOUND},
        {VeldReplyBytes(10, 21, 5, 0), LookupReply::NotInDatabase, IDS_VELD_LOOKUP_NOT_IN_DATABASE},
        {VeldReplyBytes(10, 21, 6, 0), LookupReply::Failed, IDS_VELD_LOOKUP_FAILED},
        {VeldReplyBytes(8, 0, 0, 0), LookupReply::Malformed, 0},
    };
    for (const Case &c : cases) {
        LookupResult res = ReadVeldLookupReply(VeldReply(c.bytes));
        EXPECT_EQ(int(c.reply), int(res.reply)) << c.bytes.size();
        EXPECT_EQ(c.text, LookupReplyText(res.reply, true));
    }
    LookupResult res = ReadVeldLookupReply(VeldReply(found));
    EXPECT_EQ(0, std::memcmp(&res.address, "\xC0\x00\x02\x09", 4));
}

TEST(MarkRefusedIdentity, PrefixesUserAndHandleWithinTheirFields)
{
    UserRecord u{};
    std::strcpy(u.user, "alice");
    std::strcpy(u.handle, "Alice");
    MarkRefusedIdentity(&u);
    EXPECT_STREQ("*alice", u.user);
    EXPECT_STREQ("*Alice", u.handle);
    std::memset(u.user, 'u', 48);
    // Both fields are now full, so the star can only go in at the cost of the last character: 48
    // letters become the star and 47 of them, and 30 become the star and 29.
    u.user[48] = 0;
    std::memset(u.handle, 'h', 30);
    u.handle[30] = 0;
    MarkRefusedIdentity(&u);
    EXPECT_EQ("*" + std::string(47, 'u'), u.user);
    EXPECT_EQ("*" + std::string(29, 'h'), u.handle);
}
