/*
 * Builds and reads transfer requests, judges the replies to them, and decides which file names and
 * folders count as acceptable, alike or the program's own. Names pass through here twice:
 * AnnouncedName shortens a path for the request, and ReceivedBaseName treats an announced name as
 * foreign text and reduces it to a plain file name or refuses it. The name tests share Upper,
 * which folds A to Z only. Nothing here touches files or connections; counters and the table of
 * picture asks belong to the caller, who also passes in the time.
 */
#include "transfer/core/transfer_wire.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "base/core/shared.h"
#include "base/core/wire.h"
#include "chat/core/cmdport.h"
#include "chat/core/nack_reasons.h"

void BuildXferRecord(const TransferRequest &request, uint8_t out[XFER_RECORD_SIZE])
{
    wire::Writer w(out, XFER_RECORD_SIZE);
    w.word(0, "XFER");
    w.u32le(4, XFER_RECORD_SIZE);
    WriteNetU32(w, 8, request.id);
    w.u32le(12, request.size);
    w.text(16, XFER_NAME_FIELD, request.name);
    // The name field takes bytes 16 to 29, so the flags follow at 30 and end the record at 34.
    w.u32le(30, request.flags);
}

void BuildFileRecord(const TransferRequest &request, uint8_t out[FILE_RECORD_SIZE])
{
    // This form has no room for flags: the name ends the record at 12 + 14 = 26. The reader
    // therefore has to assume a file.
    wire::Writer w(out, FILE_RECORD_SIZE);
    w.word(0, "FILE");
    WriteNetU32(w, 4, request.id);
    w.u32le(8, request.size);
    w.text(12, XFER_NAME_FIELD, request.name);
}

bool ParseTransferRequest(const uint8_t *data, size_t size, TransferRequest *request)
{
    // Cleared before any check, so that a refused record leaves zeros and not an earlier request.
    std::memset(request, 0, sizeof(*request));
    if (!data)
        return false;
    wire::Reader r(data, size);
    if (r.isWord(0, "XFER")) {
        request->id = ReadNetU32(r, 8);
        request->size = r.u32le(12);
        r.text(16, XFER_NAME_FIELD, request->name, sizeof(request->name));
        request->flags = r.u32le(30);
    } else if (r.isWord(0, "FILE")) {
        request->id = ReadNetU32(r, 4);
        request->size = r.u32le(8);
        r.text(12, XFER_NAME_FIELD, request->name, sizeof(request->name));
        request->flags = TRANSFER_KIND_FILE;
    } else {
        return false;
    }
    // The field reads above are judged together here; a record too short for its form must not
    // leave a half-filled request.
    if (!r.ok()) {
        std::memset(request, 0, sizeof(*request));
        return false;
    }
    return true;
}

void AnnouncedName(const char *path, char out[XFER_NAME_FIELD])
{
    const char *base = path ? path : "";
    // "C:\docs\a.txt" and "C:a.txt" both give "a.txt". A forward slash does not split the path
    // here, though it does in ReceivedBaseName.
    const char *slash = std::strrchr(base, '\\');
    if (slash)
        base = slash + 1;
    else if (const char *colon = std::strrchr(base, ':'))
        base = colon + 1;
    CopyText(out, XFER_NAME_FIELD, base);
}

namespace {

char Upper(char c)
{
    return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

// The digit of COM1 and LPT1.  The system also takes the superscripts one,
// two and three of the Western code page as such digits: COM\xB9 opens COM1.
bool IsDeviceDigit(char c)
{
    unsigned char u = (unsigned char)c;
    return (u >= '0' && u <= '9') || u == 0xB9 || u == 0xB2 || u == 0xB3;
}

// The names that open a device instead of a file, with or without an
// extension behind them.
bool IsDeviceName(const char *name)
{
    char stem[16] = "";
    size_t n = 0;
    // Copies up to the first dot, so "lpt1.txt" is compared as "LPT1". Stopping at 15 characters
    // leaves room for the NUL.
    while (name[n] && name[n] != '.' && n < sizeof(stem) - 1) {
        stem[n] = Upper(name[n]);
        n++;
    }
    if (name[n] && name[n] != '.')
        return false; // longer than any device name
    // Spaces before the extension do not count either: "CON .txt" is still CON.
    while (n > 0 && stem[n - 1] == ' ')
        n--;
    stem[n] = 0;
    static const char *const devices[] = {"CON", "PRN", "AUX", "NUL", "CLOCK$", "CONIN$", "CONOUT$"};
    for (const char *d : devices)
        if (std::strcmp(stem, d) == 0)
            return true;
    // Exactly four characters: "COM1" matches, "COM10" does not.
    if (n == 4 && (std::memcmp(stem, "COM", 3) == 0 || std::memcmp(stem, "LPT", 3) == 0) && IsDeviceDigit(stem[3]))
        return true;
    return false;
}

} // namespace

bool ReceivedBaseName(const char *announced, char *out, size_t cap)
{
    if (!out || cap == 0)
        return false;
    out[0] = 0;
    const char *base = announced ? announced : "";
    for (const char *p = base; *p; p++)
        if (*p == '\\' || *p == '/' || *p == ':')
            base = p + 1;
    size_t length = 0;
    for (const unsigned char *p = (const unsigned char *)base; *p; p++) {
        if (*p < 32 || std::strchr("<>\"|?*", *p))
            return false;
        // The name ends at its last character that is neither a dot nor a
        // space: dots and spaces alone name the directory or its parent.
        if (*p != '.' && *p != ' ')
            length = size_t(p - (const unsigned char *)base) + 1;
    }
    // For "a.txt. ." the length is 5. A name too long for out is refused rather than cut, since a
    // cut would change the name and perhaps its extension.
    if (length == 0 || length >= cap)
        return false;
    char name[XFER_NAME_FIELD * 2];
    if (length >= sizeof(name))
        return false;
    std::memcpy(name, base, length);
    name[length] = 0;
    // Tested on the trimmed copy, which is the very name handed out.
    if (IsDeviceName(name))
        return false;
    CopyText(out, cap, name);
    return true;
}

namespace {

// What the system loads or runs by extension alone.
const char *const kCodeExtensions[] = {"DLL", "EXE", "COM", "SCR", "CPL", "OCX", "DRV", "SYS", "PIF", "BAT", "CMD"};
// The program's own modules, and the help file it hands to the help
// viewer, whose macros (and those of its contents file) run code.
const char *const kProgramFiles[] = {"MIRVAK32.EXE", "FBVSPCH.DLL", "VDK32116.DLL", "CTL3D32.DLL",
                                     "MIRVAK.HLP",   "MIRVAK.CNT"};

// Whether the n characters at text spell upper, A to Z in either case.
bool IsUpperText(const char *text, size_t n, const char *upper)
{
    // The length is compared first, so text may be a piece of a longer string. Only text is
    // folded: upper must already be in upper case.
    if (std::strlen(upper) != n)
        return false;
    for (size_t i = 0; i < n; i++)
        if (Upper(text[i]) != upper[i])
            return false;
    return true;
}

bool IsSeparator(char c)
{
    return c == '\\' || c == '/';
}

// A full path as SameFolderPath compares it: without the \\?\ prefix
// (\\?\UNC\ stands for \\), A to Z in upper case, each run of separators
// one backslash (the two that begin a network path kept), none at the end.
std::string FolderKey(const char *path)
{
    std::string key;
    if (!path)
        return key;
    // This prefix also begins with two separators, so it must be tested before the network form.
    // "\\?\UNC\srv\a" and "\\srv\a" both end up as "\\SRV\A".
    if (std::strncmp(path, "\\\\?\\", 4) == 0) {
        path += 4;
        if (std::strlen(path) >= 4 && IsUpperText(path, 4, "UNC\\")) {
            key = "\\\\";
            path += 4;
        }
    } else if (IsSeparator(path[0]) && IsSeparator(path[1])) {
        key = "\\\\";
        path += 2;
    }
    for (const char *p = path; *p; p++) {
        if (!IsSeparator(*p))
            key += Upper(*p);
        else if (key.empty() || key.back() != '\\')
            key += '\\';
    }
    // The limit of 2 keeps the pair that begins a network path, while "C:\" becomes "C:".
    while (key.size() > 2 && key.back() == '\\')
        key.pop_back();
    return key;
}

} // namespace

bool IsCodeFileName(const char *name)
{
    if (!name)
        return false;
    size_t n = std::strlen(name);
    // The name is not copied; the shorter length n stands for the trimmed name from here on.
    // "setup.exe ." is judged by its first 9 characters.
    while (n > 0 && (name[n - 1] == '.' || name[n - 1] == ' '))
        n--;
    for (const char *own : kProgramFiles)
        if (IsUpperText(name, n, own))
            return true;
    // Ends just behind the last dot, or at 0 when there is none. A bare "exe" thus has no
    // extension, while ".exe" has one.
    size_t extension = n;
    while (extension > 0 && name[extension - 1] != '.')
        extension--;
    if (extension == 0)
        return false;
    for (const char *code : kCodeExtensions)
        if (IsUpperText(name + extension, n - extension, code))
            return true;
    return false;
}

bool SameFolderPath(const char *a, const char *b)
{
    std::string left = FolderKey(a), right = FolderKey(b);
    // Null and empty paths both give an empty key, and two of those must not pass for the same
    // folder.
    return !left.empty() && left == right;
}

namespace {

// The two forms of a partial file's name: the eight digits of its serial
// stand between the prefix and the suffix.
struct PartialForm {
    const char *prefix;
    const char *suffix;
};
constexpr PartialForm kPartialForms[] = {{"~mvk-", ".partial"}, {"~mvk", ".p"}};
constexpr size_t kPartialDigits = 8;

constexpr size_t FormLength(const PartialForm &form)
{
    return std::char_traits<char>::length(form.prefix) + kPartialDigits + std::char_traits<char>::length(form.suffix);
}
// 5 + 8 + 8 = 21 and 4 + 8 + 2 = 14. Callers size their buffers by these constants, so a changed
// prefix or suffix has to stop the build.
static_assert(FormLength(kPartialForms[0]) == PARTIAL_NAME_LENGTH, "the partial name's length");
static_assert(FormLength(kPartialForms[1]) == PARTIAL_SHORT_NAME_LENGTH, "the short form's length");

bool IsHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Whether text begins with part, letters of either case.
bool StartsAlike(const char *text, const char *part)
{
    // If text ends first, its NUL differs from the character in part, so the loop never reads past
    // the end of text.
    for (; *part; text++, part++)
        if (Upper(*text) != Upper(*part))
            return false;
    return true;
}

bool IsPartialFileNameOf(const char *name, const PartialForm &form)
{
    const size_t prefix = std::strlen(form.prefix);
    // The exact length keeps the digit indexes below inside the name and leaves no room for
    // anything behind the suffix.
    if (std::strlen(name) != FormLength(form) || !StartsAlike(name, form.prefix))
        return false;
    for (size_t i = 0; i < kPartialDigits; i++)
        if (!IsHexDigit(name[prefix + i]))
            return false;
    return StartsAlike(name + prefix + kPartialDigits, form.suffix);
}

} // namespace

void PartialFileName(uint32_t serial, bool shortForm, char out[PARTIAL_NAME_LENGTH + 1])
{
    static const char digits[] = "0123456789abcdef";
    const PartialForm &form = kPartialForms[shortForm ? 1 : 0];
    char *p = out;
    for (const char *c = form.prefix; *c; c++)
        *p++ = *c;
    // Highest digit first, with leading zeros: serial 0x1a2b in the long form gives
    // "~mvk-00001a2b.partial".
    for (size_t i = 0; i < kPartialDigits; i++)
        *p++ = digits[(serial >> (4 * (kPartialDigits - 1 - i))) & 15];
    std::strcpy(p, form.suffix);
}

bool IsPartialFileName(const char *name)
{
    if (!name)
        return false;
    for (const PartialForm &form : kPartialForms)
        if (IsPartialFileNameOf(name, form))
            return true;
    return false;
}

bool KeptFileName(const char *base, uint32_t n, char *out, size_t cap)
{
    if (!out || cap == 0)
        return false;
    out[0] = 0;
    if (!base || !base[0])
        return false;
    const char *dot = std::strrchr(base, '.');
    // A leading dot is part of the stem (".profile (1)").
    size_t stem = dot && dot != base ? size_t(dot - base) : std::strlen(base);
    char number[16];
    int digits = std::snprintf(number, sizeof(number), " (%lu)", (unsigned long)n);
    // "notes.txt" with n = 1 needs 9 + 4 = 13 characters, so cap must be at least 14 to hold the
    // NUL as well.
    size_t need = std::strlen(base) + size_t(digits);
    if (digits <= 0 || need >= cap)
        return false;
    std::memcpy(out, base, stem);
    std::memcpy(out + stem, number, size_t(digits));
    std::strcpy(out + stem + size_t(digits), base + stem);
    return true;
}

TransferReplyOutcome EvaluateTransferReply(const uint8_t *data, size_t size, uint32_t id, uint32_t *reason)
{
    *reason = 0;
    if (!data || (size != PORT_REPLY_SIZE && size != NACK_REPLY_SIZE))
        return TRANSFER_REPLY_BAD;
    wire::Reader r(data, size);
    // The id is compared before the word, so a refusal meant for another request does not end this
    // one.
    if (ReadNetU32(r, 4) != id)
        return TRANSFER_REPLY_BAD;
    // Any other word is a refusal. Its reason follows at byte 8: four bytes in the 12-byte reply,
    // two in the 10-byte one.
    if (r.isWord(0, "PORT"))
        return TRANSFER_REPLY_ACCEPTED;
    *reason = size == NACK_REPLY_SIZE ? r.u32le(8) : r.u16le(8);
    return TRANSFER_REPLY_REFUSED;
}

size_t TransferReplyMissing(const uint8_t *have, size_t n)
{
    // Until four bytes are there the shorter size is assumed, so no more is asked for than any
    // reply has. After "NAC" 7 bytes are missing; once those 10 show a NACK, 2 more.
    size_t whole = n >= 4 && have && std::memcmp(have, "NACK", 4) == 0 ? NACK_REPLY_SIZE : PORT_REPLY_SIZE;
    return n < whole ? whole - n : 0;
}

RefusalText FileRefusalText(uint32_t reason)
{
    if (reason == NACK_FILE_BUSY)
        return REFUSAL_BUSY;
    if (reason == NACK_FILE_CANNOT_START)
        return REFUSAL_CANNOT_START;
    // Reason codes not known here also count as declined.
    return REFUSAL_DECLINED;
}

RefusalText PictureRefusalText(uint32_t reason)
{
    if (reason == NACK_FILE_BUSY || reason == NACK_PICTURE_BUSY)
        return REFUSAL_BUSY;
    if (reason == NACK_FILE_CANNOT_START || reason == NACK_CANNOT_SET_UP)
        return REFUSAL_CANNOT_START;
    return REFUSAL_DECLINED;
}

bool TickTimesOut(uint32_t *ticks, uint32_t limit)
{
    bool expired = *ticks >= limit;
    // Stops at the highest value: wrapping to 0 would make an expired time-out run again.
    if (*ticks < UINT32_MAX)
        (*ticks)++;
    return expired;
}

uint32_t ReceiveBytesWanted(uint32_t size, uint32_t done, uint32_t room)
{
    // A done beyond size counts as nothing missing instead of wrapping to a huge number. With
    // 10000 of 10240 bytes done and room for 1024, 240 are wanted.
    uint32_t missing = done < size ? size - done : 0;
    return missing < room ? missing : room;
}

void PictureKey(const char *user, const char *host, char *out, size_t cap)
{
    if (!out || cap == 0)
        return;
    // One byte of cap is kept for the NUL written at the end.
    size_t limit = cap - 1 < size_t(PICTURE_KEY_MAX) ? cap - 1 : size_t(PICTURE_KEY_MAX);
    size_t n = 0;
    const char *parts[] = {user ? user : "", "@", host ? host : ""};
    for (const char *part : parts) {
        for (const unsigned char *p = (const unsigned char *)part; *p && n < limit; p++) {
            bool unsafe = *p < 0x20 || *p == 0x7F || std::strchr("=[];", *p);
            out[n++] = unsafe ? '_' : char(*p);
        }
    }
    out[n] = 0;
}

void NotePictureAsk(PictureAsks *asks, uint32_t address, uint32_t now)
{
    if (!address)
        return;
    // The same peer's entry, else a free one, else the oldest.
    size_t slot = PICTURE_ASKS_KEPT;
    // In these loops slot == PICTURE_ASKS_KEPT means none found yet. Looking for the same address
    // first keeps one entry per peer, which TakePictureAsk relies on when it stops at the first
    // match.
    for (size_t i = 0; i < PICTURE_ASKS_KEPT && slot == PICTURE_ASKS_KEPT; i++)
        if (asks->address[i] == address)
            slot = i;
    for (size_t i = 0; i < PICTURE_ASKS_KEPT && slot == PICTURE_ASKS_KEPT; i++)
        if (!asks->address[i])
            slot = i;
    if (slot == PICTURE_ASKS_KEPT) {
        slot = 0;
        // Compares ages, not times, so a wrapped clock does no harm: with now = 5 and when =
        // 0xFFFFFFFB the unsigned difference is 10.
        for (size_t i = 1; i < PICTURE_ASKS_KEPT; i++)
            if (now - asks->when[i] > now - asks->when[slot])
                slot = i;
    }
    asks->address[slot] = address;
    asks->when[slot] = now;
}

bool TakePictureAsk(PictureAsks *asks, uint32_t address, uint32_t now)
{
    // Address 0 marks a free entry, so it must not be looked up: it would match one.
    for (size_t i = 0; i < PICTURE_ASKS_KEPT && address; i++) {
        if (asks->address[i] != address)
            continue;
        bool fresh = now - asks->when[i] <= PICTURE_ASK_MILLIS;
        // Freed even when the ask is too old, so one ask admits at most one picture.
        asks->address[i] = 0;
        return fresh;
    }
    return false;
}
