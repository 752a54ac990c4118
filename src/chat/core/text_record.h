// The screen of one text pane: a fixed-pitch character grid with one
// colour byte a cell, backed by a history of the bytes shown so the text
// can be wrapped again when the pane's width changes.  The local typing
// pane, every peer pane and the two conference panes share this record and
// these operations; the windows only draw what the grid holds.
//
// History format (at most size bytes):
//   FF 01 c FE       the header, always first: c is the base colour, the
//                    colour the pane was last cleared in
//   FF 00            a shown byte 0xFF
//   FF 01 c FE       a colour mark: the current colour became c
//   any other byte   a shown byte, control bytes included (a TAB is kept as
//                    the TAB, never as its spaces)
// A lone FF before any other byte is skipped on replay, so a damaged
// history never shows bytes that were not shown.
#pragma once

#include <cstddef>
#include <cstdint>

enum : uint32_t {
    TEXT_REPLAYING = 1,     // no history, no sending, no speech, no painting
    TEXT_EXPANDING_TAB = 2, // no history, no sending, no speech
    // Conference panes: only TAB, CR and LF are control bytes; BS, DEL and
    // ESC are drawn like any other byte.  Kept for the pane's whole life.
    TEXT_PLAIN_CONTROLS = 4,
};

enum : uint32_t {
    TEXT_HEADER_SIZE = 4, // FF 01 c FE
    TEXT_MARK_SIZE = 4,
    // Below this a pane has no room for its header, a mark and a byte.
    TEXT_MIN_SIZE = 16,
};

enum : uint8_t {
    TEXT_BS = 8,
    TEXT_TAB = 9,
    TEXT_LF = 10,
    TEXT_CR = 13,
    TEXT_ESC = 27,
    TEXT_DEL = 127,
    TEXT_ESCAPE = 0xFF, // starts FF 00 and the colour marks
    TEXT_MARK = 0x01,
    TEXT_MARK_END = 0xFE,
};

struct TextRecord {
    uint8_t *grid;    // size bytes, row after row
    uint8_t *colours; // size bytes, one colour byte a cell
    uint8_t *history; // size bytes
    uint32_t size;    // of each buffer; rows = size / columns
    uint32_t used;    // history bytes in use
    uint32_t flags;   // TEXT_REPLAYING, TEXT_EXPANDING_TAB
    uint32_t columns; // at least 1
    uint32_t cursorColumn;
    uint32_t cursorRow;
    uint32_t hScrollMax; // always 0
    uint32_t vScrollMax; // pixels
    uint32_t clientWidth;
    uint32_t clientHeight;
    uint32_t xOffset; // always 0
    uint32_t vScrollPos; // pixels
    uint8_t colour;      // of the next character
};

// What a pane's window does when its grid changes.  Any function may be
// null; scrollTo null means the position is only recorded.
struct TextView {
    void *context;
    uint32_t lineHeight; // pixels a row
    // Repaint cells [first, end) of a row.
    void (*paintCells)(void *context, uint32_t row, uint32_t first, uint32_t end);
    void (*paintAll)(void *context);
    // Scroll so the top of the view is at pos pixels; the window scrolls
    // its contents by the difference and stores the new position.
    void (*scrollTo)(void *context, uint32_t pos);
    // The speech feed of a peer pane: a shown byte, or TEXT_SPEECH_UNFEED
    // when a backspace takes back the last one.
    void (*speech)(void *context, int byte);
};

enum { TEXT_SPEECH_UNFEED = -1 };

// Sets up a record over three buffers of size bytes: grid blank, colour
// grid and history header in the colour, columns 1, cursor home.  False,
// and nothing set, when size is below TEXT_MIN_SIZE.
bool InitTextRecord(TextRecord *t, uint8_t *grid, uint8_t *colours, uint8_t *history, uint32_t size,
                    uint8_t colour);

uint32_t TextRows(const TextRecord *t);
// The colour of the history's header: new rows and blanked cells take it.
uint8_t TextBaseColor(const TextRecord *t);

// ---- history ----------------------------------------------------------------

// One unit of the history: a shown byte, a colour mark, or a lone FF that
// is skipped.
enum TextUnitKind { TEXT_UNIT_CHAR, TEXT_UNIT_MARK, TEXT_UNIT_SKIP };
struct TextUnit {
    TextUnitKind kind;
    uint8_t value;   // the byte shown or the mark's colour
    uint32_t length; // bytes it takes, 1 to 4; 0 at or past used
};
TextUnit ReadTextUnit(const uint8_t *history, uint32_t used, uint32_t pos);

// Starts the history again as just the header FF 01 c FE.
void RestartTextHistory(TextRecord *t, uint8_t colour);
// The header's colour becomes the base colour (an ESC clear).
void SetHistoryBaseColor(TextRecord *t, uint8_t colour);
// Appends a shown byte (0xFF as FF 00), trimming the oldest bytes whenever
// the history fills.
void AppendTextHistory(TextRecord *t, uint8_t byte);
// The same for a run of shown bytes, with the same result as appending
// them one at a time, but the kept text moved at most a few times however
// often the history fills on the way.
void AppendTextHistoryRun(TextRecord *t, const uint8_t *bytes, size_t count);
// Appends the colour mark of the current colour, trimming first when fewer
// than five bytes are free.
void AppendColorCode(TextRecord *t);
// Drops at least count bytes from the oldest end behind the header.  A
// shown 0xFF and a colour mark go whole, never half; a mark stays in front
// of the text it colours until another mark follows it directly.
void TrimTextHistory(uint32_t count, TextRecord *t);

// ---- the grid -----------------------------------------------------------------

// The character handler shared by every pane, for each of repeat bytes:
// the history (unless a flag is set), then the byte on the grid.
void TextOnChar(TextRecord *t, const TextView *v, uint8_t byte, uint32_t repeat);
// A run of bytes, each handled as TextOnChar handles it once; the history
// takes the whole run in one go.
void TextOnRun(TextRecord *t, const TextView *v, const uint8_t *bytes, size_t count);
// Starts a new row and carries the unfinished last word of the full row
// above onto it.
void WrapLastWord(TextRecord *t, const TextView *v);
// Blanks the grid in the colour, cursor home, view at the top.
void BlankTextGrid(TextRecord *t, const TextView *v, uint8_t colour);
// Lays the grid out again from the history: blank in the base colour, then
// every shown byte again with replaying set (nothing painted, sent, spoken
// or recorded), then one paint of the whole pane.
void ReplayTextHistory(TextRecord *t, const TextView *v);

// Takes a new number of columns (kept between 1 and size) and puts the
// cursor at the same linear position, kept inside the grid.
void SetTextColumns(TextRecord *t, uint32_t columns);
// rows x line height - client height, at least 0.
uint32_t TextScrollMaximum(const TextRecord *t, uint32_t lineHeight);
// The scroll position that shows the cursor row: unchanged when it is
// visible, else its top at the top or its bottom at the bottom.
uint32_t TextCaretScrollPosition(const TextRecord *t, uint32_t lineHeight);

// The cells a paint rectangle (client pixels, right and bottom exclusive)
// covers, clamped to the grid; empty when first == end.
struct TextCellSpan {
    uint32_t firstRow, endRow, firstColumn, endColumn;
};
TextCellSpan TextPaintSpan(const TextRecord *t, int left, int top, int right, int bottom, uint32_t charWidth,
                           uint32_t lineHeight);
// The end of the run of equal colour bytes that starts at column first of
// the row, at most end.
uint32_t TextColorRunEnd(const TextRecord *t, uint32_t row, uint32_t first, uint32_t end);

// The text the pane shows, rows up to the cursor's or the last written
// one, each without its trailing spaces and ended by CR LF except the
// last; a NUL cell reads as a space.  Writes at most cap - 1 characters
// and a NUL (nothing when cap is 0) and returns the full length.
size_t TextPaneContent(const TextRecord *t, char *dst, size_t cap);
