// Sound effects without Windows: the SOND record, the built-in sound table,
// the names and paths a sound is played from, the [SOUNDS] key lists, the
// settling of an installation's clashes, and the SnapSound panel's
// geometry (layout, slider rows, zones, auto-scroll and the sound menu).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum : int {
    SOUND_RECORD_SIZE = 20,
    SOUND_NAME_FIELD = 14,  // kind 1: the base name with its NUL
    SOUND_KIND_BUILTIN = 0,
    SOUND_KIND_USER = 1,
    BUILTIN_SOUND_COUNT = 8,
    SOUND_CODE_BUILTIN = 81, // 81 to 88
    SOUND_CODE_USER = 801,   // 801 + n: the n-th [SOUNDS] key
    SOUND_KEY_SLOT = 30,     // bytes of the key buffer per SOUND_COUNT
    SOUND_VALUE_CAP = 260,   // a [SOUNDS] value: 259 characters
    SOUND_ID_CAP = 20,       // Sound Add and Rename: 19 characters
    INSTALL_ID_CAP = 64,     // the installation's Sound ID: 63 characters
};

// ---- the SOND record ------------------------------------------------------------

// 20 bytes: kind 0 carries the built-in index and the sender's gender,
// kind 1 the base name cut to 13 characters.
void BuildSoundRecord(uint8_t out[SOUND_RECORD_SIZE], uint16_t kind, uint8_t index, uint8_t gender,
                      const char *name);

struct ReceivedSound {
    uint16_t kind;
    uint8_t index;
    uint8_t gender;
    char name[SOUND_NAME_FIELD]; // kind 1: a base name only, never a path
};
// False for a record shorter than 20 bytes or not a SOND.
bool ParseSoundRecord(const uint8_t *data, size_t length, ReceivedSound *out);

// ---- names and paths -----------------------------------------------------------

// The file of a built-in sound for the gender (1 female, anything else
// male); none for an index outside 0 to 7.
const char *BuiltinSoundFile(int index, int gender);
// The name shown for a built-in sound; none outside 0 to 7.
const char *BuiltinSoundName(int index);

// What a [SOUNDS] value is sent as: behind its last backslash, else behind
// its last colon, else the whole value.
const char *SoundValueBaseName(const char *value);
// What a name from a peer may denote: behind its last backslash, slash or
// colon.
const char *PeerSoundBaseName(const char *name);
// True for a received sound name that may be played from the sound
// directory: a base name that a received file could have (no device such as
// CON or COM1, with or without an extension; nothing a file name cannot
// hold; not dots alone) and that ends in .WAV.
bool IsPlayablePeerSoundName(const char *name);
// True for a Sound ID that [SOUNDS] gives back as the same key: something
// besides blanks, no '=' (the key would end there and the rest join the
// value), no line break, and no ';' or '[' first (a comment or a section
// line).  Any other ID would leave its sound without a file to play.
bool IsStorableSoundId(const char *id);

// dir, a backslash unless dir ends in one, and file; cut to cap - 1.
void JoinSoundPath(char *dst, size_t cap, const char *dir, const char *file);

// The path PlaySoundEffect plays: kind 0 body = index, gender; kind 1 body
// = a file name or path.  False (dst empty) when nothing is to be played.
bool SoundEffectPath(char *dst, size_t cap, int kind, const uint8_t *body, const char *body1, const char *soundsDir,
                     const char *alertWave);

// ---- [SOUNDS] key lists ----------------------------------------------------------

// The list index (1-based) of a panel row and the sound code it sends.
int ListIndexSoundCode(int listIndex);

// True when the name's extension (behind its last dot) is WAV in any case.
bool IsWavName(const char *name);

// The first clash of an installation with the present entries, in file
// order: a key equal to the id (any case), or else a value equal to the
// new value (any case).
enum SoundClashKind { CLASH_NONE, CLASH_SAME_ID, CLASH_SAME_FILE };
struct SoundEntry {
    std::string key;
    std::string value;
};
struct SoundClash {
    SoundClashKind kind;
    size_t entry;
};
SoundClash FindSoundClash(const std::vector<SoundEntry> &entries, const char *id, const char *value);

// The rewriting of Rename: the entries from the renamed one on, in order,
// with the renamed one under its new key.  Written back after deleting the
// same keys, they keep the list's order.  Empty when at is out of range.
std::vector<SoundEntry> RenamedTail(const std::vector<SoundEntry> &entries, size_t at, const char *newKey);

// ---- the SnapSound panel --------------------------------------------------------

enum : int {
    PANEL_ROW_HEIGHT = 14,
    PANEL_CAP_HEIGHT = 40,
    PANEL_LIST_WIDTH = 161,
    PANEL_LEFT_WIDTH = 196,
    PANEL_RIGHT_WIDTH = 43,
    PANEL_SLIDER_HEIGHT = 96,
    PANEL_POINTER_OFFSET = 46, // the slider's row lies this far below its top
};

struct PanelLayout {
    int x0, y0;           // the upper cap's top left corner
    int maxRows, visibleRows;
    int listTop, listHeight;
    int lowerCapTop;
    int sliderTop, sliderRow;
};
PanelLayout ComputePanelLayout(int desktopWidth, int desktopHeight, int totalRows);

// The slider row (1-based) of a slider whose bottom is at sliderBottom.
int SliderRowAt(int sliderBottom, int listTop);
// The slider's top for a slider row, and the clamp of a slider top to its
// travel (row 1 to the last visible row).
int SliderTopForRow(int row, int listTop);
int ClampSliderTop(int top, int listTop, int visibleRows);

// Zones of the left slider part: 0 none, 1 help, 2 play, 3 close.
enum { ZONE_NONE = 0, ZONE_HELP = 1, ZONE_PLAY = 2, ZONE_CLOSE = 3 };
int SliderZoneAt(int x, int y);

// The decision after a slider move: start or stop the auto-scroll timer,
// or leave it as it is.
enum AutoScrollDecisionKind { AUTOSCROLL_KEEP, AUTOSCROLL_STOP, AUTOSCROLL_START };
AutoScrollDecisionKind AutoScrollDecision(int sliderRow, int topRow, int visibleRows, int maxRows, int totalRows);
// One tick of the running timer: the rows to scroll (negative up), or 0
// when the timer stops.
int AutoScrollTick(int sliderRow, int topRow, int visibleRows, int totalRows);
// The top row after scrolling by delta rows (1 or 3, negative up).
int ScrollTopRow(int topRow, int delta, int totalRows, int visibleRows);

// The hovered item of the sound menu at y: 0 title, 1 to 3 the items.
int SoundMenuItemAt(int y);
// The menu's top left corner for a click at (x, y) on a desktop of the
// size: right of and below the point when it fits, else left or above.
void PlaceSoundMenu(int x, int y, int desktopRight, int desktopBottom, int *left, int *top);

// ---- SnapTransfer -------------------------------------------------------------------

// The drop-files block DragQueryFile reads: a 20-byte header (offset of
// the names, the point, the non-client flag, narrow names) and one
// double-NUL-ended name.  Returns the size written, 0 when cap is short.
size_t BuildDropFilesBlock(uint8_t *out, size_t cap, int32_t x, int32_t y, bool nonClient, const char *path);
size_t DropFilesBlockSize(const char *path);
