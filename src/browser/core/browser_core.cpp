// The DDE texts, the mirvak: links and the launch rules of the browser code.
#include "browser/core/browser_core.h"

#include <cstdio>
#include <cstring>

#include "base/core/shared.h"

namespace {

// Builds and reads the quoted DDE items, filters URLs and decides which program path may be
// started, all on plain texts without system calls. URLs from a peer go through CleanPeerUrl,
// which encodes first and then lets IsSafePeerUrl judge the result. A registration value goes
// through RegisteredProgramPath, which strips it, demands a full path from ClassifyProgramPath and
// leaves the extension rules to PrepareLaunchPath. No state is kept between calls, and results go
// into the caller's buffers, bounded by the capacity passed along.
char Upper(char c)
{
    return c >= 'a' && c <= 'z' ? (char)(c - 'a' + 'A') : c;
}

bool SameTextNoCase(const char *a, const char *b, size_t n)
{
    for (size_t i = 0; i < n; i++) {
        if (Upper(a[i]) != Upper(b[i]))
            return false;
        // Equal so far and at the NUL, so both texts end here; going on would read past them.
        if (!a[i])
            return true;
    }
    return true;
}

// snprintf that tells whether everything fitted, without the compiler's
// truncation warnings on purposely bounded copies.
void Format(char *out, size_t cap, const char *format, const char *a, const char *b = "", const char *c = "")
{
    if (!out || !cap)
        return;
    int n = std::snprintf(out, cap, format, a, b, c);
    if (n < 0)
        out[0] = 0;
}

} // namespace

size_t BuildOpenUrlItem(const char *url, char *out, size_t cap)
{
    if (out && cap)
        out[0] = 0;
    // The copy is cut to 259 characters before the quote check, so only a quote in the part that
    // is sent refuses the URL.
    char cut[BROWSER_URL_SIZE];
    CopyText(cut, sizeof(cut), url);
    // The URL is a quoted field: a quote inside it would end the field and
    // let the rest pose as the item's other parameters.
    if (std::strchr(cut, '"'))
        return 0;
    Format(out, cap, "\"%s\",\"\",-1,0,\"\",\"\",\"\"", cut);
    return out && cap ? std::strlen(out) : 0;
}

bool IsSafePeerUrl(const char *url)
{
    if (!url || (!SameTextNoCase(url, "http://", 7) && !SameTextNoCase(url, "https://", 8)))
        return false;
    for (const char *p = url; *p; p++)
        if ((unsigned char)*p <= ' ' || (unsigned char)*p >= 127 || *p == '"' || *p == '\'')
            return false;
    // "http://bank.example@evil.example/" names one host and opens the
    // other; browsers read a backslash as a slash, which splits the host
    // part the same way.
    const char *host = std::strstr(url, "://") + 3;
    size_t hostLength = std::strcspn(host, "/?#");
    for (size_t i = 0; i < hostLength; i++)
        if (host[i] == '@' || host[i] == '\\')
            return false;
    return true;
}

bool CleanPeerUrl(const char *url, char *out, size_t cap)
{
    if (!out || !cap)
        return false;
    out[0] = 0;
    if (!url)
        return false;
    static const char kHex[] = "0123456789ABCDEF";
    size_t n = 0;
    for (const unsigned char *p = (const unsigned char *)url; *p; p++) {
        // Browsers and pages of the time hand on spaces and 8-bit text
        // unencoded; encoded, such a URL is as safe as any other.
        bool encode = *p == ' ' || *p >= 128;
        size_t need = encode ? 3 : 1;
        // One byte stays reserved for the NUL. With cap 11 and n at 8, a space needs 3 and is
        // refused, since 11 is more than 10; a cut URL would open another page.
        if (n + need > cap - 1) {
            out[0] = 0;
            return false;
        }
        // A space (0x20) becomes "%20" and byte 0xE9 becomes "%E9". A '%' already in the URL is
        // copied as it is, so an encoded URL is not encoded twice.
        if (encode) {
            out[n++] = '%';
            out[n++] = kHex[*p >> 4];
            out[n++] = kHex[*p & 15];
        } else {
            out[n++] = (char)*p;
        }
    }
    out[n] = 0;
    // Control characters, byte 127 and quotes were copied unchanged above; this check is what
    // refuses them.
    if (!IsSafePeerUrl(out)) {
        out[0] = 0;
        return false;
    }
    return true;
}

void BuildProtocolItem(const char *app, const char *scheme, char *out, size_t cap)
{
    Format(out, cap, "\"%s\",\"%s\"", app ? app : "", scheme ? scheme : "");
}

void BuildEchoItem(const char *app, char *out, size_t cap)
{
    Format(out, cap, "\"%s\"", app ? app : "");
}

void FirstField(const char *text, size_t length, char *out, size_t cap)
{
    if (!out || !cap)
        return;
    out[0] = 0;
    if (!text)
        return;
    // The text ends at its first NUL or at length, whichever comes first.
    size_t end = 0;
    while (end < length && text[end])
        end++;
    size_t from = 0, to;
    // A comma inside quotes belongs to the field: "a,b",c with its quotes gives a,b, while a,b
    // without them gives a. If the closing quote is missing, the field runs to the end of the
    // text.
    if (end > 0 && text[0] == '"') {
        from = 1;
        to = from;
        while (to < end && text[to] != '"')
            to++;
    } else {
        to = 0;
        while (to < end && text[to] != ',')
            to++;
    }
    size_t n = to - from;
    if (n > cap - 1)
        n = cap - 1;
    std::memcpy(out, text + from, n);
    out[n] = 0;
}

LinkKind ParseMirvakLink(const char *url, const char **rest)
{
    static const char kScheme[] = "mirvak:";
    static const char kConference[] = "conference:";
    if (rest)
        *rest = "";
    if (!url || std::strlen(url) < sizeof(kScheme) - 1 || !SameTextNoCase(url, kScheme, sizeof(kScheme) - 1))
        return LINK_NONE;
    const char *link = url + sizeof(kScheme) - 1;
    // Unlike the scheme, this word must match in case: "mirvak:Conference:x" is a call to
    // "Conference:x".
    if (std::strncmp(link, kConference, sizeof(kConference) - 1) == 0) {
        if (rest)
            *rest = link + sizeof(kConference) - 1;
        return LINK_CONFERENCE;
    }
    if (rest)
        *rest = link;
    return LINK_CALL;
}

LaunchOutcome PrepareLaunchPath(const char *path, char *full, size_t fullCap, char *fileName, size_t nameCap)
{
    if (full && fullCap)
        full[0] = 0;
    if (fileName && nameCap)
        fileName[0] = 0;
    if (!path || !path[0] || std::strchr(path, '"'))
        return LAUNCH_INVALID_NAME;
    // The base name begins behind the last separator of drive or directory.
    const char *base = path;
    for (const char *p = path; *p; p++)
        if (*p == '\\' || *p == '/' || *p == ':')
            base = p + 1;
    if (!base[0])
        return LAUNCH_INVALID_NAME;
    // Searching base and not path keeps a dot in a directory name from counting: "C:\NET.1\PROG"
    // has no extension and gets ".EXE".
    const char *dot = std::strrchr(base, '.');
    const char *extension = dot ? dot : "";
    // Five characters take in the closing NUL, so ".EXEC" does not pass as ".EXE".
    if (dot && !SameTextNoCase(extension, ".EXE", 5))
        return LAUNCH_INVALID_NAME;
    const char *added = dot ? "" : ".EXE";
    if (std::strlen(path) + std::strlen(added) >= fullCap)
        return LAUNCH_INVALID_NAME; // cut, it would name another file
    Format(full, fullCap, "%s%s", path, added);
    Format(fileName, nameCap, "%s%s", base, added);
    return LAUNCH_STARTED;
}

namespace {

bool IsPathSeparator(char c)
{
    return c == '\\' || c == '/';
}

} // namespace

ProgramPathKind ClassifyProgramPath(const char *path)
{
    if (!path || !path[0])
        return PROGRAM_RELATIVE;
    if (IsPathSeparator(path[0]) && IsPathSeparator(path[1]))
        return PROGRAM_FULL_PATH;
    char drive = Upper(path[0]);
    // The tests run left to right and stop at the first mismatch, so a text of one or two
    // characters is not read past its NUL.
    if (drive >= 'A' && drive <= 'Z' && path[1] == ':' && IsPathSeparator(path[2]))
        return PROGRAM_FULL_PATH;
    // Any separator or colon left at this point means a current directory is involved: "C:PROG" is
    // relative, "PROG.EXE" is a bare name.
    return std::strpbrk(path, "\\/:") ? PROGRAM_RELATIVE : PROGRAM_BARE_NAME;
}

bool RegisteredProgramPath(const char *value, char *full, size_t cap)
{
    if (full && cap)
        full[0] = 0;
    if (!value || !full || !cap)
        return false;
    while (*value == ' ' || *value == '\t')
        value++;
    size_t n = std::strlen(value);
    while (n > 0 && (value[n - 1] == ' ' || value[n - 1] == '\t'))
        n--;
    // At least two characters are needed, or a lone quote would count as both ends. A value with
    // arguments behind the closing quote keeps its opening quote and then fails as not being a
    // full path.
    if (n >= 2 && value[0] == '"' && value[n - 1] == '"') {
        value++;
        n -= 2;
    }
    char path[MAX_LAUNCH_PATH];
    if (n >= sizeof(path))
        return false;
    std::memcpy(path, value, n);
    path[n] = 0;
    char name[MAX_LAUNCH_PATH];
    if (ClassifyProgramPath(path) != PROGRAM_FULL_PATH ||
        PrepareLaunchPath(path, full, cap, name, sizeof(name)) != LAUNCH_STARTED) {
        full[0] = 0;
        return false;
    }
    return true;
}

LaunchOutcome StartResultOutcome(uintptr_t result)
{
    if (result == 2 || result == 3)
        return LAUNCH_NOT_FOUND;
    if (result >= 32 || result == 16)
        return LAUNCH_STARTED;
    return LAUNCH_ERROR;
}

void BuildHostPage(const char *host, const char *page, char *out, size_t cap)
{
    host = host ? host : "";
    page = page ? page : "";
    // Slashes are dropped from the page and at most one is taken from the host, so "h/" with
    // "/p.htm" and "h" with "p.htm" both give "h/p.htm".
    while (*page == '/')
        page++;
    size_t n = std::strlen(host);
    bool slash = n > 0 && host[n - 1] == '/';
    Format(out, cap, "%s%s%s", host, slash ? "" : "/", page);
}

void BuildUserGroupPage(const char *server, const char *user, const char *host, char *out, size_t cap)
{
    char page[BROWSER_URL_SIZE * 2];
    char address[BROWSER_URL_SIZE];
    Format(address, sizeof(address), "%s@%s", user ? user : "", host ? host : "");
    Format(page, sizeof(page), "%s?p=%s", server ? server : "", address);
    // The smaller of cap and 260 applies, so a larger buffer still gets at most 259 characters.
    CopyText(out, cap < (size_t)BROWSER_URL_SIZE ? cap : (size_t)BROWSER_URL_SIZE, page);
}
