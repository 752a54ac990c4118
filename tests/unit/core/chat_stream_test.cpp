/*
 * Checks both directions of the chat byte stream: queueing typed bytes, records and keep-alives
 * for sending, and splitting received bytes into text, keys, records, skipped records and errors.
 * The receiving tests build their input with Framed, LengthRecord and Text, joined by operator+;
 * Feed then runs it through FeedChatByte and gathers the events in a Seen. A ChatStreamState has
 * to go through ResetChatStream first, and from then on it carries an unfinished escape or record
 * from one Feed to the next. Two tests feed a queue's bytes back in, so that the two directions
 * are also checked against each other.
 */
#include "base/core/wire.h"
#include "chat/core/cmdport.h"
#include "chat/core/inband.h"
#include "chat/core/peer_versions.h"
#include "chat/core/stream.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

typedef std::vector<uint8_t> Bytes;

// What one Feed gave out, sorted by kind. Order is kept within a kind but not between kinds, so a
// test that cares where a record stood puts text around it.
struct Seen {
    std::string text;
    std::string keys;
    std::vector<std::pair<std::string, Bytes>> records;
    std::vector<std::pair<std::string, uint32_t>> skipped;
    std::vector<std::pair<std::string, uint32_t>> errors;
};

// Takes the low byte first, so a word held as a little-endian number reads in the order its
// letters had on the wire.
std::string WordText(uint32_t w)
{
    std::string s(4, ' ');
    for (int i = 0; i < 4; i++)
        s[i] = char(w >> (8 * i));
    return s;
}

// Feeds the bytes one at a time, as the chat window reads them, and sorts
// what comes out.
Seen Feed(ChatStreamState *s, const Bytes &in)
{
    Seen seen;
    for (uint8_t b : in) {
        StreamEvent ev = FeedChatByte(s, b);
        switch (ev.kind) {
        case STREAM_TEXT:
            seen.text += char(ev.byte);
            break;
        case STREAM_KEY:
            seen.keys += char(ev.byte);
            break;
        case STREAM_RECORD:
            // The event only points at the record's bytes, and the block behind them is used again
            // for the next record, so they are copied out at once.
            seen.records.push_back({WordText(ev.word), Bytes(ev.record, ev.record + ev.length)});
            break;
        case STREAM_SKIPPED:
            // A skipped record has no bytes to show; its length is the number of bytes that were
            // read past.
            seen.skipped.push_back({WordText(ev.word), ev.length});
            break;
        case STREAM_ERROR:
            // Here the length is the one the record stated, not a count of bytes read.
            seen.errors.push_back({WordText(ev.word), ev.length});
            break;
        case STREAM_NOTHING:
            break;
        }
    }
    return seen;
}

// Starts from a fresh state, for input that is complete in itself. Tests that cut the input or
// look at the state afterwards use the other form.
Seen Feed(const Bytes &in)
{
    ChatStreamState s;
    ResetChatStream(&s);
    return Feed(&s, in);
}

// Puts the pair FF 02 in front, which opens a record in the stream. The pair does not count
// towards the record's own length.
Bytes Framed(const Bytes &record)
{
    Bytes b = {0xFF, 0x02};
    b.insert(b.end(), record.begin(), record.end());
    return b;
}

// A record of `total` bytes from its word on, stating `stated` at offset 4.
Bytes LengthRecord(const char *word, uint32_t stated, size_t total, uint8_t fill = 0x61)
{
    // Never shorter than 8 bytes, since the word and the length field fill those. The default fill
    // is the letter 'a', so a record that is consumed too short leaves visible letters in the
    // text.
    Bytes r(total < 8 ? 8 : total, fill);
    wire::Writer w(r.data(), 8);
    w.word(0, word);
    w.u32le(4, stated);
    return r;
}

Bytes Text(const char *s)
{
    return Bytes(s, s + std::strlen(s));
}

Bytes operator+(Bytes a, const Bytes &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace

// ---- Sending ----------------------------------------------------------------------

TEST(ChatStream, RecordsGoInWholeWithAByteToSpareOrNotAtAll)
{
    // The capacity is 1024 and one byte always stays free. With the escape pair, a record of 1022
    // needs 1024 bytes and is refused, while one of 1021 needs 1023 and goes in.
    std::vector<uint8_t> queue(SEND_QUEUE_CAPACITY, 0xEE), record(1022, 0x42);
    uint32_t used = 0;
    EXPECT_FALSE(QueueInbandRecord(queue.data(), SEND_QUEUE_CAPACITY, &used, record.data(), 1022));
    EXPECT_EQ(0u, used);
    EXPECT_EQ(0xEE, queue[0]) << "nothing written for a dropped record";
    EXPECT_TRUE(QueueInbandRecord(queue.data(), SEND_QUEUE_CAPACITY, &used, record.data(), 1021));
    EXPECT_EQ(1023u, used);
    EXPECT_EQ(0xFF, queue[0]);
    EXPECT_EQ(0x02, queue[1]);
    EXPECT_EQ(0x42, queue[1022]);

    // Behind earlier bytes the same rule: used + 2 + size < capacity.
    const struct {
        uint32_t used;
        size_t size;
        bool fits;
    } cases[] = {{100, 921, true}, {100, 922, false}, {1021, 0, true}, {1022, 0, false},
                 {1024, 0, false}, {2000, 0, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.used) + " + " + std::to_string(c.size));
        // QueueHasRoom counts every byte to be added, so the escape pair is included here;
        // QueueInbandRecord gets the bare record size and accounts for the pair itself. For 100 +
        // 921 that is 1023 in all, for 100 + 922 it is 1024.
        EXPECT_EQ(c.fits, QueueHasRoom(c.used, SEND_QUEUE_CAPACITY, c.size + 2));
        uint32_t u = c.used;
        // Larger than the capacity passed in, so that a used count of 2000 still points inside
        // real memory.
        std::vector<uint8_t> q(2048);
        std::vector<uint8_t> rec(c.size);
        EXPECT_EQ(c.fits, QueueInbandRecord(q.data(), SEND_QUEUE_CAPACITY, &u, rec.data(), c.size));
    }
    // A size near the top of the range must not wrap the test.
    EXPECT_FALSE(QueueHasRoom(0, SEND_QUEUE_CAPACITY, SIZE_MAX));
    used = 0;
    // Adding the 2 bytes of the pair to SIZE_MAX - 1 wraps to 0, which would seem to fit in any
    // queue and start a huge copy.
    EXPECT_FALSE(QueueInbandRecord(queue.data(), SEND_QUEUE_CAPACITY, &used, record.data(), SIZE_MAX - 1));
    EXPECT_EQ(0u, used);
}

TEST(ChatStream, TypedBytesKeepTheEscapePairTogether)
{
    uint8_t queue[SEND_QUEUE_CAPACITY] = {};
    // A plain byte needs one place and 0xFF needs two, under the same rule that one byte stays
    // free. At 1022 an 'a' makes 1023 and fits, while 0xFF would make 1024 and is refused whole.
    const struct {
        uint32_t used;
        uint8_t byte;
        bool fits;
    } cases[] = {{0, 'a', true},     {1022, 'a', true},   {1023, 'a', false},
                 {1021, 0xFF, true}, {1022, 0xFF, false}, {1024, 'a', false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.used) + " byte " + std::to_string(c.byte));
        uint32_t used = c.used;
        EXPECT_EQ(c.fits, QueueTypedByte(queue, SEND_QUEUE_CAPACITY, &used, c.byte));
        // A refused byte leaves the count alone. Half a pair in the queue would make the receiver
        // take the next byte as the rest of the escape.
        EXPECT_EQ(c.used + (c.fits ? (c.byte == 0xFF ? 2u : 1u) : 0u), used);
    }
    uint32_t used = 0;
    QueueTypedByte(queue, SEND_QUEUE_CAPACITY, &used, 'x');
    QueueTypedByte(queue, SEND_QUEUE_CAPACITY, &used, 0xFF);
    QueueTypedByte(queue, SEND_QUEUE_CAPACITY, &used, 'y');
    // A typed 0xFF goes out as FF 00, because a lone 0xFF would open an escape and swallow the 'y'
    // behind it.
    const uint8_t expect[] = {'x', 0xFF, 0x00, 'y'};
    ASSERT_EQ(4u, used);
    EXPECT_EQ(0, std::memcmp(expect, queue, 4));
    // What the peer makes of it: the typed 0xFF vanishes, the rest shows.
    EXPECT_EQ("xy", Feed(Bytes(queue, queue + used)).text);
}

TEST(ChatStream, APartialSendKeepsTheRestInOrder)
{
    uint8_t queue[8] = {1, 2, 3, 4, 5, 6, 0, 0};
    uint32_t used = 6;
    // Four of six bytes went out, so 5 and 6 move to the front, where the next send starts.
    DropSentBytes(queue, &used, 4);
    ASSERT_EQ(2u, used);
    EXPECT_EQ(5, queue[0]);
    EXPECT_EQ(6, queue[1]);
    // Nine is more than the two bytes left: the count has to end at 0, as a plain subtraction
    // would wrap.
    DropSentBytes(queue, &used, 9);
    EXPECT_EQ(0u, used);
}

TEST(ChatStream, KeepAliveNeedsMoreThanTenFreeBytesInBothForms)
{
    uint8_t queue[64];
    uint32_t used = 53; // 64 - 10 > 53
    ASSERT_TRUE(QueueKeepAlive(queue, 64, &used, "QCON", true));
    // The length of 8 covers the word and the length field only, not the escape pair in front.
    const uint8_t framed[10] = {0xFF, 0x02, 'Q', 'C', 'O', 'N', 8, 0, 0, 0};
    EXPECT_EQ(0, std::memcmp(framed, queue + 53, 10));
    EXPECT_EQ(63u, used);

    // Now exactly ten bytes are free, which is not enough. The bare form takes only 8 and would
    // end at 62, yet it is refused as well.
    used = 54;
    EXPECT_FALSE(QueueKeepAlive(queue, 64, &used, "QCON", true));
    EXPECT_FALSE(QueueKeepAlive(queue, 64, &used, "QAFR", false)) << "the bare form tests the same";
    EXPECT_EQ(54u, used);
    used = 53;
    ASSERT_TRUE(QueueKeepAlive(queue, 64, &used, "QAFR", false));
    EXPECT_EQ(0, std::memcmp("QAFR\x08\0\0\0", queue + 53, 8));
    EXPECT_EQ(61u, used);
}

// ---- Receiving ---------------------------------------------------------------------

TEST(ChatStream, EscapesThatCarryNothingShowNothing)
{
    // An escape is 0xFF and one byte more, except that FF 01 takes a third byte and gives it out
    // as a key. The second FF of FF FF closes the escape and does not open another, or the 'b'
    // behind it would be swallowed. The plain bytes state their length of 5 because the string
    // begins with a zero byte.
    const struct {
        const char *what;
        Bytes in;
        std::string text;
        std::string keys;
    } cases[] = {
        {"FF 00", {'a', 0xFF, 0x00, 'b'}, "ab", ""},
        {"FF 41", {'a', 0xFF, 0x41, 'b'}, "ab", ""},
        {"FF 01 41", {'a', 0xFF, 0x01, 0x41, 'b'}, "ab", "A"},
        {"FF FF", {'a', 0xFF, 0xFF, 'b'}, "ab", ""},
        {"FF FF FF 00", {'a', 0xFF, 0xFF, 0xFF, 0x00, 'b'}, "ab", ""},
        {"FF 01 FF", {'a', 0xFF, 0x01, 0xFF, 'b'}, "ab", "\xff"},
        {"FF at the end", {'a', 0xFF}, "a", ""},
        {"plain bytes", {0x00, 0x01, 0x7F, 0x80, 0xFE}, std::string("\x00\x01\x7f\x80\xfe", 5), ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Seen s = Feed(c.in);
        EXPECT_EQ(c.text, s.text);
        EXPECT_EQ(c.keys, s.keys) << "a reserved key is never text";
        EXPECT_TRUE(s.records.empty() && s.skipped.empty() && s.errors.empty());
    }
}

TEST(ChatStream, RecordsBehindAReplyLeaveNoStrayCharacters)
{
    uint8_t port[PORT_REPLY_SIZE], agei[AGEI_RECORD_SIZE], rinf[RINF_RECORD_SIZE];
    BuildPortReply(port, 0x01020304, 0);
    BuildAgeInfo(0, agei);
    RemoteInfo info = {3005, "Handle", CAP_PICTURE};
    BuildRemoteInfo(info, rinf);
    Bytes stream = Framed(Bytes(port, port + sizeof(port))) + Framed(Bytes(agei, agei + sizeof(agei))) +
                   Framed(Bytes(rinf, rinf + sizeof(rinf))) + Text("hi");

    // One segment or one byte at a time, and the state carried across any
    // cut: the result must not depend on where the segments end.
    for (size_t cut = 0; cut <= stream.size(); cut++) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        ChatStreamState s;
        ResetChatStream(&s);
        // Both halves go through the same state; a reset between them would lose a record that the
        // cut divides.
        Seen a = Feed(&s, Bytes(stream.begin(), stream.begin() + cut));
        Seen b = Feed(&s, Bytes(stream.begin() + cut, stream.end()));
        EXPECT_EQ("hi", a.text + b.text);
        // Each record appears in the half that holds its last byte, so joining the first half's
        // list with the second's restores the order of arrival.
        a.records.insert(a.records.end(), b.records.begin(), b.records.end());
        ASSERT_EQ(3u, a.records.size());
        EXPECT_EQ("PORT", a.records[0].first);
        EXPECT_EQ(Bytes(port, port + 10), a.records[0].second);
        EXPECT_EQ("AGEI", a.records[1].first);
        EXPECT_EQ(10u, a.records[1].second.size());
        EXPECT_EQ("RINF", a.records[2].first);
        EXPECT_EQ(Bytes(rinf, rinf + 46), a.records[2].second);
    }
}

TEST(ChatStream, RecordSizesFollowTheWordsRule)
{
    // A word with a fixed size ignores the stated length. Other words use it, raised to 8 when it
    // is smaller or negative. A known word is delivered when the record fits the block of 472
    // bytes; a longer one, or an unknown word, is read through and reported as skipped.
    const struct {
        const char *what;
        Bytes record; // from the word on, exactly as long as it should be consumed
        bool delivered;
    } cases[] = {
        {"unknown word of length 20", LengthRecord("ZZZZ", 20, 20), false},
        {"WBDT of length 1000", LengthRecord("WBDT", 1000, 1000), false},
        {"length record at the block size", LengthRecord("WBDT", 472, 472), true},
        {"one past the block", LengthRecord("RPRF", 473, 473), false},
        {"a fixed word ignores offset 4", LengthRecord("LIST", 0xFFFFFFFF, 212), true},
        {"a fixed word ignores a small value", LengthRecord("PORT", 3, 10), true},
        {"VHAK ends at 8 whatever it states", LengthRecord("VHAK", 100, 8), true},
        {"negative length", LengthRecord("QCON", 0xFFFFFFFF, 8), true},
        {"most negative length", LengthRecord("COLR", 0x80000000, 8), true},
        {"unknown word, negative", LengthRecord("ABCD", 0xFFFFFFF0, 8), false},
        {"largest length still read through", LengthRecord("ZZZZ", 65535, 65535), false},
        // An escape inside a record is data, not framing.
        {"FF 02 inside a record", {'C', 'O', 'L', 'R', 10, 0, 0, 0, 0xFF, 0x02}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The markers catch an error either way: if too few bytes are consumed, the rest shows
        // between them, and if too many are, the '>' disappears.
        Seen s = Feed(Text("<") + Framed(c.record) + Text(">"));
        EXPECT_EQ("<>", s.text) << "exactly the record's bytes were consumed";
        EXPECT_TRUE(s.errors.empty());
        if (c.delivered) {
            ASSERT_EQ(1u, s.records.size());
            EXPECT_EQ(c.record, s.records[0].second);
            EXPECT_TRUE(s.skipped.empty());
        } else {
            EXPECT_TRUE(s.records.empty());
            ASSERT_EQ(1u, s.skipped.size());
            // Counts the bytes really consumed: the unknown word with a negative length reports 8,
            // not the value it stated.
            EXPECT_EQ(uint32_t(c.record.size()), s.skipped[0].second);
        }
    }
    // The 8 bytes of word and length have already been read when the length is known, so a stated
    // 0 to 7 still makes a record of 8, and the "ab" behind it has to stay text.
    for (uint32_t stated = 0; stated < 8; stated++) {
        SCOPED_TRACE("length " + std::to_string(stated));
        Seen s = Feed(Framed(LengthRecord("GPGE", stated, 8)) + Text("ab"));
        EXPECT_EQ("ab", s.text);
        ASSERT_EQ(1u, s.records.size());
        EXPECT_EQ(8u, s.records[0].second.size());
    }
}

TEST(ChatStream, LengthsBeyondAnyRecordAreAnError)
{
    // 65535 is the largest length that is read through, so 65536 is the first to be refused. The
    // last value is the largest that does not count as negative.
    for (uint32_t stated : {65536u, 1000000u, 0x7FFFFFFFu}) {
        SCOPED_TRACE(stated);
        ChatStreamState s;
        ResetChatStream(&s);
        Bytes head = Framed(LengthRecord("WBDT", stated, 8));
        // Holds back the last byte of the length field. Until it arrives the length is not known,
        // so there must be no error yet.
        Seen seen = Feed(&s, Bytes(head.begin(), head.end() - 1));
        EXPECT_TRUE(seen.errors.empty());
        seen = Feed(&s, Bytes(head.end() - 1, head.end()));
        ASSERT_EQ(1u, seen.errors.size()) << "reported at the eighth byte, not after 2 GB";
        EXPECT_EQ("WBDT", seen.errors[0].first);
        EXPECT_EQ(stated, seen.errors[0].second);
        // After the error the state is back in text mode and does not wait for the body that was
        // announced.
        EXPECT_EQ(uint32_t(ESCAPE_NONE), s.escape);
    }
}

TEST(ChatStream, EachRecordStartsOnAZeroedBlock)
{
    // A full RINF, then one that states only 10 bytes: the short one must
    // read zeros, not the first one's handle.
    RemoteInfo info = {3005, "FirstHandle", 15};
    uint8_t rinf[RINF_RECORD_SIZE];
    BuildRemoteInfo(info, rinf);
    Bytes shortRinf = LengthRecord("RINF", 10, 10, 0);
    // Offset 8 holds the version, low byte first: 0x0BBD is 3005. The record ends right behind it,
    // so the handle and caps are not sent at all.
    shortRinf[8] = 0xBD;
    shortRinf[9] = 0x0B;

    ChatStreamState s;
    ResetChatStream(&s);
    Feed(&s, Framed(Bytes(rinf, rinf + sizeof(rinf))));
    // The event itself is kept, rather than the copy Feed makes, because the checks below look at
    // the block beyond the record's 10 bytes.
    StreamEvent last = {};
    for (uint8_t b : Framed(shortRinf))
        last = FeedChatByte(&s, b);
    ASSERT_EQ(STREAM_RECORD, last.kind);
    ASSERT_EQ(10u, last.length);
    RemoteInfo got;
    ASSERT_TRUE(ParseRemoteInfo(last.record, last.length, &got));
    EXPECT_EQ(3005u, got.version);
    EXPECT_STREQ("", got.handle);
    EXPECT_EQ(0, got.caps);
    // The block behind the record's bytes is zero as well.
    EXPECT_EQ(0, last.record[10]);
    EXPECT_EQ(0, last.record[20]);
}

TEST(ChatStream, ADamagedStateStartsOverInTextMode)
{
    ChatStreamState s;
    ResetChatStream(&s);
    // No known escape state. The 'x' is used up in getting back to text mode, and the text starts
    // with the byte after it.
    s.escape = 7;
    Seen seen = Feed(&s, Text("xab"));
    EXPECT_EQ("ab", seen.text);
}

TEST(ChatStream, EveryBuiltRecordCrossesTheStreamIntact)
{
    // Each record is copied out of buf as soon as it is built, since the next builder writes over
    // the same buffer.
    std::vector<Bytes> built;
    uint8_t buf[512];
    ListRecord list = {true, 0x0A0B0C0D, "carol", "host.example", 0x0100007F};
    BuildListRecord(list, buf);
    built.push_back(Bytes(buf, buf + LIST_RECORD_SIZE));
    BuildAnswerRecord("Away until noon.", buf);
    built.push_back(Bytes(buf, buf + ANSR_RECORD_SIZE));
    for (const char *w : {"GINF", "GPGE", "GPIC", "GCNF", "QCON", "QAFR"}) {
        BuildQueryRecord(w, buf);
        built.push_back(Bytes(buf, buf + QUERY_RECORD_SIZE));
    }
    RemoteInfo info = {3005, "Handle", 7};
    BuildRemoteInfo(info, buf);
    built.push_back(Bytes(buf, buf + RINF_RECORD_SIZE));
    BuildAgeInfo(1, buf);
    built.push_back(Bytes(buf, buf + AGEI_RECORD_SIZE));
    BuildHomePage("http://example.org/", buf);
    built.push_back(Bytes(buf, buf + RPGE_RECORD_SIZE));
    ConferenceInfo conf = {"conf@example.org", 0x04030201};
    BuildConferenceInfo(conf, buf);
    built.push_back(Bytes(buf, buf + RCNF_RECORD_SIZE));
    BuildColorRecord(0xFF, buf);
    built.push_back(Bytes(buf, buf + COLR_RECORD_SIZE));
    BuildPrivRecord(false, 5, buf);
    built.push_back(Bytes(buf, buf + PRIV_RECORD_SIZE));
    BuildPrivRecord(true, 5, buf);
    built.push_back(Bytes(buf, buf + PRIV_RECORD_SIZE));
    BuildPortReply(buf, 9, 3);
    built.push_back(Bytes(buf, buf + PORT_REPLY_SIZE));
    BuildNackReply(buf, 9, 17);
    built.push_back(Bytes(buf, buf + NACK_REPLY_SIZE));
    // Contains FF 02, the pair that opens a record. Inside a record it has to pass as data, or the
    // stream would start a second record in the middle of this one.
    const uint8_t msg[5] = {0xFF, 0xFF, 0x02, 0x00, 0x01};
    size_t n = BuildWBDataRecord(msg, sizeof(msg), buf, sizeof(buf));
    built.push_back(Bytes(buf, buf + n));

    // Twice the usual capacity, because all the records wait in the queue together before any is
    // read back.
    std::vector<uint8_t> queue(SEND_QUEUE_CAPACITY * 2);
    uint32_t used = 0;
    for (const Bytes &r : built)
        ASSERT_TRUE(QueueInbandRecord(queue.data(), uint32_t(queue.size()), &used, r.data(), r.size()));
    Seen seen = Feed(Bytes(queue.begin(), queue.begin() + used));
    // A builder whose record length differs from what the receiver consumes would leave stray
    // characters here or spoil the records behind it.
    EXPECT_EQ("", seen.text);
    ASSERT_EQ(built.size(), seen.records.size());
    for (size_t i = 0; i < built.size(); i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(built[i], seen.records[i].second);
        EXPECT_NE(nullptr, FindInbandWord(built[i].data())) << "every built word is in the table";
    }
}

TEST(ChatStream, TheWordTableHoldsEveryWordOnceWithItsSizeRule)
{
    // These words have a size of their own in the table. A size of 0 there means that the record
    // states its length, as for the words in the next list.
    const struct {
        const char *word;
        uint16_t size;
        bool owns;
    } fixed[] = {{"WEBN", 268, true}, {"FILE", 26, true},  {"PORT", 10, false}, {"NACK", 12, false},
                 {"NOWB", 8, false},  {"LIST", 212, true}, {"KLST", 212, true}, {"VOIC", 10, true},
                 {"SOND", 20, true},  {"ANSR", 260, true}, {"PRIV", 8, true},   {"NPRV", 8, false},
                 {"VHAK", 8, false}};
    for (const auto &f : fixed) {
        SCOPED_TRACE(f.word);
        const InbandWordInfo *info = FindInbandWord(reinterpret_cast<const uint8_t *>(f.word));
        ASSERT_NE(nullptr, info);
        EXPECT_EQ(f.size, info->size);
        EXPECT_EQ(f.owns, info->ownsBlock);
        // A fixed record is taken without looking at its stated length, so its size in the table
        // must fit the block.
        EXPECT_LE(info->size, INBAND_BLOCK_SIZE);
    }
    for (const char *w : {"GINF", "RINF", "GPGE", "RPGE", "GPIC", "XFER", "VUDP", "VEND", "QCON", "QAFR",
                          "GCNF", "RCNF", "WBDT", "GPRF", "RPRF", "COLR", "VXHD", "AGEI", "MSPK"}) {
        SCOPED_TRACE(w);
        const InbandWordInfo *info = FindInbandWord(reinterpret_cast<const uint8_t *>(w));
        ASSERT_NE(nullptr, info);
        EXPECT_EQ(0, info->size) << "carries its length";
    }
    // The 13 fixed words and the 19 with a length make 32. As no word occurs twice, the two lists
    // name the whole table, and a new word has to be added to one of them and to this count.
    EXPECT_EQ(32u, InbandWordCount);
    for (size_t i = 0; i < InbandWordCount; i++)
        for (size_t j = i + 1; j < InbandWordCount; j++)
            EXPECT_NE(0, std::memcmp(InbandWords[i].word, InbandWords[j].word, 4));
    EXPECT_EQ(nullptr, FindInbandWord(reinterpret_cast<const uint8_t *>("TALK")));

    const struct {
        const char *word;
        uint32_t gate;
    } gates[] = {{"ANSR", PEER_VERSION_ANSWER}, {"RINF", 172}, {"WBDT", 2202}, {"COLR", 2204},
                 {"VXHD", 2324},                {"MSPK", 3004}, {"QCON", 0}};
    for (const auto &g : gates)
        EXPECT_EQ(g.gate, FindInbandWord(reinterpret_cast<const uint8_t *>(g.word))->minVersion) << g.word;
    EXPECT_TRUE(FindInbandWord(reinterpret_cast<const uint8_t *>("GINF"))->neverSent);
    EXPECT_TRUE(FindInbandWord(reinterpret_cast<const uint8_t *>("VOIC"))->neverSent);
}
