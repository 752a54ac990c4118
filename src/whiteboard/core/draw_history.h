// The draw history: every stroke, shape, text line and clear is one
// DrawRecord; the newest sixteen live in a fixed pool that is reused oldest
// first, and the picture is the base image plus the records still in the
// pool.  This file holds the pool, the batching of points into draw
// messages, the applying of a peer's messages, typing and undo.  Pixels are
// the host's business: the pool asks it to render, restore and copy.
#pragma once

#include <cstddef>
#include <cstdint>

#include "whiteboard/core/wb_message.h"

namespace wb {

enum : int {
    DRAW_POOL_SIZE = 16,
    LOCAL_BLOCK_POINTS = 256,
    PEER_BLOCK_POINTS = 8,
    // A draw never holds more than this, whoever sends it: a peer cannot
    // make the history swallow memory without end.
    MAX_DRAW_POINTS = 65536,
    MAX_TEXT_CHARS = 1024,
    // A peer's pen is never wider than the widest the tools offer: the
    // cost of a line grows with its width.
    MAX_PEN_WIDTH = 16,
    TEXT_SIZE_COUNT = 11,
    FONT_COUNT = 4,
    BRUSH_SHAPE_COUNT = 7,
};

// Character heights in pixels by text size index.
extern const int TextHeights[TEXT_SIZE_COUNT];

struct Rect {
    int32_t left, top, right, bottom;
};

inline bool IsEmptyRect(const Rect &r) { return r.left >= r.right || r.top >= r.bottom; }

struct DrawRecord {
    uint32_t drawn;  // points rendered so far; text: 1 once a finished text was drawn
    uint32_t count;  // points; text: characters
    uint32_t blocks; // point buffer size in blocks; text: characters plus one
    uint8_t colours; // high nibble pen or text, low nibble fill or text background
    uint8_t size;    // brush shape, pen width, or font for text
    uint8_t tool;
    uint8_t flags;   // fill switch, or text style bits
    uint8_t done;
    uint8_t undone;
    uint8_t trails;  // trails switch, or text size index
    Rect bounds;
    uint32_t rebuilt; // as drawn, for the picture a redraw is making
    // New points that a message could not afford wait for the picture's
    // steps; the messages after them draw past.
    uint8_t lagging;
    Point *points;   // text: points[0] is the top-left corner
    char *text;      // text: count characters and a NUL
    DrawRecord *next, *previous;
    const void *owner; // the peer's connection, none for a local draw
};

// The base, committed and screen pictures, and the one a redraw after an
// undo is made in while the others go on showing new draws.
enum ImageId { BASE_IMAGE, COMMITTED_IMAGE, SCREEN_IMAGE, REBUILD_IMAGE, IMAGE_COUNT };

// What the pool needs from the window that shows it.
class DrawHost {
public:
    virtual ~DrawHost() = default;
    // Renders points from..to-1 of a drawing record onto an image (for a
    // text record: the whole text).
    virtual void Render(ImageId image, const DrawRecord &record, uint32_t from, uint32_t to) = 0;
    // Copies the committed image over the area of the screen image.
    virtual void RestoreScreen(const Rect &area) = 0;
    virtual void CopyImage(ImageId to, ImageId from) = 0;
    // Hands one message to the members of the session.
    virtual void Send(const uint8_t *message, uint16_t n) = 0;
    // A buffer could not be had.
    virtual void OutOfMemory() {}
    // A new local draw begins: nothing of it has gone out yet.
    virtual void LocalDrawBegins() {}
};

// After an undo the committed picture is drawn again from the base image,
// in the redraw picture, while the screen goes on showing every new draw;
// the redraw takes the committed picture's place once it is complete.  A
// record that leaves the pool is baked into the base image, at once when
// that is cheap, else in turn.  Both run in steps of bounded work, so that
// neither a burst of peers' undos nor one heavy draw holds up the window.
enum RebuildState { REBUILD_NONE, REBUILD_START, REBUILD_RUNNING };

enum : uint32_t {
    // The work of one step, counted in pixels of a plain fill (some four
    // milliseconds of drawing).
    PICTURE_STEP_WORK = 16000000,
};

enum : int {
    // Records that left the pool wait to be baked in, in order; a peer
    // cannot fill the wait to the end: once it is three quarters full, a
    // peer's new draw that would push another record into it is refused.
    BAKE_QUEUE_SIZE = 4 * DRAW_POOL_SIZE,
    PEER_BAKE_LIMIT = 3 * DRAW_POOL_SIZE,
};

struct DrawHistory {
    DrawRecord records[DRAW_POOL_SIZE];
    DrawRecord *OldestDraw;
    DrawRecord *NewestDraw;
    DrawRecord *CurrentDraw;
    DrawHost *host;
    RebuildState rebuild;
    // An undo or a reuse changed what the running redraw has drawn
    // already: it is finished and then made once more.
    bool rebuildAgain;
    // A finished redraw replaced the pictures: the window shows all of it.
    bool redrawn;
    // How many redraws were swapped in.
    uint32_t redraws;
    // The screen area that the steps changed since the window last looked.
    Rect stepped;
    // Records that left the pool and wait, in order, to be baked in.  While
    // a redraw runs, all of them left during it: it finishes them in its
    // picture before the pool.
    DrawRecord baking[BAKE_QUEUE_SIZE];
    int bakingCount;
    // The work the messages and the mouse may still do before the next
    // step; a step gives it back.  A burst of messages between two steps
    // draws no more than one step's work, the rest waits for the steps.
    uint32_t credit;
};

// The records of a connection that went away: still drawn, never again
// found for a peer that happens to get the same connection record.
extern const char GoneOwner;

bool MakeDrawPool(DrawHistory *h, DrawHost *host);
void FreeDrawPool(DrawHistory *h);

DrawRecord *NewDrawRecord(DrawHistory *h, uint8_t size, uint8_t tool, uint8_t colours, uint8_t flags,
                          uint8_t trails, const void *owner);
DrawRecord *NewTextRecord(DrawHistory *h, uint8_t colours, uint8_t font, uint8_t sizeIndex, uint8_t style,
                          Point position, const void *owner);
void AddDrawPoint(DrawHistory *h, Point p, DrawRecord *record);
// Types one character; returns the record that takes the next one (a new
// line after a return, which for a local record also becomes CurrentDraw;
// none when it could not be made).
DrawRecord *TypeTextChar(DrawHistory *h, uint8_t ch, DrawRecord *record);
void FinishCurrentDraw(DrawHistory *h);
DrawRecord *FindPeerDraw(const DrawHistory *h, const void *owner);
// The line, rectangle and ellipse without trails follow the mouse.
void MoveRubberBand(DrawRecord *record, Point q);
bool IsRubberBand(const DrawRecord &record);
Point LastPoint(const DrawRecord &record);
bool IsClearDraw(const DrawRecord &record);
// The visible text of a text record (stops at an embedded end mark).
size_t TextLength(const DrawRecord &record);

// The picture area the record's new points cover; widens its bounds.
Rect InvalidateDraw(DrawRecord *record);
// Renders the record's points not rendered yet; true when it drew
// anything.
bool RenderDraw(DrawHistory *h, ImageId image, DrawRecord *record);
// Brings the committed and the screen picture up to date with the new
// points, as far as the credit goes: the local draw in progress whole,
// other draws' points that it cannot afford wait for ContinueRebuild.  The
// screen shows the committed picture with the draws still in progress on
// top: every unfinished text and the local rubber band.
void ComposeDraws(DrawHistory *h);
// The work of drawing point i of a record: the pixels it paints, clipped to
// the picture, and a part for the call itself.
uint32_t PointWork(const DrawRecord &record, uint32_t i);
// Advances the pending drawing, baking and redraw by about budget units of
// work (one point or one text more at most), and gives the messages their
// credit back; true once nothing is pending.
bool ContinueRebuild(DrawHistory *h, uint32_t budget);
bool RebuildPending(const DrawHistory *h);
// The screen area that steps drew on since the last call.
Rect TakeSteppedArea(DrawHistory *h);
// The count of redraws that will have been swapped in once the picture
// shows the undos made so far.
uint32_t RedrawsToShowUndos(const DrawHistory *h);

// A shape that reaches far beyond the picture is drawn as its part near
// the picture (Wine works out an ellipse whole, and the outline of a wide
// line whole, however little of it shows): beyond FAR_REACH pixels past
// the picture's edges, whatever stays further out than the pen reaches is
// cut off.
enum : int { FAR_REACH = 1024, NEAR_ELLIPSE_POINTS = 2400 };
bool IsFarBox(Point a, Point b);
// The part of a line of the given width near the picture; false when none
// of it comes near.
bool NearSegment(Point a, Point b, int width, Point *from, Point *to);
// The ellipse in the box spanned by a and b as a polygon cut down to the
// picture's neighbourhood (at most NEAR_ELLIPSE_POINTS corners): its
// edges follow the curve within a fraction of a pixel; the cut runs
// further out than the pen reaches.  0 when none of it comes near.
size_t NearEllipse(Point a, Point b, int width, Point *out);

// The messages built from a record.
size_t BuildDrawStart(const DrawRecord &record, uint8_t *out, size_t size);
size_t BuildMorePoints(const DrawRecord &record, uint32_t first, uint8_t *out, size_t size);
size_t BuildTypedChar(const DrawRecord &record, uint8_t ch, uint8_t *out, size_t size);
void SendDrawStart(DrawHistory *h, const DrawRecord &record);
void SendMorePoints(DrawHistory *h, const DrawRecord &record, uint32_t first);
void SendTypedChar(DrawHistory *h, const DrawRecord &record, uint8_t ch);

enum ReceiveOutcome { RECEIVE_DROPPED, RECEIVE_APPLIED, RECEIVE_CLEAR };
// A peer's draw start and more-points messages (n bytes, checked here);
// the record they changed comes back through record.
ReceiveOutcome ReceiveDrawStart(DrawHistory *h, const uint8_t *msg, size_t n, const void *owner,
                                DrawRecord **record);
ReceiveOutcome ReceiveMorePoints(DrawHistory *h, const uint8_t *msg, size_t n, const void *owner,
                                 DrawRecord **record);

enum UndoOutcome { UNDO_NO_RECORD, UNDO_UNDONE, UNDO_REDONE };
// Undoes or redoes the peer's (none: the local) last draw; the pictures
// follow through ContinueRebuild.  A redraw under way is not started again
// unless it has drawn that record already.
UndoOutcome UndoDraw(DrawHistory *h, const void *owner, DrawRecord **record);

// A clear makes every draw in the pool complete.
void MarkAllDone(DrawHistory *h);
// A local draw in progress that a peer's clear stops keeps only the points
// that went out.
void DropUnsentPoints(DrawRecord *record);

// The draws of a peer that left, or whose connection closed, keep their
// pixels but lose their owner.
void DisownPeerDraws(DrawHistory *h, const void *owner);

} // namespace wb
