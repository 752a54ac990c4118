// What peers and the browser hand this program's browser code: WEBN records
// from a chat peer, the items and answers of DDE conversations, mirvak:
// links and a program path from the settings or the system's program
// registration.  Checks that every text comes back NUL-terminated inside
// its field and that the decisions stay within their values.
#include "browser/core/browser_core.h"
#include "browser/core/cruise_core.h"

#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    uint32_t id;
    char url[WEBN_URL_FIELD];
    if (ParseWebRecord(data, size, &id, url) && std::strlen(url) > WEBN_URL_FIELD - 1)
        abort();

    // The same bytes as a DDE answer of any length: the field fits its
    // buffer, whatever quotes and commas the text holds.
    char field[BROWSER_URL_SIZE];
    FirstField(reinterpret_cast<const char *>(data), size, field, sizeof(field));
    if (std::strlen(field) > sizeof(field) - 1)
        abort();

    std::string text(reinterpret_cast<const char *>(data), size);
    text = text.c_str(); // as a NUL-ended text
    const char *rest = nullptr;
    LinkKind kind = ParseMirvakLink(text.c_str(), &rest);
    if (!rest || (kind != LINK_NONE && (rest < text.c_str() || rest > text.c_str() + text.size())))
        abort();

    char item[BROWSER_URL_SIZE + 32];
    size_t n = BuildOpenUrlItem(text.c_str(), item, sizeof(item));
    if (n != std::strlen(item) || n > sizeof(item) - 1)
        abort();
    // The item's own quotes are its ten; the URL never adds one.
    size_t quotes = 0;
    for (size_t i = 0; i < n; i++)
        quotes += item[i] == '"';
    if (n && quotes != 10)
        abort();
    if (IsSafePeerUrl(text.c_str()) && n == 0)
        abort(); // a page that may be opened always makes an item

    char full[260], name[260];
    LaunchOutcome outcome = PrepareLaunchPath(text.c_str(), full, sizeof(full), name, sizeof(name));
    if (outcome == LAUNCH_STARTED && (!full[0] || !name[0] || std::strchr(full, '"')))
        abort();
    if (outcome != LAUNCH_STARTED && (full[0] || name[0]))
        abort();
    // A registered program is started only by a full path to a program.
    char again[260];
    if (RegisteredProgramPath(text.c_str(), full, sizeof(full)) &&
        (ClassifyProgramPath(full) != PROGRAM_FULL_PATH || std::strchr(full, '"') ||
         PrepareLaunchPath(full, again, sizeof(again), name, sizeof(name)) != LAUNCH_STARTED ||
         std::strcmp(again, full) != 0))
        abort();

    if (size >= 5) {
        WebSituation s = {(data[0] & 1) != 0, (uint32_t)(data[1] % 6), (data[2] & 1) != 0, (data[3] & 1) != 0,
                          data[4] % 3};
        WebAction a = DecideWebRecord(s);
        if (a == WEB_OPEN && (!s.fromLeader || s.urlEmpty))
            abort(); // a page opens only from the leader
        if (a == WEB_ASK && (s.role || !s.urlEmpty || s.requestMode == 2 || s.requestDialogOpen))
            abort();
    }
    return 0;
}
