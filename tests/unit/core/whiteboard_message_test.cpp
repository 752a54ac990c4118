// The whiteboard's small messages, the length and kind checks of received
// ones, and the table of participating peers.
#include <gtest/gtest.h>

#include <vector>

#include "whiteboard/core/wb_message.h"

using namespace wb;

namespace {

// Each row pairs a builder with the exact bytes it must give. Every message opens with its kind (3
// join, 4 leave, 5 undo) and then a 2; the leave stops there, one byte short of the others.
TEST(WhiteboardMessage, SmallMessagesAreExactAndTheLeaveIsShorter)
{
    uint8_t out[8];
    struct Case {
        size_t (*build)(uint8_t *, size_t);
        std::vector<uint8_t> bytes;
    } cases[] = {
        {BuildJoin, {3, 2, 0}},
        {BuildLeave, {4, 2}},
        {BuildUndo, {5, 2, 0}},
    };
    for (const Case &c : cases) {
        // The 0xAA fill makes a stray write visible. Reading out[n] stays in bounds because the
        // longest message is 3 bytes of the 8.
        std::fill(out, out + sizeof(out), 0xAA);
        size_t n = c.build(out, sizeof(out));
        EXPECT_EQ(c.bytes, std::vector<uint8_t>(out, out + n));
        EXPECT_EQ(0xAA, out[n]) << "nothing written past the message";
        EXPECT_EQ(0u, c.build(out, n - 1)) << "a buffer too small is refused";
    }
}

TEST(WhiteboardMessage, ReceivedKindNeedsTheFixedLengthOfItsKind)
{
    // Only the first byte changes between cases, so the kind and the claimed length alone decide
    // the result. Kind 1 needs 40 bytes, kind 2 needs 35, and the rest need 2; a longer message
    // still passes, as 64 bytes of kind 1 do.
    std::vector<uint8_t> m(64, 0);
    struct Case {
        uint8_t kind;
        size_t n;
        uint8_t expected;
    } cases[] = {
        {1, 40, 1}, {1, 39, 0}, {1, 64, 1}, {2, 35, 2}, {2, 34, 0}, {3, 2, 3}, {3, 1, 0},
        {4, 2, 4},  {5, 2, 5},  {5, 1, 0},  {0, 40, 0}, {6, 40, 0}, {255, 40, 0},
    };
    for (const Case &c : cases) {
        m[0] = c.kind;
        EXPECT_EQ(c.expected, ReceivedKind(m.data(), c.n)) << int(c.kind) << " in " << c.n;
    }
    EXPECT_EQ(0, ReceivedKind(nullptr, 40));
    EXPECT_EQ(0, ReceivedKind(m.data(), 0));
}

TEST(WhiteboardMessage, JoinVersionIsASignedByte)
{
    // Bytes from 0x80 up wrap to negatives: 0x80 is 128 - 256 = -128.
    struct Case {
        uint8_t byte;
        int version;
    } cases[] = {{2, 2}, {1, 1}, {3, 3}, {0x7F, 127}, {0x80, -128}, {0xFF, -1}};
    for (const Case &c : cases) {
        uint8_t join[3] = {3, c.byte, 0};
        EXPECT_EQ(c.version, JoinVersion(join, sizeof(join)));
    }
}

TEST(WhiteboardMessage, PointsRoundTripAndStopAtTheFirstUnsetPair)
{
    // The points start at byte 8 and take 4 bytes each, so 40 bytes hold 8 slots. With three
    // points stored, the first unset slot is at 8 + 3 * 4 = 20.
    uint8_t m[40] = {};
    Point in[3] = {{-1, 382}, {560, -32768}, {32767, 0}};
    PutPoints(m, 8, in, 3);
    Point out[8];
    ASSERT_EQ(3u, GetPoints(m, 8, out));
    for (int i = 0; i < 3; i++)
        EXPECT_TRUE(out[i].x == in[i].x && out[i].y == in[i].y) << i;
    // Bytes of the first unset slot: -5000 little-endian.
    EXPECT_EQ(0x78, m[20]);
    EXPECT_EQ(0xEC, m[21]);
    // The buffer still holds three points here, so writing none must overwrite the first slot with
    // the unset pair.
    PutPoints(m, 8, in, 0);
    EXPECT_EQ(0u, GetPoints(m, 8, out));
    // An unset x alone is a point: only the pair ends the list.
    PutPoints(m, 8, in, 3);
    m[8] = 0x78, m[9] = 0xEC;
    EXPECT_EQ(3u, GetPoints(m, 8, out));
}

TEST(WhiteboardSession, APeerIsEnteredOnceInTheFirstEmptySlotAndNeverASeventh)
{
    SessionList list = {};
    // Peers are told apart by address alone; the ints are never given values.
    int peers[8];
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(JOIN_ENTERED, EnterPeer(&list, &peers[i]));
    EXPECT_EQ(JOIN_ALREADY, EnterPeer(&list, &peers[3]));
    EXPECT_EQ(JOIN_FULL, EnterPeer(&list, &peers[6]));
    EXPECT_FALSE(IsMember(&list, &peers[6]));

    EXPECT_TRUE(RemovePeer(&list, &peers[1]));
    EXPECT_FALSE(RemovePeer(&list, &peers[1])) << "a leave from a non-member changes nothing";
    // Slot 1 has just been emptied, so a null peer must not be taken for a match with an empty
    // slot.
    EXPECT_FALSE(RemovePeer(&list, nullptr));
    EXPECT_EQ(JOIN_ENTERED, EnterPeer(&list, &peers[7]));
    EXPECT_EQ(&peers[7], list.slots[1]) << "the first empty slot is taken";
}

} // namespace
