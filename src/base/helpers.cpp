/*
 * Wraps Windows memory, text, socket, bitmap, window-class and library calls so that callers get a
 * null, an empty text or an error code on failure. LoadResString rotates through ResStringRing,
 * which has to be allocated before texts appear, and the message functions build on it only
 * through the texts their callers pass. Resource loading and class registration use AppInstance as
 * it stands at the call. Library loading passes folder names down a chain in which an empty one
 * means not found. Some answers are kept in function statics for the whole run, without locking.
 */
#include "base/helpers.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/base_res.h"
#include "base/core/settings_core.h"
#include "base/core/shared.h"
#include "base/globals.h"
#include "base/messages.h"

void *AllocGlobalMem(SIZE_T size)
{
    // A movable block of size 0 is created discarded and cannot be locked, so 0 is raised to 1 and
    // the caller still gets a usable pointer.
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size ? size : 1);
    if (!h)
        return nullptr;
    void *p = GlobalLock(h);
    if (!p)
        GlobalFree(h);
    return p;
}

void FreeGlobalMemPtr(void **block)
{
    if (!block || !*block)
        return;
    // Callers keep just the pointer, so the handle is recovered from it here. It must be the
    // pointer AllocGlobalMem returned, not one moved into the block.
    HGLOBAL h = GlobalHandle(*block);
    if (h) {
        GlobalUnlock(h);
        GlobalFree(h);
    }
    *block = nullptr;
}

const char *LoadResString(UINT id)
{
    // Before start-up made the ring (or after exit freed it) there is no
    // slot to fill; an empty text keeps callers safe.
    static char empty[1];
    if (!ResStringRing)
        return empty;
    int slot = ResStringSlot;
    char *text = ResStringRing + slot * RES_STRING_SLOT_SIZE;
    if (LoadStringA(AppInstance, id, text, RES_STRING_SLOT_SIZE) <= 0)
        text[0] = 0;
    // After slot 9 comes slot 0. A missing id uses up a slot too, so it counts towards the ten
    // calls for which a text stays valid.
    ResStringSlot = (slot + 1) % RES_STRING_SLOTS;
    return text;
}

int ReportMessage(HWND hwnd, int mode, UINT flags, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    int result = ReportMessageV(hwnd, mode, flags, format, args);
    va_end(args);
    return result;
}

int ReportOnce(int *up, HWND hwnd, UINT flags, const char *format, ...)
{
    if (*up)
        return 0;
    *up = 1;
    va_list args;
    va_start(args, format);
    int result = ReportMessageV(hwnd, REPORT_BOX, flags, format, args);
    va_end(args);
    *up = 0;
    return result;
}

int ReportMessageV(HWND hwnd, int mode, UINT flags, const char *format, va_list args)
{
    if (mode != REPORT_BOX && mode != REPORT_STATUS)
        return mode;
    // wvsprintf writes at most 1024 characters and the NUL.
    char text[1025];
    wvsprintfA(text, format ? format : "", args);
    text[1024] = 0;
    if (mode == REPORT_STATUS) {
        // Sent, not posted: text lives on this stack frame and must stay there until the status
        // bar has handled it.
        if (hwnd && IsWindow(hwnd))
            SendMessageA(hwnd, UM_STATUSTEXT, 0, (LPARAM)text);
        return 0;
    }
    return MessageBoxA(hwnd, text, AppName ? AppName : "Mirvak", flags);
}

const char *WinsockErrorText(int code)
{
    return LoadResString(WinsockErrorStringId(code));
}

int HardCloseSocket(SOCKET s)
{
    if (s == INVALID_SOCKET)
        return 0;
    struct linger lg;
    lg.l_onoff = 1;
    lg.l_linger = 0;
    setsockopt(s, SOL_SOCKET, SO_LINGER, (const char *)&lg, sizeof(lg));
    return closesocket(s);
}

void HardCloseSocketVar(SOCKET *s)
{
    // Cleared before the close, so the variable at no moment names a closed handle that the system
    // may already have given to another socket.
    SOCKET old = *s;
    *s = INVALID_SOCKET;
    HardCloseSocket(old);
}

int CreateBoundSocket(SOCKET *result, int type, u_long addr, u_short port)
{
    *result = INVALID_SOCKET;
    SOCKET s = socket(AF_INET, type, 0);
    if (s == INVALID_SOCKET)
        return WSAGetLastError();
    struct sockaddr_in sin;
    ZeroMemory(&sin, sizeof(sin));
    sin.sin_family = AF_INET;
    sin.sin_addr.s_addr = addr;
    sin.sin_port = port;
    if (bind(s, (struct sockaddr *)&sin, sizeof(sin)) == SOCKET_ERROR) {
        // Fetched before the socket is closed, because the calls in HardCloseSocket can replace
        // the thread's last error.
        int err = WSAGetLastError();
        HardCloseSocket(s);
        return err;
    }
    if (type == SOCK_STREAM)
        SetNoDelay(s);
    *result = s;
    return 0;
}

void SetNoDelay(SOCKET s)
{
    // Every stream of this program is interactive: a keystroke is one small
    // send, and Nagle's algorithm would hold it back until the previous one
    // was acknowledged.
    BOOL on = TRUE;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, (const char *)&on, sizeof(on));
}

HPALETTE CreateDibPalette(const BITMAPINFOHEADER *header, int *count)
{
    unsigned n = DibColorTableCount(header->biClrUsed, header->biBitCount);
    if (count)
        *count = (int)n;
    if (n == 0)
        return nullptr;
    // LOGPALETTE already contains one entry, so this holds n entries with one to spare.
    LOGPALETTE *pal = (LOGPALETTE *)AllocGlobalMem(sizeof(LOGPALETTE) + n * sizeof(PALETTEENTRY));
    if (!pal)
        return nullptr;
    pal->palVersion = 0x300;
    pal->palNumEntries = (WORD)n;
    // The colour table starts biSize bytes in, not sizeof(BITMAPINFOHEADER), so longer header
    // versions work as well. The entries are copied by field because RGBQUAD stores blue first and
    // PALETTEENTRY red first.
    const RGBQUAD *table = (const RGBQUAD *)((const BYTE *)header + header->biSize);
    for (unsigned i = 0; i < n; i++) {
        pal->palPalEntry[i].peRed = table[i].rgbRed;
        pal->palPalEntry[i].peGreen = table[i].rgbGreen;
        pal->palPalEntry[i].peBlue = table[i].rgbBlue;
        pal->palPalEntry[i].peFlags = 0;
    }
    HPALETTE h = CreatePalette(pal);
    // CreatePalette has copied the entries, so the block can go whether or not it succeeded.
    FreeGlobalMem(&pal);
    return h;
}

HBITMAP LoadSkinBitmap(SkinPalette *skin, LPCSTR name)
{
    HRSRC res = FindResourceA(AppInstance, name, (LPCSTR)RT_BITMAP);
    if (!res)
        return nullptr;
    HGLOBAL loaded = LoadResource(AppInstance, res);
    if (!loaded)
        return nullptr;
    const BITMAPINFOHEADER *header = (const BITMAPINFOHEADER *)LockResource(loaded);
    DWORD size = SizeofResource(AppInstance, res);
    if (!header || size < sizeof(BITMAPINFOHEADER) || header->biSize < sizeof(BITMAPINFOHEADER))
        return nullptr;
    int count = (int)DibColorTableCount(header->biClrUsed, header->biBitCount);
    // The colour table must lie inside the resource before CreateDibPalette reads it: a 40-byte
    // header with 256 colours needs 40 + 256 * 4 = 1064 bytes.
    if (header->biSize + (DWORD)count * 4 > size)
        return nullptr;
    if (!skin->made) {
        skin->palette = CreateDibPalette(header, nullptr);
        skin->made = TRUE;
    }
    // CreateDIBitmap matches colours through the palette selected into this DC, so the palette is
    // selected and realised first. The old one is put back before the DC is released, which leaves
    // the skin's palette free to be deleted later.
    HDC screen = GetDC(nullptr);
    HPALETTE old = nullptr;
    if (skin->palette) {
        old = SelectPalette(screen, skin->palette, FALSE);
        RealizePalette(screen);
    }
    const BYTE *bits = (const BYTE *)header + header->biSize + count * 4;
    HBITMAP bmp = CreateDIBitmap(screen, header, CBM_INIT, bits, (const BITMAPINFO *)header, DIB_RGB_COLORS);
    if (old)
        SelectPalette(screen, old, FALSE);
    ReleaseDC(nullptr, screen);
    return bmp;
}

// Clearing made lets the next LoadSkinBitmap build a palette from whichever bitmap it loads then.
// Bitmaps already handed out are not deleted here; they belong to their callers.
void FreeSkinPalette(SkinPalette *skin)
{
    if (skin->palette)
        DeleteObject(skin->palette);
    skin->palette = nullptr;
    skin->made = FALSE;
}

namespace {

// The small icon of a class icon, made once per icon.  A class registered
// without one gets a small copy of its icon made for it alone, reloaded
// from the icon's resource: with some forty classes registered at start-up
// that was most of the time before the command port listened.
HICON SmallIconOf(HICON icon)
{
    // Small icons stay in this table for the whole run and are shared by the classes registered
    // with the same icon, so none may be destroyed. Once sixteen are kept, a further icon still
    // gets a small copy, but it is not remembered.
    static struct {
        HICON icon, small;
    } made[16];
    static int count;
    if (!icon)
        return nullptr;
    for (int i = 0; i < count; i++)
        if (made[i].icon == icon)
            return made[i].small;
    HICON small = (HICON)CopyImage(icon, IMAGE_ICON, GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON),
                                   LR_COPYFROMRESOURCE);
    if (small && count < (int)(sizeof(made) / sizeof(made[0])))
        made[count++] = {icon, small};
    return small;
}

HCURSOR ArrowCursor()
{
    static HCURSOR arrow;
    if (!arrow)
        arrow = LoadCursor(nullptr, IDC_ARROW);
    return arrow;
}

} // namespace

BOOL RegisterWindowClass(const char *name, WNDPROC proc, UINT style, int windowLongs, HICON icon,
                         HBRUSH background, const char *menu, int classLongs)
{
    WNDCLASSEXA wc;
    ZeroMemory(&wc, sizeof(wc));
    wc.cbSize = sizeof(wc);
    wc.style = style;
    wc.lpfnWndProc = proc;
    // Both extra sizes are given as counts and turned into bytes here: two longs are 8 bytes in a
    // 32-bit build and 16 in a 64-bit one. WND_LONG_OFFSET scales its index the same way, so the
    // two must change together.
    wc.cbClsExtra = classLongs * (int)sizeof(LONG_PTR);
    wc.cbWndExtra = windowLongs * (int)sizeof(LONG_PTR);
    wc.hInstance = AppInstance;
    wc.hIcon = icon;
    wc.hIconSm = SmallIconOf(icon);
    wc.hCursor = ArrowCursor();
    wc.hbrBackground = background;
    wc.lpszMenuName = menu;
    wc.lpszClassName = name;
    return RegisterClassExA(&wc) != 0;
}

void SetAlwaysOnTop(HWND hwnd, int on, int remember)
{
    if (remember)
        AlwaysOnTop = on ? 1 : 0;
    SetWindowPos(hwnd, on ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

namespace {

// dir + "\\" + name, only when the whole path fits.
bool PathIn(char *out, size_t cap, const char *dir, UINT dirLength, const char *name)
{
    // dirLength is the result of a Get...Directory call: 0 means it failed, and MAX_PATH or more
    // is the size it would have needed, in which case dir holds no usable path.
    if (dirLength == 0 || dirLength >= MAX_PATH)
        return false;
    return JoinPathWhole(out, cap, dir, name);
}

bool FileExists(const char *path)
{
    DWORD attributes = GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::wstring FolderOf(UINT(WINAPI *get)(LPWSTR, UINT))
{
    wchar_t dir[MAX_PATH];
    UINT n = get(dir, MAX_PATH);
    return n > 0 && n < MAX_PATH ? std::wstring(dir, n) : std::wstring();
}

// Whether LoadLibraryEx takes the LOAD_LIBRARY_SEARCH_ flags: they came
// with the loader update that brought AddDllDirectory, whose presence is
// how to tell.
bool LoaderTakesSearchFlags()
{
    static int known = -1;
    // -1 means not asked yet, so the lookup runs once and both answers are remembered.
    if (known < 0)
        known = GetProcAddress(GetModuleHandleA("kernel32.dll"), "AddDllDirectory") ? 1 : 0;
    return known == 1;
}

// The wide full path of the file of that name in the folder; empty when
// the folder holds no such file.
std::wstring FileInFolder(const std::wstring &folder, const char *name)
{
    std::wstring wide = WideFromAnsi(name);
    if (folder.empty() || wide.empty())
        return std::wstring();
    std::wstring path = folder;
    // A drive's root already ends in a backslash, while other folders do not. The emptiness test
    // above is needed before back() may be called.
    if (path.back() != L'\\')
        path += L'\\';
    path += wide;
    DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return std::wstring();
    return path;
}

HMODULE LoadFromFolder(const std::wstring &folder, const char *name)
{
    std::wstring path = FileInFolder(folder, name);
    return path.empty() ? nullptr : LoadLibraryW(path.c_str());
}

} // namespace

std::wstring WideFromAnsi(const char *text)
{
    // With length -1 the count includes the NUL: "abc" gives 4, so the string is made 4 long,
    // filled, and then cut to 3. A failed conversion counts 0 and ends as an empty text.
    int n = text && text[0] ? MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0) : 0;
    if (n <= 1)
        return std::wstring();
    std::wstring out((size_t)n, L'\0');
    MultiByteToWideChar(CP_ACP, 0, text, -1, &out[0], n);
    out.resize((size_t)n - 1);
    return out;
}

std::wstring ProgramFolderW()
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        // A cut name returns the full buffer size, so only n below the size proves the path whole.
        // The buffer doubles from 260 until, at 33280, it passes the limit below and the search
        // gives up.
        DWORD n = GetModuleFileNameW(nullptr, &path[0], (DWORD)path.size());
        if (n == 0)
            return std::wstring();
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        if (path.size() >= 32768)
            return std::wstring();
        path.resize(path.size() * 2);
    }
    size_t slash = path.find_last_of(L"\\/");
    // The separator is dropped, so a program in a drive's root gives just "C:"; FileInFolder adds
    // the backslash again.
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

std::wstring SystemFolderW()
{
    return FolderOf(GetSystemDirectoryW);
}

std::wstring WindowsFolderW()
{
    return FolderOf(GetWindowsDirectoryW);
}

HMODULE LoadSystemLibrary(const char *name)
{
    if (LoaderTakesSearchFlags())
        return LoadLibraryExA(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    return LoadFromFolder(SystemFolderW(), name);
}

HMODULE LoadEngineLibrary(const char *name)
{
    // The loader tries the program's directory before the system's, the same order as in
    // LoadEngineLibraryByPath.
    if (LoaderTakesSearchFlags())
        return LoadLibraryExA(name, nullptr, LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    return LoadEngineLibraryByPath(name);
}

HMODULE LoadEngineLibraryByPath(const char *name)
{
    // As the loader's search, the first copy found is the one: the
    // program's own, even one that does not load.
    std::wstring own = FileInFolder(ProgramFolderW(), name);
    return own.empty() ? LoadFromFolder(SystemFolderW(), name) : LoadLibraryW(own.c_str());
}

void RunSystemProgram(const char *name, const char *argument)
{
    char dir[MAX_PATH], path[MAX_PATH];
    // The directory call among the arguments fills dir before PathIn's body reads it. The second
    // line runs only when the system directory gave no existing file, and then reuses both
    // buffers.
    if (!(PathIn(path, sizeof(path), dir, GetSystemDirectoryA(dir, sizeof(dir)), name) && FileExists(path)) &&
        !(PathIn(path, sizeof(path), dir, GetWindowsDirectoryA(dir, sizeof(dir)), name) && FileExists(path)))
        return;
    char command[2 * MAX_PATH + 8];
    // The quotes keep a path or argument with spaces in one piece. snprintf returns the length it
    // wanted, so a cut shows as n at or above the size: beside a 259-character path, an argument
    // of up to 263 characters fits in the 528 bytes.
    int n = argument && argument[0] ? std::snprintf(command, sizeof(command), "\"%s\" \"%s\"", path, argument)
                                    : std::snprintf(command, sizeof(command), "\"%s\"", path);
    if (n < 0 || (size_t)n >= sizeof(command))
        return; // a cut argument would name another file
    WinExec(command, SW_SHOWNORMAL);
}
