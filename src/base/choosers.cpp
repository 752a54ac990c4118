// The file and directory choosers that every part of the program shares.
#include "base/choosers.h"

#include <commdlg.h>

#include <cstring>

#include "base/base_res.h"
#include "base/core/shared.h"
#include "base/globals.h"
#include "base/helpers.h"

namespace {

const char kLocateName[] = "MVLOCATE"; // stands in the picker's hidden file name edit

// Old-style open-file dialogs put the filter pattern back into the file
// name edit whenever the directory or drive changes; the picker's name
// must be there when OK is pressed, so every such change is followed by a
// posted command that puts it back.
const WORD kLocateRefresh = 0x7F01;
const int kFileNameEdit = 1152;  // edt1
const int kDirectoryList = 1121; // lst2
const int kDriveCombo = 1137;    // cmb2

} // namespace

UINT_PTR CALLBACK LocateHookProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    (void)lParam;
    switch (msg) {
    case WM_INITDIALOG: PostMessageA(hwnd, WM_COMMAND, kLocateRefresh, 0); return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case kLocateRefresh: SetDlgItemTextA(hwnd, kFileNameEdit, kLocateName); return TRUE;
        case IDOK:
            // Whatever the directory list did last, OK takes the name.
            SetDlgItemTextA(hwnd, kFileNameEdit, kLocateName);
            return FALSE;
        case kDirectoryList:
            if (HIWORD(wParam) == LBN_DBLCLK)
                PostMessageA(hwnd, WM_COMMAND, kLocateRefresh, 0);
            return FALSE;
        case kDriveCombo:
            if (HIWORD(wParam) == CBN_SELCHANGE)
                PostMessageA(hwnd, WM_COMMAND, kLocateRefresh, 0);
            return FALSE;
        default: return FALSE;
        }
    default: return FALSE;
    }
}

void ReplaceCharWithNul(char *text)
{
    size_t n = text ? std::strlen(text) : 0;
    if (!n)
        return;
    char mark = text[n - 1];
    for (size_t i = 0; i < n; i++)
        if (text[i] == mark)
            text[i] = 0;
}

BOOL BrowseForFile(HWND owner, char *path, UINT titleId, UINT filterId, UINT extensionId)
{
    path[0] = 0;
    // Two NULs must end the filter: the last bar becomes the first.
    char filter[258];
    std::memset(filter, 0, sizeof(filter));
    CopyText(filter, sizeof(filter) - 1, LoadResString(filterId));
    ReplaceCharWithNul(filter);
    char extension[16];
    CopyText(extension, sizeof(extension), LoadResString(extensionId));
    char title[128];
    CopyText(title, sizeof(title), LoadResString(titleId));
    OPENFILENAMEA ofn;
    std::memset(&ofn, 0, sizeof(ofn));
    ofn.lStructSize = sizeof(ofn);
    ofn.hwndOwner = owner;
    ofn.lpstrFilter = filter;
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = path;
    ofn.nMaxFile = MAX_PATH;
    ofn.lpstrTitle = title;
    ofn.lpstrDefExt = extension;
    ofn.Flags = OFN_FILEMUSTEXIST | OFN_SHOWHELP | OFN_NOCHANGEDIR | OFN_HIDEREADONLY;
    return GetOpenFileNameA(&ofn);
}

BOOL BrowseForDirectory(HWND owner, const char *initialDir, char *result)
{
    char path[MAX_PATH];
    CopyText(path, sizeof(path), kLocateName);
    char initial[MAX_PATH];
    CopyText(initial, sizeof(initial), initialDir);
    char title[128];
    CopyText(title, sizeof(title), LoadResString(IDS_TITLE_BROWSE_DIR));
    OPENFILENAMEA ofn;
    std::memset(&ofn, 0, sizeof(ofn));
    ofn.lStructSize = sizeof(ofn);
    ofn.hwndOwner = owner;
    ofn.hInstance = AppInstance;
    ofn.lpstrFile = path;
    ofn.nMaxFile = sizeof(path);
    ofn.lpstrInitialDir = initial[0] ? initial : nullptr;
    ofn.lpstrTitle = title;
    ofn.lpTemplateName = MAKEINTRESOURCEA(IDD_LOCATE);
    ofn.lpfnHook = LocateHookProc;
    ofn.Flags = OFN_ENABLETEMPLATE | OFN_ENABLEHOOK | OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
    // The old-style dialog walks the current directory as the user browses.
    char saved[MAX_PATH];
    DWORD n = GetCurrentDirectoryA(sizeof(saved), saved);
    BOOL chosen = GetOpenFileNameA(&ofn);
    if (n && n < sizeof(saved))
        SetCurrentDirectoryA(saved);
    if (!chosen)
        return FALSE;
    size_t cut = ofn.nFileOffset < sizeof(path) ? ofn.nFileOffset : 0;
    path[cut] = 0;
    if (!path[0])
        return FALSE;
    CopyText(result, MAX_PATH, path);
    return TRUE;
}
