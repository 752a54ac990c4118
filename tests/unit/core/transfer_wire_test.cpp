/*
 * Pins the byte layout of transfer requests and replies, and the rules that decide what a peer's
 * answer or file name may lead to. Requests are built into raw records, checked at fixed offsets
 * and parsed back; a received name then passes through ReceivedBaseName before it counts as a file
 * name. Replies are first gathered to their full length by TransferReplyMissing and then judged by
 * EvaluateTransferReply. The rest covers time-outs, read sizes, keys for the settings file, recent
 * picture asks and folder comparison. Most checks are tables whose rows sit on both sides of a
 * limit.
 */
#include "transfer/core/transfer_wire.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "chat/core/nack_reasons.h"

namespace {

typedef std::vector<uint8_t> Bytes;

uint32_t LE32(const uint8_t *p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

TransferRequest Request(uint32_t id, uint32_t size, const char *name, uint32_t flags)
{
    TransferRequest r = {};
    r.id = id;
    r.size = size;
    // The record starts zeroed and the copy stops one short of the field, so a NUL remains even
    // when the name is too long.
    std::strncpy(r.name, name, sizeof(r.name) - 1);
    r.flags = flags;
    return r;
}

// The bytes of an id on the wire are the bytes of the u32 in memory.
void ExpectIdBytes(const uint8_t *p, uint32_t id)
{
    // The id is compared with its memory image and not through LE32, because it travels in the
    // machine's own byte order while the other numbers are little-endian.
    uint8_t expected[4];
    std::memcpy(expected, &id, 4);
    EXPECT_EQ(0, std::memcmp(p, expected, 4));
}

TEST(TransferWire, XferRecordLayoutAtFixedOffsets)
{
    uint8_t out[XFER_RECORD_SIZE];
    std::memset(out, 0xEE, sizeof(out));
    BuildXferRecord(Request(0x0A0B0C0D, 123456, "report.txt", TRANSFER_KIND_FILE), out);
    EXPECT_EQ(0, std::memcmp(out, "XFER", 4));
    // The length counts the whole record: word, length, id and size take 16 bytes, the name 14 and
    // the flags 4, which makes 34.
    EXPECT_EQ(34u, LE32(out + 4));
    ExpectIdBytes(out + 8, 0x0A0B0C0D);
    EXPECT_EQ(123456u, LE32(out + 12));
    EXPECT_STREQ("report.txt", (const char *)out + 16);
    for (int i = 16 + 10; i < 30; i++)
        EXPECT_EQ(0, out[i]) << "name field tail at " << i;
    EXPECT_EQ(1u, LE32(out + 30));
}

TEST(TransferWire, FileRecordLayoutAtFixedOffsets)
{
    uint8_t out[FILE_RECORD_SIZE];
    std::memset(out, 0xEE, sizeof(out));
    BuildFileRecord(Request(0x01020304, 77, "a.wav", TRANSFER_KIND_FILE), out);
    EXPECT_EQ(0, std::memcmp(out, "FILE", 4));
    ExpectIdBytes(out + 4, 0x01020304);
    EXPECT_EQ(77u, LE32(out + 8));
    EXPECT_STREQ("a.wav", (const char *)out + 12);
    // Offset 25 is the last of the 14 name bytes that start at 12. This form carries no length and
    // no flags, so its offsets differ from the XFER form after the first word.
    EXPECT_EQ(0, out[25]);
}

TEST(TransferWire, ParseReadsBothFormsAndRefusesShortOrForeignRecords)
{
    uint8_t xfer[XFER_RECORD_SIZE];
    BuildXferRecord(Request(42, 10240, "", TRANSFER_KIND_PICTURE), xfer);
    uint8_t file[FILE_RECORD_SIZE];
    BuildFileRecord(Request(43, 5, "x.bin", TRANSFER_KIND_FILE), file);

    TransferRequest r;
    ASSERT_TRUE(ParseTransferRequest(xfer, sizeof(xfer), &r));
    EXPECT_EQ(42u, r.id);
    EXPECT_EQ(10240u, r.size);
    EXPECT_STREQ("", r.name);
    EXPECT_EQ(uint32_t(TRANSFER_KIND_PICTURE), r.flags);

    ASSERT_TRUE(ParseTransferRequest(file, sizeof(file), &r));
    EXPECT_EQ(43u, r.id);
    EXPECT_STREQ("x.bin", r.name);
    EXPECT_EQ(uint32_t(TRANSFER_KIND_FILE), r.flags) << "a FILE record is a file request";

    EXPECT_FALSE(ParseTransferRequest(xfer, sizeof(xfer) - 1, &r));
    EXPECT_FALSE(ParseTransferRequest(file, sizeof(file) - 1, &r));
    EXPECT_FALSE(ParseTransferRequest(nullptr, 0, &r));
    // This record has the full XFER length, so its first word is the reason it is refused.
    uint8_t other[XFER_RECORD_SIZE] = {'T', 'A', 'L', 'K'};
    EXPECT_FALSE(ParseTransferRequest(other, sizeof(other), &r));
}

TEST(TransferWire, ReceivedNameWithoutNulStaysInsideItsField)
{
    uint8_t xfer[XFER_RECORD_SIZE];
    BuildXferRecord(Request(1, 1, "", TRANSFER_KIND_FILE), xfer);
    std::memset(xfer + 16, 'A', 14); // the whole field, no NUL
    TransferRequest r;
    ASSERT_TRUE(ParseTransferRequest(xfer, sizeof(xfer), &r));
    // Of the 14 characters in the field 13 survive, because the parsed name needs its last place
    // for the NUL.
    EXPECT_EQ(std::string(13, 'A'), r.name);
    EXPECT_EQ(uint32_t(TRANSFER_KIND_FILE), r.flags) << "the name must not spill into the flags";
}

TEST(TransferWire, AnnouncedNameIsTheBaseNameCutTo13)
{
    struct Case {
        const char *path, *expected;
    } cases[] = {
        {"C:\\DATA\\REPORT.TXT", "REPORT.TXT"},
        {"C:REPORT.TXT", "REPORT.TXT"},
        {"plain.txt", "plain.txt"},
        {"C:\\dir\\abcdefghijklmnopqrst.doc", "abcdefghijklm"},
        {"C:\\dir\\", ""},
        {"", ""},
        {nullptr, ""},
    };
    for (const Case &c : cases) {
        char out[XFER_NAME_FIELD];
        // The fill shows that a terminator is written in every case, also for a null path or one
        // that ends in a separator.
        std::memset(out, 'Z', sizeof(out));
        AnnouncedName(c.path, out);
        EXPECT_STREQ(c.expected, out) << (c.path ? c.path : "(null)");
    }
    // The cut name still goes out as a file request.
    TransferRequest r = Request(1, 1, "", TRANSFER_KIND_FILE);
    // Twenty characters follow the separator and 13 are kept, so the NUL takes the last byte of
    // the field and the flags at offset 30 stay 1.
    AnnouncedName("C:\\abcdefghijklmnopqrst", r.name);
    uint8_t out[XFER_RECORD_SIZE];
    BuildXferRecord(r, out);
    EXPECT_EQ(1u, LE32(out + 30));
}

TEST(TransferWire, ReceivedBaseNameNeverLeavesTheDirectory)
{
    // The name is what follows the last backslash, slash or colon, less the dots and spaces at its
    // end. It is refused when nothing is left, when it holds a wildcard, a bar or a control byte,
    // or when the part before the dot is a device name in any case. COM and LPT count with one
    // digit, the superscripts 0xB9, 0xB2 and 0xB3 included, so COM10 and COM with 0xB4 pass.
    struct Case {
        const char *announced, *expected; // nullptr: refused
    } cases[] = {
        {"song.wav", "song.wav"},
        {"..\\evil.exe", "evil.exe"},
        {"../../etc/x", "x"},
        {"C:\\WIN\\SYS.INI", "SYS.INI"},
        {"D:autoexec", "autoexec"},
        {"a/b\\c:d.txt", "d.txt"},
        {"..", nullptr},
        {"...", nullptr},
        {". .", nullptr},
        {"dir\\", nullptr},
        {"", nullptr},
        {"CON", nullptr},
        {"con.txt", nullptr},
        {"Lpt1", nullptr},
        {"COM9.log", nullptr},
        {"NUL ", nullptr},
        {"CONSOLE.TXT", "CONSOLE.TXT"},
        {"COM10", "COM10"},
        {"COM\xB9.WAV", nullptr},
        {"lpt\xB2", nullptr},
        {"LPT\xB3.txt . ", nullptr},
        {"COM\xB4.txt", "COM\xB4.txt"},
        {"a?b", nullptr},
        {"a*b", nullptr},
        {"tab\tname", nullptr},
        {"x|y", nullptr},
        // The file system drops dots and spaces at the end of a name: the
        // name is taken without them, so its checks see what is written.
        {"notes.", "notes"},
        {"notes.txt . ", "notes.txt"},
        {"CON.", nullptr},
        {"aux . .", nullptr},
        {"a.b..", "a.b"},
    };
    for (const Case &c : cases) {
        char out[XFER_NAME_FIELD];
        bool ok = ReceivedBaseName(c.announced, out, sizeof(out));
        if (c.expected) {
            EXPECT_TRUE(ok) << c.announced;
            EXPECT_STREQ(c.expected, out) << c.announced;
        } else {
            EXPECT_FALSE(ok) << c.announced;
            // A refusal also empties the buffer, so a caller that used it anyway would not find
            // the peer's name there.
            EXPECT_STREQ("", out) << c.announced;
        }
    }
}

TEST(TransferWire, PartialFileNamesAreOursAloneAndNoReceivedNameLooksLikeOne)
{
    char name[PARTIAL_NAME_LENGTH + 1];
    // The number is written as eight lowercase hex digits with leading zeroes; IsPartialFileName
    // relies on that fixed width.
    PartialFileName(0x00A1B2C3, false, name);
    EXPECT_STREQ("~mvk-00a1b2c3.partial", name);
    EXPECT_TRUE(IsPartialFileName(name));
    PartialFileName(0xFFFFFFFF, false, name);
    EXPECT_STREQ("~mvk-ffffffff.partial", name);
    // The short form, for a directory too long for the other.
    PartialFileName(0x00A1B2C3, true, name);
    EXPECT_STREQ("~mvk00a1b2c3.p", name);
    // The short form has 4 + 8 + 2 = 14 characters, one more than the 13 that a received name can
    // have.
    EXPECT_EQ(size_t(PARTIAL_SHORT_NAME_LENGTH), std::strlen(name));
    EXPECT_TRUE(IsPartialFileName(name));

    // The whole name has to match one of the two forms, with exactly eight hex digits and the
    // prefix and ending of the same form. Case is ignored.
    struct Case {
        const char *name;
        bool ours;
    } cases[] = {
        {"~mvk-0123abcd.partial", true},
        {"~MVK-0123ABCD.PARTIAL", true}, // as a file system that ignores case may list it
        {"~mvk0123abcd.p", true},
        {"~MVK0123ABCD.P", true},
        {"~mvk-0123abc.partial", false},
        {"~mvk-0123abcde.partial", false},
        {"~mvk-0123abcg.partial", false},
        {"~mvk-0123abcd.partial.txt", false},
        {"x~mvk-0123abcd.partial", false},
        {"~mvk-0123abcd.partia", false},
        {"~mvk-0123abcd partial", false},
        {"~mvk0123abcd.partial", false},
        {"~mvk-0123abcd.p", false},
        {"~mvk0123abc.p", false},
        {"~mvk0123abcd.px", false},
        {"~mvk0123abcd", false},
        {"mvk1A2B.tmp", false},
        {"notes.partial", false},
        {"", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.ours, IsPartialFileName(c.name)) << c.name;
    EXPECT_FALSE(IsPartialFileName(nullptr));

    // Whatever a peer announces, what may be written under it is never
    // the name of a partial file.
    for (const char *announced : {"~mvk-0123abcd.partial", "~mvk-01.partial", "x\\~mvk-0123abcd.partial",
                                  "~mvk0123abcd.p", "~mvk0123abcd.", "~mvk0123abcd"}) {
        char out[XFER_NAME_FIELD];
        TransferRequest request = {};
        uint8_t record[XFER_RECORD_SIZE];
        // The names take the same way as a peer's: cut to the field, built, parsed, reduced to a
        // base name. "~mvk0123abcd.p" loses its last letter to the cut and then its final dot,
        // which leaves "~mvk0123abcd", no partial name. A refusal by ReceivedBaseName is just as
        // good here.
        std::strncpy(request.name, announced, sizeof(request.name) - 1);
        BuildXferRecord(request, record);
        ASSERT_TRUE(ParseTransferRequest(record, sizeof(record), &request));
        if (ReceivedBaseName(request.name, out, sizeof(out))) {
            EXPECT_FALSE(IsPartialFileName(out)) << announced;
        }
    }
}

TEST(TransferWire, AKeptFileTakesANumberBeforeItsExtension)
{
    // The number goes before the last dot, but a dot in first place starts no extension, as
    // ".profile" shows. "notes (1).txt" has 13 characters and needs a capacity of 14 with its NUL;
    // at 13 it is refused whole instead of being cut.
    struct Case {
        const char *base;
        uint32_t n;
        size_t cap;
        const char *expected; // nullptr: does not fit
    } cases[] = {
        {"notes.txt", 1, 64, "notes (1).txt"},
        {"a.tar.gz", 12, 64, "a.tar (12).gz"},
        {"README", 2, 64, "README (2)"},
        {".profile", 3, 64, ".profile (3)"},
        {"notes.txt", 1, 14, "notes (1).txt"},
        {"notes.txt", 1, 13, nullptr},
        {"", 1, 64, nullptr},
    };
    for (const Case &c : cases) {
        // The buffer starts non-empty so that the check for "" proves that a failure clears it.
        char out[64] = "x";
        bool ok = KeptFileName(c.base, c.n, out, c.cap);
        if (c.expected) {
            EXPECT_TRUE(ok) << c.base;
            EXPECT_STREQ(c.expected, out) << c.base;
        } else {
            EXPECT_FALSE(ok) << c.base;
            EXPECT_STREQ("", out) << c.base;
        }
    }
}

Bytes Reply(const char *word, uint32_t id, uint32_t value, size_t size)
{
    // The size must be at least 8, since word and id are copied without a check. The value is then
    // laid down from its low byte as far as the size allows: a reply of 10 bytes holds two bytes
    // of it, one of 12 holds all four.
    Bytes b(size, 0);
    std::memcpy(b.data(), word, 4);
    std::memcpy(b.data() + 4, &id, 4);
    for (size_t i = 8; i < size && i < 12; i++)
        b[i] = uint8_t(value >> (8 * (i - 8)));
    return b;
}

TEST(TransferWire, ReplyIsTakenOnlyWithTheRightLengthAndId)
{
    // The caller waits for id 7. PORT counts at 10 bytes and NACK at 12; one byte less or another
    // id makes the reply bad, not a refusal.
    struct Case {
        Bytes reply;
        TransferReplyOutcome outcome;
        uint32_t reason;
    } cases[] = {
        {Reply("PORT", 7, 0, 10), TRANSFER_REPLY_ACCEPTED, 0},
        {Reply("NACK", 7, NACK_FILE_BUSY, 12), TRANSFER_REPLY_REFUSED, 6},
        {Reply("NACK", 7, NACK_PICTURE_BUSY, 12), TRANSFER_REPLY_REFUSED, 22},
        {Reply("PORT", 8, 0, 10), TRANSFER_REPLY_BAD, 0},
        {Reply("NACK", 8, 6, 12), TRANSFER_REPLY_BAD, 0},
        {Reply("PORT", 7, 0, 9), TRANSFER_REPLY_BAD, 0},
        {Reply("NACK", 7, 6, 11), TRANSFER_REPLY_BAD, 0},
        {Reply("PORT", 7, 0, 8), TRANSFER_REPLY_BAD, 0},
        // A word that is neither is a refusal with what stands at offset 8.
        {Reply("XXXX", 7, 0x0000BEEF, 10), TRANSFER_REPLY_REFUSED, 0xBEEF},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++) {
        // The start value 99 shows that the reason is set to 0 also for accepted and bad replies.
        uint32_t reason = 99;
        EXPECT_EQ(cases[i].outcome, EvaluateTransferReply(cases[i].reply.data(), cases[i].reply.size(), 7, &reason))
            << "case " << i;
        EXPECT_EQ(cases[i].reason, reason) << "case " << i;
    }
    uint32_t reason;
    EXPECT_EQ(TRANSFER_REPLY_BAD, EvaluateTransferReply(nullptr, 0, 7, &reason));
}

TEST(TransferWire, RefusalTextsByReason)
{
    // Reasons 22 and 24 have a meaning for pictures alone; for a file they fall back to
    // REFUSAL_DECLINED, as an unknown number does for both.
    struct Case {
        uint32_t reason;
        RefusalText file, picture;
    } cases[] = {
        {6, REFUSAL_BUSY, REFUSAL_BUSY},
        {7, REFUSAL_DECLINED, REFUSAL_DECLINED},
        {8, REFUSAL_CANNOT_START, REFUSAL_CANNOT_START},
        {22, REFUSAL_DECLINED, REFUSAL_BUSY},
        {24, REFUSAL_DECLINED, REFUSAL_CANNOT_START},
        {0, REFUSAL_DECLINED, REFUSAL_DECLINED},
        {0xFFFFFFFF, REFUSAL_DECLINED, REFUSAL_DECLINED},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.file, FileRefusalText(c.reason)) << c.reason;
        EXPECT_EQ(c.picture, PictureRefusalText(c.reason)) << c.reason;
    }
}

TEST(TransferWire, TimeOutFiresOnTheTickAfterTheLimit)
{
    struct Case {
        uint32_t limit;
    } cases[] = {{TRANSFER_REPLY_TICKS}, {TRANSFER_DATA_TICKS}};
    for (const Case &c : cases) {
        uint32_t ticks = 0;
        uint32_t firedOn = 0;
        // TickTimesOut advances the counter itself, so calling it once per tick is what measures
        // the time. The bound of 200 ends the loop if it does not fire; a limit of 200 or more
        // would need a larger one.
        for (uint32_t tick = 1; tick <= 200 && !firedOn; tick++)
            if (TickTimesOut(&ticks, c.limit))
                firedOn = tick;
        EXPECT_EQ(c.limit + 1, firedOn) << "limit " << c.limit;
    }
    // The counter stops at its maximum. If it wrapped to 0, a time-out that had already fired
    // would be taken back.
    uint32_t saturated = UINT32_MAX;
    EXPECT_TRUE(TickTimesOut(&saturated, 45));
    EXPECT_EQ(UINT32_MAX, saturated);
}

TEST(TransferWire, AReceiveNeverAsksBeyondTheAnnouncedSize)
{
    // The result is the smaller of what is left and the room: 10240 - 10000 = 240. With 9 done of
    // 5, an unsigned subtraction would wrap to a huge remainder and fill the room, so that case
    // has to give 0.
    struct Case {
        uint32_t size, done, room, wanted;
    } cases[] = {
        {10240, 0, 1024, 1024}, {10240, 10000, 1024, 240}, {10240, 10240, 1024, 0}, {100, 0, 1024, 100},
        {5, 9, 1024, 0},        {0, 0, 1024, 0},          {1025, 1024, 65536, 1}, {300000, 0, 65536, 65536},
        {UINT32_MAX, 0, 65536, 65536},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.wanted, ReceiveBytesWanted(c.size, c.done, c.room)) << c.size << "/" << c.done;
}

TEST(TransferWire, AReplyIsGatheredWholeBeforeItIsJudged)
{
    Bytes port = Reply("PORT", 7, 0, 10), nack = Reply("NACK", 7, 6, 12), other = Reply("XXXX", 7, 1, 10);
    // Until the four bytes of the word are in, the shorter length of 10 is assumed. Asking for 12
    // at once would wait for two bytes that a PORT reply does not have.
    EXPECT_EQ(10u, TransferReplyMissing(port.data(), 0));
    EXPECT_EQ(7u, TransferReplyMissing(port.data(), 3));
    // Once the word is in, a NACK needs its two more bytes.
    EXPECT_EQ(6u, TransferReplyMissing(port.data(), 4));
    EXPECT_EQ(8u, TransferReplyMissing(nack.data(), 4));
    EXPECT_EQ(2u, TransferReplyMissing(nack.data(), 10));
    EXPECT_EQ(0u, TransferReplyMissing(nack.data(), 12));
    EXPECT_EQ(0u, TransferReplyMissing(port.data(), 10));
    EXPECT_EQ(0u, TransferReplyMissing(other.data(), 10));
    // Gathered piece by piece, each form comes out as a whole one would.
    for (const Bytes *reply : {&port, &nack}) {
        for (size_t first = 1; first < reply->size(); first++) {
            size_t have = first;
            // From a first piece of one byte, a NACK is asked for 9 more, then at 10 bytes for
            // another 2, and ends at 12. The loop stops when nothing is missing.
            while (size_t more = TransferReplyMissing(reply->data(), have))
                have += more;
            EXPECT_EQ(reply->size(), have);
        }
    }
}

TEST(TransferWire, PictureKeysCannotReachIntoTheSettingsFile)
{
    char key[256];
    PictureKey("carol", "192.0.2.2", key, sizeof(key));
    EXPECT_STREQ("carol@192.0.2.2", key);
    // Line ends, brackets, equals sign and semicolon have a meaning in a settings file. Each
    // becomes one underscore, so the text stays a single key and cannot open a section or set
    // another value.
    PictureKey("x\r\n[Mirvak]\r\nDOWNLOAD_DIR", "h=1;c", key, sizeof(key));
    EXPECT_STREQ("x___Mirvak___DOWNLOAD_DIR@h_1_c", key);
    std::string user(300, 'u');
    PictureKey(user.c_str(), "host", key, sizeof(key));
    // The limit on the key applies before the buffer of 256 is full.
    EXPECT_EQ(size_t(PICTURE_KEY_MAX), std::strlen(key));
    char small[8];
    PictureKey("carol", "host", small, sizeof(small));
    // The buffer of 8 leaves room for seven characters and the NUL.
    EXPECT_STREQ("carol@h", small);
}

TEST(TransferWire, APictureIsTakenOnlyFromAPeerAskedLately)
{
    PictureAsks asks = {};
    const uint32_t a = 0x0100000A, b = 0x0200000A;
    EXPECT_FALSE(TakePictureAsk(&asks, a, 1000)) << "never asked";
    NotePictureAsk(&asks, a, 1000);
    EXPECT_FALSE(TakePictureAsk(&asks, b, 1500)) << "another peer";
    // An ask still counts at exactly PICTURE_ASK_MILLIS and is used up by the take, so the same
    // call fails right after. One millisecond later than that is too late, as the ask at 5000
    // shows.
    EXPECT_TRUE(TakePictureAsk(&asks, a, 1000 + PICTURE_ASK_MILLIS));
    EXPECT_FALSE(TakePictureAsk(&asks, a, 1000 + PICTURE_ASK_MILLIS)) << "one ask, one picture";
    NotePictureAsk(&asks, a, 5000);
    EXPECT_FALSE(TakePictureAsk(&asks, a, 5001 + PICTURE_ASK_MILLIS)) << "asked too long ago";
    // Across the clock's wrap.
    NotePictureAsk(&asks, b, UINT32_MAX - 10);
    // The age is an unsigned difference: from UINT32_MAX - 10 to 100 is 111 milliseconds, although
    // the later reading is the smaller number.
    EXPECT_TRUE(TakePictureAsk(&asks, b, 100));
    // When every entry is taken, the oldest ask makes room.
    for (uint32_t i = 1; i <= PICTURE_ASKS_KEPT; i++)
        NotePictureAsk(&asks, i, i * 10);
    // The table is full with asks at 10, 20 and so on, so peer 99 replaces peer 1. Peer 2, asked
    // at 20, must still be there, which shows that one entry was given up and no more.
    NotePictureAsk(&asks, 99, 1000);
    EXPECT_FALSE(TakePictureAsk(&asks, 1, 1000));
    EXPECT_TRUE(TakePictureAsk(&asks, 2, 1000));
    EXPECT_TRUE(TakePictureAsk(&asks, 99, 1000));
    // Peer 0 gets no picture even right after its ask is noted. The table starts zeroed, so an
    // empty entry must not pass for a peer that was asked.
    NotePictureAsk(&asks, 0, 1000);
    EXPECT_FALSE(TakePictureAsk(&asks, 0, 1000));
}

TEST(TransferWire, NamesThatCouldRunAsCodeAreKnownInAnyCaseAndWithWhatTheFileSystemDrops)
{
    // What counts is the last extension after trailing dots and spaces are dropped, so "exe.txt"
    // passes and "run.BAT. ." does not. Unlike in KeptFileName, a leading dot does start an
    // extension here: ".dll" is code. The program's help files are matched by their whole name,
    // which is why "other.hlp" is not.
    struct Case {
        const char *name;
        bool code;
    } cases[] = {
        {"FBVSPCH.DLL", true},
        {"vdk32116.dll", true},
        {"x.Exe", true},
        {"run.BAT. .", true}, // stored as run.BAT
        {"run.cmd ", true},
        {"a.com", true},
        {"s.scr", true},
        {"panel.cpl", true},
        {"ctl.OCX", true},
        {"wave.drv", true},
        {"k.sys", true},
        {"old.pif", true},
        {".dll", true},
        // The program's own files, also those it opens by name alone.
        {"mirvak.hlp", true},
        {"MIRVAK.CNT.", true},
        {"Mirvak32.exe", true},
        {"ctl3d32.DLL", true},
        {"notes.txt", false},
        {"song.wav", false},
        {"x.dllx", false},
        {"x.dl", false},
        {"dll", false},
        {"exe.txt", false},
        {"x.d ll", false},
        {"other.hlp", false},
        {"MIRVAK.INI", false},
        {"MIRVAK.HLP.txt", false},
        {"", false},
        {". .", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.code, IsCodeFileName(c.name)) << c.name;
    EXPECT_FALSE(IsCodeFileName(nullptr));
}

TEST(TransferWire, OneFolderIsOneWhateverTheSpellingOfItsFullPath)
{
    // Both separators are equal, repeated and trailing ones are dropped, and the long-path
    // prefixes are reduced to the plain form. The double separator in front of a server name is
    // kept, since with a single one the path means something else. An empty path equals nothing,
    // not even another empty one.
    struct Case {
        const char *a, *b;
        bool same;
    } cases[] = {
        {"C:\\mirvak", "C:\\mirvak", true},
        {"C:\\mirvak", "c:\\MIRVAK\\", true},
        {"C:/mirvak//", "C:\\mirvak", true},
        {"C:\\Program Files\\\\Mirvak", "c:\\program files\\mirvak", true},
        {"\\\\?\\C:\\mirvak", "C:\\mirvak", true},
        {"\\\\?\\UNC\\server\\share\\m", "\\\\SERVER\\share\\m\\", true},
        {"//server/share", "\\\\server\\share", true},
        {"C:\\", "c:", true},
        {"C:\\mirvak", "C:\\mirvak2", false},
        {"C:\\mirvak", "D:\\mirvak", false},
        {"C:\\mirvak\\sub", "C:\\mirvak", false},
        {"\\\\server\\share", "\\server\\share", false},
        // Letters beyond A to Z are the caller's to fold: "É" and "é" in UTF-8.
        {"C:\\\xC3\x89t\xC3\xA9", "C:\\\xC3\x89T\xC3\x89", false},
        {"", "", false},
        {"", "C:\\", false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.same, SameFolderPath(c.a, c.b)) << c.a << " | " << c.b;
        // The swapped call makes sure that both arguments are reduced in the same way.
        EXPECT_EQ(c.same, SameFolderPath(c.b, c.a)) << c.b << " | " << c.a;
    }
    EXPECT_FALSE(SameFolderPath(nullptr, nullptr));
}

} // namespace
