// The messages one WhiteSlate sends another inside a WBDT record, and the
// table of peers that take part in the session.  No Windows here: the
// builders fill fixed buffers at explicit offsets and the parser checks
// every length before the window code reads a byte.
#pragma once

#include <cstddef>
#include <cstdint>

namespace wb {

enum : int {
    WB_VERSION = 2,
    PICTURE_WIDTH = 560,
    PICTURE_HEIGHT = 382,
    UNSET_COORD = -5000,
    POINTS_PER_MESSAGE = 8,
    WB_SESSION_SLOTS = 6,
};

enum : uint8_t {
    WB_DRAW_START = 1,
    WB_MORE_POINTS = 2,
    WB_JOIN = 3,
    WB_LEAVE = 4,
    WB_UNDO = 5,
};

// Lengths on the wire; the leave is one byte shorter than the join.
enum : uint16_t {
    DRAW_START_SIZE = 40,
    MORE_POINTS_SIZE = 35,
    JOIN_SIZE = 3,
    LEAVE_SIZE = 2,
    UNDO_SIZE = 3,
};

// Offsets inside the messages.
enum : size_t {
    MSG_KIND = 0,
    MSG_VERSION = 1,
    START_FLAGS = 2,
    START_SIZE = 3,
    START_TOOL = 4,
    START_TRAILS = 5,
    START_DONE = 6,
    START_COLOURS = 7,
    START_POINTS = 8,
    START_TEXT_X = 8,
    START_TEXT_Y = 10,
    START_TEXT = 12,
    MORE_DONE = 2,
    MORE_POINTS = 3,
    MORE_CHAR = 7,
};

enum : uint8_t {
    TOOL_BRUSH = 1,
    TOOL_LINE = 2,
    TOOL_RECTANGLE = 3,
    TOOL_ELLIPSE = 4,
    TOOL_TEXT = 5,
    TOOL_PENCIL = 13,
};

struct Point {
    int16_t x, y;
};

inline bool IsUnset(Point p) { return p.x == UNSET_COORD && p.y == UNSET_COORD; }
inline Point UnsetPoint() { return Point{int16_t(UNSET_COORD), int16_t(UNSET_COORD)}; }

// The three small messages.
size_t BuildJoin(uint8_t *out, size_t size);
size_t BuildLeave(uint8_t *out, size_t size);
size_t BuildUndo(uint8_t *out, size_t size);

// The fixed length a received message of this kind must have at least;
// 0 for a kind that is not known.
size_t MinimumLength(uint8_t kind);

// The kind of a received message, or 0 when it is shorter than its kind
// needs or the kind is unknown: such a message is dropped unread.
uint8_t ReceivedKind(const uint8_t *data, size_t n);

// The version byte of a join, read as the signed byte it is.
int JoinVersion(const uint8_t *data, size_t n);

// Eight points at off of a message: the given points, then unset slots.
void PutPoints(uint8_t *out, size_t off, const Point *points, size_t count);
// The points at off up to the first unset pair or the eighth; returns how
// many were read into points (room for eight).
size_t GetPoints(const uint8_t *data, size_t off, Point *points);

// WBSessionList: six slots of peers (opaque references to connections).
struct SessionList {
    const void *slots[WB_SESSION_SLOTS];
};

enum JoinOutcome { JOIN_ALREADY, JOIN_ENTERED, JOIN_FULL };
JoinOutcome EnterPeer(SessionList *list, const void *peer);
// True when the peer was a member (its slot is now empty).
bool RemovePeer(SessionList *list, const void *peer);
bool IsMember(const SessionList *list, const void *peer);

} // namespace wb
