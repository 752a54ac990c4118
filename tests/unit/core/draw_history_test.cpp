// The draw history: the pool of sixteen reused records, the batching of a
// local draw's points into messages, typing, applying a peer's messages
// (hostile ones included), and undo per user.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "whiteboard/core/draw_history.h"
#include "whiteboard/core/wb_options.h"
#include "whiteboard/whiteboard_res.h"

using namespace wb;

namespace {

using Bytes = std::vector<uint8_t>;

struct RenderCall {
    ImageId image;
    const DrawRecord *record;
    uint32_t from, to;
};

// Records what the pool asks of its window.
struct FakeHost : DrawHost {
    std::vector<Bytes> sent;
    std::vector<RenderCall> renders;
    int restores = 0, copies = 0, outOfMemory = 0;
    // Pixels of the picture that filled rectangles with trails covered, by
    // image.
    uint64_t filled[4] = {};
    void Render(ImageId image, const DrawRecord &r, uint32_t from, uint32_t to) override
    {
        renders.push_back({image, &r, from, to});
        if (r.tool != TOOL_RECTANGLE || !r.flags || !r.trails)
            return;
        auto span = [](int a, int b, int limit) {
            int lo = std::max(0, std::min(a, b)), hi = std::min(limit - 1, std::max(a, b));
            return hi >= lo ? uint64_t(hi - lo + 1) : 0;
        };
        for (uint32_t i = from; i < to; i++)
            filled[image] += span(r.points[0].x, r.points[i].x, PICTURE_WIDTH) *
                             span(r.points[0].y, r.points[i].y, PICTURE_HEIGHT);
    }
    void RestoreScreen(const Rect &) override { restores++; }
    void CopyImage(ImageId, ImageId) override { copies++; }
    void Send(const uint8_t *m, uint16_t n) override { sent.emplace_back(m, m + n); }
    void OutOfMemory() override { outOfMemory++; }
    int RendersOf(const DrawRecord *r, ImageId image) const
    {
        int n = 0;
        for (const RenderCall &c : renders)
            n += c.record == r && c.image == image;
        return n;
    }
};

Bytes Points(const std::vector<Point> &v)
{
    uint8_t b[32];
    PutPoints(b, 0, v.data(), v.size());
    return Bytes(b, b + 32);
}

Bytes Points(std::initializer_list<Point> pts) { return Points(std::vector<Point>(pts)); }

Bytes Start(uint8_t tool, const Bytes &points, uint8_t flags = 0, uint8_t size = 1, uint8_t trails = 0,
            uint8_t done = 0, uint8_t colours = 0x01)
{
    Bytes m = {1, 2, flags, size, tool, trails, done, colours};
    m.insert(m.end(), points.begin(), points.end());
    return m;
}

Bytes More(const Bytes &points, uint8_t done)
{
    Bytes m = {2, 2, done};
    m.insert(m.end(), points.begin(), points.end());
    return m;
}

Bytes Typed(uint8_t ch, uint8_t done)
{
    Bytes m(35, 0);
    m[0] = 2, m[1] = 2, m[2] = done, m[7] = ch;
    return m;
}

Bytes TextStart(int16_t x, int16_t y, const std::string &text, uint8_t font = 0, uint8_t sizeIndex = 5)
{
    Bytes m(40, 0);
    m[0] = 1, m[1] = 2, m[3] = font, m[4] = TOOL_TEXT, m[5] = sizeIndex, m[7] = 0x08;
    m[8] = uint8_t(x), m[9] = uint8_t(uint16_t(x) >> 8), m[10] = uint8_t(y), m[11] = uint8_t(uint16_t(y) >> 8);
    for (size_t i = 0; i < text.size() && 12 + i < 40; i++)
        m[12 + i] = uint8_t(text[i]);
    return m;
}

Point P(int x, int y) { return Point{int16_t(x), int16_t(y)}; }

// A local stroke as the drawing area makes it: press, moves, release.
DrawRecord *LocalStroke(DrawHistory *h, uint8_t tool, uint8_t colours, const std::vector<Point> &moves, Point release,
                        uint8_t trails = 0)
{
    DrawRecord *r = NewDrawRecord(h, 1, tool, colours, 0, trails, nullptr);
    h->CurrentDraw = r;
    AddDrawPoint(h, moves[0], r);
    for (size_t i = 1; i < moves.size(); i++) {
        if (IsRubberBand(*r))
            MoveRubberBand(r, moves[i]);
        else
            AddDrawPoint(h, moves[i], r);
        InvalidateDraw(r);
        ComposeDraws(h);
    }
    FinishCurrentDraw(h);
    AddDrawPoint(h, release, r);
    InvalidateDraw(r);
    ComposeDraws(h);
    return r;
}

class History : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(MakeDrawPool(&h, &host));
        // The opening clear that is not sent.
        DrawRecord *clear = NewDrawRecord(&h, 4, TOOL_RECTANGLE, 8, 1, 0, nullptr);
        AddDrawPoint(&h, P(0, 0), clear);
        AddDrawPoint(&h, P(560, 382), clear);
        clear->done = 1;
        ComposeDraws(&h);
        host.sent.clear();
        host.renders.clear();
    }
    void TearDown() override { FreeDrawPool(&h); }

    DrawRecord *Stroke(uint8_t tool, const std::vector<Point> &moves, Point release, uint8_t trails = 0)
    {
        return LocalStroke(&h, tool, 0x01, moves, release, trails);
    }

    DrawRecord *PeerStart(const void *peer, const Bytes &m)
    {
        DrawRecord *r = nullptr;
        ReceiveDrawStart(&h, m.data(), m.size(), peer, &r);
        return r;
    }

    int Chain() const
    {
        int n = 0;
        for (DrawRecord *r = h.OldestDraw; r && n < 100; r = r->next)
            n++;
        return n;
    }

    FakeHost host;
    DrawHistory h;
    int alice = 0, bob = 0;
};

TEST_F(History, PencilPointsGoOutInBatchesOfEight)
{
    struct Case {
        int stored; // points stored before the release
        std::vector<std::pair<int, int>> expected; // (kind, first point) of each message, done on the last
    } cases[] = {
        {1, {{1, 0}}},
        {7, {{1, 0}}},
        {8, {{1, 0}}},
        // The last batch is the eight points that end at the last stored
        // one, some of them sent before.
        {9, {{1, 0}, {2, 1}}},
        {13, {{1, 0}, {2, 5}}},
        {16, {{1, 0}, {2, 8}}},
        {17, {{1, 0}, {2, 8}, {2, 9}}},
        {300, {}}, // checked by count below
    };
    for (const Case &c : cases) {
        host.sent.clear();
        std::vector<Point> moves;
        for (int i = 0; i < c.stored; i++)
            moves.push_back(P(i, 2 * i));
        DrawRecord *r = Stroke(TOOL_PENCIL, moves, P(999, 999));
        ASSERT_EQ(uint32_t(c.stored + 1), r->count) << "the release point is stored too";
        if (c.stored == 300) {
            EXPECT_EQ(1u + 300 / 8 - 1 + 1, host.sent.size());
            EXPECT_EQ(2u, r->blocks) << "a local buffer grows 256 points at a time";
            continue;
        }
        ASSERT_EQ(c.expected.size(), host.sent.size()) << c.stored;
        for (size_t k = 0; k < c.expected.size(); k++) {
            const Bytes &m = host.sent[k];
            bool last = k + 1 == c.expected.size();
            int first = c.expected[k].second;
            if (c.expected[k].first == 1) {
                // A short draw goes out whole, release point included.
                int n = c.stored < 8 ? c.stored + 1 : 8;
                std::vector<Point> pts(moves.begin(), moves.begin() + (n <= c.stored ? n : c.stored));
                if (n > c.stored)
                    pts.push_back(P(999, 999));
                uint8_t b[32];
                PutPoints(b, 0, pts.data(), pts.size());
                EXPECT_EQ(Start(TOOL_PENCIL, Bytes(b, b + 32), 0, 1, 0, last ? 1 : 0), m) << c.stored;
            } else {
                uint8_t b[32];
                PutPoints(b, 0, r->points + first, c.stored - first < 8 ? c.stored - first : 8);
                EXPECT_EQ(More(Bytes(b, b + 32), last ? 1 : 0), m) << c.stored;
            }
        }
    }
}

// Thirteen stored points: points 0-7 go out as the ninth comes; the
// release sends points 5-12 with the done flag and keeps its own point.  A
// copy that receives them stores each point once.
TEST_F(History, TheLastBatchEndsAtTheLastStoredPointAndIsDrawnOnceByAPeer)
{
    std::vector<Point> moves;
    for (int i = 0; i < 13; i++)
        moves.push_back(P(10 + 10 * i, 150 + 3 * (i % 3)));
    Stroke(TOOL_PENCIL, moves, P(200, 200));
    auto le = [](Bytes *m, Point p) {
        m->insert(m->end(), {uint8_t(p.x), uint8_t(uint16_t(p.x) >> 8), uint8_t(p.y), uint8_t(uint16_t(p.y) >> 8)});
    };
    Bytes start = {1, 2, 0, 1, 13, 0, 0, 0x01}, last = {2, 2, 1};
    for (int i = 0; i < 8; i++)
        le(&start, moves[size_t(i)]);
    for (int i = 5; i < 13; i++)
        le(&last, moves[size_t(i)]);
    ASSERT_EQ(2u, host.sent.size());
    EXPECT_EQ(start, host.sent[0]);
    EXPECT_EQ(last, host.sent[1]);

    struct Case {
        const char *what;
        Bytes last;
        bool done;
    } cases[] = {
        {"eight points ending at the last", host.sent[1], false},
        // An earlier copy of ours sent only the points not sent before.
        {"only the new points", More(Points({moves[8], moves[9], moves[10], moves[11], moves[12]}), 1), true},
    };
    for (const Case &c : cases) {
        DrawRecord *r = PeerStart(&bob, host.sent[0]);
        ASSERT_TRUE(r);
        DrawRecord *got = nullptr;
        EXPECT_EQ(RECEIVE_APPLIED, ReceiveMorePoints(&h, c.last.data(), c.last.size(), &bob, &got));
        ASSERT_EQ(r, got);
        ASSERT_EQ(13u, r->count) << c.what << ": a repeated point would be drawn twice";
        for (size_t i = 0; i < 13; i++)
            EXPECT_TRUE(r->points[i].x == moves[i].x && r->points[i].y == moves[i].y) << c.what << " " << i;
        EXPECT_EQ(c.done, r->done != 0) << c.what << ": only a batch of fewer than eight ends the draw";
    }
}

// The limit of skipping the repeated points of a last batch: the wire
// cannot tell a retrace from a repeat.  A stroke of 16 stored points whose
// points 8-10 retrace points 5-7 (a small triangle drawn twice) sends them
// in its last batch with the done flag; they match the record's last
// points, so the peer skips them and never draws the segment from point 7
// back to point 8, which the sender drew.
TEST_F(History, AStrokeRetracingItsLastPointsAtAMultipleOfEightLosesTheRetracedSegmentAtAPeer)
{
    const Point a = P(100, 100), b = P(120, 100), c = P(110, 80);
    std::vector<Point> moves = {P(10, 10), P(20, 20), P(30, 30), P(40, 40), P(50, 50), a, b, c, a, b, c};
    for (int i = 0; i < 5; i++)
        moves.push_back(P(150 + 10 * i, 150));
    ASSERT_EQ(16u, moves.size());
    DrawRecord *mine = Stroke(TOOL_PENCIL, moves, P(300, 300));
    ASSERT_EQ(17u, mine->count);
    ASSERT_EQ(2u, host.sent.size()) << "points 0-7, then 8-15 with the done flag";

    DrawRecord *r = PeerStart(&bob, host.sent[0]);
    ASSERT_TRUE(r);
    DrawRecord *got = nullptr;
    ReceiveMorePoints(&h, host.sent[1].data(), host.sent[1].size(), &bob, &got);
    ASSERT_EQ(13u, r->count) << "the retrace taken for a repeat";
    std::vector<Point> kept(moves.begin(), moves.begin() + 8);
    kept.insert(kept.end(), moves.begin() + 11, moves.end());
    for (size_t i = 0; i < kept.size(); i++)
        EXPECT_TRUE(r->points[i].x == kept[i].x && r->points[i].y == kept[i].y) << i;
}

TEST_F(History, RubberBandRectangleGoesOutWholeAtTheRelease)
{
    DrawRecord *r = Stroke(TOOL_RECTANGLE, {P(10, 10), P(50, 40), P(80, 60), P(90, 70)}, P(91, 71));
    ASSERT_EQ(1u, host.sent.size());
    EXPECT_EQ(Start(TOOL_RECTANGLE, Points({P(10, 10), P(90, 70), P(91, 71)}), 0, 1, 0, 1), host.sent[0])
        << "start, last end and release point; the previous end held for repainting is not sent";
    EXPECT_EQ(3u, r->count);
    // A press and release without a move: the two points, done, at once.
    host.sent.clear();
    Stroke(TOOL_LINE, {P(5, 5)}, P(5, 5));
    ASSERT_EQ(1u, host.sent.size());
    EXPECT_EQ(Start(TOOL_LINE, Points({P(5, 5), P(5, 5)}), 0, 1, 0, 1), host.sent[0]);
}

TEST_F(History, SeventeenDrawsReuseTheFirstRecordAndBakeIt)
{
    DrawRecord *first = Stroke(TOOL_PENCIL, {P(1, 1), P(2, 2)}, P(3, 3));
    for (int i = 0; i < 15; i++)
        Stroke(TOOL_PENCIL, {P(i, 10), P(i, 20)}, P(i, 30));
    EXPECT_EQ(0, host.RendersOf(first, BASE_IMAGE));
    DrawRecord *seventeenth = Stroke(TOOL_PENCIL, {P(100, 1), P(100, 2)}, P(100, 3));
    EXPECT_EQ(first, seventeenth) << "the oldest done record is reused";
    EXPECT_EQ(16, Chain()) << "the pool never grows";
    EXPECT_EQ(h.NewestDraw, seventeenth);
    // The record's old stroke was rendered onto the base image before reuse:
    // the render calls on BASE_IMAGE came while it still held the old draw.
    int baked = 0;
    for (const RenderCall &c : host.renders)
        baked += c.image == BASE_IMAGE;
    EXPECT_GE(baked, 1);
    DrawRecord *undone = nullptr;
    EXPECT_EQ(UNDO_UNDONE, UndoDraw(&h, nullptr, &undone));
    EXPECT_EQ(seventeenth, undone);
    EXPECT_EQ(UNDO_REDONE, UndoDraw(&h, nullptr, &undone));
    EXPECT_FALSE(seventeenth->undone);
}

TEST_F(History, UndoIsPerUserAndAnOldDrawCannotBeUndone)
{
    Stroke(TOOL_PENCIL, {P(1, 1), P(2, 2)}, P(3, 3));
    DrawRecord *bobs = PeerStart(&bob, Start(TOOL_LINE, Points({P(0, 0), P(9, 9)})));
    ASSERT_TRUE(bobs);
    DrawRecord *r = nullptr;
    EXPECT_EQ(UNDO_NO_RECORD, UndoDraw(&h, &alice, &r)) << "a peer without a draw changes nothing";
    EXPECT_FALSE(RebuildPending(&h));
    EXPECT_EQ(UNDO_UNDONE, UndoDraw(&h, &bob, &r));
    EXPECT_EQ(bobs, r);
    EXPECT_TRUE(ContinueRebuild(&h, 0xFFFFFFFFu));
    EXPECT_EQ(2, host.copies) << "the committed image rebuilt from the base, the screen from it";
    EXPECT_FALSE(h.CurrentDraw->undone) << "the local draw stays";

    // Sixteen further draws of a peer push the local draw out of the pool.
    for (int i = 0; i < 16; i++)
        PeerStart(&alice, Start(TOOL_PENCIL, Points({P(i, i), P(i + 1, i)})));
    EXPECT_EQ(nullptr, h.CurrentDraw);
    EXPECT_EQ(UNDO_NO_RECORD, UndoDraw(&h, nullptr, &r));
}

TEST_F(History, TextIsTypedSentAndEnded)
{
    DrawRecord *t = NewTextRecord(&h, 0x10, 1, 3, STYLE_BOLD, P(20, 30), nullptr);
    h.CurrentDraw = t;
    TypeTextChar(&h, 8, t);
    EXPECT_TRUE(host.sent.empty()) << "backspace in an empty line sends nothing";
    TypeTextChar(&h, 'H', t);
    TypeTextChar(&h, 'i', t);
    ASSERT_EQ(2u, host.sent.size());
    Bytes start(40, 0);
    start[0] = 1, start[1] = 2, start[2] = STYLE_BOLD, start[3] = 1, start[4] = TOOL_TEXT, start[5] = 3;
    start[7] = 0x10, start[8] = 20, start[10] = 30, start[12] = 'H';
    EXPECT_EQ(start, host.sent[0]) << "position and the first character";
    EXPECT_EQ(Typed('i', 0), host.sent[1]);
    TypeTextChar(&h, 8, t);
    EXPECT_EQ(Typed(8, 0), host.sent[2]);
    EXPECT_EQ(1u, TextLength(*t));

    // A return starts the next line one text height lower; nothing is sent
    // for the return itself, but the old line is ended.
    DrawRecord *line = TypeTextChar(&h, 13, t);
    ASSERT_TRUE(line && line != t);
    EXPECT_EQ(h.CurrentDraw, line);
    EXPECT_EQ(30 + TextHeights[3], line->points[0].y);
    EXPECT_EQ(20, line->points[0].x);
    ASSERT_EQ(4u, host.sent.size());
    EXPECT_EQ(Typed(0, 1), host.sent[3]);
    EXPECT_TRUE(t->done);

    // Ending an empty line sends a draw start of an empty text; ending twice
    // sends nothing more.
    FinishCurrentDraw(&h);
    ASSERT_EQ(5u, host.sent.size());
    EXPECT_EQ(1, host.sent[4][0]);
    EXPECT_EQ(0, host.sent[4][12]);
    EXPECT_EQ(1, host.sent[4][6]) << "done";
    FinishCurrentDraw(&h);
    EXPECT_EQ(5u, host.sent.size());
}

TEST_F(History, PeerMessagesBuildTheSendersRecord)
{
    DrawRecord *r = PeerStart(&bob, Start(TOOL_BRUSH, Points({P(1, 1), P(2, 2), P(3, 3)}), 1, 6, 1, 0, 0x23));
    ASSERT_TRUE(r);
    EXPECT_EQ(3u, r->count);
    EXPECT_EQ(6, r->size);
    EXPECT_EQ(0x23, r->colours);
    EXPECT_EQ(&bob, r->owner);
    Bytes more = More(Points({P(4, 4), P(5, 5)}), 1);
    DrawRecord *got = nullptr;
    EXPECT_EQ(RECEIVE_APPLIED, ReceiveMorePoints(&h, more.data(), more.size(), &bob, &got));
    EXPECT_EQ(r, got);
    EXPECT_EQ(5u, r->count);
    EXPECT_TRUE(r->done) << "a done message with fewer than eight points ends the draw";
    EXPECT_EQ(RECEIVE_DROPPED, ReceiveMorePoints(&h, more.data(), more.size(), &alice, &got))
        << "more points from a sender without a draw are dropped";

    // A peer's text: the start carries the first characters, typed ones follow.
    DrawRecord *t = PeerStart(&alice, TextStart(5, 6, "ab"));
    ASSERT_TRUE(t);
    EXPECT_EQ(std::string("ab"), std::string(t->text));
    Bytes typed = Typed('c', 0);
    ReceiveMorePoints(&h, typed.data(), typed.size(), &alice, &got);
    EXPECT_EQ(std::string("abc"), std::string(t->text));
    typed = Typed(0, 1);
    ReceiveMorePoints(&h, typed.data(), typed.size(), &alice, &got);
    EXPECT_EQ(std::string("abc"), std::string(t->text)) << "the end of an entry changes nothing";
    EXPECT_TRUE(host.sent.empty()) << "nothing is sent for a peer's record";
}

TEST_F(History, HostileDrawMessagesAreDropped)
{
    struct Case {
        const char *what;
        Bytes m;
    } cases[] = {
        {"short draw start", Bytes(20, 1)},
        {"unknown tool", Start(6, Points({P(0, 0), P(5, 5)}))},
        {"tool zero", Start(0, Points({P(0, 0)}))},
        {"brush shape 7", Start(TOOL_BRUSH, Points({P(0, 0)}), 1, 7)},
        {"font 4", TextStart(0, 0, "x", 4, 5)},
        {"text size 11", TextStart(0, 0, "x", 0, 11)},
        {"text size 255", TextStart(0, 0, "x", 0, 255)},
    };
    for (const Case &c : cases) {
        DrawRecord *r = nullptr;
        EXPECT_EQ(RECEIVE_DROPPED, ReceiveDrawStart(&h, c.m.data(), c.m.size(), &bob, &r)) << c.what;
        EXPECT_EQ(nullptr, FindPeerDraw(&h, &bob)) << c.what;
    }
    Bytes more = More(Points({P(1, 1)}), 0);
    DrawRecord *r = nullptr;
    PeerStart(&bob, Start(TOOL_PENCIL, Points({P(0, 0)})));
    EXPECT_EQ(RECEIVE_DROPPED, ReceiveMorePoints(&h, more.data(), 34, &bob, &r)) << "one byte short";

    // A text with no NUL ends at the message's end.
    Bytes m = TextStart(0, 0, std::string(28, 'z'));
    DrawRecord *t = PeerStart(&alice, m);
    ASSERT_TRUE(t);
    EXPECT_EQ(28u, TextLength(*t));
}

TEST_F(History, APeerCannotGrowADrawWithoutEnd)
{
    DrawRecord *r = PeerStart(&bob, Start(TOOL_PENCIL, Points({P(0, 0)})));
    Bytes more = More(Points({P(1, 1), P(2, 2), P(3, 3), P(4, 4), P(5, 5), P(6, 6), P(7, 7), P(8, 8)}), 0);
    DrawRecord *got = nullptr;
    for (int i = 0; i < MAX_DRAW_POINTS / 8 + 10; i++)
        ReceiveMorePoints(&h, more.data(), more.size(), &bob, &got);
    EXPECT_EQ(uint32_t(MAX_DRAW_POINTS), r->count);

    DrawRecord *t = PeerStart(&alice, TextStart(0, 0, "a"));
    Bytes typed(35, 0);
    typed[0] = 2, typed[1] = 2;
    for (int i = 7; i < 35; i++)
        typed[i] = 'x';
    for (int i = 0; i < MAX_TEXT_CHARS / 28 + 10; i++)
        ReceiveMorePoints(&h, typed.data(), typed.size(), &alice, &got);
    EXPECT_EQ(uint32_t(MAX_TEXT_CHARS), t->count);
}

// A local draw that reached its cap takes no more, but its end still goes
// out as at any other release.
TEST_F(History, TheCapsStillSendADrawsEnd)
{
    DrawRecord *r = NewDrawRecord(&h, 1, TOOL_PENCIL, 1, 0, 0, nullptr);
    h.CurrentDraw = r;
    for (int i = 0; i < MAX_DRAW_POINTS + 20; i++)
        AddDrawPoint(&h, P(i % 500, i / 500), r);
    EXPECT_EQ(uint32_t(MAX_DRAW_POINTS), r->count);
    size_t before = host.sent.size();
    FinishCurrentDraw(&h);
    AddDrawPoint(&h, P(1, 1), r);
    ASSERT_EQ(before + 1, host.sent.size()) << "the release sends the last batch";
    uint8_t b[32];
    PutPoints(b, 0, r->points + MAX_DRAW_POINTS - 8, 8);
    EXPECT_EQ(More(Bytes(b, b + 32), 1), host.sent.back());

    DrawRecord *t = NewTextRecord(&h, 0x10, 0, 5, 0, P(5, 5), nullptr);
    h.CurrentDraw = t;
    for (int i = 0; i < MAX_TEXT_CHARS + 5; i++)
        TypeTextChar(&h, 'a', t);
    EXPECT_EQ(uint32_t(MAX_TEXT_CHARS), t->count);
    host.sent.clear();
    FinishCurrentDraw(&h);
    ASSERT_EQ(1u, host.sent.size()) << "the end of the entry";
    EXPECT_EQ(Typed(0, 1), host.sent[0]);
}

// A peer's filled rectangles with trails from the corner to the far one,
// over and over: every point fills the whole picture.  A redraw step, and
// the baking of the record when the pool lets it go, paint about their
// budget's worth of pixels, however few the points.
TEST_F(History, RedrawAndBakeStepsAreBoundedByTheAreaTheyPaint)
{
    const uint64_t step = 4000000, area = uint64_t(PICTURE_WIDTH) * PICTURE_HEIGHT;
    std::vector<Point> corners(7, P(560, 382));
    corners.insert(corners.begin(), P(0, 0));
    uint8_t b[32];
    PutPoints(b, 0, corners.data(), 8);
    DrawRecord *heavy = PeerStart(&bob, Start(TOOL_RECTANGLE, Bytes(b, b + 32), 1, 1, 1));
    ASSERT_TRUE(heavy);
    Bytes more = More(Points({P(560, 382), P(560, 382), P(560, 382), P(560, 382), P(560, 382), P(560, 382),
                              P(560, 382), P(560, 382)}),
                      0);
    DrawRecord *got = nullptr;
    for (int i = 0; i < 499; i++)
        ReceiveMorePoints(&h, more.data(), more.size(), &bob, &got);
    Bytes end = More(Points({P(560, 382)}), 1);
    ReceiveMorePoints(&h, end.data(), end.size(), &bob, &got);
    ASSERT_EQ(4001u, heavy->count);
    ComposeDraws(&h);

    // Another peer's draw is undone: the redraw paints the heavy one again.
    PeerStart(&alice, Start(TOOL_LINE, Points({P(0, 0), P(9, 9)})));
    DrawRecord *r = nullptr;
    ASSERT_EQ(UNDO_UNDONE, UndoDraw(&h, &alice, &r));
    auto filled = [&] { return host.filled[0] + host.filled[1] + host.filled[2] + host.filled[3]; };
    int steps = 0;
    for (bool done = false; !done;) {
        uint64_t at = filled();
        done = ContinueRebuild(&h, uint32_t(step));
        EXPECT_LE(filled() - at, step + area) << "step " << steps;
        ASSERT_LT(++steps, 100000);
    }
    EXPECT_GT(steps, 100);

    // Sixteen new draws push it out of the pool: the reuse paints none of
    // it; later steps bake it in, a step's worth at a time.
    uint64_t baked = host.filled[BASE_IMAGE];
    for (int i = 0; i < 16; i++)
        PeerStart(&alice, Start(TOOL_PENCIL, Points({P(i, 0), P(i, 5)})));
    EXPECT_EQ(baked, host.filled[BASE_IMAGE]) << "the reuse";
    EXPECT_TRUE(RebuildPending(&h));
    for (bool done = false; !done;) {
        uint64_t at = host.filled[BASE_IMAGE];
        done = ContinueRebuild(&h, uint32_t(step));
        EXPECT_LE(host.filled[BASE_IMAGE] - at, step + area);
        ASSERT_LT(++steps, 100000);
    }
    EXPECT_EQ(baked + 4000 * area, host.filled[BASE_IMAGE]) << "all of it, once";
}

TEST_F(History, APeersClearMarksEveryRecordDoneAndIsUndoneByName)
{
    DrawRecord *mine = NewDrawRecord(&h, 1, TOOL_PENCIL, 1, 0, 0, nullptr);
    h.CurrentDraw = mine;
    for (int i = 0; i < 13; i++)
        AddDrawPoint(&h, P(i, 1), mine);
    ASSERT_EQ(1u, host.sent.size()) << "points 0-7 went out with the ninth";
    PeerStart(&alice, Start(TOOL_PENCIL, Points({P(0, 0), P(1, 1)})));
    Bytes clear = Start(TOOL_RECTANGLE, Points({P(0, 0), P(560, 382)}), 1, 4, 0, 1, 0x08);
    DrawRecord *r = nullptr;
    EXPECT_EQ(RECEIVE_CLEAR, ReceiveDrawStart(&h, clear.data(), clear.size(), &bob, &r));
    for (DrawRecord *each = h.OldestDraw; each; each = each->next)
        EXPECT_TRUE(each->done);
    EXPECT_EQ(8u, mine->count) << "the local draw it stopped keeps what the peers have";
    FinishCurrentDraw(&h);
    EXPECT_EQ(1u, host.sent.size()) << "and sends nothing more";
    EXPECT_TRUE(IsClearDraw(*r));
    // Not a clear: one field off.
    Bytes notClear = Start(TOOL_RECTANGLE, Points({P(0, 0), P(560, 381)}), 1, 4, 0, 1, 0x08);
    EXPECT_EQ(RECEIVE_APPLIED, ReceiveDrawStart(&h, notClear.data(), notClear.size(), &bob, &r));
    EXPECT_FALSE(IsClearDraw(*r));
}

TEST_F(History, TheDrawsOfAClosedConnectionAreNotFoundForItsSuccessor)
{
    PeerStart(&bob, Start(TOOL_PENCIL, Points({P(0, 0), P(1, 1)})));
    DisownPeerDraws(&h, &bob);
    DrawRecord *r = nullptr;
    EXPECT_EQ(UNDO_NO_RECORD, UndoDraw(&h, &bob, &r)) << "a new connection record at the same address";
    Bytes more = More(Points({P(1, 1)}), 0);
    EXPECT_EQ(RECEIVE_DROPPED, ReceiveMorePoints(&h, more.data(), more.size(), &bob, &r));
}

TEST_F(History, ComposeRendersOnlyNewPointsAndRubberBandsOnTheScreenAlone)
{
    DrawRecord *r = NewDrawRecord(&h, 1, TOOL_PENCIL, 1, 0, 0, nullptr);
    h.CurrentDraw = r;
    AddDrawPoint(&h, P(0, 0), r);
    AddDrawPoint(&h, P(1, 0), r);
    AddDrawPoint(&h, P(2, 0), r);
    host.renders.clear();
    ComposeDraws(&h);
    ASSERT_EQ(2u, host.renders.size());
    EXPECT_EQ(COMMITTED_IMAGE, host.renders[0].image);
    EXPECT_EQ(1u, host.renders[0].from);
    EXPECT_EQ(3u, host.renders[0].to);
    host.renders.clear();
    AddDrawPoint(&h, P(3, 0), r);
    ComposeDraws(&h);
    ASSERT_EQ(2u, host.renders.size());
    EXPECT_EQ(3u, host.renders[1].from) << "incremental";

    DrawRecord *band = NewDrawRecord(&h, 1, TOOL_LINE, 1, 0, 0, nullptr);
    h.CurrentDraw = band;
    AddDrawPoint(&h, P(0, 0), band);
    MoveRubberBand(band, P(30, 30));
    Rect area = InvalidateDraw(band);
    EXPECT_EQ(-1, area.left) << "widened by half the pen width plus one";
    EXPECT_EQ(31, area.right);
    host.renders.clear();
    int restores = host.restores;
    ComposeDraws(&h);
    EXPECT_EQ(restores + 1, host.restores);
    ASSERT_EQ(1u, host.renders.size());
    EXPECT_EQ(SCREEN_IMAGE, host.renders[0].image) << "a rubber band in progress is not committed";
}

// The pictures as grids of marks: each draw paints its pixels with its
// colours byte, so that a test reads which draw shows where.  Freehand
// strokes and lines are painted along their segments, shapes as the
// outline of their box, brush shapes as their point and texts as a bar of
// one mark per character.
struct PictureHost : DrawHost {
    std::vector<uint8_t> image[4];
    std::vector<Bytes> sent;
    uint64_t work = 0; // pixels plotted and characters drawn
    uint64_t model = 0; // the work of the points drawn, as the pool counts it

    PictureHost()
    {
        for (auto &i : image)
            i.assign(PICTURE_WIDTH * PICTURE_HEIGHT, 0);
    }
    void Plot(ImageId im, int x, int y, uint8_t mark)
    {
        work++;
        if (x >= 0 && y >= 0 && x < PICTURE_WIDTH && y < PICTURE_HEIGHT)
            image[im][size_t(y) * PICTURE_WIDTH + size_t(x)] = mark;
    }
    void Segment(ImageId im, Point a, Point b, uint8_t mark)
    {
        int64_t dx = b.x - a.x, dy = b.y - a.y;
        int64_t steps = std::max(std::abs(dx), std::abs(dy));
        for (int64_t k = 0; k <= steps; k++)
            Plot(im, int(a.x + (steps ? dx * k / steps : 0)), int(a.y + (steps ? dy * k / steps : 0)), mark);
    }
    void Render(ImageId im, const DrawRecord &r, uint32_t from, uint32_t to) override
    {
        uint8_t mark = r.colours;
        if (r.tool == TOOL_TEXT) {
            for (size_t i = 0; i < TextLength(r); i++)
                Plot(im, r.points[0].x + int(i), r.points[0].y, mark);
            work += r.count + 1;
            return;
        }
        for (uint32_t i = from; i < to; i++)
            model += PointWork(r, i);
        for (uint32_t i = from; i < to; i++) {
            Point p = r.points[i], o = r.points[0];
            switch (r.tool) {
            case TOOL_BRUSH: Plot(im, p.x, p.y, mark); break;
            case TOOL_LINE: Segment(im, o, p, mark); break;
            case TOOL_RECTANGLE:
            case TOOL_ELLIPSE:
                Segment(im, o, Point{p.x, o.y}, mark);
                Segment(im, Point{p.x, o.y}, p, mark);
                Segment(im, p, Point{o.x, p.y}, mark);
                Segment(im, Point{o.x, p.y}, o, mark);
                break;
            case TOOL_PENCIL:
                if (i > 0)
                    Segment(im, r.points[i - 1], p, mark);
                break;
            default: break;
            }
        }
    }
    void RestoreScreen(const Rect &a) override
    {
        for (int y = std::max(0, int(a.top)); y < std::min(int(PICTURE_HEIGHT), int(a.bottom)); y++)
            for (int x = std::max(0, int(a.left)); x < std::min(int(PICTURE_WIDTH), int(a.right)); x++)
                image[SCREEN_IMAGE][size_t(y) * PICTURE_WIDTH + size_t(x)] =
                    image[COMMITTED_IMAGE][size_t(y) * PICTURE_WIDTH + size_t(x)];
    }
    void CopyImage(ImageId to, ImageId from) override { image[to] = image[from]; }
    void Send(const uint8_t *m, uint16_t n) override { sent.emplace_back(m, m + n); }
    int Count(ImageId im, uint8_t mark) const
    {
        int n = 0;
        for (uint8_t v : image[im])
            n += v == mark;
        return n;
    }
};

// The opening clear that is not sent, as the WhiteSlate makes it.
void OpeningClear(DrawHistory *h)
{
    DrawRecord *clear = NewDrawRecord(h, 4, TOOL_RECTANGLE, 8, 1, 0, nullptr);
    AddDrawPoint(h, P(0, 0), clear);
    AddDrawPoint(h, P(560, 382), clear);
    clear->done = 1;
    ComposeDraws(h);
}

class Picture : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(MakeDrawPool(&h, &host));
        OpeningClear(&h);
    }
    void TearDown() override { FreeDrawPool(&h); }

    void Peer(const void *peer, const Bytes &m)
    {
        DrawRecord *r = nullptr;
        if (m[0] == 1)
            ReceiveDrawStart(&h, m.data(), m.size(), peer, &r);
        else if (m[0] == 2)
            ReceiveMorePoints(&h, m.data(), m.size(), peer, &r);
        else if (m[0] == 5)
            UndoDraw(&h, peer, &r);
        if (r)
            InvalidateDraw(r);
        ComposeDraws(&h);
        ContinueRebuild(&h, 0xFFFFFFFFu);
    }

    // Sixteen long freehand strokes of four peers, the pool full: a redraw
    // of them takes many steps.
    void FillWithHeavyDraws()
    {
        const void *owners[4] = {&ann, &ben, &others[0], &others[1]};
        for (int i = 0; i < DRAW_POOL_SIZE; i++) {
            const void *owner = owners[i % 4];
            Bytes start = Start(TOOL_PENCIL, Points({P(i, 0)}), 0, 1, 0, 0, uint8_t(0x10 + i));
            Peer(owner, start);
            for (int k = 0; k < 250; k++)
                Peer(owner, More(Points({P(i, k * 8 % 380), P(i + 20, k % 380), P(i, 0), P(i + 1, 1), P(i, 2),
                                         P(i, 3), P(i, 4), P(i, 5)}),
                                 0));
        }
    }

    // A peer's message as it arrives: drawn, the redraw left to its steps.
    void Arrives(const void *peer, const Bytes &m)
    {
        DrawRecord *r = nullptr;
        ReceiveDrawStart(&h, m.data(), m.size(), peer, &r);
        ASSERT_TRUE(r);
        InvalidateDraw(r);
        ComposeDraws(&h);
    }

    PictureHost host;
    DrawHistory h;
    int ann = 0, ben = 0, others[2] = {};
};

// The work of one redraw step in these tests.
const uint32_t kStep = 200000;

TEST_F(Picture, UnfinishedTextsShowTogetherAndStayOffTheCommittedPicture)
{
    Bytes anns = TextStart(10, 10, "hello");
    anns[7] = 0x11;
    Peer(&ann, anns);
    EXPECT_EQ(5, host.Count(SCREEN_IMAGE, 0x11));
    EXPECT_EQ(0, host.Count(COMMITTED_IMAGE, 0x11));

    Bytes bens = TextStart(10, 50, "bye");
    bens[7] = 0x22;
    Peer(&ben, bens);
    EXPECT_EQ(5, host.Count(SCREEN_IMAGE, 0x11)) << "another peer's text does not wipe the first";
    EXPECT_EQ(3, host.Count(SCREEN_IMAGE, 0x22));

    DrawRecord *mine = NewTextRecord(&h, 0x33, 0, 5, 0, P(10, 90), nullptr);
    h.CurrentDraw = mine;
    TypeTextChar(&h, 'x', mine);
    ComposeDraws(&h);
    EXPECT_EQ(5, host.Count(SCREEN_IMAGE, 0x11)) << "nor does a local entry";
    EXPECT_EQ(3, host.Count(SCREEN_IMAGE, 0x22));
    EXPECT_EQ(1, host.Count(SCREEN_IMAGE, 0x33));

    // A local stroke after the entry: its release commits it and the ended
    // entry, never the peers' unfinished texts.
    DrawRecord *stroke = NewDrawRecord(&h, 1, TOOL_PENCIL, 0x44, 0, 0, nullptr);
    h.CurrentDraw = stroke;
    AddDrawPoint(&h, P(100, 200), stroke);
    AddDrawPoint(&h, P(150, 200), stroke);
    FinishCurrentDraw(&h);
    AddDrawPoint(&h, P(150, 200), stroke);
    InvalidateDraw(stroke);
    ComposeDraws(&h);
    EXPECT_EQ(0, host.Count(COMMITTED_IMAGE, 0x11));
    EXPECT_EQ(0, host.Count(COMMITTED_IMAGE, 0x22));
    EXPECT_EQ(1, host.Count(COMMITTED_IMAGE, 0x33));
    EXPECT_EQ(51, host.Count(COMMITTED_IMAGE, 0x44));
    EXPECT_EQ(51, host.Count(SCREEN_IMAGE, 0x44));
    EXPECT_EQ(5, host.Count(SCREEN_IMAGE, 0x11));

    // What a peer deletes goes from the screen; its end of entry commits
    // the text as it stands.
    Peer(&ann, Typed(8, 0));
    EXPECT_EQ(4, host.Count(SCREEN_IMAGE, 0x11));
    Peer(&ann, Typed(0, 1));
    EXPECT_TRUE(FindPeerDraw(&h, &ann)->done) << "the end of the entry ends the peer's draw";
    EXPECT_EQ(4, host.Count(COMMITTED_IMAGE, 0x11));
    EXPECT_EQ(4, host.Count(SCREEN_IMAGE, 0x11));
    EXPECT_EQ(3, host.Count(SCREEN_IMAGE, 0x22));
}

TEST_F(Picture, ARubberBandStaysOnTheScreenWhileAPeerDraws)
{
    DrawRecord *band = NewDrawRecord(&h, 1, TOOL_LINE, 0x55, 0, 0, nullptr);
    h.CurrentDraw = band;
    AddDrawPoint(&h, P(10, 10), band);
    MoveRubberBand(band, P(60, 10));
    InvalidateDraw(band);
    ComposeDraws(&h);
    EXPECT_EQ(51, host.Count(SCREEN_IMAGE, 0x55));
    Bytes stroke = Start(TOOL_PENCIL, Points({P(10, 100), P(60, 100)}), 0, 1, 0, 0, 0x66);
    Peer(&ann, stroke);
    EXPECT_EQ(51, host.Count(SCREEN_IMAGE, 0x55)) << "the band is drawn again after its area is restored";
    EXPECT_EQ(0, host.Count(COMMITTED_IMAGE, 0x55));
    MoveRubberBand(band, P(10, 60));
    InvalidateDraw(band);
    ComposeDraws(&h);
    EXPECT_EQ(51, host.Count(SCREEN_IMAGE, 0x55)) << "the old end is wiped";
    EXPECT_EQ(51, host.Count(SCREEN_IMAGE, 0x66));
    FinishCurrentDraw(&h);
    AddDrawPoint(&h, P(10, 60), band);
    InvalidateDraw(band);
    ComposeDraws(&h);
    EXPECT_EQ(51, host.Count(COMMITTED_IMAGE, 0x55)) << "the release commits the band where it ends";
    EXPECT_EQ(51, host.Count(SCREEN_IMAGE, 0x55));
}

// The messages of a local drawing, replayed as a peer's, make the same
// picture: what the peers see is what the user drew.
TEST_F(Picture, ALocalDrawingReplayedAsAPeersGivesTheSamePicture)
{
    PictureHost peerHost;
    DrawHistory peer;
    ASSERT_TRUE(MakeDrawPool(&peer, &peerHost));
    OpeningClear(&peer);
    // Each released where the mouse last moved, as a mouse does.
    auto draw = [&](uint8_t tool, uint8_t colours, const std::vector<Point> &moves) {
        LocalStroke(&h, tool, colours, moves, moves.back());
    };
    std::vector<Point> curve;
    for (int i = 0; i < 13; i++)
        curve.push_back(P(20 + 10 * i, 100 + (i - 6) * (i - 6) * 3));
    draw(TOOL_PENCIL, 0x11, curve);
    std::vector<Point> longer;
    for (int i = 0; i < 21; i++)
        longer.push_back(P(300 + i * 5, 300 - (i % 5) * 9));
    draw(TOOL_PENCIL, 0x22, longer);
    draw(TOOL_RECTANGLE, 0x33, {P(50, 200), P(90, 240), P(120, 260)});
    DrawRecord *text = NewTextRecord(&h, 0x44, 0, 5, 0, P(200, 20), nullptr);
    h.CurrentDraw = text;
    for (uint8_t ch : std::string("Hi\rthere"))
        TypeTextChar(&h, ch, h.CurrentDraw);
    FinishCurrentDraw(&h);
    InvalidateDraw(h.CurrentDraw);
    ComposeDraws(&h);
    draw(TOOL_LINE, 0x55, {P(400, 30), P(500, 90)});
    // The line is undone again.
    uint8_t undo[UNDO_SIZE];
    BuildUndo(undo, sizeof(undo));
    host.sent.push_back(Bytes(undo, undo + UNDO_SIZE));
    DrawRecord *r = nullptr;
    UndoDraw(&h, nullptr, &r);
    ContinueRebuild(&h, 0xFFFFFFFFu);

    for (const Bytes &m : host.sent) {
        DrawRecord *got = nullptr;
        if (m[0] == 1)
            ReceiveDrawStart(&peer, m.data(), m.size(), &ann, &got);
        else if (m[0] == 2)
            ReceiveMorePoints(&peer, m.data(), m.size(), &ann, &got);
        else
            UndoDraw(&peer, &ann, &got);
        if (got)
            InvalidateDraw(got);
        ComposeDraws(&peer);
        ContinueRebuild(&peer, 0xFFFFFFFFu);
    }
    EXPECT_EQ(0, host.Count(COMMITTED_IMAGE, 0x55)) << "undone";
    EXPECT_GT(host.Count(COMMITTED_IMAGE, 0x44), 0);
    EXPECT_TRUE(host.image[COMMITTED_IMAGE] == peerHost.image[COMMITTED_IMAGE]);
    EXPECT_TRUE(host.image[SCREEN_IMAGE] == peerHost.image[SCREEN_IMAGE]);
    FreeDrawPool(&peer);
}

// A burst of a peer's undos costs no drawing while it is read; the redraw
// that follows runs in steps of bounded work and ends in the right picture.
TEST_F(Picture, ABurstOfUndosCostsOneRedrawInBoundedSteps)
{
    FillWithHeavyDraws();
    std::vector<uint8_t> before = host.image[COMMITTED_IMAGE];
    uint64_t work = host.work;
    for (int i = 0; i < 100; i++) {
        DrawRecord *r = nullptr;
        ASSERT_NE(UNDO_NO_RECORD, UndoDraw(&h, &ann, &r));
        ComposeDraws(&h);
    }
    EXPECT_EQ(work, host.work) << "an undo message draws nothing itself";
    int steps = 0;
    for (;;) {
        uint64_t at = host.work;
        bool done = ContinueRebuild(&h, kStep);
        EXPECT_LE(host.work - at, kStep);
        steps++;
        if (done)
            break;
        ASSERT_LT(steps, 1000);
    }
    EXPECT_GT(steps, 10) << "the redraw is spread over many steps";
    EXPECT_TRUE(before == host.image[COMMITTED_IMAGE]) << "an even number of undos changes nothing";
    EXPECT_TRUE(host.image[SCREEN_IMAGE] == host.image[COMMITTED_IMAGE]);

    // A new draw in the middle of a redraw pushes out of the pool a draw
    // that the redraw had not drawn whole: the redraw is made once more,
    // from the base that now holds it.
    DrawRecord *r = nullptr;
    UndoDraw(&h, &ann, &r);
    ContinueRebuild(&h, kStep);
    Peer(&ben, Start(TOOL_PENCIL, Points({P(500, 10), P(550, 10)}), 0, 1, 0, 0, 0x77));
    while (!ContinueRebuild(&h, kStep)) {
    }
    EXPECT_EQ(0, host.Count(COMMITTED_IMAGE, uint8_t(0x10 + 12))) << "ann's newest draw is undone";
    EXPECT_GT(host.Count(COMMITTED_IMAGE, 0x10), 0) << "the draw pushed out of the pool stays, baked";
    EXPECT_EQ(51, host.Count(COMMITTED_IMAGE, 0x77));
}

// While a redraw goes on, a peer's new line and a local stroke reach the
// screen at once, and the finished redraw keeps them.
TEST_F(Picture, NewDrawsReachTheScreenWhileARedrawRuns)
{
    FillWithHeavyDraws();
    DrawRecord *r = nullptr;
    ASSERT_EQ(UNDO_UNDONE, UndoDraw(&h, &ann, &r));
    ASSERT_FALSE(ContinueRebuild(&h, kStep)) << "the redraw takes many steps";
    Arrives(&ben, Start(TOOL_LINE, Points({P(100, 300), P(300, 300)}), 0, 1, 0, 1, 0x77));
    EXPECT_EQ(201, host.Count(SCREEN_IMAGE, 0x77)) << "the peer's line";
    LocalStroke(&h, TOOL_PENCIL, 0x66, {P(100, 350), P(150, 350)}, P(150, 350));
    EXPECT_EQ(51, host.Count(SCREEN_IMAGE, 0x66)) << "the local stroke";
    EXPECT_TRUE(RebuildPending(&h));
    int steps = 0;
    while (!ContinueRebuild(&h, kStep))
        ASSERT_LT(++steps, 1000);
    EXPECT_EQ(201, host.Count(SCREEN_IMAGE, 0x77));
    EXPECT_EQ(51, host.Count(SCREEN_IMAGE, 0x66));
    EXPECT_EQ(201, host.Count(COMMITTED_IMAGE, 0x77));
    EXPECT_EQ(0, host.Count(SCREEN_IMAGE, uint8_t(0x10 + 12))) << "ann's newest draw is undone";
    EXPECT_TRUE(host.image[SCREEN_IMAGE] == host.image[COMMITTED_IMAGE]);
}

// One peer's undos come faster than a redraw takes: the redraw under way
// is not started again from nothing by each, so the screen still shows
// one finished redraw after another, and the last one is right.
TEST_F(Picture, UndosFasterThanARedrawStillGetRedrawsShown)
{
    FillWithHeavyDraws();
    DrawRecord *r = nullptr;
    UndoDraw(&h, &ann, &r);
    int full = 1;
    while (!ContinueRebuild(&h, kStep))
        full++;
    ASSERT_GE(full, 9);
    std::vector<uint8_t> shown = host.image[SCREEN_IMAGE];
    int changes = 0;
    for (int k = 0; k < 30; k++) {
        UndoDraw(&h, &ann, &r);
        for (int i = 0; i < full / 3; i++) {
            ContinueRebuild(&h, kStep);
            if (host.image[SCREEN_IMAGE] != shown) {
                changes++;
                shown = host.image[SCREEN_IMAGE];
            }
        }
    }
    EXPECT_GE(changes, 2) << "the screen never changed while the undos came";
    int steps = 0;
    while (!ContinueRebuild(&h, kStep))
        ASSERT_LT(++steps, 1000);
    EXPECT_EQ(0, host.Count(SCREEN_IMAGE, uint8_t(0x10 + 12))) << "31 undos: undone";
    EXPECT_GT(host.Count(SCREEN_IMAGE, uint8_t(0x10 + 13)), 0);
    EXPECT_TRUE(host.image[SCREEN_IMAGE] == host.image[COMMITTED_IMAGE]);
}

// A peer's undone draw is not in the picture its redraw swaps in.  Its
// redo is drawn by the redraw that the redo starts, not by whatever message
// comes next: that message draws its own points, at once.
TEST_F(Picture, ARedoneDrawIsLeftToItsRedrawNotDrawnByTheNextMessage)
{
    // Two thousand filled rectangles over the whole picture: 27 steps.
    Peer(&ann, Start(TOOL_RECTANGLE, Points({P(0, 0), P(559, 381)}), 1, 1, 1, 0, 0x11));
    for (int k = 0; k < 250; k++)
        Peer(&ann, More(Points(std::vector<Point>(8, P(559, 381))), 0));
    DrawRecord *r = nullptr;
    ASSERT_EQ(UNDO_UNDONE, UndoDraw(&h, &ann, &r));
    ContinueRebuild(&h, 0xFFFFFFFFu);
    ASSERT_EQ(0, host.Count(SCREEN_IMAGE, 0x11));
    ASSERT_EQ(UNDO_REDONE, UndoDraw(&h, &ann, &r));

    uint64_t before = host.model;
    Arrives(&ben, Start(TOOL_LINE, Points({P(100, 200), P(300, 200)}), 0, 1, 0, 1, 0x22));
    EXPECT_LE(host.model - before, PICTURE_STEP_WORK) << "the message drew the redone draw";
    EXPECT_EQ(201, host.Count(SCREEN_IMAGE, 0x22)) << "the new line shows at once";
    int steps = 0;
    while (!ContinueRebuild(&h, PICTURE_STEP_WORK))
        ASSERT_LT(++steps, 1000);
    EXPECT_GT(steps, 20);
    EXPECT_GT(host.Count(SCREEN_IMAGE, 0x11), 0) << "the redo";
    EXPECT_EQ(201, host.Count(SCREEN_IMAGE, 0x22));
    EXPECT_TRUE(host.image[SCREEN_IMAGE] == host.image[COMMITTED_IMAGE]);
}

// Eight filled ellipses with the widest pen in boxes reaching far beyond
// the picture, in one 35-byte message: the call that receives it draws no
// more than a step's work, and the steps draw the rest, each within a step.
TEST_F(Picture, AMessageOfHugeWideEllipsesCostsTheReceivingCallNoMoreThanAStep)
{
    Arrives(&ann, Start(TOOL_ELLIPSE, Points({P(-32768, 100)}), 1, 16, 1, 0, 0x33));
    std::vector<Point> huge;
    for (int i = 0; i < 8; i++)
        huge.push_back(P(32767, 200 + 10 * i));
    Bytes m = More(Points(huge), 0);
    uint64_t before = host.model;
    DrawRecord *r = nullptr;
    ASSERT_EQ(RECEIVE_APPLIED, ReceiveMorePoints(&h, m.data(), m.size(), &ann, &r));
    InvalidateDraw(r);
    ComposeDraws(&h);
    EXPECT_LE(host.model - before, PICTURE_STEP_WORK);
    EXPECT_TRUE(RebuildPending(&h)) << "the rest waits for the steps";
    int steps = 0;
    for (bool done = false; !done;) {
        uint64_t at = host.model;
        done = ContinueRebuild(&h, PICTURE_STEP_WORK);
        EXPECT_LE(host.model - at, PICTURE_STEP_WORK) << "step " << steps;
        ASSERT_LT(++steps, 100);
    }
    // The boxes' top edge and their eight bottom edges cross the picture.
    EXPECT_EQ(9 * PICTURE_WIDTH, host.Count(SCREEN_IMAGE, 0x33));
    EXPECT_TRUE(host.image[SCREEN_IMAGE] == host.image[COMMITTED_IMAGE]);
}

// A peer makes draws that each cost more than a step to bake, faster than
// the steps bake them.  No call bakes more than a step's work at once:
// once the wait to be baked in is three quarters full, the peer's new
// draws are refused, and the messages and the undo that follow them find
// nothing; the user can still draw; every draw taken ends up in the
// picture.
TEST_F(Picture, ADrawLeavingAFullWaitToBeBakedIsNeverBakedAtOnce)
{
    // Each of Ann's draws: 80 filled rectangles over the picture, sent in
    // ten messages of an eighth of a step each, its top edge a row of its
    // own.
    const int draws = 80;
    std::vector<bool> taken;
    auto apply = [&](const Bytes &m) {
        uint64_t before = host.model;
        DrawRecord *r = nullptr;
        ReceiveOutcome got = m[0] == 1 ? ReceiveDrawStart(&h, m.data(), m.size(), &ann, &r)
                                       : ReceiveMorePoints(&h, m.data(), m.size(), &ann, &r);
        if (r)
            InvalidateDraw(r);
        ComposeDraws(&h);
        EXPECT_LE(host.model - before, PICTURE_STEP_WORK) << "draw " << taken.size();
        return got;
    };
    Bytes more = More(Points(std::vector<Point>(8, P(559, 381))), 0);
    for (int d = 0; d < draws; d++) {
        std::vector<Point> first(8, P(559, 381));
        first[0] = P(0, d);
        taken.push_back(apply(Start(TOOL_RECTANGLE, Points(first), 1, 1, 1, 0, uint8_t(0x80 + d))) != RECEIVE_DROPPED);
        for (int k = 0; k < 9; k++)
            EXPECT_EQ(taken.back(), apply(more) != RECEIVE_DROPPED) << "a refused draw's points are dropped";
    }
    ASSERT_FALSE(taken.back()) << "the wait filled up";
    DrawRecord *r = nullptr;
    EXPECT_EQ(UNDO_NO_RECORD, UndoDraw(&h, &ann, &r)) << "the undo of a refused draw";
    DrawRecord *mine = LocalStroke(&h, TOOL_PENCIL, 0x44, {P(100, 200), P(150, 200)}, P(150, 200));
    EXPECT_EQ(h.NewestDraw, mine) << "the user still draws";

    for (int steps = 0; !ContinueRebuild(&h, PICTURE_STEP_WORK);)
        ASSERT_LT(++steps, 10000);
    for (int d = 0; d < draws; d++)
        EXPECT_EQ(taken[size_t(d)], host.Count(COMMITTED_IMAGE, uint8_t(0x80 + d)) > 0) << "draw " << d;
    EXPECT_EQ(51, host.Count(COMMITTED_IMAGE, 0x44));
    EXPECT_TRUE(host.image[SCREEN_IMAGE] == host.image[COMMITTED_IMAGE]);
}

// A redraw under way has drawn part of a peer's draw when another draw
// pushes it out of the pool: the swap shows no less of it than the screen
// did, whether it is baked at once or waits to be.
TEST_F(Picture, ARedrawSwapsInNoLessThanTheScreenShowed)
{
    struct Case {
        const char *what;
        uint8_t fill; // filled, the draw costs more than a step to bake
    } cases[] = {{"baked at once", 0}, {"waiting to be baked", 1}};
    for (const Case &c : cases) {
        TearDown();
        host = PictureHost();
        SetUp();
        // Ann's 250 rectangles from the corner, each with edges of its own;
        // the last message ends the draw.
        std::vector<Point> nested;
        for (int i = 0; i < 250; i++)
            nested.push_back(i == 0 ? P(0, 0) : P(559 - i, 381 - i / 2));
        for (size_t i = 0; i < nested.size(); i += 8) {
            size_t end = std::min(i + 8, nested.size());
            std::vector<Point> part(nested.begin() + long(i), nested.begin() + long(end));
            Peer(&ann, i == 0 ? Start(TOOL_RECTANGLE, Points(part), c.fill, 1, 1, 0, 0x44)
                              : More(Points(part), end == nested.size()));
        }
        // Fifteen short strokes of Ben after it: Ann's draw is the oldest.
        for (int i = 0; i < 15; i++)
            Peer(&ben, Start(TOOL_PENCIL, Points({P(100, 100 + i), P(200, 100 + i)}), 0, 1, 0, 0, 0x55));
        ASSERT_EQ(&ann, h.OldestDraw->owner) << c.what;
        DrawRecord *r = nullptr;
        ASSERT_EQ(UNDO_UNDONE, UndoDraw(&h, &ben, &r));
        ContinueRebuild(&h, kStep);
        ContinueRebuild(&h, kStep);
        ASSERT_GT(h.OldestDraw->rebuilt, 1u) << c.what;
        ASSERT_LT(h.OldestDraw->rebuilt, 250u) << c.what << ": the redraw has drawn part of it";

        Arrives(&others[0], Start(TOOL_PENCIL, Points({P(100, 5), P(200, 5)}), 0, 1, 0, 0, 0x66));
        int shown = host.Count(SCREEN_IMAGE, 0x44);
        ASSERT_GT(shown, 0);
        for (int steps = 0; !ContinueRebuild(&h, kStep); steps++) {
            ASSERT_LT(steps, 10000);
            EXPECT_GE(host.Count(SCREEN_IMAGE, 0x44), shown) << c.what << ", step " << steps;
        }
        EXPECT_EQ(shown, host.Count(SCREEN_IMAGE, 0x44)) << c.what;
        EXPECT_EQ(101, host.Count(SCREEN_IMAGE, 0x66)) << c.what;
        EXPECT_TRUE(host.image[SCREEN_IMAGE] == host.image[COMMITTED_IMAGE]) << c.what;
    }
}

TEST_F(Picture, APeersPenIsNoWiderThanTheWidestTool)
{
    Peer(&ann, Start(TOOL_LINE, Points({P(0, 0), P(9, 9)}), 0, 255));
    EXPECT_EQ(uint8_t(MAX_PEN_WIDTH), FindPeerDraw(&h, &ann)->size);
    Peer(&ann, Start(TOOL_BRUSH, Points({P(0, 0)}), 1, 6));
    EXPECT_EQ(6, FindPeerDraw(&h, &ann)->size) << "a brush's size is its shape";
}

// Shapes reaching far beyond the picture are drawn as their part near it:
// what shows is the same, and its work is bounded by the picture's size.
TEST(WhiteboardShapes, AFarShapeIsDrawnAsThePartOfItNearThePicture)
{
    struct Case {
        const char *what;
        uint8_t tool;
        Point a, b;
        uint8_t pen;
    } cases[] = {
        {"ellipse holding the picture", TOOL_ELLIPSE, P(-32768, -32768), P(32767, 32767), 16},
        {"ellipse beside the picture", TOOL_ELLIPSE, P(-32768, -32768), P(-2000, 32767), 16},
        {"arc through the picture", TOOL_ELLIPSE, P(-32768, 200), P(32767, 32767), 16},
        {"flat ellipse", TOOL_ELLIPSE, P(-32768, 100), P(32767, 300), 1},
        {"thin ellipse", TOOL_ELLIPSE, P(100, -32768), P(104, 32767), 4},
        {"ellipse ending in the picture", TOOL_ELLIPSE, P(-1100, -50), P(700, 300), 8},
        {"diagonal", TOOL_LINE, P(-32768, -32768), P(32767, 32767), 16},
        {"shallow", TOOL_LINE, P(-32768, 100), P(32767, 300), 16},
        {"from afar into the picture", TOOL_LINE, P(-2000, -1900), P(300, 200), 4},
        {"line beside the picture", TOOL_LINE, P(-32768, -32768), P(-32768, 32767), 16},
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(IsFarBox(c.a, c.b)) << c.what;
        double reach = c.pen + 2.5; // the cut runs further out than the pen reaches
        auto near = [&](Point p) {
            return p.x >= -reach && p.y >= -reach && p.x <= PICTURE_WIDTH + reach && p.y <= PICTURE_HEIGHT + reach;
        };
        if (c.tool == TOOL_ELLIPSE) {
            Point cut[NEAR_ELLIPSE_POINTS];
            size_t n = NearEllipse(c.a, c.b, c.pen, cut);
            double cx = (c.a.x + c.b.x - 1) / 2.0, cy = (c.a.y + c.b.y - 1) / 2.0;
            double rx = (c.b.x - 1 - c.a.x) / 2.0, ry = (c.b.y - 1 - c.a.y) / 2.0;
            auto inEllipse = [&](double x, double y) {
                return (x - cx) * (x - cx) / (rx * rx) + (y - cy) * (y - cy) / (ry * ry) <= 1;
            };
            auto inPolygon = [&](double x, double y) {
                bool in = false;
                for (size_t i = 0, j = n - 1; i < n; j = i++)
                    if ((cut[i].y > y) != (cut[j].y > y) &&
                        x < cut[j].x + (y - cut[j].y) * (cut[i].x - cut[j].x) / double(cut[i].y - cut[j].y))
                        in = !in;
                return in;
            };
            for (size_t i = 0; i < n; i++)
                EXPECT_TRUE(near(cut[i])) << c.what << ": corner " << i;
            // Pixels further than a pixel from the curve lie on the same
            // side of it for the polygon as for the ellipse.
            int checked = 0;
            for (int y = 0; y < PICTURE_HEIGHT; y += 3)
                for (int x = 0; x < PICTURE_WIDTH; x += 3) {
                    double gx = 2 * (x - cx) / (rx * rx), gy = 2 * (y - cy) / (ry * ry);
                    double f = (x - cx) * (x - cx) / (rx * rx) + (y - cy) * (y - cy) / (ry * ry) - 1;
                    if (std::abs(f) / std::sqrt(gx * gx + gy * gy) <= 1)
                        continue;
                    checked++;
                    ASSERT_EQ(inEllipse(x, y), n >= 3 && inPolygon(x, y)) << c.what << " at " << x << "," << y;
                }
            EXPECT_GT(checked, 20000) << c.what;
        } else {
            Point from, to;
            bool any = NearSegment(c.a, c.b, c.pen, &from, &to);
            double dx = c.b.x - c.a.x, dy = c.b.y - c.a.y, length = std::sqrt(dx * dx + dy * dy);
            // Where along the line a point lies, and how far off it.
            auto along = [&](double x, double y) { return ((x - c.a.x) * dx + (y - c.a.y) * dy) / (length * length); };
            auto off = [&](Point p) { return std::abs((p.x - c.a.x) * dy - (p.y - c.a.y) * dx) / length; };
            // The stretch of the line whose pen reaches into the picture.
            double enter = 2, leave = -1;
            for (int k = 0; k <= 200000; k++) {
                double t = k / 200000.0, x = c.a.x + t * dx, y = c.a.y + t * dy, m = c.pen / 2.0 + 1;
                if (x >= -m && y >= -m && x <= PICTURE_WIDTH + m && y <= PICTURE_HEIGHT + m) {
                    enter = std::min(enter, t);
                    leave = std::max(leave, t);
                }
            }
            ASSERT_EQ(leave >= 0, any) << c.what;
            if (!any)
                continue;
            EXPECT_LE(off(from), 0.02) << c.what << ": the cut keeps to the line";
            EXPECT_LE(off(to), 0.02) << c.what;
            EXPECT_LE(along(from.x, from.y), enter + 1e-9) << c.what << ": it reaches into the picture whole";
            EXPECT_GE(along(to.x, to.y), leave - 1e-9) << c.what;
        }
        DrawRecord r = {};
        Point pts[2] = {c.a, c.b};
        r.points = pts;
        r.count = 2;
        r.tool = c.tool;
        r.size = c.pen;
        r.flags = 1;
        EXPECT_LT(PointWork(r, 1), uint32_t(PICTURE_STEP_WORK)) << c.what;
    }
}

TEST(WhiteboardOptions, ChoicesSetTheSettingsAndSayWhat)
{
    OptionLists o;
    ToolSettings s;
    MakeOptionLists(&o);
    DefaultToolSettings(&s);
    EXPECT_EQ(2, o.lists[LIST_BRUSHES].selected);
    EXPECT_EQ(0u, SelectedItem(o.lists[LIST_FONTS]));
    EXPECT_EQ(5u, SelectedItem(o.lists[LIST_SIZES]));
    EXPECT_EQ(uint32_t(NO_ITEM), SelectedItem(o.lists[LIST_COLOURS]));

    // "Thick" for the line shows Thick for the rectangle too.
    s.CurrentTool = TOOL_LINE;
    o.lists[LIST_LINES].selected = 2;
    HelpIds help = ApplyOption(&o, &s);
    EXPECT_EQ(8, s.penWidth);
    EXPECT_EQ(2, o.lists[LIST_SHAPES].selected);
    EXPECT_EQ(uint32_t(IDS_WB_WIDTH_BASE + 2), help.id1);
    EXPECT_EQ(uint32_t(IDS_WB_LINE_SELECTED), help.id2);

    // Trails with the rectangle switches the line's too; the pencil ignores it.
    s.CurrentTool = TOOL_RECTANGLE;
    o.lists[LIST_SHAPES].selected = ITEM_TRAILS;
    help = ApplyOption(&o, &s);
    EXPECT_EQ(1, s.TrailsMode);
    EXPECT_EQ(1u, o.lists[LIST_LINES].marks[ITEM_TRAILS]);
    EXPECT_EQ(2, o.lists[LIST_SHAPES].selected) << "the width stays highlighted";
    EXPECT_EQ(uint32_t(IDS_WB_ON), help.id2);
    s.CurrentTool = TOOL_PENCIL;
    o.lists[LIST_LINES].selected = ITEM_TRAILS;
    help = ApplyOption(&o, &s);
    EXPECT_EQ(1, s.TrailsMode);
    EXPECT_EQ(0u, help.id1);

    // Bold twice leaves Regular marked and no style.
    s.CurrentTool = TOOL_TEXT;
    o.lists[LIST_STYLES].selected = 1;
    ApplyPopupChoice(&o, &s, LIST_STYLES, true);
    EXPECT_EQ(STYLE_BOLD, s.TextStyle);
    EXPECT_EQ(0u, o.lists[LIST_STYLES].marks[0]);
    ApplyPopupChoice(&o, &s, LIST_STYLES, true);
    EXPECT_EQ(0, s.TextStyle);
    EXPECT_EQ(1u, o.lists[LIST_STYLES].marks[0]);
    // The background switch keeps bit 128 through style choices.
    o.lists[LIST_TEXT].selected = ITEM_TEXT_BACKGROUND;
    ApplyOption(&o, &s);
    o.lists[LIST_STYLES].selected = 2;
    ApplyPopupChoice(&o, &s, LIST_STYLES, true);
    EXPECT_EQ(STYLE_ITALIC | STYLE_BACKGROUND, s.TextStyle);

    // The right button over red sets the right colour.
    o.lists[LIST_COLOURS].selected = HitItem(o.lists[LIST_COLOURS], 16 + 3, 16 + 3);
    help = ApplyPopupChoice(&o, &s, LIST_COLOURS, false);
    EXPECT_EQ(9, s.RightColour);
    EXPECT_EQ(uint32_t(IDS_WB_RIGHT_COLOUR), help.id1);
    EXPECT_EQ(-1, HitItem(o.lists[LIST_COLOURS], 3, 33));

    // Clear options flip; a release on nothing changes nothing.
    o.lists[LIST_CLEAR].selected = ITEM_WARN_ON_CLEAR;
    ApplyPopupChoice(&o, &s, LIST_CLEAR, true);
    EXPECT_EQ(0, s.WarnOnClear);
    o.lists[LIST_CLEAR].selected = -1;
    help = ApplyPopupChoice(&o, &s, LIST_CLEAR, true);
    EXPECT_EQ(0u, help.id1);
    EXPECT_EQ(0, s.WarnOnClear);

    // Lists made anew for a reopened WhiteSlate show the kept switches.
    OptionLists again;
    MakeOptionLists(&again);
    MarkKeptSettings(&again, s);
    EXPECT_EQ(1u, again.lists[LIST_LINES].marks[ITEM_TRAILS]);
    EXPECT_EQ(1u, again.lists[LIST_SHAPES].marks[ITEM_TRAILS]);
    EXPECT_EQ(0u, again.lists[LIST_SHAPES].marks[ITEM_FILL]);
    EXPECT_EQ(1u, again.lists[LIST_TEXT].marks[ITEM_TEXT_BACKGROUND]);
    EXPECT_EQ(1u, again.lists[LIST_STYLES].marks[2]);
    EXPECT_EQ(0u, again.lists[LIST_STYLES].marks[0]);

    // The third font entry is wider than the others.
    EXPECT_EQ(2, HitItem(o.lists[LIST_FONTS], 2, 40));
    EXPECT_EQ(-1, HitItem(o.lists[LIST_FONTS], 2, 8));
}

TEST(WhiteboardOptions, TheHintFollowsToolTrailsAndFill)
{
    ToolSettings s;
    DefaultToolSettings(&s);
    struct Case {
        uint8_t tool, trails, fill;
        uint32_t id2;
    } cases[] = {
        {TOOL_PENCIL, 0, 0, IDS_WB_HINT_PENCIL},
        {TOOL_BRUSH, 0, 0, IDS_WB_HINT_BRUSH},
        {TOOL_LINE, 1, 0, IDS_WB_HINT_LINES},
        {TOOL_RECTANGLE, 0, 1, IDS_WB_HINT_RECT_FILLED},
        {TOOL_RECTANGLE, 1, 0, IDS_WB_HINT_RECTS_OUTLINE},
        {TOOL_ELLIPSE, 0, 0, IDS_WB_HINT_ELLIPSE_OUTLINE},
        {TOOL_ELLIPSE, 1, 1, IDS_WB_HINT_ELLIPSES_FILLED},
        {TOOL_TEXT, 0, 0, 0},
    };
    for (const Case &c : cases) {
        s.CurrentTool = c.tool, s.TrailsMode = c.trails, s.FillMode = c.fill;
        EXPECT_EQ(c.id2, DrawHint(s).id2) << int(c.tool);
    }
}

} // namespace
