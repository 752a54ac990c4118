/*
 * Holds the table of settings with their defaults and the conversions between setting texts and
 * the values in use. The conversions cover numbers forced into range, paths, multi-line texts and
 * passwords stored as hex digits. Two pairs must stay in step: StoreLines with LoadLines, and
 * FormatProtectedPassword with ClassifyPasswordText, each pair sharing a marker that tells an
 * encoded value from a plain one. Results go into buffers of the caller, whose capacities count
 * the final NUL, and no function keeps state between calls.
 */
#include "base/core/settings_core.h"

#include <cstdlib>
#include <cstring>

#include "base/core/profile_text.h"
#include "base/core/shared.h"

const char kVersionText[] = "Version 3.0 Beta 2";
const char kProtectedPasswordMarker[] = "MVPROTECTED:";
const char kLinesMarker[] = "MVLINES:";

// Names are matched with regard to case. A null default reads as empty text through
// SettingDefaultText.
const SettingKey kSettingKeys[] = {
    {"Version", ""},
    {"WINDOW", ""},
    {"LOCALNAME", ""},
    {"LOCALPASS", ""},
    {"LOCAL_DIRECT", "FALSE"},
    {"CHAT_REQUEST", "1"},
    {"FILE_REQUEST", "1"},
    {"CRUISE_REQUEST", "1"},
    {"VOICE_REQUEST", "1"},
    {"LOCAL_ROWS", "8"},
    {"REMOTE_ROWS", "8"},
    {"ALERTWAV", "LOON.WAV"},
    {"DOWNLOAD_DIR", nullptr},
    {"BROWSE_DIR", "NETSCAPE.EXE"},
    {"BOOK_DIR", nullptr},
    {"SOUNDS_DIR", nullptr},
    {"TIMEOUT", "45"},
    {"VOICE_CONFIG", "1"},
    {"VOICE_DUPLEX", "0"},
    {"VOICE_THRESHOLD", "6"},
    {"VOICE_SPEED_MSG", "0"},
    {"SOUND_PLAY", "1"},
    {"SOUND_GNDR", "0"},
    {"SOUND_COUNT", "0"},
    {"ANSWER_MSG", ""},
    {"ANSR_STATE", "0"},
    {"ALWAYS_ONTOP", "0"},
    {"FONT_COLOR", "0"},
    {"FONT_NAME", "Courier"},
    {"FONT_HEIGHT", "-15"},
    {"FONT_WEIGHT", "400"},
    {"FONT_ITALIC", "0"},
    {"FONT_UNDER", "0"},
    {"FONT_STRIKE", "0"},
    {"FONT_SET", "255"},
    {"FONT_OUT", "0"},
    {"FONT_CLIP", "0"},
    {"FONT_QUAL", "0"},
    {"NAME_HANDLE", ""},
    {"HOMEPAGE", ""},
    {"SELF_PICT", ""},
    {"PROFILE_CITY", ""},
    {"PROFILE_STATE", ""},
    {"PROFILE_COUNTRY", ""},
    {"PROFILE_OCCUPATION", ""},
    {"PROFILE_COMMENT", ""},
    {"PROFILE_AGE", "0"},
    {"PROFILE_GENDER", "0"},
    {"RUNTIME_FLAGS", "0"},
    {"VORN_SERVER", ""},
    {"VORN_REG", "0"},
    {"LOCAL_SERVER", ""},
    {"BROWSE_CUR", "0"},
    {"CONF_AUTO_CONNECT", "1"},
    {"DISPLAY_FOLLOW", "1"},
    {"CONFERENCE_MSG", ""},
    {"CONF_WINDOW", ""},
    {"CONF_AGE", "0"},
    {"USE_RMT_COLORS", "1"},
    {"USE_CONF_COLORS", "1"},
    {"STRETCHABLE", "1"},
    {"LAST_COLORS", "128"},
    {"ALLOW_MACRO_SPEAK", "1"},
    {"T2S_FONT32", ""},
    {"T2S_PITCH", "5"},
    {"T2S_SPEED", "6"},
};
const int kSettingKeyCount = (int)(sizeof(kSettingKeys) / sizeof(kSettingKeys[0]));

const char *SettingDefaultText(const char *key)
{
    if (!key)
        return nullptr;
    // A known key never gives null, so null means that the table lacks the key.
    for (const SettingKey &k : kSettingKeys)
        if (std::strcmp(k.key, key) == 0)
            return k.dflt ? k.dflt : "";
    return nullptr;
}

long SettingDefaultNumber(const char *key)
{
    const char *text = SettingDefaultText(key);
    // A default that does not begin with a number, such as "Courier" or "", gives 0, the same as
    // an unknown key.
    return text ? std::strtol(text, nullptr, 10) : 0;
}

uint32_t BufferBytesFromKb(long kb)
{
    if (kb <= 0)
        return kDefaultBufferBytes;
    // Testing the limit first keeps the multiplication from overflowing; 32 gives 32768 bytes.
    if (kb >= 64)
        return kMaxBufferBytes;
    return (uint32_t)kb * 1024u;
}

long BufferKbFromBytes(uint32_t bytes)
{
    // Rounds down, so 1536 bytes give 1.
    return (long)(bytes / 1024u);
}

int ConnectTimeoutFromSetting(long seconds)
{
    // Zero and negative values mean the default, not the shortest time.
    if (seconds <= 0)
        return kDefaultConnectTimeout;
    if (seconds > kMaxConnectTimeout)
        return kMaxConnectTimeout;
    return (int)seconds;
}

long ClampSetting(long value, long low, long high)
{
    // low must not be above high, or the result can lie outside the range.
    if (value < low)
        return low;
    if (value > high)
        return high;
    return value;
}

int VoiceConfigFromSetting(long value)
{
    return value == 3 ? 3 : 1;
}

bool LocalDirectFromText(const char *text)
{
    // Only the exact text "FALSE" turns it off; "false", an empty text and null all count as true.
    return !text || std::strcmp(text, "FALSE") != 0;
}

const char *BrowserServiceName(long index)
{
    static const char *const kServices[] = {"NETSCAPE", "IEXPLORE", "Softerm Browser", "Emissary"};
    if (index < 0 || index > 3)
        return kServices[0];
    return kServices[index];
}

bool SplitLocalName(const char *address, char *user, size_t userCap, char *host, size_t hostCap)
{
    if (!address)
        return false;
    // The first "@" splits, so "a@b@c" gives "a" and "b@c". Without one, both buffers are left
    // untouched.
    const char *at = std::strchr(address, '@');
    if (!at)
        return false;
    size_t userLen = (size_t)(at - address);
    // With a capacity of 0, userCap - 1 would wrap to a huge size.
    if (userCap) {
        size_t n = userLen < userCap - 1 ? userLen : userCap - 1;
        std::memcpy(user, address, n);
        user[n] = 0;
    }
    CopyText(host, hostCap, at + 1);
    return true;
}

void JoinPath(char *dst, size_t cap, const char *dir, const char *name)
{
    if (!dst || !cap)
        return;
    CopyText(dst, cap, dir);
    size_t len = std::strlen(dst);
    // The backslash is added only when it and the NUL fit. An empty directory gets none, so the
    // name then stands alone instead of pointing at the root.
    if (len && dst[len - 1] != '\\' && len + 1 < cap) {
        dst[len++] = '\\';
        dst[len] = 0;
    }
    if (len < cap)
        CopyText(dst + len, cap - len, name);
}

bool JoinPathWhole(char *dst, size_t cap, const char *dir, const char *name)
{
    if (!dst || !cap)
        return false;
    dst[0] = 0;
    if (!dir || !dir[0] || !name)
        return false;
    size_t dirLen = std::strlen(dir);
    size_t need = dirLen + (dir[dirLen - 1] == '\\' ? 0 : 1) + std::strlen(name);
    // need leaves out the NUL, so equality is already too long: "C:\A" and "B.TXT" need 4 + 1 + 5
    // = 10 and a buffer of 11. On refusal dst stays empty.
    if (need >= cap)
        return false;
    JoinPath(dst, cap, dir, name);
    return true;
}

const char *EscapedLineChar(char c)
{
    switch (c) {
    case '\r': return "\\r";
    case '\n': return "\\n";
    case '\\': return "\\\\";
    default: return nullptr;
    }
}

// Gives the number of characters used, 2 or 0. At 0, for an unknown escape or a lone final
// backslash, *c is not set and the caller must take the character as it is.
size_t UnescapeLineChar(const char *p, char *c)
{
    if (!p || p[0] != '\\')
        return 0;
    switch (p[1]) {
    case 'r': *c = '\r'; return 2;
    case 'n': *c = '\n'; return 2;
    case '\\': *c = '\\'; return 2;
    default: return 0;
    }
}

void EscapeLines(const char *text, char *out, size_t cap)
{
    if (!out || !cap)
        return;
    size_t n = 0;
    out[0] = 0;
    for (const char *p = text ? text : ""; *p; p++) {
        const char *escape = EscapedLineChar(*p);
        size_t k = escape ? 2 : 1;
        // Stops before an escape that does not fit whole: with cap 4, "ab" and a line feed give
        // just "ab", not half an escape.
        if (n + k >= cap)
            break;
        if (escape)
            std::memcpy(out + n, escape, 2);
        else
            out[n] = *p;
        n += k;
    }
    out[n] = 0;
}

void UnescapeLines(const char *value, char *out, size_t cap)
{
    if (!out || !cap)
        return;
    size_t n = 0;
    for (const char *p = value ? value : ""; *p && n + 1 < cap;) {
        char c;
        size_t k = UnescapeLineChar(p, &c);
        out[n++] = k ? c : *p;
        p += k ? k : 1;
    }
    out[n] = 0;
}

// The length of the marker that begins the text, 0 when it has none.
static size_t LinesMarkerAt(const char *text)
{
    size_t n = std::strlen(kLinesMarker);
    return std::strncmp(text, kLinesMarker, n) == 0 ? n : 0;
}

// The text as the profile functions give it back: without its leading
// blanks.
static const char *AsReadBack(const char *text)
{
    while (IsProfileBlank(*text))
        text++;
    return text;
}

void StoreLines(const char *text, char *out, size_t cap)
{
    if (!out || !cap)
        return;
    if (!text)
        text = "";
    // A text that itself begins with the marker must be escaped too, or LoadLines would strip it.
    // Leading blanks are skipped for this test because reading the value back drops them and
    // brings the marker to the front.
    if (!std::strpbrk(text, "\r\n") && !LinesMarkerAt(AsReadBack(text))) {
        // Backslashes are not escaped here; without the marker LoadLines does not unescape, so
        // "C:\new" comes back unchanged.
        CopyText(out, cap, text);
        return;
    }
    size_t markerLen = std::strlen(kLinesMarker);
    out[0] = 0;
    if (cap <= markerLen)
        return;
    std::memcpy(out, kLinesMarker, markerLen);
    // The copied marker has no NUL yet; EscapeLines ends the text, even when no character fits.
    EscapeLines(text, out + markerLen, cap - markerLen);
}

void LoadLines(const char *value, char *out, size_t cap)
{
    if (!out || !cap)
        return;
    if (!value)
        value = "";
    if (size_t marker = LinesMarkerAt(value))
        UnescapeLines(value + marker, out, cap);
    else
        CopyText(out, cap, value);
}

void DirectoryOfPath(char *dst, size_t cap, const char *path)
{
    if (!dst || !cap)
        return;
    dst[0] = 0;
    if (!path)
        return;
    const char *slash = std::strrchr(path, '\\');
    const char *fwd = std::strrchr(path, '/');
    // Whichever separator comes last counts, so paths with both kinds work: "C:\A/F.TXT" gives
    // "C:\A".
    if (fwd && (!slash || fwd > slash))
        slash = fwd;
    if (!slash)
        return;
    size_t n = (size_t)(slash - path);
    // "C:\" keeps its backslash: "C:" alone would mean the drive's current
    // directory.
    if (n == 2 && path[1] == ':')
        n = 3;
    // A directory that does not fit gives an empty text, since a cut one would name another place.
    if (n >= cap)
        return;
    std::memcpy(dst, path, n);
    dst[n] = 0;
}

namespace {

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

} // namespace

// Tells an empty, a plain, a protected and a malformed text apart, decoding the hex digits of a
// protected one into blob. *blobLen stays 0 unless the whole text decodes; after Malformed, blob
// may hold the bytes decoded so far and must not be used.
PasswordText ClassifyPasswordText(const char *text, uint8_t *blob, size_t blobCap, size_t *blobLen)
{
    if (blobLen)
        *blobLen = 0;
    if (!text || !text[0])
        return PasswordText::Empty;
    size_t markerLen = std::strlen(kProtectedPasswordMarker);
    if (std::strncmp(text, kProtectedPasswordMarker, markerLen) != 0)
        return PasswordText::Plain;
    const char *hex = text + markerLen;
    size_t digits = std::strlen(hex);
    // Checked before anything is written, so the loop cannot run past blobCap or read half a pair.
    if (digits == 0 || digits % 2 != 0 || digits / 2 > blobCap || !blob)
        return PasswordText::Malformed;
    for (size_t i = 0; i < digits / 2; i++) {
        int hi = HexValue(hex[2 * i]), lo = HexValue(hex[2 * i + 1]);
        if (hi < 0 || lo < 0)
            return PasswordText::Malformed;
        // "4F" gives 4 * 16 + 15 = 79.
        blob[i] = (uint8_t)(hi * 16 + lo);
    }
    if (blobLen)
        *blobLen = digits / 2;
    return PasswordText::Protected;
}

bool FormatProtectedPassword(char *dst, size_t cap, const uint8_t *blob, size_t len)
{
    static const char kDigits[] = "0123456789ABCDEF";
    size_t markerLen = std::strlen(kProtectedPasswordMarker);
    // The marker takes 12 characters, so 16 bytes need 12 + 32 + 1 = 45. Zero bytes are refused
    // because a bare marker would read back as malformed.
    if (!dst || !blob || len == 0 || cap < markerLen + 2 * len + 1) {
        if (dst && cap)
            dst[0] = 0;
        return false;
    }
    std::memcpy(dst, kProtectedPasswordMarker, markerLen);
    char *p = dst + markerLen;
    for (size_t i = 0; i < len; i++) {
        *p++ = kDigits[blob[i] >> 4];
        *p++ = kDigits[blob[i] & 15];
    }
    *p = 0;
    return true;
}

bool TickCountdown(uint16_t *left)
{
    // Stopping at 0 makes the end show once: from 2, the calls give false, true, then false from
    // there on.
    if (*left == 0)
        return false;
    return --*left == 0;
}

bool TickCountUp(uint16_t *count, uint32_t limit)
{
    // Compares before counting, so from 0 with a limit of 3 the fourth call is the first to give
    // true.
    bool reached = *count >= limit;
    // Holding at 0xFFFF keeps the count from wrapping to 0 and falling below the limit again.
    if (*count < 0xFFFF)
        ++*count;
    return reached;
}
