/*
 * Checks the records that travel inside a running chat, each opened by a four-letter word. The
 * first test compares built records with hand-placed bytes, using Expect for the wanted image and
 * ExpectBytes for the comparison. The second sends records through builder and parser and looks at
 * the fields. The last two feed the parsers unterminated, short or wrongly named records, where
 * texts must still end inside their fields and failure must be reported.
 */
#include "chat/core/cmdport.h"
#include "chat/core/inband.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// The four bytes keep their order in memory, so the integer's value differs between hosts while
// the bytes a builder copies out do not. Ids and addresses are both made this way.
uint32_t Net(uint8_t a, uint8_t b, uint8_t c, uint8_t d)
{
    const uint8_t bytes[4] = {a, b, c, d};
    uint32_t v;
    std::memcpy(&v, bytes, 4);
    return v;
}

// Expected bytes of a record: zero-filled, then pieces at their offsets.
struct Expect {
    std::vector<uint8_t> b;
    explicit Expect(size_t n) : b(n, 0) {}
    // Returns the object so that pieces can be chained. The copy is unchecked: off + n must stay
    // within the size given to the constructor.
    Expect &at(size_t off, const void *p, size_t n)
    {
        std::memcpy(b.data() + off, p, n);
        return *this;
    }
    // The NUL is not copied; the zero filling already supplies it.
    Expect &str(size_t off, const char *s) { return at(off, s, std::strlen(s)); }
    Expect &u8(size_t off, uint8_t v) { return at(off, &v, 1); }
};

// A failed ASSERT leaves only this helper, so the calling test goes on with its next record. Bytes
// behind the expected size are not looked at.
void ExpectBytes(const Expect &e, const uint8_t *got)
{
    for (size_t i = 0; i < e.b.size(); i++)
        ASSERT_EQ(e.b[i], got[i]) << "offset " << i;
}

} // namespace

TEST(ChatInband, BuiltRecordsSitAtTheirOffsets)
{
    uint8_t out[300];

    // Refilled before most records, so that the zeros expected between and behind the fields must
    // come from the builder and not from an earlier record.
    std::memset(out, 0xCC, sizeof(out));
    ListRecord list = {false, Net(0, 0, 0x30, 0x39), "bob", "example.org", Net(10, 0, 0, 2)};
    BuildListRecord(list, out);
    // LIST has no length field: the id follows the word at 4, the user has 49 bytes from 8, the
    // host 151 from 57, and the address sits at 208.
    ExpectBytes(Expect(212).str(0, "LIST").u8(6, 0x30).u8(7, 0x39).str(8, "bob").str(57, "example.org")
                    .u8(208, 10).u8(211, 2), out);
    list.minor = true;
    BuildListRecord(list, out);
    EXPECT_EQ(0, std::memcmp(out, "KLST", 4));

    std::memset(out, 0xCC, sizeof(out));
    BuildAnswerRecord("Back soon", out);
    ExpectBytes(Expect(260).str(0, "ANSR").str(4, "Back soon"), out);

    RemoteInfo info = {3005, "Al", CAP_HOME_PAGE | CAP_CONFERENCE};
    std::memset(out, 0xCC, sizeof(out));
    BuildRemoteInfo(info, out);
    ExpectBytes(Expect(46).str(0, "RINF").u8(4, 46).u8(8, 0xBD).u8(9, 0x0B).str(12, "Al").u8(44, 5), out);

    std::memset(out, 0xCC, sizeof(out));
    BuildAgeInfo(1, out);
    ExpectBytes(Expect(10).str(0, "AGEI").u8(4, 10).u8(8, 1), out);

    std::memset(out, 0xCC, sizeof(out));
    BuildHomePage("http://a.b/", out);
    // The stated length is the whole record: 268 is 0x010C, hence 0x0C then 1.
    ExpectBytes(Expect(268).str(0, "RPGE").u8(4, 0x0C).u8(5, 1).str(8, "http://a.b/"), out);

    ConferenceInfo conf = {"room@host", Net(192, 168, 1, 9)};
    std::memset(out, 0xCC, sizeof(out));
    BuildConferenceInfo(conf, out);
    ExpectBytes(Expect(212).str(0, "RCNF").u8(4, 212).str(8, "room@host").u8(208, 192).u8(209, 168)
                    .u8(210, 1).u8(211, 9), out);

    std::memset(out, 0xCC, sizeof(out));
    BuildColorRecord(0x8C, out);
    ExpectBytes(Expect(10).str(0, "COLR").u8(4, 10).u8(8, 0x8C), out);

    std::memset(out, 0xCC, sizeof(out));
    BuildPrivRecord(false, Net(1, 2, 3, 4), out);
    ExpectBytes(Expect(8).str(0, "PRIV").u8(4, 1).u8(5, 2).u8(6, 3).u8(7, 4), out);
    BuildPrivRecord(true, Net(1, 2, 3, 4), out);
    ExpectBytes(Expect(8).str(0, "NPRV").u8(4, 1).u8(5, 2).u8(6, 3).u8(7, 4), out);

    for (const char *w : {"GINF", "GPGE", "GPIC", "GCNF", "QCON", "QAFR"}) {
        std::memset(out, 0xCC, sizeof(out));
        BuildQueryRecord(w, out);
        ExpectBytes(Expect(8).str(0, w).u8(4, 8), out);
    }

    const uint8_t msg[3] = {7, 8, 9};
    // The result is the full record size, eight header bytes plus three of message; 0 reports that
    // the buffer is too small.
    EXPECT_EQ(11u, BuildWBDataRecord(msg, 3, out, sizeof(out)));
    ExpectBytes(Expect(11).str(0, "WBDT").u8(4, 11).u8(8, 7).u8(9, 8).u8(10, 9), out);
    EXPECT_EQ(0u, BuildWBDataRecord(msg, 3, out, 10)) << "does not fit";
}

TEST(ChatInband, ParsedRecordsGiveTheirFieldsBack)
{
    uint8_t out[300];
    ListRecord list = {true, Net(9, 8, 7, 6), "dave", "h.example", Net(127, 0, 0, 1)};
    BuildListRecord(list, out);
    ListRecord l;
    ASSERT_TRUE(ParseListRecord(out, LIST_RECORD_SIZE, &l));
    EXPECT_TRUE(l.minor);
    EXPECT_EQ(list.connectionId, l.connectionId);
    EXPECT_STREQ("dave", l.user);
    EXPECT_STREQ("h.example", l.host);
    EXPECT_EQ(list.address, l.address);

    ConferenceInfo conf = {"c@h", Net(1, 1, 1, 1)}, c;
    BuildConferenceInfo(conf, out);
    ASSERT_TRUE(ParseConferenceInfo(out, RCNF_RECORD_SIZE, &c));
    EXPECT_STREQ("c@h", c.address);
    EXPECT_EQ(conf.hostAddress, c.hostAddress);

    uint8_t colour;
    BuildColorRecord(0x31, out);
    ASSERT_TRUE(ParseColorRecord(out, COLR_RECORD_SIZE, &colour));
    EXPECT_EQ(0x31, colour);

    uint16_t minor;
    BuildAgeInfo(1, out);
    ASSERT_TRUE(ParseAgeInfo(out, AGEI_RECORD_SIZE, &minor));
    EXPECT_EQ(1, minor);

    bool end;
    uint32_t id;
    BuildPrivRecord(true, Net(0, 0, 0, 42), out);
    ASSERT_TRUE(ParsePrivRecord(out, PRIV_RECORD_SIZE, &end, &id));
    EXPECT_TRUE(end);
    EXPECT_EQ(Net(0, 0, 0, 42), id);

    char url[260];
    BuildHomePage("http://x/", out);
    ASSERT_TRUE(ParseHomePage(out, RPGE_RECORD_SIZE, url));
    EXPECT_STREQ("http://x/", url);

    char message[256];
    BuildAnswerRecord("gone", out);
    ASSERT_TRUE(ParseAnswerRecord(out, ANSR_RECORD_SIZE, message));
    EXPECT_STREQ("gone", message);

    const uint8_t *m;
    uint16_t n;
    const uint8_t wb[3] = {1, 2, 3};
    size_t size = BuildWBDataRecord(wb, 3, out, sizeof(out));
    ASSERT_TRUE(ParseWBData(out, size, &m, &n));
    // The count covers the message alone: 11 less the 8 header bytes.
    EXPECT_EQ(3, n);
    EXPECT_EQ(0, std::memcmp(wb, m, 3));
    EXPECT_FALSE(ParseWBData(out, 8, &m, &n)) << "a record without message bytes";
}

TEST(ChatInband, HostileTextsComeOutEndedWithinTheirFields)
{
    // Every byte of the record not a NUL: each text stops at its field less one.
    static ListRecord list;
    static RemoteInfo info;
    static ConferenceInfo conf;
    static char text[260];
    // Each length is the field's width less one for the NUL: the LIST user runs from 8 to 57,
    // giving 48, and the host from 57 to 208, giving 150. The field pointers refer to the statics,
    // so they are read only after that row's parse.
    const struct {
        const char *word;
        size_t size;
        bool (*parse)(const uint8_t *, size_t);
        const char *field;
        size_t length;
    } cases[] = {
        {"LIST", LIST_RECORD_SIZE, [](const uint8_t *d, size_t n) { return ParseListRecord(d, n, &list); }, list.user, 48},
        {"KLST", LIST_RECORD_SIZE, [](const uint8_t *d, size_t n) { return ParseListRecord(d, n, &list); }, list.host, 150},
        {"RINF", RINF_RECORD_SIZE, [](const uint8_t *d, size_t n) { return ParseRemoteInfo(d, n, &info); }, info.handle, 31},
        {"RPGE", RPGE_RECORD_SIZE, [](const uint8_t *d, size_t n) { return ParseHomePage(d, n, text); }, text, 259},
        {"RCNF", RCNF_RECORD_SIZE, [](const uint8_t *d, size_t n) { return ParseConferenceInfo(d, n, &conf); }, conf.address, 199},
        {"ANSR", ANSR_RECORD_SIZE, [](const uint8_t *d, size_t n) { return ParseAnswerRecord(d, n, text); }, text, 255},
    };
    // Only the word is replaced, so a length field reads 0x7A7A7A7A. Parsing must succeed all the
    // same, going by the size passed in.
    std::vector<uint8_t> evil(300, 'z');
    for (const auto &c : cases) {
        SCOPED_TRACE(c.word);
        std::memcpy(evil.data(), c.word, 4);
        ASSERT_TRUE(c.parse(evil.data(), c.size));
        EXPECT_EQ(c.length, std::strlen(c.field));
    }
}

TEST(ChatInband, ShortRecordsReadZerosAndWrongWordsAreRefused)
{
    // A LIST of only 60 bytes (as a hostile caller of these parsers might
    // pass): the host is cut where the bytes end, the address reads 0.
    std::vector<uint8_t> rec(60, 'h');
    std::memcpy(rec.data(), "LIST", 4);
    ListRecord l;
    ASSERT_TRUE(ParseListRecord(rec.data(), rec.size(), &l));
    // The host starts at 57, so 60 bytes leave it three characters.
    EXPECT_EQ(3u, std::strlen(l.host));
    EXPECT_EQ(0u, l.address);

    // The record ends at 8, just where the version would begin, so the version must come out as 0.
    const uint8_t rinf[8] = {'R', 'I', 'N', 'F', 8, 0, 0, 0};
    RemoteInfo info;
    ASSERT_TRUE(ParseRemoteInfo(rinf, sizeof(rinf), &info));
    EXPECT_EQ(0u, info.version);

    // The 9s make it visible that a refused parse still clears its output to 0.
    uint8_t colour = 9;
    uint16_t minor = 9;
    bool end = true;
    uint32_t id = 9;
    char text[260];
    ConferenceInfo conf;
    EXPECT_FALSE(ParseListRecord(rinf, sizeof(rinf), &l));
    EXPECT_FALSE(ParseColorRecord(rinf, sizeof(rinf), &colour));
    EXPECT_EQ(0, colour);
    EXPECT_FALSE(ParseAgeInfo(rinf, sizeof(rinf), &minor));
    EXPECT_EQ(0, minor);
    EXPECT_FALSE(ParsePrivRecord(rinf, sizeof(rinf), &end, &id));
    EXPECT_EQ(0u, id);
    EXPECT_FALSE(ParseHomePage(rinf, sizeof(rinf), text));
    EXPECT_FALSE(ParseAnswerRecord(rinf, sizeof(rinf), text));
    EXPECT_FALSE(ParseConferenceInfo(rinf, sizeof(rinf), &conf));
    EXPECT_FALSE(ParseRemoteInfo(rinf, 3, &info)) << "not even a word";
    // With size 0 the parser must refuse before reading through the pointer.
    EXPECT_FALSE(ParseRemoteInfo(nullptr, 0, &info));
}
