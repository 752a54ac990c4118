/*
 * Checks the byte formats used on the chat request port and the reader that takes a request in
 * piece by piece. FeedRequest pushes made-up packets through the reader in its required order:
 * header bytes until a size is known, then a buffer for the whole packet, then counted body bytes.
 * The later tests call builders, parsers and the FILE conversion directly. Most compare with bytes
 * written out by hand, so a moved field fails even where building and parsing still agree.
 */
#include "chat/core/cmdport.h"
#include "chat/core/nack_reasons.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

typedef std::vector<uint8_t> Bytes;

// Exactly four bytes of the word are copied, so "TAL\0" or four 0xFF bytes go in unchanged. The
// shifts put the low byte first on any host: 0x01020304 becomes 04 03 02 01.
Bytes Header(const char *word, uint32_t second)
{
    Bytes h(8);
    std::memcpy(h.data(), word, 4);
    for (int i = 0; i < 4; i++)
        h[4 + i] = uint8_t(second >> (8 * i)); // little-endian length
    return h;
}

// Only bytes from offset 8 on get the fill, because resize keeps the header already there; a size
// under 8 would cut the header.
Bytes Packet(const char *word, uint32_t second, size_t size, uint8_t fill)
{
    Bytes p = Header(word, second);
    p.resize(size, fill);
    return p;
}

// Drives the reader as the main window does: one byte per call while the
// header is incomplete, then as much of the body as is missing, but never
// more than `chunk` bytes of what has arrived.  Returns the final status;
// `consumed` tells how many bytes of the input were taken off the "socket".
struct Fed {
    RequestStatus status;
    size_t consumed;
    Bytes body;
    RequestProgress progress;
};

Fed FeedRequest(const Bytes &in, size_t chunk)
{
    Fed f = {REQUEST_INCOMPLETE, 0, Bytes(), RequestProgress()};
    while (f.consumed < in.size()) {
        // A size of 0 stands for an unfinished header. The eighth byte sets the size, which moves
        // the loop on to the body branch.
        if (f.progress.size == 0) {
            f.status = AddRequestHeaderByte(&f.progress, in[f.consumed++]);
            if (f.status == REQUEST_REFUSED)
                return f;
            if (f.status == REQUEST_HEADER_DONE) {
                // size counts the eight header bytes too, so the buffer holds the whole packet and
                // the copy below starts behind them, at bytesRead.
                f.body.assign(f.progress.size, 0);
                StartRequestBody(&f.progress, f.body.data());
            }
            continue;
        }
        size_t n = RequestBodyMissing(&f.progress);
        // The first limit keeps the copy inside the body and leaves later stream bytes unread. A
        // chunk of 0 would never advance consumed, so callers must pass at least 1.
        n = std::min(n, std::min(chunk, in.size() - f.consumed));
        std::memcpy(f.body.data() + f.progress.bytesRead, in.data() + f.consumed, n);
        f.consumed += n;
        f.status = AddRequestBodyBytes(&f.progress, n);
        if (f.status == REQUEST_COMPLETE)
            return f;
    }
    return f;
}

} // namespace

TEST(ChatCmdPort, FixedSizeRequestsCompleteAtTheirSizeWhateverTheArrival)
{
    const struct {
        const char *word;
        size_t size;
    } cases[] = {{"TALK", 520}, {"AUTO", 520}, {"KTLK", 520}, {"KAUT", 520},
                 {"FILE", 26},  {"PORT", 10},  {"VOIC", 10}};
    for (const auto &c : cases) {
        // Behind its header TALK lacks 512 bytes: 512 single reads, 73 reads of seven and one of
        // 1, or one read.
        for (size_t chunk : {size_t(1), size_t(7), size_t(4096)}) {
            SCOPED_TRACE(std::string(c.word) + " chunk " + std::to_string(chunk));
            // Read as a length this field would be 16909060; these words have a fixed size, so it
            // must play no part.
            Bytes in = Packet(c.word, 0x01020304, c.size, 0x5A);
            Bytes trailing = in;
            trailing.insert(trailing.end(), {0xFF, 0x02, 'A', 'G'}); // stream bytes behind it
            Fed f = FeedRequest(trailing, chunk);
            ASSERT_EQ(REQUEST_COMPLETE, f.status);
            EXPECT_EQ(c.size, f.consumed) << "nothing behind the request is read";
            EXPECT_EQ(in, f.body);
        }
    }
}

TEST(ChatCmdPort, UnknownWordsAreRefusedAtTheEighthByte)
{
    // Matching is exact and case-sensitive, and the reply word NACK is no request. The verdict
    // waits for the whole header, although the word is complete after four bytes.
    for (const char *word : {"talk", "NACK", "XXXX", "TAL\0", "\xff\xff\xff\xff", "WBDT"}) {
        SCOPED_TRACE(word);
        Bytes in = Packet(word, 520, 520, 0);
        RequestProgress p = {};
        for (int i = 0; i < 7; i++)
            ASSERT_EQ(REQUEST_INCOMPLETE, AddRequestHeaderByte(&p, in[i]));
        EXPECT_EQ(REQUEST_REFUSED, AddRequestHeaderByte(&p, in[7]));
    }
}

TEST(ChatCmdPort, StatedLengthsOutsideTheirBoundsAreRefused)
{
    // The least length depends on the word: 34 will do for XFER, while CONF and KCNF need 298. The
    // values with the top bit set would turn negative in a signed comparison and must be refused
    // too.
    const struct {
        const char *word;
        uint32_t length;
        bool taken;
    } cases[] = {
        {"XFER", 20, false},         {"XFER", 0, false},     {"XFER", 33, false},
        {"XFER", 34, true},          {"XFER", 65535, true},  {"XFER", 65536, false},
        {"XFER", 0xFFFFFFFF, false}, {"CONF", 297, false},   {"CONF", 298, true},
        {"CONF", 34, false},         {"KCNF", 297, false},   {"KCNF", 298, true},
        {"KCNF", 0x80000000, false}, {"CONF", 65535, true},  {"KCNF", 70000, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.word) + " " + std::to_string(c.length));
        Bytes h = Header(c.word, c.length);
        // A refused length gives 0, so 0 cannot be a valid packet size; the reader's use of size 0
        // for an unfinished header relies on that.
        EXPECT_EQ(c.taken ? c.length : 0u, RequestPacketSize(h.data()));
        if (c.taken) {
            Bytes in = h;
            in.resize(c.length, 0x33);
            Fed f = FeedRequest(in, 1000);
            EXPECT_EQ(REQUEST_COMPLETE, f.status);
            EXPECT_EQ(size_t(c.length), f.body.size());
        } else {
            Fed f = FeedRequest(h, 1);
            EXPECT_EQ(REQUEST_REFUSED, f.status);
        }
    }
}

TEST(ChatCmdPort, ReaderRefusesMisuseRatherThanOverrunItsCount)
{
    RequestProgress p = {};
    Bytes h = Header("PORT", 0);
    for (uint8_t b : h)
        AddRequestHeaderByte(&p, b);
    ASSERT_EQ(10u, p.size);
    EXPECT_EQ(REQUEST_REFUSED, AddRequestHeaderByte(&p, 0)) << "header already complete";
    EXPECT_EQ(2u, RequestBodyMissing(&p));
    // Three bytes against two missing are refused without changing the count: the two single bytes
    // that follow still complete the request.
    EXPECT_EQ(REQUEST_REFUSED, AddRequestBodyBytes(&p, 3));
    EXPECT_EQ(REQUEST_INCOMPLETE, AddRequestBodyBytes(&p, 1));
    EXPECT_EQ(REQUEST_COMPLETE, AddRequestBodyBytes(&p, 1));
    EXPECT_EQ(0u, RequestBodyMissing(&p));

    RequestProgress fresh = {};
    EXPECT_EQ(REQUEST_REFUSED, AddRequestBodyBytes(&fresh, 1)) << "no body before the header";
}

// XFER carries its length at offset 4, which pushes the id to 8; TALK has no length field. The id
// is copied in memory order, so the comparison holds on hosts of either byte order.
TEST(ChatCmdPort, RequestIdComesFromOffsetFourOrEightByWord)
{
    Bytes talk = Packet("TALK", 0, 520, 0);
    const uint8_t id[4] = {0x11, 0x22, 0x33, 0x44};
    std::memcpy(talk.data() + 4, id, 4);
    Bytes xfer = Packet("XFER", 34, 34, 0);
    std::memcpy(xfer.data() + 8, id, 4);
    uint32_t expect;
    std::memcpy(&expect, id, 4);
    EXPECT_EQ(expect, RequestIdOf(*FindRequestWord(talk.data()), talk.data(), talk.size()));
    EXPECT_EQ(expect, RequestIdOf(*FindRequestWord(xfer.data()), xfer.data(), xfer.size()));
}

// FILE has its id at 4, size at 8 and a 14-byte name at 12. The XFER form inserts the length 34 at
// 4, moving them to 8, 12 and 16. The name field stays 14 bytes wide, so a full name loses its
// last character to the NUL at 29.
TEST(ChatCmdPort, FileRequestBecomesXferFormWithItsNameAlwaysEnded)
{
    Bytes file(26, 0);
    std::memcpy(file.data(), "FILE", 4);
    const uint8_t id[4] = {0, 0, 1, 7};
    std::memcpy(file.data() + 4, id, 4);
    file[8] = 0x78; // size 0x00012378, little-endian
    file[9] = 0x23;
    file[10] = 0x01;
    std::memset(file.data() + 12, 'N', 14); // a name with no NUL at all

    uint8_t xfer[XFER_REQUEST_SIZE];
    // The filling exposes bytes the conversion fails to write, such as the upper flag bytes at 31
    // to 33.
    std::memset(xfer, 0xEE, sizeof(xfer));
    ConvertFileRequest(file.data(), file.size(), xfer);
    uint8_t expect[34] = {'X', 'F', 'E', 'R', 34, 0, 0, 0, 0, 0, 1, 7, 0x78, 0x23, 0x01, 0};
    std::memset(expect + 16, 'N', 13);
    expect[29] = 0;
    expect[30] = 1; // flags: file
    EXPECT_EQ(0, std::memcmp(expect, xfer, sizeof(xfer)));
    EXPECT_EQ(34u, RequestPacketSize(xfer));
}

TEST(ChatCmdPort, TalkRequestLayoutIsByteExact)
{
    TalkRequest req = {};
    std::memcpy(req.word, "TALK", 5);
    const uint8_t idBytes[4] = {0, 0, 0x30, 0x39};
    std::memcpy(&req.id, idBytes, 4);
    std::strcpy(req.user, "bob");
    req.count = 3;
    req.version = 3005;
    std::strcpy(req.subject, "hello");
    std::strcpy(req.handle, "Al");
    req.caps = CAP_HOME_PAGE | CAP_PROFILE;
    std::strcpy(req.address, "al@example.org");

    uint8_t out[TALK_REQUEST_SIZE];
    // With this filling, the unused ends of the texts and the stretch between caps and address
    // match only if the builder zeroes them.
    std::memset(out, 0xCC, sizeof(out));
    BuildTalkRequest(req, out);

    uint8_t expect[TALK_REQUEST_SIZE] = {};
    std::memcpy(expect, "TALK", 4);
    std::memcpy(expect + 4, idBytes, 4);
    std::memcpy(expect + 8, "bob", 3);
    expect[58] = 3;
    // 3005 is 0x0BBD, so 0xBD goes to 60 and 0x0B to 61.
    expect[60] = 3005 & 0xFF;
    expect[61] = 3005 >> 8;
    std::memcpy(expect + 64, "hello", 5);
    std::memcpy(expect + 114, "Al", 2);
    expect[146] = 9;
    std::memcpy(expect + 264, "al@example.org", 14);
    for (size_t i = 0; i < sizeof(out); i++)
        ASSERT_EQ(expect[i], out[i]) << "offset " << i;

    TalkRequest back;
    ASSERT_TRUE(ParseTalkRequest(out, sizeof(out), &back));
    EXPECT_STREQ("TALK", back.word);
    EXPECT_EQ(req.id, back.id);
    EXPECT_STREQ("bob", back.user);
    EXPECT_EQ(3, back.count);
    EXPECT_EQ(3005u, back.version);
    EXPECT_STREQ("hello", back.subject);
    EXPECT_STREQ("Al", back.handle);
    EXPECT_EQ(9, back.caps);
    EXPECT_STREQ("al@example.org", back.address);
}

TEST(ChatCmdPort, TalkRequestTextsAreCutOnBuildAndEndedOnParse)
{
    TalkRequest req = {};
    std::memcpy(req.word, "AUTO", 5);
    std::string longText(300, 'q');
    // req starts zeroed and strncpy stops one short of the field, so the longest text, here 49
    // characters, still ends in a NUL.
    std::strncpy(req.user, longText.c_str(), sizeof(req.user) - 1);
    std::strncpy(req.address, longText.c_str(), sizeof(req.address) - 1);
    uint8_t out[TALK_REQUEST_SIZE];
    BuildTalkRequest(req, out);
    EXPECT_EQ(0, out[8 + 49]) << "the user stays inside its field";
    EXPECT_EQ(0, out[264 + 255]);

    // A hostile peer: every byte not a NUL.
    Bytes evil(TALK_REQUEST_SIZE, 'x');
    std::memcpy(evil.data(), "KTLK", 4);
    TalkRequest got;
    ASSERT_TRUE(ParseTalkRequest(evil.data(), evil.size(), &got));
    EXPECT_EQ(49u, std::strlen(got.user));
    EXPECT_EQ(49u, std::strlen(got.subject));
    EXPECT_EQ(31u, std::strlen(got.handle));
    EXPECT_EQ(255u, std::strlen(got.address));
    EXPECT_TRUE(IsMinorTalk(got.word));
    EXPECT_FALSE(IsAutomaticTalk(got.word));

    EXPECT_FALSE(ParseTalkRequest(evil.data(), evil.size() - 1, &got)) << "short";
    std::memcpy(evil.data(), "FILE", 4);
    EXPECT_FALSE(ParseTalkRequest(evil.data(), evil.size(), &got)) << "not a chat word";
}

TEST(ChatCmdPort, RepliesAreByteExactAndReadByTheirOwnLength)
{
    const uint8_t idBytes[4] = {0xDE, 0xAD, 0xBE, 0xEF};
    uint32_t id;
    std::memcpy(&id, idBytes, 4);
    uint8_t port[PORT_REPLY_SIZE], nack[NACK_REPLY_SIZE];
    BuildPortReply(port, id, 0x0203);
    BuildNackReply(nack, id, NACK_GROUP_TOO_BIG);
    const uint8_t expectPort[10] = {'P', 'O', 'R', 'T', 0xDE, 0xAD, 0xBE, 0xEF, 3, 2};
    const uint8_t expectNack[12] = {'N', 'A', 'C', 'K', 0xDE, 0xAD, 0xBE, 0xEF, 14, 0, 0, 0};
    EXPECT_EQ(0, std::memcmp(expectPort, port, 10));
    EXPECT_EQ(0, std::memcmp(expectNack, nack, 12));

    // Ten is the shorter of the two reply lengths, so it can be asked for before the word is in;
    // once four bytes read NACK, the answer grows to 12.
    EXPECT_EQ(10u, ReplyLength(port, 4));
    EXPECT_EQ(10u, ReplyLength(nack, 3)) << "word not in yet";
    EXPECT_EQ(12u, ReplyLength(nack, 4));

    uint8_t other[10];
    std::memcpy(other, port, 10);
    std::memcpy(other, "ABCD", 4);
    uint32_t otherId = id ^ 1;
    const struct {
        const uint8_t *data;
        size_t size;
        uint32_t sentId;
        TalkReplyOutcome outcome;
        uint32_t reason;
    } cases[] = {
        {port, 10, id, TALK_REPLY_ACCEPTED, 0},
        {other, 10, id, TALK_REPLY_ACCEPTED, 0}, // any word but NACK accepts
        {nack, 12, id, TALK_REPLY_REFUSED, 14},
        {nack, 10, id, TALK_REPLY_BAD, 0},       // a NACK cut short
        {port, 9, id, TALK_REPLY_BAD, 0},
        {port, 10, otherId, TALK_REPLY_BAD, 0},  // not our request
        {nack, 12, otherId, TALK_REPLY_BAD, 0},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++) {
        SCOPED_TRACE(i);
        // No case expects 99, so the call has to write reason itself, with 0 for accepted and bad
        // replies.
        uint32_t reason = 99;
        EXPECT_EQ(cases[i].outcome, EvaluateTalkReply(cases[i].data, cases[i].size, cases[i].sentId, &reason));
        EXPECT_EQ(cases[i].reason, reason);
    }
}

TEST(ChatCmdPort, ReasonCodesHaveNames)
{
    EXPECT_STREQ("wrong user", NackReasonName(NACK_WRONG_USER));
    EXPECT_STREQ("no such conference", NackReasonName(25));
    EXPECT_STREQ("file transfer busy", NackReasonName(6));
    // 5 lies among the named codes and 26 just past 25; both must give a name rather than a null
    // pointer.
    EXPECT_STREQ("unknown", NackReasonName(5));
    EXPECT_STREQ("unknown", NackReasonName(26));
    EXPECT_EQ(22u, uint32_t(NACK_CONF_FULL));
}
