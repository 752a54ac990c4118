// Arbitrary whiteboard messages from three peers, mixed with local draws,
// typing, undo and the picture's steps, applied to one draw history: nothing may read or write
// outside a buffer, the pool keeps its sixteen records in one chain, and
// every record keeps its count within its buffer.
//
// Input: a sequence of chunks, each one byte of control (low two bits the
// sender, 3 meaning a local action; the rest the length or the action)
// followed by that many message bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "whiteboard/core/draw_history.h"

using namespace wb;

namespace {

struct NullHost : DrawHost {
    void Render(ImageId, const DrawRecord &r, uint32_t from, uint32_t to) override
    {
        if (r.tool != TOOL_TEXT && (from > to || to > r.count || !r.points))
            std::abort();
        // Touch what a renderer reads.
        if (r.tool != TOOL_TEXT && to)
            sink += r.points[to - 1].x + r.points[from].y;
        if (r.tool == TOOL_TEXT && r.text)
            sink += int(TextLength(r));
    }
    void RestoreScreen(const Rect &) override {}
    void CopyImage(ImageId, ImageId) override {}
    void Send(const uint8_t *m, uint16_t n) override
    {
        if (n != DRAW_START_SIZE && n != MORE_POINTS_SIZE && n != UNDO_SIZE)
            std::abort();
        sink += m[n - 1];
    }
    int sink = 0;
};

void Check(const DrawHistory &h)
{
    int n = 0;
    const DrawRecord *prev = nullptr;
    for (const DrawRecord *r = h.OldestDraw; r; r = r->next) {
        if (r->previous != prev || ++n > DRAW_POOL_SIZE)
            std::abort();
        if (r->tool == TOOL_TEXT) {
            if (r->text && r->text[r->count] != 0)
                std::abort();
        } else if (r->points) {
            uint32_t per = r->owner ? PEER_BLOCK_POINTS : LOCAL_BLOCK_POINTS;
            if (r->count > r->blocks * per || r->count > MAX_DRAW_POINTS)
                std::abort();
        }
        prev = r;
    }
    if (n != DRAW_POOL_SIZE || prev != h.NewestDraw || h.bakingCount < 0 || h.bakingCount > BAKE_QUEUE_SIZE)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const int peers[3] = {};
    NullHost host;
    DrawHistory h;
    MakeDrawPool(&h, &host);
    size_t at = 0;
    while (at < size) {
        uint8_t control = data[at++];
        int who = control & 3;
        if (who == 3) {
            int action = control >> 2;
            uint8_t arg = at < size ? data[at++] : 0;
            Point p = {int16_t(arg * 3 - 100), int16_t(action * 7)};
            switch (action % 7) {
            case 0: h.CurrentDraw = NewDrawRecord(&h, arg % 17, uint8_t((action / 6) % 14), arg, arg & 1, arg & 2,
                                                 nullptr); break;
            case 1: AddDrawPoint(&h, p, h.CurrentDraw); break;
            case 2: MoveRubberBand(h.CurrentDraw, p); break;
            case 3: if (!h.CurrentDraw || h.CurrentDraw->tool != TOOL_TEXT)
                        h.CurrentDraw = NewTextRecord(&h, arg, arg % 4, arg % 11, arg, p, nullptr);
                    else
                        TypeTextChar(&h, arg, h.CurrentDraw);
                    break;
            case 4: FinishCurrentDraw(&h); break;
            case 5: ContinueRebuild(&h, uint32_t(arg) * 20000); break;
            default: {
                DrawRecord *r;
                UndoDraw(&h, nullptr, &r);
            }
            }
        } else {
            size_t n = control >> 2;
            if (n > size - at)
                n = size - at;
            // Each message gets a buffer of exactly its length, as the
            // manager window's block has.
            uint8_t *m = static_cast<uint8_t *>(std::malloc(n ? n : 1));
            std::memcpy(m, data + at, n);
            at += n;
            DrawRecord *r = nullptr;
            const void *peer = &peers[who];
            switch (ReceivedKind(m, n)) {
            case WB_DRAW_START: ReceiveDrawStart(&h, m, n, peer, &r); break;
            case WB_MORE_POINTS: ReceiveMorePoints(&h, m, n, peer, &r); break;
            case WB_UNDO: UndoDraw(&h, peer, &r); break;
            case WB_LEAVE: DisownPeerDraws(&h, peer); break;
            default: break;
            }
            if (r)
                InvalidateDraw(r);
            std::free(m);
        }
        ComposeDraws(&h);
        Check(h);
    }
    FreeDrawPool(&h);
    return 0;
}
