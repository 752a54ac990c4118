// The main window: its creation continues the program's start-up and its
// destruction ends the run.
#include "app/mainwnd.h"

#include "app/classes.h"
#include "app/globals.h"
#include "app/helpers.h"
#include "app/network.h"

HWND MainWindow;
HWND StatusWindow;
HWND MainToolbar;
HWND LocalWindow;

BOOL MainOnCreate(HWND hwnd, LPCREATESTRUCTA create)
{
    MainWindow = hwnd;
    (void)create;
    if (!InitNetwork(hwnd))
        return FALSE;
    return TRUE;
}

// Also runs when the creation was refused (the system still sends
// WM_DESTROY then), so every step must cope with what was never made.
void MainOnDestroy(HWND hwnd)
{
    if (CommandSocket != INVALID_SOCKET) {
        WSAAsyncSelect(CommandSocket, hwnd, 0, 0);
        HardCloseSocketVar(&CommandSocket);
    }
    WSACleanup();
    PostQuitMessage(0);
}

LRESULT CALLBACK WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_CREATE:
        return MainOnCreate(hwnd, (LPCREATESTRUCTA)lParam) ? 0 : -1;
    case WM_DESTROY:
        MainOnDestroy(hwnd);
        return 0;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}
