// The floor of the benchmarks that time the program itself: the least a
// Win32 program with a window, a menu and a listening socket does under the
// same Wine, on the same machine, in the same run.
//
//   bare.exe            opens its window with a menu, starts WinSock 1.1 and
//                       listens on TCP 13223 (the start-up floor)
//   bare.exe FILE       the same; each WM_COMMAND 1 (OK) writes one key of
//                       section [Bare] of FILE with a new value (the floor of
//                       a settings save)
#include <winsock2.h>
#include <windows.h>

#include <cstdio>

namespace {

const char kClass[] = "MirvakBareFloor";
const unsigned short kPort = 13223;
char IniFile[MAX_PATH];
unsigned Saves;
SOCKET Listener = INVALID_SOCKET;

void WriteOneKey()
{
    char value[16];
    std::snprintf(value, sizeof(value), "%u", ++Saves);
    WritePrivateProfileStringA("Bare", "KEY", value, IniFile);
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
    if (bind(Listener, (sockaddr *)&a, sizeof(a)) || listen(Listener, 5))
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
        return 0;
    case WM_USER: {
        SOCKET s = accept(Listener, nullptr, nullptr);
        if (s != INVALID_SOCKET)
            closesocket(s);
        return 0;
    }
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

} // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR cmdLine, int show)
{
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
