/*
 * Builds and reads messages of fixed layout whose first byte is the kind, and keeps a small array
 * of peer pointers. ReceivedKind has to come before GetPoints, which is given no message length to
 * check. PutPoints and GetPoints share one convention: an unset pair marks the end of the points.
 */
#include "whiteboard/core/wb_message.h"

#include "base/core/wire.h"

namespace wb {

namespace {

size_t Small(uint8_t kind, size_t length, uint8_t *out, size_t size)
{
    // A buffer that is too small is left untouched and 0 is returned, so the length doubles as the
    // success test.
    if (size < length)
        return 0;
    wire::Writer w(out, length);
    w.u8(MSG_KIND, kind);
    w.u8(MSG_VERSION, WB_VERSION);
    return length;
}

} // namespace

size_t BuildJoin(uint8_t *out, size_t size) { return Small(WB_JOIN, JOIN_SIZE, out, size); }
size_t BuildLeave(uint8_t *out, size_t size) { return Small(WB_LEAVE, LEAVE_SIZE, out, size); }
size_t BuildUndo(uint8_t *out, size_t size) { return Small(WB_UNDO, UNDO_SIZE, out, size); }

size_t MinimumLength(uint8_t kind)
{
    switch (kind) {
    case WB_DRAW_START: return DRAW_START_SIZE;
    case WB_MORE_POINTS: return MORE_POINTS_SIZE;
    case WB_JOIN:
    case WB_LEAVE:
    // Join and undo are built with 3 bytes but accepted from 2, which covers kind and version.
    case WB_UNDO: return 2;
    default: return 0;
    }
}

uint8_t ReceivedKind(const uint8_t *data, size_t n)
{
    if (!data || n < 1)
        return 0;
    size_t need = MinimumLength(data[0]);
    return need && n >= need ? data[0] : 0;
}

int JoinVersion(const uint8_t *data, size_t n)
{
    wire::Reader r(data, n);
    return int(int8_t(r.u8(MSG_VERSION)));
}

void PutPoints(uint8_t *out, size_t off, const Point *points, size_t count)
{
    // All eight slots are written whatever count is; the unset -5000 is 0xEC78 and goes out low
    // byte first, as 78 EC.
    for (size_t i = 0; i < POINTS_PER_MESSAGE; i++) {
        Point p = i < count ? points[i] : UnsetPoint();
        uint8_t *at = out + off + 4 * i;
        at[0] = uint8_t(uint16_t(p.x));
        at[1] = uint8_t(uint16_t(p.x) >> 8);
        at[2] = uint8_t(uint16_t(p.y));
        at[3] = uint8_t(uint16_t(p.y) >> 8);
    }
}

size_t GetPoints(const uint8_t *data, size_t off, Point *points)
{
    wire::Reader r(data, off + 4 * POINTS_PER_MESSAGE);
    size_t n = 0;
    for (; n < POINTS_PER_MESSAGE; n++) {
        Point p = {int16_t(r.u16le(off + 4 * n)), int16_t(r.u16le(off + 4 * n + 2))};
        if (IsUnset(p))
            break;
        points[n] = p;
    }
    return n;
}

JoinOutcome EnterPeer(SessionList *list, const void *peer)
{
    if (IsMember(list, peer))
        return JOIN_ALREADY;
    for (const void *&slot : list->slots)
        if (!slot) {
            slot = peer;
            return JOIN_ENTERED;
        }
    return JOIN_FULL;
}

bool RemovePeer(SessionList *list, const void *peer)
{
    // Without the test of peer, a null would match an empty slot. The freed slot can be taken by a
    // later EnterPeer.
    for (const void *&slot : list->slots)
        if (peer && slot == peer) {
            slot = nullptr;
            return true;
        }
    return false;
}

bool IsMember(const SessionList *list, const void *peer)
{
    for (const void *slot : list->slots)
        if (peer && slot == peer)
            return true;
    return false;
}

} // namespace wb
