// Sound effects without Windows: records, names, key lists and the panel's
// geometry.
#include "media/core/sound_core.h"

#include <cstring>

#include "base/core/shared.h"
#include "base/core/wire.h"
#include "transfer/core/transfer_wire.h"

namespace {

// Holds the sound-effect logic that needs no window: SOND records, file names and paths, the sound
// list and the panel's arithmetic. The functions keep no state between calls; they work on their
// arguments and one constant table. For a received sound, ParseSoundRecord reduces the name to its
// base, IsPlayablePeerSoundName judges it, and SoundEffectPath makes a path from a kind and body.
// For the panel, ComputePanelLayout yields the list top and row counts that the slider and scroll
// functions take.
struct BuiltinSound {
    const char *name;
    const char *male;
    const char *female;
};

// The position in this table is the index that travels in a SOND record, so reordering it would
// change which sound an index means. Sounds without a separate female version repeat the file.
const BuiltinSound kBuiltinSounds[BUILTIN_SOUND_COUNT] = {
    {"Applause", "APPLAUSE.WAV", "APPLAUSE.WAV"},
    {"Boo", "BOO.WAV", "BOO.WAV"},
    {"Bye", "BYE.WAV", "BYE_F.WAV"},
    {"Cool", "COOL.WAV", "COOL_F.WAV"},
    {"Hi", "HI.WAV", "HI_F.WAV"},
    {"Laugh", "LAUGH.WAV", "LAUGH.WAV"},
    {"Sigh", "SIGH.WAV", "SIGH.WAV"},
    {"Still There?", "STILLTHR.WAV", "STILLTHR.WAV"},
};

// Returns a pointer into text, not a copy; a separator at the very end gives the empty string.
const char *BehindLastOf(const char *text, const char *separators)
{
    const char *base = text;
    for (const char *p = text; *p; p++)
        if (std::strchr(separators, *p))
            base = p + 1;
    return base;
}

char LowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

bool SameTextAnyCase(const char *a, const char *b)
{
    for (; *a && *b; a++, b++)
        if (LowerAscii(*a) != LowerAscii(*b))
            return false;
    // The loop stops at the first NUL of either text, so this holds only when both ended together:
    // "wav" and "wave" differ.
    return *a == *b;
}

const size_t kDropHeaderSize = 20;

} // namespace

void BuildSoundRecord(uint8_t out[SOUND_RECORD_SIZE], uint16_t kind, uint8_t index, uint8_t gender,
                      const char *name)
{
    wire::Writer w(out, SOUND_RECORD_SIZE);
    w.word(0, "SOND");
    w.u16le(4, kind);
    if (kind == SOUND_KIND_BUILTIN) {
        w.u8(6, index);
        w.u8(7, gender);
    } else {
        // The name starts at the same byte as the built-in index and fills the record to its end:
        // 6 + 14 = 20.
        w.text(6, SOUND_NAME_FIELD, name ? name : "");
    }
}

bool ParseSoundRecord(const uint8_t *data, size_t length, ReceivedSound *out)
{
    std::memset(out, 0, sizeof(*out));
    wire::Reader r(data, length);
    if (length < SOUND_RECORD_SIZE || !r.isWord(0, "SOND"))
        return false;
    out->kind = r.u16le(4);
    // Index and gender overlap the name and are read whatever the kind, so only the fields that
    // belong to the kind mean anything. A name "HI.WAV" also yields index 72 and gender 73, its
    // first two letters.
    out->index = r.u8(6);
    out->gender = r.u8(7);
    // The extra byte leaves room for a NUL when the sender filled all 14.
    char raw[SOUND_NAME_FIELD + 1];
    r.text(6, SOUND_NAME_FIELD, raw, sizeof(raw));
    CopyText(out->name, sizeof(out->name), PeerSoundBaseName(raw));
    return r.ok();
}

const char *BuiltinSoundFile(int index, int gender)
{
    if (index < 0 || index >= BUILTIN_SOUND_COUNT)
        return nullptr;
    return gender == 1 ? kBuiltinSounds[index].female : kBuiltinSounds[index].male;
}

const char *BuiltinSoundName(int index)
{
    if (index < 0 || index >= BUILTIN_SOUND_COUNT)
        return nullptr;
    return kBuiltinSounds[index].name;
}

const char *SoundValueBaseName(const char *value)
{
    const char *base = BehindLastOf(value, "\\");
    // A result equal to value means that no backslash was found; only then does the colon count,
    // as in "C:HI.WAV".
    return base != value ? base : BehindLastOf(value, ":");
}

const char *PeerSoundBaseName(const char *name)
{
    return BehindLastOf(name, "\\/:");
}

bool IsPlayablePeerSoundName(const char *name)
{
    char base[SOUND_NAME_FIELD];
    // The name must come back from ReceivedBaseName unchanged; one that had to be altered is
    // refused, not played under another name.
    return name && ReceivedBaseName(name, base, sizeof(base)) && std::strcmp(base, name) == 0 && IsWavName(base);
}

bool IsStorableSoundId(const char *id)
{
    if (!id || std::strpbrk(id, "=\r\n"))
        return false;
    // Leading blanks are skipped first, so "  ;x" is refused just like ";x".
    const char *first = id + std::strspn(id, " \t");
    return *first && *first != ';' && *first != '[';
}

void JoinSoundPath(char *dst, size_t cap, const char *dir, const char *file)
{
    if (!cap)
        return;
    // The path is complete before dst is written, so dst may be the same buffer as dir or file.
    std::string path = dir;
    if (path.empty() || path.back() != '\\')
        path += '\\';
    path += file;
    CopyText(dst, cap, path.c_str());
}

bool SoundEffectPath(char *dst, size_t cap, int kind, const uint8_t *body, const char *body1, const char *soundsDir,
                     const char *alertWave)
{
    if (cap)
        dst[0] = 0;
    // The built-in kind reads two bytes of body and ignores body1; an index outside the table
    // plays the alert wave instead.
    if (kind == SOUND_KIND_BUILTIN) {
        const char *file = BuiltinSoundFile(body[0], body[1]);
        if (file)
            JoinSoundPath(dst, cap, soundsDir, file);
        else
            CopyText(dst, cap, alertWave);
        return cap && dst[0];
    }
    if (kind == SOUND_KIND_USER && body1 && body1[0]) {
        // A backslash marks a path to be used as it stands; a bare file name is looked up in the
        // sounds directory.
        if (std::strchr(body1, '\\'))
            CopyText(dst, cap, body1);
        else
            JoinSoundPath(dst, cap, soundsDir, body1);
        return cap && dst[0];
    }
    return false;
}

int ListIndexSoundCode(int listIndex)
{
    // The list shows the eight built-in sounds first: index 1 gives 81, 8 gives 88, and 9, the
    // first user sound, gives 801.
    return listIndex <= BUILTIN_SOUND_COUNT ? 80 + listIndex : 792 + listIndex;
}

bool IsWavName(const char *name)
{
    const char *dot = std::strrchr(name, '.');
    return dot && SameTextAnyCase(dot + 1, "wav");
}

SoundClash FindSoundClash(const std::vector<SoundEntry> &entries, const char *id, const char *value)
{
    for (size_t i = 0; i < entries.size(); i++) {
        // The id is compared before the file within one entry, but an earlier entry's file clash
        // still wins over a later entry's id clash.
        if (SameTextAnyCase(entries[i].key.c_str(), id))
            return {CLASH_SAME_ID, i};
        if (SameTextAnyCase(entries[i].value.c_str(), value))
            return {CLASH_SAME_FILE, i};
    }
    return {CLASH_NONE, 0};
}

std::vector<SoundEntry> RenamedTail(const std::vector<SoundEntry> &entries, size_t at, const char *newKey)
{
    std::vector<SoundEntry> tail;
    if (at >= entries.size())
        return tail;
    tail.assign(entries.begin() + long(at), entries.end());
    // Renaming entry 1 of A, B, C to X yields X, C.
    tail[0].key = newKey;
    return tail;
}

// On a 1024 by 768 desktop the span is 576, so y0 is 96 and (576 - 80) / 14 gives 35 rows at most.
// With 20 sounds the list starts at 136, is 280 high, and the slider begins at row 10 with its top
// at 221.
PanelLayout ComputePanelLayout(int desktopWidth, int desktopHeight, int totalRows)
{
    PanelLayout l = {};
    const int span = int(desktopHeight * 0.75);
    l.y0 = (desktopHeight - span) / 2;
    l.x0 = desktopWidth / 2;
    l.maxRows = (span - 2 * PANEL_CAP_HEIGHT) / PANEL_ROW_HEIGHT;
    if (l.maxRows < 1)
        l.maxRows = 1;
    l.visibleRows = totalRows < l.maxRows ? totalRows : l.maxRows;
    l.listTop = l.y0 + PANEL_CAP_HEIGHT;
    l.listHeight = l.visibleRows * PANEL_ROW_HEIGHT;
    l.lowerCapTop = l.listTop + l.listHeight;
    if (l.visibleRows % 2 == 0) {
        l.sliderRow = l.visibleRows / 2;
        l.sliderTop = l.listTop + l.listHeight / 2 - 7 - 48;
    } else {
        l.sliderRow = l.visibleRows / 2 + 1;
        l.sliderTop = l.listTop + l.listHeight / 2 - 48;
    }
    return l;
}

// The slider's row lies 46 below its top, which is 50 above its bottom. With the list at 136, a
// bottom of 220 gives offset 34 and so row 3.
int SliderRowAt(int sliderBottom, int listTop)
{
    // Rounded towards minus infinity so that the upper cap counts as row 1.
    int offset = sliderBottom - listTop - 50;
    int row = offset >= 0 ? offset / PANEL_ROW_HEIGHT : -((-offset + PANEL_ROW_HEIGHT - 1) / PANEL_ROW_HEIGHT);
    return row + 1;
}

// Places the pointer 6 pixels into the row, so SliderRowAt returns the same row: row 3 with the
// list at 136 gives top 124, bottom 220.
int SliderTopForRow(int row, int listTop)
{
    return listTop - PANEL_CAP_HEIGHT + (row - 1) * PANEL_ROW_HEIGHT;
}

int ClampSliderTop(int top, int listTop, int visibleRows)
{
    const int highest = listTop - PANEL_CAP_HEIGHT;
    const int lowest = listTop + visibleRows * PANEL_ROW_HEIGHT + PANEL_CAP_HEIGHT - PANEL_SLIDER_HEIGHT;
    if (top > lowest)
        top = lowest;
    // The upper limit is applied last because it must win: with one visible row, lowest is 2
    // pixels above highest.
    if (top < highest)
        top = highest;
    return top;
}

int SliderZoneAt(int x, int y)
{
    if (x >= 5 && x < 81 && y >= 5 && y < 40)
        return ZONE_HELP;
    if (x >= 5 && x < 81 && y >= 40 && y < 76)
        return ZONE_CLOSE;
    if (x >= 81 && x < 158 && y >= 5 && y < 76)
        return ZONE_PLAY;
    return ZONE_NONE;
}

// With 50 sounds and 20 visible rows, slider rows 18 to 20 start the timer until the top row
// reaches 31, where the last sound is in view.
AutoScrollDecisionKind AutoScrollDecision(int sliderRow, int topRow, int visibleRows, int maxRows, int totalRows)
{
    if (maxRows > visibleRows)
        return AUTOSCROLL_KEEP;
    // Tested before the lower rows, so in a list of five visible rows or fewer, where both zones
    // overlap, rows 1 to 3 scroll up.
    if (sliderRow >= 1 && sliderRow <= 3)
        return topRow == 1 ? AUTOSCROLL_STOP : AUTOSCROLL_START;
    if (sliderRow > visibleRows - 3 && sliderRow <= visibleRows)
        return topRow + visibleRows - 1 >= totalRows ? AUTOSCROLL_STOP : AUTOSCROLL_START;
    return AUTOSCROLL_KEEP;
}

int AutoScrollTick(int sliderRow, int topRow, int visibleRows, int totalRows)
{
    const bool atTop = topRow <= 1;
    const bool atEnd = topRow + visibleRows - 1 >= totalRows;
    // The outermost row scrolls by three, the two beside it by one; rows in between return 0 and
    // so end the timer.
    if (sliderRow == 1)
        return atTop ? 0 : -3;
    if (sliderRow == visibleRows)
        return atEnd ? 0 : 3;
    if (sliderRow == 2 || sliderRow == 3)
        return atTop ? 0 : -1;
    if (sliderRow == visibleRows - 1 || sliderRow == visibleRows - 2)
        return atEnd ? 0 : 1;
    return 0;
}

int ScrollTopRow(int topRow, int delta, int totalRows, int visibleRows)
{
    int top = topRow + delta;
    const int last = totalRows - visibleRows + 1;
    // A single step past either end is refused, while a larger one is cut to the end: with last at
    // 31, 30 + 3 gives 31.
    if (delta == 1 || delta == -1)
        return (top < 1 || top > last) ? topRow : top;
    if (top > last)
        top = last;
    // Must follow the other limit: when the list is shorter than the window, last is below 1 and
    // the top row still has to be 1.
    if (top < 1)
        top = 1;
    return top;
}

int SoundMenuItemAt(int y)
{
    if (y < 25)
        return 0;
    if (y <= 48)
        return 1;
    if (y <= 72)
        return 2;
    return 3;
}

void PlaceSoundMenu(int x, int y, int desktopRight, int desktopBottom, int *left, int *top)
{
    *left = x + 105 <= desktopRight ? x : x - 105;
    *top = y + 96 <= desktopBottom ? y : y - 96;
}

size_t DropFilesBlockSize(const char *path)
{
    // The 2 counts the NUL that ends the name and the one that ends the list, so an 8-character
    // path needs 30 bytes.
    return kDropHeaderSize + std::strlen(path) + 2;
}

size_t BuildDropFilesBlock(uint8_t *out, size_t cap, int32_t x, int32_t y, bool nonClient, const char *path)
{
    const size_t size = DropFilesBlockSize(path);
    if (cap < size)
        return 0;
    wire::Writer w(out, size);
    w.u32le(0, uint32_t(kDropHeaderSize));
    // The cast keeps the bit pattern of a negative coordinate: -1 is stored as FFFFFFFF.
    w.u32le(4, uint32_t(x));
    w.u32le(8, uint32_t(y));
    w.u32le(12, nonClient ? 1 : 0);
    w.u32le(16, 0); // narrow names
    w.bytes(kDropHeaderSize, path, std::strlen(path));
    return w.ok() ? size : 0;
}
