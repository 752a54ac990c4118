// The conference protocol's bytes: the join request, the packets at their
// offsets, the classification of received packets by word, size and
// direction, and the collector that cuts a hostile stream into packets.
#include "conference/core/conf_rules.h"
#include "conference/core/conf_wire.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

typedef std::vector<uint8_t> Bytes;

// Assembles the value byte by byte, so the check depends on neither the machine's byte order nor
// the alignment of p. Each byte is widened before its shift, as 0x80 << 24 would not fit a signed
// int.
uint32_t Le32(const uint8_t *p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The stated length and the real size are separate, so a header can lie: Packet("QCON", 0, 8) is
// eight bytes that claim zero. A size under 8 is raised to 8, because the word and the length are
// written in any case.
Bytes Packet(const char *word, int32_t stated, size_t size, uint8_t fill = 'x')
{
    Bytes p(size < 8 ? 8 : size, fill);
    std::memcpy(p.data(), word, 4);
    // The cast comes before the shift so that a negative length goes out as its 32-bit pattern: -5
    // is 0xFFFFFFFB, stored as FB FF FF FF.
    for (int i = 0; i < 4; i++)
        p[4 + i] = uint8_t(uint32_t(stated) >> (8 * i));
    return p;
}

TEST(ConferenceJoinRequest, LaysOutEveryFieldAndParsesBack)
{
    ConfJoinRequest r = {};
    r.requestId = 0x04030201;
    r.version = 3005;
    std::strcpy(r.confUser, "lounge");
    std::strcpy(r.address, "bob@b.example");
    r.follows = true;
    std::strcpy(r.handle, "Bobby");
    r.colour = 0x9C;
    uint8_t out[CONF_JOIN_SIZE];
    BuildConfJoinRequest(r, out);
    EXPECT_EQ(0, std::memcmp(out, "CONF", 4));
    EXPECT_EQ(298u, Le32(out + 4));
    EXPECT_EQ(0x01, out[8]); // the id travels as it is held
    EXPECT_EQ(3005u, Le32(out + 12));
    // Each text field is as wide as its longest text plus a NUL, which gives the offsets: 16 + 49
    // = 65, 65 + 200 = 265 for the flag, 266 + 31 = 297 for the colour, and so 298 bytes in all.
    EXPECT_STREQ("lounge", (const char *)out + 16);
    EXPECT_STREQ("bob@b.example", (const char *)out + 65);
    EXPECT_EQ(1, out[265]);
    EXPECT_STREQ("Bobby", (const char *)out + 266);
    EXPECT_EQ(0x9C, out[297]);
    EXPECT_EQ(0, out[16 + 48]); // the rest of each field is zero

    ConfJoinRequest back;
    ASSERT_TRUE(ParseConfJoinRequest(out, sizeof(out), &back));
    EXPECT_FALSE(back.minor);
    EXPECT_EQ(r.requestId, back.requestId);
    EXPECT_STREQ("lounge", back.confUser);
    EXPECT_STREQ("bob@b.example", back.address);
    EXPECT_TRUE(back.follows);
    EXPECT_EQ(0x9C, back.colour);
}

TEST(ConferenceJoinRequest, HostileFieldsEndInsideTheirFieldsAndBadWordsFail)
{
    // The version is filled with 'A' bytes too, and the parse still accepts the request. The
    // terminators have to come from the parser, which costs each text the last byte of its field:
    // 48 of 49, 199 of 200, 30 of 31.
    Bytes raw(CONF_JOIN_SIZE, 'A'); // no NUL anywhere
    std::memcpy(raw.data(), "KCNF", 4);
    ConfJoinRequest r;
    ASSERT_TRUE(ParseConfJoinRequest(raw.data(), raw.size(), &r));
    EXPECT_TRUE(r.minor);
    EXPECT_EQ(48u, std::strlen(r.confUser));
    EXPECT_EQ(199u, std::strlen(r.address));
    EXPECT_EQ(30u, std::strlen(r.handle));

    EXPECT_FALSE(ParseConfJoinRequest(raw.data(), raw.size() - 1, &r));
    std::memcpy(raw.data(), "TALK", 4);
    EXPECT_FALSE(ParseConfJoinRequest(raw.data(), raw.size(), &r));
}

TEST(ConferenceJoinRequest, AddressSplitsAtTheFirstAt)
{
    struct Case {
        const char *address, *user, *host;
    } cases[] = {
        {"bob@b.example", "bob", "b.example"},
        {"a@b@c", "a", "b@c"},
        {"noatsign", "noatsign", "noatsign"},
        {"@host", "", "host"},
        {"", "", ""},
    };
    for (const Case &c : cases) {
        // The calls pass no lengths, so these buffers must have the sizes SplitJoinAddress counts
        // on. A user cut to 48 characters fills its 49 bytes exactly.
        char user[49], host[150];
        SplitJoinAddress(c.address, user, host);
        EXPECT_STREQ(c.user, user) << c.address;
        EXPECT_STREQ(c.host, host) << c.address;
    }
    std::string longUser(120, 'u');
    char user[49], host[150];
    // The '@' stands at index 120, far beyond the 48 characters kept, so the search for it must
    // not stop where the copy does.
    SplitJoinAddress((longUser + "@h").c_str(), user, host);
    EXPECT_EQ(48u, std::strlen(user));
    EXPECT_STREQ("h", host);
    SplitJoinAddress(longUser.c_str(), user, host);
    EXPECT_EQ(48u, std::strlen(user));
    EXPECT_EQ(48u, std::strlen(host)); // without '@' both are the cut text
}

TEST(ConferencePackets, BuildersPutFieldsAtTheirOffsets)
{
    uint8_t line[64];
    // 12 bytes of header and 5 of text make 17; no NUL is sent or counted. The id lies at offset 8
    // as it is in memory, so its first byte is 0x7F on a little-endian machine.
    ASSERT_EQ(17u, BuildConfLine("CDAT", 0x0100007F, "hello", 5, line, sizeof(line)));
    EXPECT_EQ(17u, Le32(line + 4));
    EXPECT_EQ(0x7F, line[8]);
    EXPECT_EQ(0, std::memcmp(line + 12, "hello", 5));
    EXPECT_EQ(0u, BuildConfLine("CDAT", 0, "hello", 5, line, 16)); // does not fit

    ConfIdentityFields f = {0x0A0B0C0D, "Host", "lounge", "h.example", 0x21};
    uint8_t minf[CONF_HOST_INFO_SIZE];
    BuildConfHostInfo(true, f, 3005, minf);
    EXPECT_EQ(0, std::memcmp(minf, "MINF", 4));
    EXPECT_EQ(248u, Le32(minf + 4));
    EXPECT_EQ(1u, Le32(minf + 8));
    EXPECT_STREQ("Host", (const char *)minf + 12);
    // The handle takes 31 bytes from 12, the user 49 from 43 and the host 150 from 92, so the
    // colour lands at 242. The zero byte at 243 puts the version at 244, a multiple of four, and
    // the packet ends at 248.
    EXPECT_STREQ("lounge", (const char *)minf + 43);
    EXPECT_STREQ("h.example", (const char *)minf + 92);
    EXPECT_EQ(0x21, minf[242]);
    EXPECT_EQ(0, minf[243]);
    EXPECT_EQ(3005u, Le32(minf + 244));

    uint8_t add[CONF_MEMBER_SIZE], rmv[CONF_MEMBER_SIZE];
    // Member packets keep the texts and the colour at the host info's offsets, but carry the id at
    // 8 and end at 244, with no version.
    BuildConfMember("CADD", f, add);
    BuildConfMember("CRMV", f, rmv);
    EXPECT_EQ(244u, Le32(add + 4));
    EXPECT_EQ(0x0D, add[8]);
    EXPECT_STREQ("Host", (const char *)add + 12);
    EXPECT_EQ(0x21, add[242]);
    EXPECT_EQ(0, rmv[12]);  // CRMV: no handle
    EXPECT_EQ(0, rmv[242]); // and no colour
    EXPECT_STREQ("lounge", (const char *)rmv + 43);

    uint8_t cclr[CONF_COLOR_SIZE], dflw[CONF_ID_SIZE], qcon[CONF_HEADER_SIZE];
    BuildConfColor(0, 0x3A, cclr);
    EXPECT_EQ(14u, Le32(cclr + 4));
    EXPECT_EQ(0x3A, cclr[12]);
    EXPECT_EQ(0, cclr[13]);
    BuildConfId("DFLW", 1, dflw);
    EXPECT_EQ(1u, Le32(dflw + 8));
    BuildConfHeader("QCON", qcon);
    EXPECT_EQ(8u, Le32(qcon + 4));
}

// The sizes sit on each side of a limit, and the limit is where the last needed field ends. CCLR
// has its colour at offset 12, so 13 bytes pass and 12 do not; MINF needs its handle, which ends
// at 43. The hosting flag describes the receiver: the same CPRV of 12 bytes is a request at the
// host and is dropped at a member.
TEST(ConferencePackets, ClassifiedByWordSizeAndDirection)
{
    struct Case {
        const char *word;
        size_t size;
        bool hosting;
        ConfPacketKind kind;
    } cases[] = {
        {"CDAT", 12, true, CONF_PACKET_LINE},
        {"CDAT", 12, false, CONF_PACKET_LINE},
        {"CDAT", 11, false, CONF_PACKET_DROP},
        {"CPDT", 20, false, CONF_PACKET_LINE},
        {"CPDT", 20, true, CONF_PACKET_DROP}, // members never send private lines
        {"CWEL", 20, true, CONF_PACKET_DROP},
        {"MINF", 43, false, CONF_PACKET_HOST_INFO},
        {"MINF", 42, false, CONF_PACKET_DROP},
        {"MINF", 248, true, CONF_PACKET_DROP}, // a member's MINF
        {"CADD", 242, false, CONF_PACKET_MEMBER_ADD},
        {"CADD", 241, false, CONF_PACKET_DROP},
        {"CADD", 244, true, CONF_PACKET_DROP},
        {"CRMV", 12, false, CONF_PACKET_MEMBER_REMOVE},
        {"CPRV", 12, true, CONF_PACKET_PRIVATE},
        {"CPRV", 12, false, CONF_PACKET_DROP},
        {"CNPV", 8, true, CONF_PACKET_PUBLIC},
        {"DFLW", 12, true, CONF_PACKET_FOLLOW},
        {"DFLW", 11, true, CONF_PACKET_DROP},
        {"QCON", 8, true, CONF_PACKET_QUERY},
        {"QAFR", 8, false, CONF_PACKET_ANSWER},
        {"DBGN", 8, false, CONF_PACKET_DISPLAY},
        {"DURL", 271, false, CONF_PACKET_DROP},
        {"DURL", 272, false, CONF_PACKET_DISPLAY},
        {"DEND", 8, true, CONF_PACKET_DROP},
        {"CCLR", 13, true, CONF_PACKET_COLOR},
        {"CCLR", 12, false, CONF_PACKET_DROP},
        {"XXXX", 100, false, CONF_PACKET_DROP},
    };
    for (const Case &c : cases) {
        Bytes p = Packet(c.word, (int32_t)c.size, c.size);
        EXPECT_EQ(c.kind, ClassifyConfPacket(p.data(), c.size, c.hosting))
            << c.word << " " << c.size << (c.hosting ? " at host" : " at member");
    }
}

TEST(ConferencePackets, ReadersStayInsideShortPackets)
{
    // A CADD of 242 bytes has no colour; one of 243 has.
    Bytes add = Packet("CADD", 242, 242, 'Q');
    ConfMemberFields f;
    ReadConfMember(add.data(), add.size(), &f);
    EXPECT_FALSE(f.hasColour);
    // No text here has a NUL of its own. The host field runs from 92 to 241, the very end of the
    // packet, so a reader looking for a terminator would run past the buffer.
    EXPECT_EQ(30u, std::strlen(f.handle));
    EXPECT_EQ(48u, std::strlen(f.user));
    EXPECT_EQ(149u, std::strlen(f.host));
    add.push_back(0x45);
    // The header still states 242 after the push, yet the colour is found: the reader goes by the
    // size it is given, not by the stated length.
    ReadConfMember(add.data(), add.size(), &f);
    EXPECT_TRUE(f.hasColour);
    EXPECT_EQ(0x45, f.colour);

    Bytes minf = Packet("MINF", 43, 43, 0);
    minf[8] = 1;
    ConfHostInfoFields h;
    // 43 bytes end right after the handle, so user, host and colour are all absent, while the flag
    // at offset 8 can still be read.
    ReadConfHostInfo(minf.data(), minf.size(), &h);
    EXPECT_TRUE(h.unmoderated);
    EXPECT_FALSE(h.hasColour);

    Bytes line = Packet("CPDT", 15, 15);
    // 15 bytes less the 12 of the header leave 3 characters. The view carries a count because the
    // text has no terminator.
    ConfLineView v = ReadConfLine(line.data(), line.size());
    EXPECT_TRUE(v.isPrivate);
    EXPECT_EQ(3u, v.n);
}

TEST(ConfWire, ReceivedLinesKeepNoBreakOrNulThatCouldForgeAnotherLine)
{
    // An array, so that sizeof counts past the NUL in the middle: 19 bytes of text, where strlen
    // would stop at 13.
    const char raw[] = "hi\r\nBob> quit\0!\tend";
    Bytes line = Packet("CDAT", 12 + sizeof(raw) - 1, 12 + sizeof(raw) - 1);
    std::memcpy(line.data() + 12, raw, sizeof(raw) - 1);
    uint8_t text[CONF_MAX_PACKET];
    // Each CR, LF and NUL becomes one space, so the length stays the same, and a tab is left
    // alone. The result must be read through its count.
    ConfLineView v = CleanConfLine(ReadConfLine(line.data(), line.size()), text, sizeof(text));
    EXPECT_EQ(std::string("hi  Bob> quit !\tend"), std::string((const char *)v.text, v.n));
    // A text longer than the buffer is cut to it.
    v = CleanConfLine(ReadConfLine(line.data(), line.size()), text, 4);
    // All four bytes hold text and none is kept for a NUL.
    EXPECT_EQ(std::string("hi  "), std::string((const char *)v.text, v.n));

    char shown[64];
    // The sender's name is cleaned as well, since a break in it could start a false line just as
    // one in the text could.
    ConfLineText(shown, sizeof(shown), false, "Ev\r\ne", true, v.text, v.n);
    EXPECT_STREQ("Ev  e> hi  ", shown);
}

TEST(ConfWire, NamesAreKeptWithoutLineBreaks)
{
    const struct {
        const char *in, *kept;
    } cases[] = {
        {"Ok\r\nx", "Ok  x"}, {"\n", " "}, {"plain", "plain"}, {"tab\tstays", "tab\tstays"}, {"", ""},
    };
    for (const auto &c : cases) {
        char name[31];
        std::strcpy(name, c.in);
        ConfCleanName(name);
        EXPECT_STREQ(c.kept, name) << c.in;
    }
    // A null name must be accepted and do nothing.
    ConfCleanName(nullptr);
}

// Feeds a stream the way the receiver does, one byte at a time, and keeps
// every packet that comes out whole.
std::vector<Bytes> Collect(const Bytes &stream, int *skipped = nullptr)
{
    std::vector<Bytes> out;
    ConfCollector c = {};
    Bytes block;
    bool haveBlock = false;
    if (skipped)
        *skipped = 0;
    for (uint8_t b : stream) {
        // The collector is handed the block again with every byte, and null while the header is
        // still coming in.
        ConfCollectResult r = ConfCollectByte(&c, haveBlock ? block.data() : nullptr, b);
        if (r == CONF_COLLECT_NEED_BLOCK) {
            EXPECT_GT(c.length, 8u);
            EXPECT_LE(c.length, (uint32_t)CONF_MAX_PACKET);
            // The block is sized from the stated length, which the collector has already held to
            // the limit, and must be handed over before the next byte is fed.
            block.assign(c.length, 0);
            haveBlock = true;
            ConfCollectorBody(&c, block.data());
        } else if (r == CONF_COLLECT_PACKET) {
            uint32_t size;
            const uint8_t *p = ConfCollectedPacket(&c, haveBlock ? block.data() : nullptr, &size);
            // Copied out at once, because the next packet reuses both the block and the collector.
            out.push_back(Bytes(p, p + size));
            haveBlock = false;
        } else if (r == CONF_COLLECT_SKIPPED) {
            if (skipped)
                ++*skipped;
            haveBlock = false;
        }
    }
    return out;
}

// Skipping has to use up exactly the stated bytes. If it stopped early, the 'x' filling would be
// read as the next header and the packets behind it would be lost. Seven packets go in; five come
// out and two are counted as skipped.
TEST(ConferenceCollector, CutsPacketsAndSkipsOversizedOnesInStep)
{
    Bytes stream;
    auto add = [&](const Bytes &p) { stream.insert(stream.end(), p.begin(), p.end()); };
    add(Packet("CDAT", 17, 17));
    add(Packet("QCON", 0, 8));          // stated 0: header only
    add(Packet("CNPV", -5, 8));         // negative: header only
    add(Packet("CDAT", 100000, 100000)); // skipped whole
    add(Packet("CDAT", 2049, 2049));     // one past the limit: skipped
    add(Packet("CDAT", 2048, 2048));     // the limit itself: kept
    add(Packet("QAFR", 8, 8));
    int skipped;
    std::vector<Bytes> got = Collect(stream, &skipped);
    ASSERT_EQ(5u, got.size());
    EXPECT_EQ(2, skipped);
    EXPECT_EQ(17u, got[0].size());
    EXPECT_EQ(0, std::memcmp(got[1].data(), "QCON", 4));
    EXPECT_EQ(8u, got[1].size());
    EXPECT_EQ(0, std::memcmp(got[2].data(), "CNPV", 4));
    EXPECT_EQ(2048u, got[3].size());
    EXPECT_EQ(0, std::memcmp(got[4].data(), "QAFR", 4));
    // A header-only packet of another word reaches the handler as 8 bytes
    // and is dropped there.
    Bytes zeroLine = Packet("CDAT", 0, 8);
    EXPECT_EQ(CONF_PACKET_DROP, ClassifyConfPacket(zeroLine.data(), 8, false));
}

// One collector takes both packets, with no block at any time. The first asks for a block after
// its 8 header bytes, is told to skip, and uses up its other 12 before reporting once. The QCON is
// header only, so it comes out whole without a block.
TEST(ConferenceCollector, AnUnstoredPacketIsSkippedAndTheNextOneReadWhole)
{
    ConfCollector c = {};
    Bytes first = Packet("CDAT", 20, 20);
    Bytes next = Packet("QCON", 8, 8);
    int packets = 0, skipped = 0;
    for (const Bytes *p : {&first, &next}) {
        for (uint8_t b : *p) {
            ConfCollectResult r = ConfCollectByte(&c, nullptr, b);
            if (r == CONF_COLLECT_NEED_BLOCK)
                ConfCollectorSkip(&c); // no memory for the block
            else if (r == CONF_COLLECT_SKIPPED)
                skipped++;
            else if (r == CONF_COLLECT_PACKET) {
                uint32_t size;
                const uint8_t *got = ConfCollectedPacket(&c, nullptr, &size);
                EXPECT_EQ(0, std::memcmp(got, "QCON", 4));
                packets++;
            }
        }
    }
    EXPECT_EQ(1, skipped);
    EXPECT_EQ(1, packets);
}

} // namespace

// A word is matched exactly, so "cadd" counts as unknown, and an unknown word may be dropped. A
// new packet that members cannot do without has to be added to the rule as well as to this table.
TEST(ConferenceQueues, OnlyLinesUrlsAndKeepAliveAnswersMayBeDropped)
{
    const struct {
        const char *word;
        bool mustArrive;
    } cases[] = {
        {"MINF", true}, {"CADD", true}, {"CRMV", true}, {"CCLR", true}, {"CWEL", true}, {"DBGN", true},
        {"DEND", true}, {"CPRV", true}, {"CNPV", true}, {"DFLW", true}, {"CDAT", false}, {"CPDT", false},
        {"DURL", false}, {"QCON", true}, {"QAFR", false}, {"cadd", false}, {"XXXX", false},
    };
    for (const auto &c : cases) {
        Bytes p = Packet(c.word, 8, 8);
        EXPECT_EQ(c.mustArrive, ConfPacketMustArrive(p.data(), p.size())) << c.word;
    }
    // Fewer than four bytes hold no whole word, so the answer is false.
    EXPECT_FALSE(ConfPacketMustArrive(nullptr, 0));
    EXPECT_FALSE(ConfPacketMustArrive((const uint8_t *)"CAD", 3));
}

TEST(ConferenceQueues, TheRuleKeepsTwoBytesSpareAndNeverWraps)
{
    // A line of 1023 characters is 1035 bytes: it needs 1037 free.
    EXPECT_TRUE(ConfPacketFits(CONF_HOST_LINE_ROOM - 1038, 1035, CONF_HOST_LINE_ROOM));
    // The comparison is strict: with 1038 bytes free the line is taken, with exactly 1037 it is
    // refused.
    EXPECT_FALSE(ConfPacketFits(CONF_HOST_LINE_ROOM - 1037, 1035, CONF_HOST_LINE_ROOM));
    // Plain 32-bit sums would wrap and let both through: 0xFFFFFFFF + 2 gives 1, and 0xFFFFFFF0 +
    // 20 gives 4.
    EXPECT_FALSE(ConfPacketFits(0, 0xFFFFFFFFu, CONF_HOST_QUEUE_SIZE));
    EXPECT_FALSE(ConfPacketFits(0xFFFFFFF0u, 20, CONF_HOST_QUEUE_SIZE));
}

TEST(ConferenceQueues, AHostQueueTakesAFullGreetingAndKeepsItsRoomAboveTheLines)
{
    // What a newcomer to a full conference is sent at once into its empty
    // queue: MINF, a CADD for each other member and the longest welcome.
    std::vector<uint32_t> greeting = {CONF_HOST_INFO_SIZE};
    greeting.insert(greeting.end(), CONF_MAX_MEMBERS - 1, CONF_MEMBER_SIZE);
    greeting.push_back(CONF_LINE_HEADER + CONF_WELCOME_MAX);
    uint32_t queued = 0;
    for (uint32_t length : greeting) {
        ASSERT_TRUE(ConfPacketFits(queued, length, CONF_HOST_QUEUE_SIZE)) << "after " << queued;
        queued += length;
    }
    // The constant must equal this sum, so a change to the member limit, a packet size or the
    // welcome length has to keep them in step.
    EXPECT_EQ(CONF_GREETING_SIZE, queued);

    // A member whose line room is full still takes as many membership
    // packets as a greeting holds.
    queued = CONF_HOST_LINE_ROOM - 1;
    // One fill count is held against two limits. Lines stop at the line room, while membership
    // packets may go on to the full queue size, so chat cannot crowd out a CADD or CRMV.
    EXPECT_FALSE(ConfPacketFits(queued, CONF_LINE_HEADER + 1, CONF_HOST_LINE_ROOM));
    for (uint32_t i = 0; i < CONF_MAX_MEMBERS; i++) {
        ASSERT_TRUE(ConfPacketFits(queued, CONF_MEMBER_SIZE, CONF_HOST_QUEUE_SIZE)) << i;
        queued += CONF_MEMBER_SIZE;
    }
}
