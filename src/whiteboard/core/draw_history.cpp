#include "whiteboard/core/draw_history.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/core/wire.h"

namespace wb {

const int TextHeights[TEXT_SIZE_COUNT] = {5, 10, 16, 23, 29, 35, 50, 70, 100, 145, 230};
const char GoneOwner = 0;

namespace {

const Rect kWholePicture = {0, 0, PICTURE_WIDTH, PICTURE_HEIGHT};
const Rect kResetBounds = {5000, 5000, -5000, -5000};

bool IsLocal(const DrawRecord &r) { return r.owner == nullptr; }

uint32_t BlockPoints(const DrawRecord &r) { return IsLocal(r) ? LOCAL_BLOCK_POINTS : PEER_BLOCK_POINTS; }

// Grows the point buffer to blocks more blocks, the new slots unset.
bool GrowPoints(DrawRecord *r, uint32_t more)
{
    uint32_t per = BlockPoints(*r);
    uint32_t old = r->blocks * per;
    uint32_t total = old + more * per;
    if (total > MAX_DRAW_POINTS + LOCAL_BLOCK_POINTS)
        return false;
    Point *p = static_cast<Point *>(std::realloc(r->points, total * sizeof(Point)));
    if (!p)
        return false;
    for (uint32_t i = old; i < total; i++)
        p[i] = UnsetPoint();
    r->points = p;
    r->blocks += more;
    return true;
}

void FreeBuffers(DrawRecord *r)
{
    std::free(r->points);
    std::free(r->text);
    r->points = nullptr;
    r->text = nullptr;
}

void Unlink(DrawHistory *h, DrawRecord *r)
{
    if (r->previous)
        r->previous->next = r->next;
    else
        h->OldestDraw = r->next;
    if (r->next)
        r->next->previous = r->previous;
    else
        h->NewestDraw = r->previous;
    r->next = r->previous = nullptr;
}

void LinkNewest(DrawHistory *h, DrawRecord *r)
{
    r->previous = h->NewestDraw;
    r->next = nullptr;
    if (h->NewestDraw)
        h->NewestDraw->next = r;
    else
        h->OldestDraw = r;
    h->NewestDraw = r;
}

// The record to reuse: the oldest when done, else the first done one after
// it short of the newest, else the newest.
DrawRecord *TakeForReuse(DrawHistory *h)
{
    DrawRecord *r = h->OldestDraw;
    if (r->done)
        return r;
    for (r = r->next; r && r != h->NewestDraw; r = r->next)
        if (r->done)
            return r;
    return h->NewestDraw;
}

void LeavePool(DrawHistory *h, DrawRecord *r, bool drawnAfter);
bool RedrawHasReached(const DrawRecord *r);

// Whether a new draw of the owner may push a record out of the pool.  The
// wait to be baked in is bounded, and nothing is baked at once beyond the
// credit: a peer that makes records faster than the steps bake them has
// its new draws refused.  Its later messages and its undo concern the
// refused draw, so they find nothing either.  The local user keeps a
// quarter of the wait for the own draws.
bool RoomForNewDraw(DrawHistory *h, const void *owner)
{
    if (h->bakingCount < (owner ? PEER_BAKE_LIMIT : BAKE_QUEUE_SIZE))
        return true;
    if (owner)
        DisownPeerDraws(h, owner);
    return false;
}

// Takes a record for a new draw whose fresh buffers are already made.
DrawRecord *Recycle(DrawHistory *h, const void *owner, Point *points, char *text)
{
    for (DrawRecord &r : h->records)
        if (r.owner == owner)
            r.done = 1;
    DrawRecord *r = TakeForReuse(h);
    bool drawnAfter = h->rebuild == REBUILD_RUNNING && RedrawHasReached(r->next);
    Unlink(h, r);
    if (r == h->CurrentDraw)
        h->CurrentDraw = nullptr;
    LeavePool(h, r, drawnAfter);
    std::memset(r, 0, sizeof(*r));
    r->points = points;
    r->text = text;
    r->owner = owner;
    r->blocks = 1;
    r->bounds = kResetBounds;
    LinkNewest(h, r);
    if (!owner)
        h->host->LocalDrawBegins();
    return r;
}

void Widen(Rect *r, int by)
{
    r->left -= by;
    r->top -= by;
    r->right += by;
    r->bottom += by;
}

void Include(Rect *r, int32_t x, int32_t y)
{
    if (x < r->left)
        r->left = x;
    if (y < r->top)
        r->top = y;
    if (x > r->right)
        r->right = x;
    if (y > r->bottom)
        r->bottom = y;
}

void IncludeRect(Rect *r, const Rect &o)
{
    Include(r, o.left, o.top);
    Include(r, o.right, o.bottom);
}

Rect BrushBox(Point p, uint8_t shape)
{
    static const int lo[4] = {1, 3, 6, 10};
    static const int hi[4] = {1, 4, 7, 11};
    int i = shape <= 3 ? shape : shape - 3;
    if (i > 3)
        i = 3;
    return Rect{p.x - lo[i], p.y - lo[i], p.x + hi[i], p.y + hi[i]};
}

bool KnownTool(uint8_t tool)
{
    return tool == TOOL_BRUSH || tool == TOOL_LINE || tool == TOOL_RECTANGLE || tool == TOOL_ELLIPSE ||
           tool == TOOL_TEXT || tool == TOOL_PENCIL;
}

bool AppendChar(DrawRecord *r, uint8_t ch)
{
    if (r->count >= MAX_TEXT_CHARS)
        return false;
    char *t = static_cast<char *>(std::realloc(r->text, r->count + 2));
    if (!t)
        return false;
    t[r->count] = char(ch);
    t[r->count + 1] = 0;
    r->text = t;
    r->count++;
    r->blocks++;
    return true;
}

Point TextPosition(const DrawRecord &r) { return r.points ? r.points[0] : Point{0, 0}; }

// A draw start (40 bytes, checked by the caller) that clears the picture.
bool IsClearMessage(const uint8_t *msg)
{
    wire::Reader rd(msg, DRAW_START_SIZE);
    Point p0 = {int16_t(rd.u16le(START_POINTS)), int16_t(rd.u16le(START_POINTS + 2))};
    Point p1 = {int16_t(rd.u16le(START_POINTS + 4)), int16_t(rd.u16le(START_POINTS + 6))};
    return msg[START_SIZE] == 4 && msg[START_TOOL] == TOOL_RECTANGLE && msg[START_FLAGS] && msg[START_DONE] &&
           msg[START_TRAILS] == 0 && p0.x == 0 && p0.y == 0 && p1.x == PICTURE_WIDTH && p1.y == PICTURE_HEIGHT;
}

// A draw's last batch is the eight points that end at its last one, and
// may begin with points its sender has sent before: the longest run of its
// first points that repeats the record's last ones, when the record holds
// what whole batches brought.  Drawn twice, a freehand stroke would get a
// chord back along itself.
size_t RepeatedPoints(const DrawRecord &r, const Point *pts, size_t got)
{
    if (got != POINTS_PER_MESSAGE || r.count < POINTS_PER_MESSAGE || r.count % POINTS_PER_MESSAGE != 0)
        return 0;
    for (size_t k = POINTS_PER_MESSAGE - 1; k > 0; k--) {
        const Point *tail = r.points + (r.count - k);
        size_t i = 0;
        while (i < k && pts[i].x == tail[i].x && pts[i].y == tail[i].y)
            i++;
        if (i == k)
            return k;
    }
    return 0;
}

} // namespace

bool MakeDrawPool(DrawHistory *h, DrawHost *host)
{
    std::memset(h, 0, sizeof(*h));
    h->host = host;
    h->credit = PICTURE_STEP_WORK;
    h->stepped = kResetBounds;
    for (DrawRecord &r : h->records) {
        r.undone = 1;
        r.bounds = kResetBounds;
        LinkNewest(h, &r);
    }
    return true;
}

void FreeDrawPool(DrawHistory *h)
{
    for (DrawRecord &r : h->records)
        FreeBuffers(&r);
    for (DrawRecord &r : h->baking)
        FreeBuffers(&r);
    std::memset(h, 0, sizeof(*h));
}

DrawRecord *NewDrawRecord(DrawHistory *h, uint8_t size, uint8_t tool, uint8_t colours, uint8_t flags,
                          uint8_t trails, const void *owner)
{
    if (!RoomForNewDraw(h, owner))
        return nullptr;
    uint32_t n = owner ? PEER_BLOCK_POINTS : LOCAL_BLOCK_POINTS;
    Point *points = static_cast<Point *>(std::malloc(n * sizeof(Point)));
    if (!points) {
        h->host->OutOfMemory();
        return nullptr;
    }
    for (uint32_t i = 0; i < n; i++)
        points[i] = UnsetPoint();
    DrawRecord *r = Recycle(h, owner, points, nullptr);
    r->size = size;
    r->tool = tool;
    r->colours = colours;
    r->flags = flags;
    r->trails = trails;
    return r;
}

DrawRecord *NewTextRecord(DrawHistory *h, uint8_t colours, uint8_t font, uint8_t sizeIndex, uint8_t style,
                          Point position, const void *owner)
{
    if (!RoomForNewDraw(h, owner))
        return nullptr;
    Point *points = static_cast<Point *>(std::malloc(sizeof(Point)));
    char *text = static_cast<char *>(std::calloc(1, 1));
    if (!points || !text) {
        std::free(points);
        std::free(text);
        h->host->OutOfMemory();
        return nullptr;
    }
    points[0] = position;
    DrawRecord *r = Recycle(h, owner, points, text);
    r->colours = colours;
    r->size = font;
    r->trails = sizeIndex;
    r->flags = style;
    r->tool = TOOL_TEXT;
    r->bounds = kWholePicture;
    return r;
}

void AddDrawPoint(DrawHistory *h, Point p, DrawRecord *r)
{
    if (!r || r->tool == TOOL_TEXT || !r->points)
        return;
    if (!IsLocal(*r)) {
        if (r->count >= MAX_DRAW_POINTS)
            return;
        if (r->count >= PEER_BLOCK_POINTS * r->blocks && !GrowPoints(r, 1))
            return;
        r->points[r->count++] = p;
        return;
    }
    if (r->done && r->count < POINTS_PER_MESSAGE) {
        r->points[r->count++] = p;
        SendDrawStart(h, *r);
        return;
    }
    // A full draw takes no more points, but its end still goes out: the
    // eight points before it wait for it.
    bool full = r->count >= MAX_DRAW_POINTS;
    if (full && !r->done)
        return;
    if (r->count == POINTS_PER_MESSAGE)
        SendDrawStart(h, *r);
    else if (r->count != 0 && (r->done || r->count % POINTS_PER_MESSAGE == 0))
        // The last batch is the eight points that end at the last stored
        // one, some perhaps sent before.
        SendMorePoints(h, *r, r->count - POINTS_PER_MESSAGE);
    if (full)
        return;
    if (r->count + 1 >= LOCAL_BLOCK_POINTS * r->blocks && !GrowPoints(r, 1))
        return;
    r->points[r->count++] = p;
}

// The end of a local text entry: a typed 0, or a start of the empty text.
static void SendTextEnd(DrawHistory *h, const DrawRecord &r)
{
    if (r.blocks < 2)
        SendDrawStart(h, r);
    else
        SendTypedChar(h, r, 0);
}

DrawRecord *TypeTextChar(DrawHistory *h, uint8_t ch, DrawRecord *r)
{
    if (!r || r->tool != TOOL_TEXT || !r->text)
        return r;
    bool local = IsLocal(*r);
    if (ch == 8) {
        if (r->count == 0)
            return r;
        r->count--;
        r->blocks--;
        r->text[r->count] = 0;
        if (local)
            SendTypedChar(h, *r, 8);
        return r;
    }
    if (ch == 13) {
        uint8_t sizeIndex = r->trails < TEXT_SIZE_COUNT ? r->trails : TEXT_SIZE_COUNT - 1;
        Point at = TextPosition(*r);
        at.y = int16_t(at.y + TextHeights[sizeIndex]);
        uint8_t colours = r->colours, font = r->size, style = r->flags;
        const void *owner = r->owner;
        if (local && h->CurrentDraw && !h->CurrentDraw->done)
            FinishCurrentDraw(h);
        DrawRecord *line = NewTextRecord(h, colours, font, sizeIndex, style, at, owner);
        if (local && line)
            h->CurrentDraw = line;
        return line;
    }
    if (!AppendChar(r, ch)) {
        // A full text takes no more characters, but the end of the entry
        // still goes out.
        if (local && ch == 0)
            SendTextEnd(h, *r);
        return r;
    }
    if (local) {
        if (r->blocks == 2)
            SendDrawStart(h, *r);
        else
            SendTypedChar(h, *r, ch);
    }
    return r;
}

void FinishCurrentDraw(DrawHistory *h)
{
    DrawRecord *r = h->CurrentDraw;
    // Finishing twice would send the end of a text entry twice.
    if (!r || r->done)
        return;
    r->done = 1;
    if (r->tool == TOOL_TEXT)
        TypeTextChar(h, 0, r);
}

DrawRecord *FindPeerDraw(const DrawHistory *h, const void *owner)
{
    if (!owner)
        return nullptr;
    for (DrawRecord *r = h->NewestDraw; r; r = r->previous)
        if (r->owner == owner)
            return r;
    return nullptr;
}

void MoveRubberBand(DrawRecord *r, Point q)
{
    if (!r || !r->points || r->tool == TOOL_TEXT || r->blocks * BlockPoints(*r) < 4)
        return;
    r->points[3] = r->count >= 2 ? r->points[1] : UnsetPoint();
    r->points[1] = q;
    r->drawn = 1;
    r->count = 2;
}

bool IsRubberBand(const DrawRecord &r)
{
    return (r.tool == TOOL_LINE || r.tool == TOOL_RECTANGLE || r.tool == TOOL_ELLIPSE) && !r.trails;
}

Point LastPoint(const DrawRecord &r)
{
    return r.count && r.points && r.tool != TOOL_TEXT ? r.points[r.count - 1] : UnsetPoint();
}

bool IsClearDraw(const DrawRecord &r)
{
    return r.size == 4 && r.tool == TOOL_RECTANGLE && r.flags && r.done && r.trails == 0 && r.count >= 2 &&
           r.points[0].x == 0 && r.points[0].y == 0 && r.points[1].x == PICTURE_WIDTH &&
           r.points[1].y == PICTURE_HEIGHT;
}

size_t TextLength(const DrawRecord &r)
{
    if (!r.text)
        return 0;
    size_t n = 0;
    while (n < r.count && r.text[n])
        n++;
    return n;
}

namespace {

// The area the record's points from..to-1 paint, widened by the pen.
Rect PointsArea(const DrawRecord &r, uint32_t from, uint32_t to)
{
    Rect area = kResetBounds;
    if (!r.points || from >= to)
        return area;
    if (r.tool == TOOL_BRUSH) {
        for (uint32_t i = from; i < to; i++)
            IncludeRect(&area, BrushBox(r.points[i], r.size));
        return area;
    }
    if (r.tool != TOOL_PENCIL)
        Include(&area, r.points[0].x, r.points[0].y);
    if (from > 0)
        Include(&area, r.points[from - 1].x, r.points[from - 1].y);
    for (uint32_t i = from; i < to; i++)
        Include(&area, r.points[i].x, r.points[i].y);
    Widen(&area, r.size / 2 + 1);
    return area;
}

} // namespace

Rect InvalidateDraw(DrawRecord *r)
{
    if (r->tool == TOOL_TEXT) {
        r->bounds = kWholePicture;
        return kWholePicture;
    }
    Rect area = kResetBounds;
    int widen = r->size / 2 + 1;
    if (!r->points || r->count == 0)
        return area;
    uint32_t from = r->drawn < r->count ? r->drawn : r->count;
    if (IsRubberBand(*r)) {
        Include(&area, r->points[0].x, r->points[0].y);
        if (!IsUnset(r->points[3]))
            Include(&area, r->points[3].x, r->points[3].y);
        Point end = r->points[r->count - 1];
        Include(&area, end.x, end.y);
        Widen(&area, widen);
        IncludeRect(&r->bounds, area);
        if (r->bounds.left < 0)
            r->bounds.left = 0;
        if (r->bounds.top < 0)
            r->bounds.top = 0;
        if (r->bounds.right > PICTURE_WIDTH)
            r->bounds.right = PICTURE_WIDTH;
        if (r->bounds.bottom > PICTURE_HEIGHT)
            r->bounds.bottom = PICTURE_HEIGHT;
        return area;
    }
    return PointsArea(*r, from, r->count);
}

namespace {

const uint32_t kUnlimited = 0xFFFFFFFFu;

// The work of drawing is counted in pixels of a plain fill.  The part of a
// point's work that does not grow with what it paints, the call itself;
// and what an ellipse and a wide pen cost besides.  (Measured under Wine:
// a wide outline and an ellipse are made as regions, dearer than a fill.)
const uint32_t kCallWork = 2000, kEllipseWork = 16000, kWidePenWork = 8000;

// How many pixels of 0..limit-1 the span between a and b covers.
uint32_t Extent(int32_t a, int32_t b, int32_t limit)
{
    int32_t lo = a < b ? a : b, hi = a < b ? b : a;
    if (lo < 0)
        lo = 0;
    if (hi > limit - 1)
        hi = limit - 1;
    return hi >= lo ? uint32_t(hi - lo + 1) : 0;
}

// The pixels of the picture a line from a to b crosses, about.
uint32_t LineLength(Point a, Point b)
{
    uint32_t w = Extent(a.x, b.x, PICTURE_WIDTH), h = Extent(a.y, b.y, PICTURE_HEIGHT);
    if (w == 0 || h == 0)
        return 0;
    return w > h ? w : h;
}

// A text is drawn whole: a part for the call and one for each character.
uint32_t TextWork(const DrawRecord &r) { return kCallWork + r.count * 8000; }

// What a piece of drawing may still do, and what it did.  A step draws
// its first point whatever it costs, so that every step gets on; a
// message's drawing stops short of a point it cannot afford.
struct Work {
    uint32_t left;
    bool any;
    uint64_t used;
};

bool Take(Work *w, uint64_t work)
{
    if (w->left != kUnlimited) {
        if (work > w->left && w->any)
            return false;
        w->left -= work < w->left ? uint32_t(work) : w->left;
    }
    w->any = true;
    w->used += work;
    return true;
}

// Where drawing the record goes on from: lines and shapes start from the
// second point.
uint32_t FirstToDraw(const DrawRecord &r, uint32_t progress)
{
    return progress == 0 && r.tool != TOOL_BRUSH ? 1 : progress;
}

// How far from `from` the work allows, each point drawn `times` times.
uint32_t PointsWithin(const DrawRecord &r, uint32_t from, Work *w, uint32_t times)
{
    uint32_t to = from;
    while (to < r.count && Take(w, uint64_t(times) * PointWork(r, to)))
        to++;
    return to;
}

// Renders the record's points from *progress on, as many as the work left
// allows, onto the image.  False when the work ran out before the record
// was complete; *drew tells whether anything was drawn.
bool RenderWithin(DrawHistory *h, ImageId image, DrawRecord *r, uint32_t *progress, Work *w, bool *drew)
{
    *drew = false;
    if (r->tool == TOOL_TEXT) {
        if (*progress != 0 || !r->text)
            return true;
        if (!Take(w, TextWork(*r)))
            return false;
        h->host->Render(image, *r, 0, r->count);
        *drew = true;
        if (r->done)
            *progress = 1;
        return true;
    }
    if (!r->points)
        return true;
    uint32_t from = FirstToDraw(*r, *progress);
    if (from >= r->count) {
        *progress = r->count;
        return true;
    }
    uint32_t to = PointsWithin(*r, from, w, 1);
    if (to == from)
        return false;
    h->host->Render(image, *r, from, to);
    *progress = to;
    *drew = true;
    return to == r->count;
}

// Whether a redraw has drawn all of the record (its progress there).
bool Complete(const DrawRecord &r, uint32_t progress)
{
    if (r.tool == TOOL_TEXT)
        return progress != 0 || !r.text;
    if (!r.points)
        return true;
    return FirstToDraw(r, progress) >= r.count;
}

// The progress of a record that is drawn whole.
uint32_t Drawn(const DrawRecord &r)
{
    if (r.tool == TOOL_TEXT)
        return r.done ? 1 : 0;
    return r.points ? r.count : 0;
}

// The work of drawing the record from progress on, counted up to cap.
uint64_t WorkFrom(const DrawRecord &r, uint32_t progress, uint64_t cap)
{
    if (r.tool == TOOL_TEXT)
        return progress == 0 && r.text ? TextWork(r) : 0;
    uint64_t work = 0;
    for (uint32_t i = FirstToDraw(r, progress); r.points && i < r.count && work <= cap; i++)
        work += PointWork(r, i);
    return work;
}

// A draw still in progress is shown on the screen picture only: an
// unfinished text (anyone's) and the local rubber band being dragged.
bool IsOverlay(const DrawHistory *h, const DrawRecord &r)
{
    if (r.undone || r.done)
        return false;
    return r.tool == TOOL_TEXT || (&r == h->CurrentDraw && IsRubberBand(r));
}

// Texts and the local rubber band reach the screen by a restore from the
// committed picture, never by drawing them there once more: a text drawn
// twice over itself is not the same picture.
bool ShownByRestore(const DrawHistory *h, const DrawRecord &r)
{
    return r.tool == TOOL_TEXT || (&r == h->CurrentDraw && IsRubberBand(r));
}

// Draws every draw in progress onto the screen picture, the local one last.
void RenderOverlays(DrawHistory *h)
{
    DrawRecord *current = nullptr;
    for (DrawRecord *r = h->OldestDraw; r; r = r->next) {
        if (!IsOverlay(h, *r))
            continue;
        if (r == h->CurrentDraw) {
            current = r;
            continue;
        }
        h->host->Render(SCREEN_IMAGE, *r, 0, r->count);
    }
    if (!current)
        return;
    if (current->tool == TOOL_TEXT)
        h->host->Render(SCREEN_IMAGE, *current, 0, current->count);
    else if (current->points && current->count >= 2)
        h->host->Render(SCREEN_IMAGE, *current, 1, current->count);
}

// Draws the record's new points onto the committed picture and the
// screen, as many as the work allows; true once all of them are drawn.
// What reaches the screen by a restore widens *restore; the area drawn on
// the screen directly widens *drawn when given.
bool ComposeWithin(DrawHistory *h, DrawRecord *r, Work *w, Rect *restore, Rect *drawn)
{
    if (ShownByRestore(h, *r)) {
        bool drew;
        bool complete = RenderWithin(h, COMMITTED_IMAGE, r, &r->drawn, w, &drew);
        if (drew)
            IncludeRect(restore, r->tool == TOOL_TEXT ? kWholePicture : r->bounds);
        return complete;
    }
    if (!r->points)
        return true;
    uint32_t from = FirstToDraw(*r, r->drawn);
    if (from >= r->count) {
        r->drawn = r->count;
        return true;
    }
    uint32_t to = PointsWithin(*r, from, w, 2);
    if (to == from)
        return false;
    h->host->Render(COMMITTED_IMAGE, *r, from, to);
    h->host->Render(SCREEN_IMAGE, *r, from, to);
    if (drawn)
        IncludeRect(drawn, PointsArea(*r, from, to));
    r->drawn = to;
    return to == r->count;
}

void ShowRestored(DrawHistory *h, const Rect &restore)
{
    if (IsEmptyRect(restore))
        return;
    h->host->RestoreScreen(restore);
    RenderOverlays(h);
}

// The points that messages left behind, oldest record first.
bool CatchUp(DrawHistory *h, Work *w)
{
    Rect restore = kResetBounds;
    bool all = true;
    for (DrawRecord *r = h->OldestDraw; r; r = r->next) {
        if (!r->lagging)
            continue;
        if (!r->undone && !IsOverlay(h, *r) && !ComposeWithin(h, r, w, &restore, &h->stepped)) {
            all = false;
            break;
        }
        r->lagging = 0;
    }
    ShowRestored(h, restore);
    IncludeRect(&h->stepped, restore);
    return all;
}

bool AnyLagging(const DrawHistory *h)
{
    for (const DrawRecord &r : h->records)
        if (r.lagging && !r.undone)
            return true;
    return false;
}

// The first record waiting to be baked goes into the base picture, as far
// as the work allows.
bool BakeFirst(DrawHistory *h, Work *w)
{
    DrawRecord *r = &h->baking[0];
    bool drew;
    if (!RenderWithin(h, BASE_IMAGE, r, &r->drawn, w, &drew))
        return false;
    FreeBuffers(r);
    h->bakingCount--;
    std::memmove(h->baking, h->baking + 1, sizeof(DrawRecord) * size_t(h->bakingCount));
    std::memset(&h->baking[h->bakingCount], 0, sizeof(DrawRecord));
    return true;
}

void StartRebuild(DrawHistory *h)
{
    h->host->CopyImage(REBUILD_IMAGE, BASE_IMAGE);
    for (DrawRecord &r : h->records)
        r.rebuilt = 0;
    h->rebuild = REBUILD_RUNNING;
}

// Draws in order onto the redraw picture the records that left the pool
// during the redraw (older than any in it), then the pool, the records
// that changed since the last step included.
bool RedrawWithin(DrawHistory *h, Work *w)
{
    bool drew;
    for (int i = 0; i < h->bakingCount; i++)
        if (!RenderWithin(h, REBUILD_IMAGE, &h->baking[i], &h->baking[i].rebuilt, w, &drew))
            return false;
    for (DrawRecord *r = h->OldestDraw; r; r = r->next) {
        if (r->undone || IsOverlay(h, *r))
            continue;
        if (!RenderWithin(h, REBUILD_IMAGE, r, &r->rebuilt, w, &drew))
            return false;
    }
    return true;
}

// The complete redraw becomes the committed picture, and the screen shows
// it with the draws in progress on top.  An undone record is not in it,
// and is drawn again only by the redraw that its redo starts: it counts as
// drawn, so that no message draws all of it at once.
void FinishRebuild(DrawHistory *h)
{
    h->host->CopyImage(COMMITTED_IMAGE, REBUILD_IMAGE);
    for (DrawRecord &r : h->records) {
        r.drawn = r.undone ? Drawn(r) : r.rebuilt;
        r.lagging = 0;
    }
    h->host->RestoreScreen(kWholePicture);
    RenderOverlays(h);
    h->rebuild = h->rebuildAgain ? REBUILD_START : REBUILD_NONE;
    h->rebuildAgain = false;
    h->redrawn = true;
    h->redraws++;
}

// Whether the running redraw has drawn the record, or anything after it.
bool RedrawHasReached(const DrawRecord *r)
{
    for (; r; r = r->next)
        if (r->rebuilt)
            return true;
    return false;
}

// A record leaves the pool: unless undone, it goes into the base picture
// for good, at once when the credit covers that and nothing waits before
// it.  A redraw under way finishes it in its own picture too, so that its
// swap shows no less than the screen did: at once along with the base, or
// by its steps while the record waits; if the redraw drew later records
// already, it is made once more, in order.  drawnAfter tells that.
void LeavePool(DrawHistory *h, DrawRecord *r, bool drawnAfter)
{
    if (r->undone || !(r->points || r->text)) {
        FreeBuffers(r);
        return;
    }
    // It takes no more points, and never again counts as in progress.
    r->done = 1;
    bool redrawing = h->rebuild == REBUILD_RUNNING && !Complete(*r, r->rebuilt);
    if (redrawing && drawnAfter)
        h->rebuildAgain = true;
    // Points that the screen never got come with a redraw from the base.
    if (r->lagging && h->rebuild == REBUILD_NONE)
        h->rebuild = REBUILD_START;
    r->lagging = 0;
    r->drawn = 0;
    if (h->bakingCount == 0) {
        uint64_t work = WorkFrom(*r, 0, h->credit);
        if (redrawing && work <= h->credit)
            work += WorkFrom(*r, r->rebuilt, h->credit);
        if (work <= h->credit) {
            h->credit -= uint32_t(work);
            RenderDraw(h, BASE_IMAGE, r);
            if (redrawing) {
                Work all = {kUnlimited, false, 0};
                bool drew;
                RenderWithin(h, REBUILD_IMAGE, r, &r->rebuilt, &all, &drew);
            }
            FreeBuffers(r);
            return;
        }
    }
    DrawRecord *waiting = &h->baking[h->bakingCount++];
    *waiting = *r;
    waiting->next = waiting->previous = nullptr;
    r->points = nullptr;
    r->text = nullptr;
}

// How far the ellipse in the box reaches: the larger half axis.
double HalfAxis(Point a, Point b)
{
    double w = std::abs(double(b.x) - a.x), h = std::abs(double(b.y) - a.y);
    return (w > h ? w : h) / 2;
}

} // namespace

bool IsFarBox(Point a, Point b)
{
    auto beyond = [](int32_t v, int32_t limit) { return v < -FAR_REACH || v > limit + FAR_REACH; };
    return beyond(a.x, PICTURE_WIDTH) || beyond(b.x, PICTURE_WIDTH) || beyond(a.y, PICTURE_HEIGHT) ||
           beyond(b.y, PICTURE_HEIGHT);
}

namespace {

struct Spot {
    double x, y;
};

// The picture widened by the pen and a pixel more: an edge cut there
// draws nothing that shows.
struct Near {
    double left, top, right, bottom;
};

Near NearPicture(int width)
{
    double m = (width > 1 ? width : 1) + 2;
    return Near{-m, -m, PICTURE_WIDTH + m, PICTURE_HEIGHT + m};
}

int16_t Round(double v) { return int16_t(std::lround(v)); }

// Cuts a convex polygon down to the half plane on one side of an edge of
// the neighbourhood (Sutherland and Hodgman); returns the new corner count.
size_t CutPolygon(const Spot *in, size_t n, Spot *out, int side, double at)
{
    auto inside = [&](const Spot &p) {
        switch (side) {
        case 0: return p.x >= at;
        case 1: return p.y >= at;
        case 2: return p.x <= at;
        default: return p.y <= at;
        }
    };
    auto cross = [&](const Spot &p, const Spot &q) {
        double t = side % 2 == 0 ? (at - p.x) / (q.x - p.x) : (at - p.y) / (q.y - p.y);
        return Spot{p.x + t * (q.x - p.x), p.y + t * (q.y - p.y)};
    };
    size_t m = 0;
    for (size_t i = 0; i < n; i++) {
        const Spot &p = in[i], &q = in[(i + 1) % n];
        bool pin = inside(p), qin = inside(q);
        if (pin)
            out[m++] = p;
        if (pin != qin)
            out[m++] = cross(p, q);
    }
    return m;
}

// A point of the line from a to b near where the cut leaves it (at
// parameter t), moved out towards `end` by up to 1024 pixels to where the
// line passes closest to a whole pixel: a rounded cut would tilt the line
// and move the edges of a wide one across pixels.
Point CutEnd(Point a, Point b, double t, Point end)
{
    int64_t dx = int64_t(b.x) - a.x, dy = int64_t(b.y) - a.y;
    bool flat = (dx < 0 ? -dx : dx) >= (dy < 0 ? -dy : dy);
    int64_t major = flat ? dx : dy, minor = flat ? dy : dx;
    int64_t from = flat ? a.x : a.y, other = flat ? a.y : a.x, stop = flat ? end.x : end.y;
    double cut = from + t * double(major);
    int64_t step = (stop > cut) - (stop < cut);
    int64_t m = int64_t(step > 0 ? std::ceil(cut) : std::floor(cut)), best = m;
    // The line's other coordinate at m is other + (m - from) * minor / major;
    // its distance from a whole number, in units of 1/|major|.
    auto miss = [&](int64_t v) {
        int64_t r = ((v - from) * minor) % major;
        r = r < 0 ? -r : r;
        int64_t whole = major < 0 ? -major : major;
        return r < whole - r ? r : whole - r;
    };
    for (int k = 0; k < 1024 && miss(best) != 0; k++, m += step) {
        if ((step > 0 && m >= stop) || (step < 0 && m <= stop) || step == 0)
            return end;
        if (miss(m) < miss(best))
            best = m;
    }
    int64_t across = other + int64_t(std::llround(double((best - from) * minor) / double(major)));
    return flat ? Point{int16_t(best), int16_t(across)} : Point{int16_t(across), int16_t(best)};
}

} // namespace

bool NearSegment(Point a, Point b, int width, Point *from, Point *to)
{
    // Liang and Barsky: the part of a..b inside the neighbourhood.
    Near n = NearPicture(width);
    double x0 = a.x, y0 = a.y, dx = double(b.x) - a.x, dy = double(b.y) - a.y;
    double t0 = 0, t1 = 1;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {x0 - n.left, n.right - x0, y0 - n.top, n.bottom - y0};
    for (int i = 0; i < 4; i++) {
        if (p[i] == 0) {
            if (q[i] < 0)
                return false;
            continue;
        }
        double t = q[i] / p[i];
        if (p[i] < 0) {
            if (t > t1)
                return false;
            if (t > t0)
                t0 = t;
        } else {
            if (t < t0)
                return false;
            if (t < t1)
                t1 = t;
        }
    }
    *from = t0 > 0 ? CutEnd(a, b, t0, a) : a;
    *to = t1 < 1 ? CutEnd(a, b, t1, b) : b;
    return true;
}

size_t NearEllipse(Point a, Point b, int width, Point *out)
{
    // The curve runs through the box's first and last pixels, as the
    // system draws it: the right and bottom edges are not inside.
    double left = a.x < b.x ? a.x : b.x, right = (a.x < b.x ? b.x : a.x) - 1;
    double top = a.y < b.y ? a.y : b.y, bottom = (a.y < b.y ? b.y : a.y) - 1;
    double cx = (left + right) / 2, cy = (top + bottom) / 2, rx = (right - left) / 2, ry = (bottom - top) / 2;
    if (rx <= 0 || ry <= 0)
        return 0;
    const double turn = 2 * 3.14159265358979;
    auto at = [&](double t) { return Spot{cx + rx * std::cos(t), cy + ry * std::sin(t)}; };
    Near n = NearPicture(width);
    // Corners 1/sqrt(r) apart in angle keep every edge within an eighth of
    // a pixel of the curve; where an edge comes near the picture, corners
    // a few pixels apart keep it on the pixels the system would draw.
    enum : size_t { COARSE = NEAR_ELLIPSE_POINTS / 2, SPACING = 3 };
    size_t count = size_t(std::ceil(turn * std::sqrt(HalfAxis(a, b))));
    if (count < 16)
        count = 16;
    if (count > COARSE)
        count = COARSE;
    std::vector<Spot> ring, cut;
    ring.reserve(NEAR_ELLIPSE_POINTS);
    for (size_t i = 0; i < count; i++) {
        double t0 = turn * double(i) / double(count), t1 = turn * double(i + 1) / double(count);
        Spot p = at(t0), q = at(t1);
        ring.push_back(p);
        bool near = (p.x < q.x ? q.x : p.x) >= n.left - 1 && (p.x < q.x ? p.x : q.x) <= n.right + 1 &&
                    (p.y < q.y ? q.y : p.y) >= n.top - 1 && (p.y < q.y ? p.y : q.y) <= n.bottom + 1;
        if (!near)
            continue;
        size_t pieces = size_t(std::hypot(q.x - p.x, q.y - p.y) / SPACING) + 1;
        // The corners a cut may add: room is kept for them.
        if (ring.size() + pieces + (count - i) + 8 > NEAR_ELLIPSE_POINTS)
            pieces = 1;
        for (size_t k = 1; k < pieces; k++)
            ring.push_back(at(t0 + (t1 - t0) * double(k) / double(pieces)));
    }
    const double edges[4] = {n.left, n.top, n.right, n.bottom};
    for (int side = 0; side < 4 && !ring.empty(); side++) {
        cut.resize(2 * ring.size());
        cut.resize(CutPolygon(ring.data(), ring.size(), cut.data(), side, edges[side]));
        ring.swap(cut);
    }
    if (ring.size() < 3 || ring.size() > NEAR_ELLIPSE_POINTS)
        return 0;
    for (size_t i = 0; i < ring.size(); i++)
        out[i] = Point{Round(ring[i].x), Round(ring[i].y)};
    return ring.size();
}

uint32_t PointWork(const DrawRecord &r, uint32_t i)
{
    if (!r.points || i >= r.count)
        return 0;
    Point p = r.points[i], o = r.points[0];
    bool wide = r.tool != TOOL_BRUSH && r.size > 1;
    uint32_t work = kCallWork;
    switch (r.tool) {
    case TOOL_BRUSH: {
        Rect b = BrushBox(p, r.size);
        work += Extent(b.left, b.right, PICTURE_WIDTH) * Extent(b.top, b.bottom, PICTURE_HEIGHT);
        if (r.size >= 4)
            work += kEllipseWork;
        break;
    }
    case TOOL_LINE:
    case TOOL_PENCIL: {
        if (r.tool == TOOL_PENCIL && i == 0)
            break;
        Point a = r.tool == TOOL_LINE ? o : r.points[i - 1];
        uint32_t length = LineLength(a, p);
        // A wide pen is drawn as a shape of its own, worked out along all
        // of the line, as far as it is drawn.
        if (wide && IsFarBox(a, p) && !NearSegment(a, p, r.size, &a, &p))
            break;
        uint32_t whole = uint32_t(std::abs(p.x - a.x) + std::abs(p.y - a.y));
        work += wide ? kWidePenWork + 100 * length + 64 * whole : length;
        break;
    }
    case TOOL_RECTANGLE: {
        uint32_t w = Extent(o.x, p.x, PICTURE_WIDTH), h = Extent(o.y, p.y, PICTURE_HEIGHT);
        work += (r.flags ? w * h : 0) + 2 * (w + h) * (wide ? 100 : 1);
        break;
    }
    case TOOL_ELLIPSE: {
        // An ellipse is worked out whole, also where it lies off the
        // picture, unless it reaches far beyond it: then its part near the
        // picture is drawn, a polygon.  A wide outline is dear where it
        // shows.
        uint32_t w = Extent(o.x, p.x, PICTURE_WIDTH), h = Extent(o.y, p.y, PICTURE_HEIGHT);
        if (IsFarBox(o, p)) {
            work += kEllipseWork + (r.flags ? 3 * w * h : 0) + (w + h) * (wide ? 6000 : 500);
            break;
        }
        uint32_t whole = uint32_t(std::abs(p.x - o.x) + std::abs(p.y - o.y));
        work += kEllipseWork + (r.flags ? 3 * w * h + 2000 * whole : 250 * whole) + (w + h) * (wide ? 60000 : 500);
        break;
    }
    default: break;
    }
    return work;
}

bool RenderDraw(DrawHistory *h, ImageId image, DrawRecord *r)
{
    Work all = {kUnlimited, false, 0};
    bool drew;
    RenderWithin(h, image, r, &r->drawn, &all, &drew);
    return drew;
}

void ComposeDraws(DrawHistory *h)
{
    // Beyond the credit a record's points wait for the steps, and so do
    // the points that come after them; other draws go on.
    Work credit = {h->credit, true, 0};
    Rect restore = kResetBounds;
    for (DrawRecord *r = h->OldestDraw; r; r = r->next) {
        if (r->undone)
            continue;
        if (IsOverlay(h, *r)) {
            IncludeRect(&restore, r->tool == TOOL_TEXT ? kWholePicture : r->bounds);
            continue;
        }
        if (r == h->CurrentDraw) {
            // The user's own draw keeps up with the mouse.
            Work all = {kUnlimited, false, 0};
            ComposeWithin(h, r, &all, &restore, nullptr);
            credit.left -= all.used < credit.left ? uint32_t(all.used) : credit.left;
            r->lagging = 0;
            continue;
        }
        if (!r->lagging && !ComposeWithin(h, r, &credit, &restore, nullptr))
            r->lagging = 1;
    }
    h->credit = credit.left;
    ShowRestored(h, restore);
}

bool RebuildPending(const DrawHistory *h)
{
    return h->rebuild != REBUILD_NONE || h->bakingCount != 0 || AnyLagging(h);
}

uint32_t RedrawsToShowUndos(const DrawHistory *h)
{
    if (h->rebuild == REBUILD_NONE)
        return h->redraws;
    return h->redraws + (h->rebuild == REBUILD_RUNNING && h->rebuildAgain ? 2 : 1);
}

Rect TakeSteppedArea(DrawHistory *h)
{
    Rect area = h->stepped;
    h->stepped = kResetBounds;
    return area;
}

bool ContinueRebuild(DrawHistory *h, uint32_t budget)
{
    Work w = {budget, false, 0};
    bool done = false;
    for (;;) {
        // A redraw under way goes first: its picture is what the user
        // waits for; the base is not read until the next one starts.
        if (h->rebuild == REBUILD_RUNNING) {
            if (!RedrawWithin(h, &w))
                break;
            FinishRebuild(h);
        } else if (h->rebuild == REBUILD_NONE && AnyLagging(h)) {
            // A pending redraw would draw the points over again.
            if (!CatchUp(h, &w))
                break;
        } else if (h->bakingCount) {
            if (!BakeFirst(h, &w))
                break;
        } else if (h->rebuild == REBUILD_START) {
            if (!Take(&w, uint32_t(PICTURE_WIDTH) * PICTURE_HEIGHT))
                break;
            StartRebuild(h);
        } else {
            done = true;
            break;
        }
    }
    h->credit = PICTURE_STEP_WORK;
    return done;
}

size_t BuildDrawStart(const DrawRecord &r, uint8_t *out, size_t size)
{
    if (size < DRAW_START_SIZE)
        return 0;
    wire::Writer w(out, DRAW_START_SIZE);
    w.u8(MSG_KIND, WB_DRAW_START);
    w.u8(MSG_VERSION, WB_VERSION);
    w.u8(START_FLAGS, r.flags);
    w.u8(START_SIZE, r.size);
    w.u8(START_TOOL, r.tool);
    w.u8(START_TRAILS, r.trails);
    w.u8(START_DONE, r.done);
    w.u8(START_COLOURS, r.colours);
    if (r.tool == TOOL_TEXT) {
        Point at = TextPosition(r);
        w.u16le(START_TEXT_X, uint16_t(at.x));
        w.u16le(START_TEXT_Y, uint16_t(at.y));
        size_t n = TextLength(r);
        if (n > DRAW_START_SIZE - START_TEXT - 1)
            n = DRAW_START_SIZE - START_TEXT - 1;
        if (n)
            w.bytes(START_TEXT, r.text, n);
    } else if (r.points) {
        PutPoints(out, START_POINTS, r.points, r.count < uint32_t(POINTS_PER_MESSAGE) ? r.count : uint32_t(POINTS_PER_MESSAGE));
    } else {
        PutPoints(out, START_POINTS, nullptr, 0);
    }
    return DRAW_START_SIZE;
}

size_t BuildMorePoints(const DrawRecord &r, uint32_t first, uint8_t *out, size_t size)
{
    if (size < MORE_POINTS_SIZE || !r.points || first >= r.count)
        return 0;
    wire::Writer w(out, MORE_POINTS_SIZE);
    w.u8(MSG_KIND, WB_MORE_POINTS);
    w.u8(MSG_VERSION, WB_VERSION);
    w.u8(MORE_DONE, r.done);
    uint32_t n = r.count - first;
    PutPoints(out, MORE_POINTS, r.points + first, n < uint32_t(POINTS_PER_MESSAGE) ? n : uint32_t(POINTS_PER_MESSAGE));
    return MORE_POINTS_SIZE;
}

size_t BuildTypedChar(const DrawRecord &r, uint8_t ch, uint8_t *out, size_t size)
{
    if (size < MORE_POINTS_SIZE)
        return 0;
    wire::Writer w(out, MORE_POINTS_SIZE);
    w.u8(MSG_KIND, WB_MORE_POINTS);
    w.u8(MSG_VERSION, WB_VERSION);
    w.u8(MORE_DONE, r.done);
    w.u8(MORE_CHAR, ch);
    return MORE_POINTS_SIZE;
}

void SendDrawStart(DrawHistory *h, const DrawRecord &r)
{
    uint8_t m[DRAW_START_SIZE];
    if (BuildDrawStart(r, m, sizeof(m)))
        h->host->Send(m, DRAW_START_SIZE);
}

void SendMorePoints(DrawHistory *h, const DrawRecord &r, uint32_t first)
{
    uint8_t m[MORE_POINTS_SIZE];
    if (BuildMorePoints(r, first, m, sizeof(m)))
        h->host->Send(m, MORE_POINTS_SIZE);
}

void SendTypedChar(DrawHistory *h, const DrawRecord &r, uint8_t ch)
{
    uint8_t m[MORE_POINTS_SIZE];
    if (BuildTypedChar(r, ch, m, sizeof(m)))
        h->host->Send(m, MORE_POINTS_SIZE);
}

ReceiveOutcome ReceiveDrawStart(DrawHistory *h, const uint8_t *msg, size_t n, const void *owner,
                                DrawRecord **record)
{
    *record = nullptr;
    if (!owner || ReceivedKind(msg, n) != WB_DRAW_START)
        return RECEIVE_DROPPED;
    uint8_t flags = msg[START_FLAGS], size = msg[START_SIZE], tool = msg[START_TOOL];
    uint8_t trails = msg[START_TRAILS], colours = msg[START_COLOURS];
    // Sizes index tables here: an index out of range is not a draw.
    if (!KnownTool(tool) || (tool == TOOL_BRUSH && size >= BRUSH_SHAPE_COUNT) ||
        (tool == TOOL_TEXT && (size >= FONT_COUNT || trails >= TEXT_SIZE_COUNT)))
        return RECEIVE_DROPPED;
    if (tool != TOOL_BRUSH && tool != TOOL_TEXT && size > MAX_PEN_WIDTH)
        size = MAX_PEN_WIDTH;
    DrawRecord *r;
    if (tool == TOOL_TEXT) {
        wire::Reader rd(msg, DRAW_START_SIZE);
        Point at = {int16_t(rd.u16le(START_TEXT_X)), int16_t(rd.u16le(START_TEXT_Y))};
        r = NewTextRecord(h, colours, size, trails, flags, at, owner);
        if (!r)
            return RECEIVE_DROPPED;
        for (size_t i = START_TEXT; i < DRAW_START_SIZE && msg[i]; i++)
            AppendChar(r, msg[i]);
        // An entry ended before anything was typed comes as a finished
        // start: nothing more will end it.
        if (msg[START_DONE])
            r->done = 1;
    } else {
        r = NewDrawRecord(h, size, tool, colours, flags, trails, owner);
        if (!r)
            return RECEIVE_DROPPED;
        Point pts[POINTS_PER_MESSAGE];
        size_t got = GetPoints(msg, START_POINTS, pts);
        for (size_t i = 0; i < got; i++)
            AddDrawPoint(h, pts[i], r);
    }
    *record = r;
    if (!IsClearMessage(msg))
        return RECEIVE_APPLIED;
    // Nothing more of a local draw in progress goes out: it keeps only
    // what the peers already have.
    DropUnsentPoints(h->CurrentDraw);
    MarkAllDone(h);
    if (h->CurrentDraw && h->CurrentDraw->tool == TOOL_TEXT)
        h->CurrentDraw->drawn = 1;
    return RECEIVE_CLEAR;
}

ReceiveOutcome ReceiveMorePoints(DrawHistory *h, const uint8_t *msg, size_t n, const void *owner,
                                 DrawRecord **record)
{
    *record = nullptr;
    if (!owner || ReceivedKind(msg, n) != WB_MORE_POINTS)
        return RECEIVE_DROPPED;
    DrawRecord *r = FindPeerDraw(h, owner);
    if (!r)
        return RECEIVE_DROPPED;
    bool done = msg[MORE_DONE] != 0;
    if (r->tool == TOOL_TEXT) {
        // The end of the entry: its character is 0.
        if (done && msg[MORE_CHAR] == 0)
            r->done = 1;
        for (size_t i = MORE_CHAR; i < MORE_POINTS_SIZE && msg[i]; i++) {
            if (done && (i + 1 >= MORE_POINTS_SIZE || msg[i + 1] == 0))
                r->done = 1;
            DrawRecord *next = TypeTextChar(h, msg[i], r);
            if (!next)
                break;
            r = next;
        }
    } else {
        Point pts[POINTS_PER_MESSAGE];
        size_t got = GetPoints(msg, MORE_POINTS, pts);
        for (size_t i = done ? RepeatedPoints(*r, pts, got) : 0; i < got; i++) {
            if (done && i + 1 == got && got < POINTS_PER_MESSAGE)
                r->done = 1;
            AddDrawPoint(h, pts[i], r);
        }
    }
    *record = r;
    return RECEIVE_APPLIED;
}

UndoOutcome UndoDraw(DrawHistory *h, const void *owner, DrawRecord **record)
{
    DrawRecord *r = owner ? FindPeerDraw(h, owner) : h->CurrentDraw;
    *record = r;
    if (!r)
        return UNDO_NO_RECORD;
    // A redraw under way takes the change as long as it has not drawn
    // that far; else it is finished as it is and made once more.
    if (h->rebuild == REBUILD_RUNNING && RedrawHasReached(r))
        h->rebuildAgain = true;
    r->undone = !r->undone;
    if (h->rebuild == REBUILD_NONE)
        h->rebuild = REBUILD_START;
    return r->undone ? UNDO_UNDONE : UNDO_REDONE;
}

void MarkAllDone(DrawHistory *h)
{
    for (DrawRecord &r : h->records)
        r.done = 1;
}

void DropUnsentPoints(DrawRecord *r)
{
    if (!r || !IsLocal(*r) || r->done || r->tool == TOOL_TEXT || !r->points)
        return;
    // A draw in progress sends its points eight at a time, each eight when
    // the point after them comes.
    uint32_t sent = r->count <= POINTS_PER_MESSAGE ? 0 : (r->count - 1) / POINTS_PER_MESSAGE * POINTS_PER_MESSAGE;
    for (uint32_t i = sent; i < r->count; i++)
        r->points[i] = UnsetPoint();
    r->count = sent;
    if (r->drawn > sent)
        r->drawn = sent;
    if (r->rebuilt > sent)
        r->rebuilt = sent;
}

void DisownPeerDraws(DrawHistory *h, const void *owner)
{
    if (!owner)
        return;
    for (DrawRecord &r : h->records)
        if (r.owner == owner) {
            r.done = 1;
            r.owner = &GoneOwner;
        }
}

} // namespace wb
