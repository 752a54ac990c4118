// The Windows-free rules behind the settings files, the main window's
// layout and menu states, and the one-second tick's two ways of counting.
#pragma once

#include <cstddef>
#include <cstdint>

// ---- settings values ---------------------------------------------------------

// The version stamp written into the main file at every start.
extern const char kVersionText[];

// Every key of a user's [Mirvak] section with the default that every read
// of it supplies.  A null default stands for the install directory.
struct SettingKey {
    const char *key;
    const char *dflt;
};
extern const SettingKey kSettingKeys[];
extern const int kSettingKeyCount;
// The default text of the key, "" for the install directory; nullptr for a
// key that is not a settings key.
const char *SettingDefaultText(const char *key);
// The default of a numeric key (0 for a text or unknown key).
long SettingDefaultNumber(const char *key);

// Pane buffer sizes are stored in KB (LOCAL_ROWS, REMOTE_ROWS).  0, and any
// negative value a hand-edited file may hold, gives the default of 8 KB; 64 KB
// or more gives 64512 bytes so the size always fits a 16-bit count.
enum : uint32_t {
    kDefaultBufferBytes = 8192,
    kMaxBufferBytes = 64512,
};
uint32_t BufferBytesFromKb(long kb);
long BufferKbFromBytes(uint32_t bytes);

// TIMEOUT in seconds: 0 or less means 45; a very large value is cut to an
// hour so the connect timeout still ends.
enum : int { kDefaultConnectTimeout = 45, kMaxConnectTimeout = 3600 };
int ConnectTimeoutFromSetting(long seconds);

// A number forced into [low, high]; values outside give the nearer end.
long ClampSetting(long value, long low, long high);

// VOICE_CONFIG: 1 low resolution, 3 high; 2 (and anything else unknown)
// reads as 1.
int VoiceConfigFromSetting(long value);

// LOCAL_DIRECT: direct unless the text is exactly "FALSE" (case counts).
bool LocalDirectFromText(const char *text);

// The DDE service of BROWSE_CUR (0-3); any other index gives "NETSCAPE".
const char *BrowserServiceName(long index);

// Splits "user@host" at the first '@' into the two fields (each cut to its
// capacity).  Without an '@' nothing is written and false is returned.
bool SplitLocalName(const char *address, char *user, size_t userCap, char *host, size_t hostCap);

// dir + "\" (when dir does not already end in one) + name, cut to cap.  An
// empty dir gives the name alone.
void JoinPath(char *dst, size_t cap, const char *dir, const char *name);

// The directory part of a full program path ("C:\mirvak\MIRVAK32.exe" gives
// "C:\mirvak"); empty when the path has no directory.
void DirectoryOfPath(char *dst, size_t cap, const char *path);

// dir, a backslash and name as JoinPath makes them, only when the whole fits cap
// (and dir is not empty); false, with dst empty, when it would be cut and
// so name another file.
bool JoinPathWhole(char *dst, size_t cap, const char *dir, const char *name);

// ---- texts of several lines ----------------------------------------------------

// A value of the settings file is one line: a text the user may break into
// lines is stored with CR, LF and the backslash that escapes them written
// as \r, \n and \\, and reads back exactly.  The macros' [MACROS] values
// escape their texts the same way.
//
// The escape that stands for c, or none when c stands for itself.
const char *EscapedLineChar(char c);
// The escape at p (p[0] a backslash): *c gets the character it stands for
// and its length (2) is returned; 0 when p begins no escape, a backslash
// before any other character being one of its own.
size_t UnescapeLineChar(const char *p, char *c);
// The text escaped into out, cut (between whole escapes) to cap - 1.
void EscapeLines(const char *text, char *out, size_t cap);
// The escaped value back into out, cut to cap - 1.
void UnescapeLines(const char *value, char *out, size_t cap);

// The answering message and the profile comment were plain text in every
// earlier version, a backslash being only a backslash ("\\srv\new").  Their
// stored value is therefore the text itself while it holds no line break;
// a text that does is stored escaped behind a marker that no plain text
// begins with by chance, and only a value with the marker is unescaped.  A
// text that itself begins with the marker is stored escaped too, and so is
// one whose leading blanks, which the profile functions drop, stand before
// the marker: no text reads back as the escapes of another.
extern const char kLinesMarker[];
// The stored value of the text into out, cut (between whole escapes) to
// cap - 1; empty when the marker does not fit.
void StoreLines(const char *text, char *out, size_t cap);
// The text of a stored value into out, cut to cap - 1: an unmarked value
// as it stands.
void LoadLines(const char *value, char *out, size_t cap);

// ---- the stored password -----------------------------------------------------

// LOCALPASS holds either a plain password of at most 7 characters (files of
// earlier versions) or the protected form: a marker longer than any plain
// password followed by the protected bytes in hexadecimal.  A plain password
// can therefore never be taken for the protected form.
extern const char kProtectedPasswordMarker[];
enum : size_t {
    kPasswordCap = 8,         // 7 characters and the NUL
    kMaxProtectedBlob = 1024, // bytes of the protected form we accept
    kPasswordTextCap = 2 * kMaxProtectedBlob + 16,
};

enum class PasswordText { Empty, Plain, Protected, Malformed };

// What a stored LOCALPASS value is.  For Protected, the blob is decoded into
// blob (capacity blobCap) and its length stored in blobLen; a marker followed
// by anything that is not whole hexadecimal bytes that fit is Malformed.
PasswordText ClassifyPasswordText(const char *text, uint8_t *blob, size_t blobCap, size_t *blobLen);

// The stored text of a protected blob; false when it does not fit dst.
bool FormatProtectedPassword(char *dst, size_t cap, const uint8_t *blob, size_t len);

// ---- the one-second tick's counting ---------------------------------------------

// Countdown: a count of n set when a wait begins fires on the n-th tick.
// Decreases the count and returns true when it was 1 before the decrease.
// A count already at 0 has fired: it stays 0 and fires no more.
bool TickCountdown(uint16_t *left);

// Count-up: a limit of n fires on the tick that finds the count already at n
// before increasing it, i.e. the (n+1)-th tick.  The count stops at its
// largest value rather than wrapping.
bool TickCountUp(uint16_t *count, uint32_t limit);

// Time-outs of the accepted command-port connections (main window).
enum : uint16_t {
    kPendingRequestTicks = 45, // a request not complete by then is dropped
    kMaxPendingRequests = 32,  // accepted connections still reading a request
    kRefusedGraceTicks = 10,   // a refused caller has this long to hang up
    kMaxRefusedSockets = 32,
};
