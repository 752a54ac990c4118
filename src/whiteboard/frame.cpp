// The WhiteSlate frame and its pieces.
#include "app/classes.h"
#include "app/helpers.h"
#include "app/globals.h"

static LRESULT CALLBACK WhiteSlatePieceWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // placeholder: the windows of these classes are built with their subsystem
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

BOOL RegisterWhiteSlateClasses()
{
    return
        RegisterWindowClass("MVWhiteSlate", WhiteSlatePieceWndProc, CS_HREDRAW | CS_VREDRAW | CS_OWNDC | CS_SAVEBITS, 1,
                            LoadIconA(AppInstance, MAKEINTRESOURCEA(9102)), (HBRUSH)GetStockObject(LTGRAY_BRUSH)) &&
        RegisterWindowClass("WBSessionManager", WhiteSlatePieceWndProc, CS_HREDRAW | CS_VREDRAW | CS_OWNDC | CS_SAVEBITS, 1,
                            nullptr, nullptr) &&
        RegisterWindowClass("MVWBDrawArea", WhiteSlatePieceWndProc, CS_HREDRAW | CS_VREDRAW | CS_OWNDC | CS_SAVEBITS, 1,
                            nullptr, (HBRUSH)GetStockObject(WHITE_BRUSH)) &&
        RegisterWindowClass("MVWBHelpArea", WhiteSlatePieceWndProc, CS_HREDRAW | CS_VREDRAW | CS_OWNDC | CS_SAVEBITS, 1,
                            nullptr, nullptr) &&
        RegisterWindowClass("MVWBLTools", WhiteSlatePieceWndProc, CS_HREDRAW | CS_VREDRAW | CS_OWNDC | CS_SAVEBITS, 1,
                            nullptr, nullptr) &&
        RegisterWindowClass("MVWBRTools", WhiteSlatePieceWndProc, CS_HREDRAW | CS_VREDRAW | CS_OWNDC | CS_SAVEBITS, 1,
                            nullptr, nullptr) &&
        RegisterWindowClass("MVWBTTools", WhiteSlatePieceWndProc, CS_HREDRAW | CS_VREDRAW | CS_OWNDC | CS_SAVEBITS, 1,
                            nullptr, nullptr) &&
        RegisterWindowClass("MVWBBTools", WhiteSlatePieceWndProc, CS_HREDRAW | CS_VREDRAW | CS_OWNDC | CS_SAVEBITS, 1,
                            nullptr, nullptr) &&
        RegisterWindowClass("MVWBCorner", WhiteSlatePieceWndProc, CS_HREDRAW | CS_VREDRAW | CS_OWNDC | CS_SAVEBITS, 1,
                            nullptr, nullptr) &&
        RegisterWindowClass("MVWBPopMenu", WhiteSlatePieceWndProc, CS_HREDRAW | CS_VREDRAW | CS_OWNDC | CS_SAVEBITS, 1,
                            nullptr, nullptr) &&
        RegisterWindowClass("MVWBSecondPopMenu", WhiteSlatePieceWndProc, CS_HREDRAW | CS_VREDRAW | CS_OWNDC | CS_SAVEBITS, 1,
                            nullptr, nullptr) &&
        RegisterWindowClass("MVWBThirdPopMenu", WhiteSlatePieceWndProc, CS_HREDRAW | CS_VREDRAW | CS_OWNDC | CS_SAVEBITS, 1,
                            nullptr, nullptr);
}
