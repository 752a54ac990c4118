// The floor of the benchmarks that time the program itself: the least a
// Win32 program with a window, a menu and a listening socket does under the
// same Wine, on the same machine, in the same run.
//
//   bare.exe            opens its window with a menu, starts WinSock 1.1 and
//                       listens on TCP 13223 (the start-up floor)
//   bare.exe FILE       the same; each WM_COMMAND 1 (OK) writes one key of
//                       section [Bare] of FILE with a new value (the floor of
//                       a settings save)
//   bare.exe -flush FILE
//                       the same, and each key written is flushed to the disk
//                       before the command returns (the floor of a save that
//                       must survive a power cut)
//                       In both, WM_COMMAND 100 opens a small modal dialog
//                       "Bare Settings" whose OK closes it and then writes
//                       the key (the floor of a save after a dialog's OK)
//   bare.exe -keys      the same; keeps every connection it accepts, and
//                       each character message sends its byte to each of
//                       them, one send per key and connection (the floor of
//                       a typed key and of a burst of keys)
//   bare.exe -relay     the same; keeps every connection it accepts, and
//                       the whole packets (8-byte header, length at offset
//                       4) read from one are written to each other one (the
//                       floor of a conference line)
#include <winsock2.h>
#include <windows.h>

#include <cstdio>
#include <cstring>

namespace {

const char kClass[] = "MirvakBareFloor";
const unsigned short kPort = 13223;
const UINT kConnEvent = WM_USER + 1;
const WORD kOpenDialog = 100;
char IniFile[MAX_PATH];
unsigned Saves;
SOCKET Listener = INVALID_SOCKET;

enum BareMode { kStartOrSave, kFlushedSave, kKeys, kRelay };
BareMode Mode = kStartOrSave;

// The connections kept in -keys and -relay, each with the bytes of its
// packet not yet whole.
struct Conn {
    SOCKET s;
    char pending[4096];
    int have;
};
Conn Conns[128];
int ConnCount;

void Keep(HWND hwnd, SOCKET s)
{
    if (ConnCount == (int)(sizeof(Conns) / sizeof(Conns[0]))) {
        closesocket(s);
        return;
    }
    BOOL on = TRUE;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, (const char *)&on, sizeof(on));
    WSAAsyncSelect(s, hwnd, kConnEvent, FD_READ | FD_WRITE | FD_CLOSE);
    Conns[ConnCount].s = s;
    Conns[ConnCount].have = 0;
    ConnCount++;
}

void SendKey(char key)
{
    for (int i = 0; i < ConnCount; i++)
        send(Conns[i].s, &key, 1, 0);
}

void SendToOthers(const Conn *from, const char *bytes, int length)
{
    for (int i = 0; i < ConnCount; i++) {
        if (&Conns[i] != from)
            send(Conns[i].s, bytes, length, 0);
    }
}

// Reads what a connection has; in -relay passes its whole packets on.
void ReadConn(SOCKET s)
{
    Conn *c = nullptr;
    for (int i = 0; i < ConnCount; i++) {
        if (Conns[i].s == s)
            c = &Conns[i];
    }
    if (!c)
        return;
    int got = recv(s, c->pending + c->have, sizeof(c->pending) - c->have, 0);
    if (got <= 0)
        return;
    c->have += got;
    if (Mode != kRelay) {
        c->have = 0;
        return;
    }
    int whole = 0;
    while (c->have - whole >= 8) {
        unsigned length;
        memcpy(&length, c->pending + whole + 4, 4);
        if (length < 8)
            length = 8;
        if (length > sizeof(c->pending)) {
            c->have = 0; // not a packet this floor relays
            return;
        }
        if ((unsigned)(c->have - whole) < length)
            break;
        whole += length;
    }
    if (whole) {
        SendToOthers(c, c->pending, whole);
        memmove(c->pending, c->pending + whole, c->have - whole);
        c->have -= whole;
    }
}

void WriteOneKey()
{
    char value[16];
    std::snprintf(value, sizeof(value), "%u", ++Saves);
    WritePrivateProfileStringA("Bare", "KEY", value, IniFile);
    if (Mode != kFlushedSave)
        return;
    char path[MAX_PATH];
    if (!std::strpbrk(IniFile, "\\/:")) {
        GetWindowsDirectoryA(path, sizeof(path));
        lstrcatA(path, "\\");
        lstrcatA(path, IniFile);
    } else {
        lstrcpynA(path, IniFile, sizeof(path));
    }
    HANDLE h = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        FlushFileBuffers(h);
        CloseHandle(h);
    }
}

INT_PTR CALLBACK DialogProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM)
{
    if (msg == WM_INITDIALOG)
        return TRUE;
    if (msg == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
        EndDialog(dlg, LOWORD(wParam));
        return TRUE;
    }
    return FALSE;
}

// The dialog's template in memory: a frame, an edit and OK, as a settings
// dialog has them at the least.
void AddWords(WORD *&p, const wchar_t *text)
{
    do
        *p++ = (WORD)*text;
    while (*text++);
}

void AddItem(WORD *&p, DWORD style, short x, short y, short cx, short cy, WORD id, WORD atom)
{
    p = (WORD *)(((ULONG_PTR)p + 3) & ~(ULONG_PTR)3);
    DLGITEMTEMPLATE *item = (DLGITEMTEMPLATE *)p;
    *item = {};
    item->style = style | WS_CHILD | WS_VISIBLE;
    item->x = x;
    item->y = y;
    item->cx = cx;
    item->cy = cy;
    item->id = id;
    p = (WORD *)(item + 1);
    *p++ = 0xFFFF;
    *p++ = atom;
    *p++ = 0; // no text
    *p++ = 0; // no creation data
}

void RunDialog(HWND owner)
{
    static WORD buffer[256];
    ZeroMemory(buffer, sizeof(buffer));
    DLGTEMPLATE *t = (DLGTEMPLATE *)buffer;
    t->style = DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU;
    t->cdit = 2;
    t->cx = 200;
    t->cy = 80;
    WORD *p = (WORD *)(t + 1);
    *p++ = 0; // no menu
    *p++ = 0; // the dialog class
    AddWords(p, L"Bare Settings");
    AddItem(p, WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 10, 10, 180, 14, 200, 0x0081);
    AddItem(p, WS_TABSTOP | BS_DEFPUSHBUTTON, 70, 50, 60, 14, IDOK, 0x0080);
    if (DialogBoxIndirectParamA(GetModuleHandleA(nullptr), t, owner, DialogProc, 0) == IDOK)
        WriteOneKey();
}

bool Listen(HWND hwnd)
{
    WSADATA data;
    if (WSAStartup(MAKEWORD(1, 1), &data))
        return false;
    Listener = socket(AF_INET, SOCK_STREAM, 0);
    if (Listener == INVALID_SOCKET)
        return false;
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_port = htons(kPort);
    bool keeps = Mode == kKeys || Mode == kRelay;
    if (bind(Listener, (sockaddr *)&a, sizeof(a)) || listen(Listener, keeps ? SOMAXCONN : 5))
        return false;
    return WSAAsyncSelect(Listener, hwnd, WM_USER, FD_ACCEPT) == 0;
}

LRESULT CALLBACK WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_CREATE:
        return Listen(hwnd) ? 0 : -1;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK && IniFile[0])
            WriteOneKey();
        else if (LOWORD(wParam) == kOpenDialog && IniFile[0])
            RunDialog(hwnd);
        return 0;
    case WM_CHAR:
        if (Mode == kKeys)
            SendKey((char)wParam);
        return 0;
    case WM_USER: {
        SOCKET s = accept(Listener, nullptr, nullptr);
        if (s != INVALID_SOCKET) {
            if (Mode == kKeys || Mode == kRelay)
                Keep(hwnd, s);
            else
                closesocket(s);
        }
        return 0;
    }
    case kConnEvent:
        if (WSAGETSELECTEVENT(lParam) == FD_READ)
            ReadConn((SOCKET)wParam);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

} // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR cmdLine, int show)
{
    if (lstrcmpA(cmdLine, "-keys") == 0)
        Mode = kKeys;
    else if (lstrcmpA(cmdLine, "-relay") == 0)
        Mode = kRelay;
    else if (std::strncmp(cmdLine, "-flush ", 7) == 0) {
        Mode = kFlushedSave;
        lstrcpynA(IniFile, cmdLine + 7, sizeof(IniFile));
    } else
        lstrcpynA(IniFile, cmdLine, sizeof(IniFile));
    WNDCLASSA wc = {};
    wc.lpfnWndProc = WndProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = (HBRUSH)(COLOR_WINDOW + 1);
    wc.lpszClassName = kClass;
    if (!RegisterClassA(&wc))
        return 1;
    HMENU menu = CreateMenu();
    HMENU file = CreatePopupMenu();
    AppendMenuA(file, MF_STRING, IDOK, "&OK");
    AppendMenuA(file, MF_STRING, IDCANCEL, "E&xit");
    AppendMenuA(menu, MF_POPUP, (UINT_PTR)file, "&File");
    HWND hwnd = CreateWindowExA(0, kClass, "Bare", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, 340, 240,
                                nullptr, menu, instance, nullptr);
    if (!hwnd)
        return 1;
    ShowWindow(hwnd, show);
    UpdateWindow(hwnd);
    MSG m;
    while (GetMessageA(&m, nullptr, 0, 0) > 0) {
        TranslateMessage(&m);
        DispatchMessageA(&m);
    }
    return 0;
}
