// probe.exe: looks at and pokes the windows of other processes on the same
// desktop, for the end-to-end tests. It runs under Wine next to the program
// under test (same prefix, same wineserver) and prints one machine-readable
// record per line on stdout.
//
// Exit codes: 0 success, 1 not found / timed out / refused, 2 usage error.
//
// `list` prints, tab-separated: hwnd, parent, depth, class, text, control id,
// window rect on screen "l t r b", rect relative to the parent's client area
// (the screen rect again for top-level windows), visible, enabled, owner
// (top-level windows; 0 for children) and minimised (0/1).
//
// Window handles are printed as 0x-prefixed hex and accepted with or without
// the prefix; wherever a window is expected, "class:NAME" names the first
// top-level window of that class instead.
//
// Texts are printed escaped so that one record stays on one line: backslash
// as \\, tab, CR and LF as \t \r \n, every other byte outside 0x20..0x7e as
// \xNN.
//
// Every wait is bounded: cross-process sends use SendMessageTimeout, and
// polling loops stop at their deadline.

#include <windows.h>

// The memory counters from kernel32 itself, with no psapi library to link.
#define PSAPI_VERSION 2
#include <psapi.h>

#include <fcntl.h>
#include <io.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A live window answers at once on an idle machine; on a loaded one it may
// be busy for seconds, and only a window that stopped taking messages
// altogether (SMTO_ABORTIFHUNG) is given up on sooner.
const UINT kSendTimeoutMs = 30000;
const UINT kListTextTimeoutMs = 5000; // per window while listing
const size_t kMaxText = 64 * 1024;
const DWORD kPollMs = 100;

enum { kOk = 0, kNotFound = 1, kUsage = 2 };

std::string Hex(HWND h)
{
    char buf[32];
    // Window handles carry 32 significant bits on 64-bit Windows as well.
    snprintf(buf, sizeof buf, "0x%08lx",
             static_cast<unsigned long>(reinterpret_cast<ULONG_PTR>(h) & 0xffffffffUL));
    return buf;
}

std::string Escape(const char* s, size_t n)
{
    std::string out;
    out.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        case '\n': out += "\\n"; break;
        default:
            if (c < 0x20 || c > 0x7e) {
                char buf[8];
                snprintf(buf, sizeof buf, "\\x%02x", c);
                out += buf;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out;
}

std::string Escape(const std::string& s) { return Escape(s.data(), s.size()); }

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The inverse of Escape, so that arguments can carry control bytes.
std::string Unescape(const char* s)
{
    std::string out;
    for (; *s; ++s) {
        if (*s != '\\' || !s[1]) {
            out += *s;
            continue;
        }
        ++s;
        switch (*s) {
        case 'r': out += '\r'; break;
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case '\\': out += '\\'; break;
        case 'x': {
            int hi = HexDigit(s[1]);
            int lo = hi >= 0 ? HexDigit(s[2]) : -1;
            if (hi >= 0 && lo >= 0) {
                out += static_cast<char>(hi * 16 + lo);
                s += 2;
            } else {
                out += "\\x";
            }
            break;
        }
        default:
            out += '\\';
            out += *s;
        }
    }
    return out;
}

bool ParseNumber(const char* s, unsigned long long* value)
{
    if (!s || !*s) return false;
    char* end = nullptr;
    int base = (s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) ? 16 : 10;
    bool negative = (*s == '-');
    unsigned long long v = negative ? static_cast<unsigned long long>(strtoll(s, &end, base))
                                    : strtoull(s, &end, base);
    if (!end || *end) return false;
    *value = v;
    return true;
}

// "class:NAME" or a hex handle (0x optional). Returns 0 when nothing matches;
// *usage is set when the text is not a window reference at all.
HWND ResolveWindow(const char* s, bool* usage)
{
    *usage = false;
    if (strncmp(s, "class:", 6) == 0) {
        if (!s[6]) {
            *usage = true;
            return nullptr;
        }
        return FindWindowA(s + 6, nullptr);
    }
    const char* p = s;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) p += 2;
    char* end = nullptr;
    unsigned long long v = strtoull(p, &end, 16);
    if (!*p || !end || *end) {
        *usage = true;
        return nullptr;
    }
    HWND h = reinterpret_cast<HWND>(static_cast<ULONG_PTR>(v));
    return IsWindow(h) ? h : nullptr;
}

std::string ClassOf(HWND h)
{
    char buf[256] = "";
    GetClassNameA(h, buf, sizeof buf);
    return buf;
}

// WM_GETTEXT rather than GetWindowText: the latter does not ask windows of
// other processes, and custom controls keep their text to themselves.
bool TextOf(HWND h, UINT timeoutMs, size_t cap, std::string* text)
{
    std::vector<char> buf(cap + 1, 0);
    DWORD_PTR copied = 0;
    if (!SendMessageTimeoutA(h, WM_GETTEXT, cap + 1, reinterpret_cast<LPARAM>(buf.data()),
                             SMTO_ABORTIFHUNG, timeoutMs, &copied)) {
        int n = GetWindowTextA(h, buf.data(), static_cast<int>(cap + 1));
        text->assign(buf.data(), n > 0 ? static_cast<size_t>(n) : 0);
        return false;
    }
    size_t n = static_cast<size_t>(copied);
    if (n > cap) n = cap;
    // Some controls report less than they copied; trust the terminator.
    size_t len = strnlen(buf.data(), cap);
    text->assign(buf.data(), len > n ? len : n);
    return true;
}

int Usage()
{
    fputs("usage: probe list [--all]\n"
          "       probe text HWND\n"
          "       probe dlgtext HWND ID\n"
          "       probe find CLASS [TITLE] [--timeout SECONDS]\n"
          "       probe click HWND ID\n"
          "       probe command HWND ID\n"
          "       probe char HWND TEXT\n"
          "       probe keys HWND COUNT INTERVAL_MS send|post\n"
          "       probe timecommand HWND ID WAIT_HWND\n"
          "       probe msgbox [--timeout SECONDS] [--press ID | --press-text TEXT]\n"
          "       probe close HWND\n"
          "       probe post HWND MSG WPARAM LPARAM [COUNT]\n"
          "       probe send HWND MSG WPARAM LPARAM\n"
          "       probe foreground\n"
          "       probe setitemtext HWND ID TEXT\n"
          "       probe process HWND\n"
          "       probe hold PATH SECONDS\n"
          "       probe serve   (commands from stdin, a line each, arguments as x and hex)\n"
          "HWND: hex handle or class:NAME\n",
          stderr);
    return kUsage;
}

// --- list -------------------------------------------------------------------

struct ListContext {
    bool all;
    std::vector<HWND> tops;
};

BOOL CALLBACK CollectTop(HWND h, LPARAM lp)
{
    ListContext* ctx = reinterpret_cast<ListContext*>(lp);
    if (ctx->all || IsWindowVisible(h)) ctx->tops.push_back(h);
    return TRUE;
}

void PrintWindowLine(HWND h, HWND parent, int depth)
{
    RECT wr = {0, 0, 0, 0};
    GetWindowRect(h, &wr);
    RECT rel = wr;
    if (parent) {
        // Relative to the parent's client area, as MoveWindow would take it.
        MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(&rel), 2);
    }
    std::string text;
    TextOf(h, kListTextTimeoutMs, 4096, &text);
    LONG_PTR id = parent ? GetWindowLongPtrA(h, GWLP_ID) : 0;
    HWND owner = parent ? nullptr : GetWindow(h, GW_OWNER);
    printf("%s\t%s\t%d\t%s\t%s\t%lld\t%ld %ld %ld %ld\t%ld %ld %ld %ld\t%d\t%d\t%s\t%d\n",
           Hex(h).c_str(), Hex(parent).c_str(), depth, Escape(ClassOf(h)).c_str(),
           Escape(text).c_str(), static_cast<long long>(id), wr.left, wr.top, wr.right,
           wr.bottom, rel.left, rel.top, rel.right, rel.bottom, IsWindowVisible(h) ? 1 : 0,
           IsWindowEnabled(h) ? 1 : 0, Hex(owner).c_str(), IsIconic(h) ? 1 : 0);
}

void ListChildren(HWND parent, int depth)
{
    // Direct children only, each followed by its own subtree; bounded so that
    // a window tree that changes under us cannot loop forever.
    int guard = 0;
    for (HWND c = GetWindow(parent, GW_CHILD); c && guard < 10000;
         c = GetWindow(c, GW_HWNDNEXT), ++guard) {
        PrintWindowLine(c, parent, depth);
        if (depth < 32) ListChildren(c, depth + 1);
    }
}

int CmdList(int argc, char** argv)
{
    ListContext ctx;
    ctx.all = false;
    for (int i = 0; i < argc; ++i) {
        if (strcmp(argv[i], "--all") == 0)
            ctx.all = true;
        else
            return Usage();
    }
    EnumWindows(CollectTop, reinterpret_cast<LPARAM>(&ctx));
    for (HWND h : ctx.tops) {
        if (!IsWindow(h)) continue;
        PrintWindowLine(h, nullptr, 0);
        ListChildren(h, 1);
    }
    return kOk;
}

// --- text ------------------------------------------------------------------

int PrintText(HWND h)
{
    std::string text;
    if (!TextOf(h, kSendTimeoutMs, kMaxText, &text)) {
        fprintf(stderr, "probe: window %s did not answer WM_GETTEXT\n", Hex(h).c_str());
        return kNotFound;
    }
    printf("%s\n", Escape(text).c_str());
    return kOk;
}

// Control ids are 16 bits in dialog templates, so -1 and 0xFFFF both name
// the message box's text.
bool ParseId(const char* s, int* id)
{
    unsigned long long v;
    if (!ParseNumber(s, &v)) return false;
    *id = static_cast<int>(v & 0xffff);
    return true;
}

int CmdText(int argc, char** argv)
{
    if (argc != 1) return Usage();
    bool usage;
    HWND h = ResolveWindow(argv[0], &usage);
    if (usage) return Usage();
    if (!h) return kNotFound;
    return PrintText(h);
}

int CmdDlgText(int argc, char** argv)
{
    int id;
    if (argc != 2 || !ParseId(argv[1], &id)) return Usage();
    bool usage;
    HWND h = ResolveWindow(argv[0], &usage);
    if (usage) return Usage();
    if (!h) return kNotFound;
    HWND item = GetDlgItem(h, id);
    if (!item) return kNotFound;
    return PrintText(item);
}

// --- find ------------------------------------------------------------------

bool ParseTimeout(const char* s, DWORD* ms)
{
    char* end = nullptr;
    double v = strtod(s, &end);
    if (!end || *end || v < 0 || v > 3600) return false;
    *ms = static_cast<DWORD>(v * 1000.0);
    return true;
}

int CmdFind(int argc, char** argv)
{
    DWORD timeoutMs = 0;
    std::vector<const char*> pos;
    for (int i = 0; i < argc; ++i) {
        if (strcmp(argv[i], "--timeout") == 0) {
            if (i + 1 >= argc || !ParseTimeout(argv[i + 1], &timeoutMs)) return Usage();
            ++i;
        } else {
            pos.push_back(argv[i]);
        }
    }
    if (pos.empty() || pos.size() > 2) return Usage();
    const char* title = pos.size() == 2 ? pos[1] : nullptr;
    DWORD start = GetTickCount();
    for (;;) {
        HWND h = FindWindowA(pos[0], title);
        if (h) {
            printf("%s\n", Hex(h).c_str());
            return kOk;
        }
        if (GetTickCount() - start >= timeoutMs) return kNotFound;
        Sleep(kPollMs);
    }
}

// --- click / command / char / close / post / send ----------------------------

bool IsButton(HWND h) { return lstrcmpiA(ClassOf(h).c_str(), "Button") == 0; }

// Posted rather than sent: a click that opens a modal dialog would otherwise
// keep us waiting until that dialog ends.
int PressButton(HWND parent, int id)
{
    HWND item = GetDlgItem(parent, id);
    if (item && IsButton(item)) {
        if (!IsWindowEnabled(item)) {
            printf("disabled\t%s\t%d\n", Hex(item).c_str(), id);
            return kNotFound;
        }
        if (!PostMessageA(item, BM_CLICK, 0, 0)) return kNotFound;
        printf("clicked\t%s\t%d\n", Hex(item).c_str(), id);
        return kOk;
    }
    if (!PostMessageA(parent, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                      reinterpret_cast<LPARAM>(item)))
        return kNotFound;
    printf("command\t%s\t%d\n", Hex(parent).c_str(), id);
    return kOk;
}

int CmdClick(int argc, char** argv)
{
    int id;
    if (argc != 2 || !ParseId(argv[1], &id)) return Usage();
    bool usage;
    HWND h = ResolveWindow(argv[0], &usage);
    if (usage) return Usage();
    if (!h) return kNotFound;
    return PressButton(h, id);
}

int CmdCommand(int argc, char** argv)
{
    int id;
    if (argc != 2 || !ParseId(argv[1], &id)) return Usage();
    bool usage;
    HWND h = ResolveWindow(argv[0], &usage);
    if (usage) return Usage();
    if (!h) return kNotFound;
    return PostMessageA(h, WM_COMMAND, MAKEWPARAM(id, 0), 0) ? kOk : kNotFound;
}

int CmdChar(int argc, char** argv)
{
    if (argc != 2) return Usage();
    bool usage;
    HWND h = ResolveWindow(argv[0], &usage);
    if (usage) return Usage();
    if (!h) return kNotFound;
    std::string text = Unescape(argv[1]);
    for (unsigned char c : text) {
        if (!PostMessageA(h, WM_CHAR, c, 1)) return kNotFound;
    }
    printf("%u\n", static_cast<unsigned>(text.size()));
    return kOk;
}

// keys HWND COUNT INTERVAL_MS send|post: types COUNT letters a..z into the
// window one at a time and prints, per key, the wall-clock time (Unix
// microseconds) just before the key was handed over, so that a benchmark
// can time each key's way to a peer.
int CmdKeys(int argc, char** argv)
{
    if (argc != 4) return Usage();
    bool usage;
    HWND h = ResolveWindow(argv[0], &usage);
    if (usage) return Usage();
    if (!h) return kNotFound;
    int count = atoi(argv[1]);
    int interval = atoi(argv[2]);
    bool post = strcmp(argv[3], "post") == 0;
    if (count < 1 || count > 100000 || interval < 0 || interval > 10000) return Usage();
    std::string out;
    for (int i = 0; i < count; i++) {
        FILETIME ft;
        GetSystemTimePreciseAsFileTime(&ft);
        unsigned long long t = (static_cast<unsigned long long>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
        WPARAM key = 'a' + i % 26;
        if (post ? !PostMessageA(h, WM_CHAR, key, 1) : (SendMessageA(h, WM_CHAR, key, 1), !IsWindow(h)))
            return kNotFound;
        char line[32];
        snprintf(line, sizeof(line), "%llu\n", (t - 116444736000000000ULL) / 10);
        out += line;
        if (interval) Sleep(interval);
    }
    fputs(out.c_str(), stdout);
    return kOk;
}

// timecommand HWND ID WAIT_HWND: sends WM_COMMAND ID to HWND and prints how
// long (microseconds) until WAIT_HWND's thread takes messages again: when
// HWND is another window (a dialog whose OK the program follows up), first
// until HWND is gone, then one round trip to WAIT_HWND, which its thread
// answers only once it is back in a message loop.  In that case a second
// figure follows: how long until HWND was gone, so that what the program
// does after its dialog is gone can be told from closing the dialog.
int CmdTimeCommand(int argc, char** argv)
{
    int id;
    if (argc != 3 || !ParseId(argv[1], &id)) return Usage();
    bool usage;
    HWND h = ResolveWindow(argv[0], &usage);
    if (usage) return Usage();
    HWND wait = ResolveWindow(argv[2], &usage);
    if (usage) return Usage();
    if (!h || !wait) return kNotFound;
    const UINT patience = 120000;
    LARGE_INTEGER freq, start, end;
    QueryPerformanceFrequency(&freq);
    QueryPerformanceCounter(&start);
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutA(h, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0, SMTO_NORMAL, patience, &result))
        return kNotFound;
    LARGE_INTEGER gone = {};
    if (h != wait) {
        for (DWORD t = GetTickCount(); IsWindow(h); Sleep(0))
            if (GetTickCount() - t > patience) return kNotFound;
        QueryPerformanceCounter(&gone);
        if (!SendMessageTimeoutA(wait, WM_NULL, 0, 0, SMTO_NORMAL, patience, &result))
            return kNotFound;
    }
    QueryPerformanceCounter(&end);
    printf("%lld", (long long)((end.QuadPart - start.QuadPart) * 1000000 / freq.QuadPart));
    if (h != wait)
        printf(" %lld", (long long)((gone.QuadPart - start.QuadPart) * 1000000 / freq.QuadPart));
    printf("\n");
    return kOk;
}

int CmdClose(int argc, char** argv)
{
    if (argc != 1) return Usage();
    bool usage;
    HWND h = ResolveWindow(argv[0], &usage);
    if (usage) return Usage();
    if (!h) return kNotFound;
    return PostMessageA(h, WM_CLOSE, 0, 0) ? kOk : kNotFound;
}

bool ParseMessageArgs(char** argv, UINT* msg, WPARAM* wp, LPARAM* lp)
{
    unsigned long long m, w, l;
    if (!ParseNumber(argv[0], &m) || !ParseNumber(argv[1], &w) || !ParseNumber(argv[2], &l))
        return false;
    *msg = static_cast<UINT>(m);
    *wp = static_cast<WPARAM>(w);
    *lp = static_cast<LPARAM>(l);
    return true;
}

int CmdPost(int argc, char** argv)
{
    UINT msg;
    WPARAM wp;
    LPARAM lp;
    if ((argc != 4 && argc != 5) || !ParseMessageArgs(argv + 1, &msg, &wp, &lp)) return Usage();
    // An optional count posts the message that many times at once (the
    // relayed ticks of a time-out), stopping when the window is gone.
    long count = argc == 5 ? strtol(argv[4], nullptr, 10) : 1;
    if (count < 1 || count > 100000) return Usage();
    bool usage;
    HWND h = ResolveWindow(argv[0], &usage);
    if (usage) return Usage();
    if (!h) return kNotFound;
    for (long i = 0; i < count; i++)
        if (!PostMessageA(h, msg, wp, lp)) return kNotFound;
    return kOk;
}

int CmdSend(int argc, char** argv)
{
    UINT msg;
    WPARAM wp;
    LPARAM lp;
    if (argc != 4 || !ParseMessageArgs(argv + 1, &msg, &wp, &lp)) return Usage();
    bool usage;
    HWND h = ResolveWindow(argv[0], &usage);
    if (usage) return Usage();
    if (!h) {
        fprintf(stderr, "probe: no window %s\n", argv[0]);
        return kNotFound;
    }
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutA(h, msg, wp, lp, SMTO_ABORTIFHUNG, kSendTimeoutMs, &result)) {
        fprintf(stderr, "probe: no answer from %s\n", Hex(h).c_str());
        return kNotFound;
    }
    printf("%lld\n", static_cast<long long>(result));
    return kOk;
}

// hwnd, class, title, then the window at the root of its owner chain and
// that window's class: a program that raises itself may rightly bring one of
// its dialogs to the front rather than its main window.
int CmdForeground(int argc, char**)
{
    if (argc != 0) return Usage();
    HWND h = GetForegroundWindow();
    if (!h) return kNotFound;
    std::string text;
    TextOf(h, kListTextTimeoutMs, 4096, &text);
    HWND root = GetAncestor(h, GA_ROOTOWNER);
    if (!root) root = h;
    printf("%s\t%s\t%s\t%s\t%s\n", Hex(h).c_str(), Escape(ClassOf(h)).c_str(),
           Escape(text).c_str(), Hex(root).c_str(), Escape(ClassOf(root)).c_str());
    return kOk;
}

int CmdSetItemText(int argc, char** argv)
{
    int id;
    if (argc != 3 || !ParseId(argv[1], &id)) return Usage();
    bool usage;
    HWND h = ResolveWindow(argv[0], &usage);
    if (usage) return Usage();
    if (!h) return kNotFound;
    HWND item = GetDlgItem(h, id);
    if (!item) return kNotFound;
    std::string text = Unescape(argv[2]);
    DWORD_PTR result = 0;
    // SetDlgItemText, but bounded: the dialog may be stuck in its own work.
    if (!SendMessageTimeoutA(item, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()),
                             SMTO_ABORTIFHUNG, kSendTimeoutMs, &result) ||
        !result)
        return kNotFound;
    return kOk;
}

// The handles that process pid holds, counted in the system's handle
// table: a process's own count of another process's handles is not kept
// under every system.  -1 when the table cannot be read.
long HandlesOf(DWORD pid)
{
    typedef LONG(NTAPI * QueryFn)(ULONG, PVOID, ULONG, PULONG);
    struct Entry {
        USHORT process;
        USHORT backTrace;
        UCHAR type;
        UCHAR attributes;
        USHORT value;
        PVOID object;
        ULONG access;
    };
    struct Table {
        ULONG count;
        Entry entries[1];
    };
    const ULONG kSystemHandleInformation = 16;
    const LONG kLengthMismatch = static_cast<LONG>(0xC0000004L);
    QueryFn query = reinterpret_cast<QueryFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQuerySystemInformation")));
    if (!query) return -1;
    std::vector<unsigned char> buffer(1 << 16);
    for (int tries = 0; tries < 16; ++tries) {
        ULONG needed = 0;
        LONG status = query(kSystemHandleInformation, buffer.data(), static_cast<ULONG>(buffer.size()), &needed);
        if (status == kLengthMismatch) {
            buffer.resize(needed > buffer.size() ? needed + 4096 : buffer.size() * 2);
            continue;
        }
        if (status < 0) return -1;
        const Table* table = reinterpret_cast<const Table*>(buffer.data());
        size_t room = (buffer.size() - offsetof(Table, entries)) / sizeof(Entry);
        long count = 0;
        for (size_t i = 0; i < table->count && i < room; ++i)
            if (table->entries[i].process == static_cast<USHORT>(pid)) ++count;
        return count;
    }
    return -1;
}

// What the process that owns the window holds, tab-separated: its id, its
// handles and its working set in bytes.  A soak compares them at its
// start and end: a leak shows as growth.
int CmdProcess(int argc, char** argv)
{
    if (argc != 1) return Usage();
    bool usage;
    HWND h = ResolveWindow(argv[0], &usage);
    if (usage) return Usage();
    DWORD pid = 0;
    if (!h || !GetWindowThreadProcessId(h, &pid)) return kNotFound;
    HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid);
    if (!process) return kNotFound;
    PROCESS_MEMORY_COUNTERS memory;
    ZeroMemory(&memory, sizeof(memory));
    memory.cb = sizeof(memory);
    GetProcessMemoryInfo(process, &memory, sizeof(memory));
    CloseHandle(process);
    printf("%lu\t%ld\t%llu\n", pid, HandlesOf(pid), static_cast<unsigned long long>(memory.WorkingSetSize));
    return kOk;
}

// --- msgbox ----------------------------------------------------------------

const int kMsgBoxTextId = 0xffff;

struct BoxSearch {
    HWND box;
};

bool HasChildOfClass(HWND parent, const char* cls)
{
    int guard = 0;
    for (HWND c = GetWindow(parent, GW_CHILD); c && guard < 1000;
         c = GetWindow(c, GW_HWNDNEXT), ++guard) {
        if (lstrcmpiA(ClassOf(c).c_str(), cls) == 0) return true;
    }
    return false;
}

// A message box is a visible top-level dialog whose text is a Static with id
// 0xFFFF; failing that, any dialog with statics and buttons looks like one.
BOOL CALLBACK FindBox(HWND h, LPARAM lp)
{
    if (!IsWindowVisible(h) || ClassOf(h) != "#32770") return TRUE;
    BoxSearch* s = reinterpret_cast<BoxSearch*>(lp);
    HWND text = GetDlgItem(h, kMsgBoxTextId);
    if (text && lstrcmpiA(ClassOf(text).c_str(), "Static") == 0) {
        s->box = h;
        return FALSE;
    }
    if (!s->box && HasChildOfClass(h, "Static") && HasChildOfClass(h, "Button")) s->box = h;
    return TRUE;
}

std::string StripMnemonic(const std::string& s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '&' && i + 1 < s.size()) {
            ++i;
        }
        out += s[i];
    }
    return out;
}

int CmdMsgBox(int argc, char** argv)
{
    DWORD timeoutMs = 0;
    int pressId = -1;
    const char* pressText = nullptr;
    for (int i = 0; i < argc; ++i) {
        if (strcmp(argv[i], "--timeout") == 0 && i + 1 < argc) {
            if (!ParseTimeout(argv[++i], &timeoutMs)) return Usage();
        } else if (strcmp(argv[i], "--press") == 0 && i + 1 < argc) {
            if (!ParseId(argv[++i], &pressId)) return Usage();
        } else if (strcmp(argv[i], "--press-text") == 0 && i + 1 < argc) {
            pressText = argv[++i];
        } else {
            return Usage();
        }
    }
    if (pressId >= 0 && pressText) return Usage();

    BoxSearch s = {nullptr};
    DWORD start = GetTickCount();
    for (;;) {
        s.box = nullptr;
        EnumWindows(FindBox, reinterpret_cast<LPARAM>(&s));
        if (s.box) break;
        if (GetTickCount() - start >= timeoutMs) return kNotFound;
        Sleep(kPollMs);
    }

    std::string caption;
    TextOf(s.box, kSendTimeoutMs, 4096, &caption);
    std::string message;
    HWND textItem = GetDlgItem(s.box, kMsgBoxTextId);
    std::vector<std::pair<int, std::string>> buttons;
    int guard = 0;
    for (HWND c = GetWindow(s.box, GW_CHILD); c && guard < 1000;
         c = GetWindow(c, GW_HWNDNEXT), ++guard) {
        std::string cls = ClassOf(c);
        std::string t;
        TextOf(c, kSendTimeoutMs, kMaxText, &t);
        if (lstrcmpiA(cls.c_str(), "Button") == 0 && IsWindowVisible(c)) {
            buttons.emplace_back(static_cast<int>(GetWindowLongPtrA(c, GWLP_ID)), t);
        } else if (!textItem && lstrcmpiA(cls.c_str(), "Static") == 0 && t.size() > message.size()) {
            message = t;  // no 0xFFFF static: the longest static is the message
        }
    }
    if (textItem) TextOf(textItem, kSendTimeoutMs, kMaxText, &message);

    printf("hwnd\t%s\n", Hex(s.box).c_str());
    printf("caption\t%s\n", Escape(caption).c_str());
    printf("text\t%s\n", Escape(message).c_str());
    for (auto& b : buttons) printf("button\t%d\t%s\n", b.first, Escape(b.second).c_str());

    if (pressText) {
        std::string want = StripMnemonic(pressText);
        pressId = -1;
        for (auto& b : buttons) {
            if (lstrcmpiA(StripMnemonic(b.second).c_str(), want.c_str()) == 0) {
                pressId = b.first;
                break;
            }
        }
        if (pressId < 0) {
            fprintf(stderr, "probe: no button \"%s\"\n", pressText);
            return kNotFound;
        }
    }
    if (pressId >= 0) {
        // A message box answers WM_COMMAND with the button's id whether or
        // not it has that button (IDCANCEL comes from Escape), so post that.
        HWND item = GetDlgItem(s.box, pressId);
        if (!PostMessageA(s.box, WM_COMMAND, MAKEWPARAM(pressId, BN_CLICKED),
                          reinterpret_cast<LPARAM>(item)))
            return kNotFound;
        printf("pressed\t%d\n", pressId);
    }
    return kOk;
}

// --- hold -------------------------------------------------------------------

// Holds a file open as a viewer or a virus scanner does: reading, letting
// others read and write it but not delete or rename it.  Prints "held"
// once the file is open and keeps it so until the process ends (the test
// kills it) or the seconds run out.
int CmdHold(int argc, char** argv)
{
    if (argc < 2) return Usage();
    HANDLE file = CreateFileA(argv[0], GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        fprintf(stderr, "probe: cannot open %s: %lu\n", argv[0], GetLastError());
        return kNotFound;
    }
    printf("held\n");
    fflush(stdout);
    Sleep(static_cast<DWORD>(atoi(argv[1])) * 1000);
    CloseHandle(file);
    return kOk;
}

int Dispatch(const char* cmd, int n, char** rest)
{
    if (strcmp(cmd, "list") == 0) return CmdList(n, rest);
    if (strcmp(cmd, "text") == 0) return CmdText(n, rest);
    if (strcmp(cmd, "dlgtext") == 0) return CmdDlgText(n, rest);
    if (strcmp(cmd, "find") == 0) return CmdFind(n, rest);
    if (strcmp(cmd, "click") == 0) return CmdClick(n, rest);
    if (strcmp(cmd, "command") == 0) return CmdCommand(n, rest);
    if (strcmp(cmd, "char") == 0) return CmdChar(n, rest);
    if (strcmp(cmd, "keys") == 0) return CmdKeys(n, rest);
    if (strcmp(cmd, "timecommand") == 0) return CmdTimeCommand(n, rest);
    if (strcmp(cmd, "msgbox") == 0) return CmdMsgBox(n, rest);
    if (strcmp(cmd, "close") == 0) return CmdClose(n, rest);
    if (strcmp(cmd, "post") == 0) return CmdPost(n, rest);
    if (strcmp(cmd, "send") == 0) return CmdSend(n, rest);
    if (strcmp(cmd, "foreground") == 0) return CmdForeground(n, rest);
    if (strcmp(cmd, "setitemtext") == 0) return CmdSetItemText(n, rest);
    if (strcmp(cmd, "process") == 0) return CmdProcess(n, rest);
    if (strcmp(cmd, "hold") == 0) return CmdHold(n, rest);
    return Usage();
}

// One request line of `serve`: the command and its arguments, each an x
// and its bytes in hex (an empty argument is a bare x), separated by
// blanks.  False at the end of the input or on a malformed line.
bool ReadRequest(std::vector<std::string>* args)
{
    args->clear();
    std::string word;
    bool any = false;
    for (;;) {
        int c = getchar();
        if (c == EOF) return false;
        if (c == '\r') continue;
        if (c == ' ' || c == '\n') {
            if (any) {
                if (word[0] != 'x' || word.size() % 2 == 0) return false;
                std::string bytes;
                for (size_t i = 1; i < word.size(); i += 2) {
                    int hi = HexDigit(word[i]), lo = HexDigit(word[i + 1]);
                    if (hi < 0 || lo < 0) return false;
                    bytes += static_cast<char>(hi * 16 + lo);
                }
                args->push_back(bytes);
                word.clear();
                any = false;
            }
            if (c == '\n') return !args->empty();
            continue;
        }
        word += static_cast<char>(c);
        any = true;
    }
}

// serve: runs one command per line of input until it ends, for a harness
// that would otherwise start a whole Wine process for each command.  Each
// command's output and errors are followed by a line "\x01done RC" on
// stdout and "\x01done" on stderr (the byte never appears in a record,
// which escapes it).
int Serve()
{
    _setmode(_fileno(stdin), _O_BINARY);
    std::vector<std::string> args;
    while (ReadRequest(&args)) {
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(&a[0]);
        argv.push_back(nullptr);
        int rc = Dispatch(argv[0], static_cast<int>(args.size()) - 1, argv.data() + 1);
        fputs("\x01" "done\n", stderr);
        fflush(stderr);
        printf("\x01" "done %d\n", rc);
        fflush(stdout);
    }
    return kOk;
}

}  // namespace

int main(int argc, char** argv)
{
    // Binary stdout: one LF per record, whatever reads the lines.
    _setmode(_fileno(stdout), _O_BINARY);
    // Tells the harness the command ran: a probe that failed without this
    // line never started (its Wine process was lost) and did nothing.
    fputs("probe: started\n", stderr);
    fflush(stderr);
    if (argc < 2) return Usage();
    if (argc == 2 && strcmp(argv[1], "serve") == 0) return Serve();
    int rc = Dispatch(argv[1], argc - 2, argv + 2);
    fflush(stdout);
    return rc;
}
