// The Add User Information dialog: the Local Configuration dialog's Add
// User button makes a new local user known with it.
#include "directory/add_user.h"

#include "base/choosers.h"
#include "base/core/settings_core.h"
#include "base/core/shared.h"
#include "base/core/users_core.h"
#include "base/globals.h"
#include "base/help.h"
#include "base/helpers.h"
#include "base/settings.h"
#include "base/users.h"
#include "directory/identity_res.h"

namespace {

// Shows the text of a string id and returns, leaving the dialog open, so the user can correct what
// was typed and press OK again.
void Refuse(HWND hwnd, UINT id)
{
    ReportMessage(hwnd, REPORT_BOX, MB_ICONINFORMATION | MB_OK, "%s", LoadResString(id));
}

// A path whose attributes cannot be read counts as absent, and so does a directory of that name.
bool FileExists(const char *path)
{
    DWORD attributes = GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

BOOL AddUserOnInitDialog(HWND hwnd)
{
    // The limits are one below the capacities, which leaves room for the NUL in the buffers
    // AddUserOnOk reads these fields into.
    SendDlgItemMessageA(hwnd, IDC_USER_ADDRESS, EM_LIMITTEXT, kUserAddressCap - 1, 0);
    SendDlgItemMessageA(hwnd, IDC_USER_DIR, EM_LIMITTEXT, kUserDirCap - 1, 0);
    return TRUE;
}

void AddUserOnBrowse(HWND hwnd)
{
    char dir[MAX_PATH];
    // The handle is tested again once the chooser returns, in case the dialog was destroyed while
    // it was open.
    if (BrowseForDirectory(hwnd, Settings->InstallDir, dir) && IsWindow(hwnd))
        SetDlgItemTextA(hwnd, IDC_USER_DIR, dir);
}

// The checks that write nothing come first. The directory is then made before the entry is
// written, so no entry names a directory that could not be made.
void AddUserOnOk(HWND hwnd)
{
    char address[kUserAddressCap];
    char typed[kUserDirCap];
    GetDlgItemTextA(hwnd, IDC_USER_ADDRESS, address, sizeof(address));
    GetDlgItemTextA(hwnd, IDC_USER_DIR, typed, sizeof(typed));
    if (!IsUserAddress(address)) {
        Refuse(hwnd, IDS_BAD_ADDRESS);
        return;
    }
    // A second entry of the same address would leave one of the two files
    // unreachable, and the default user's own address already has one.
    if (IsLocalUser(address)) {
        Refuse(hwnd, IDS_USER_EXISTS);
        return;
    }
    char dir[kUserDirCap];
    if (NormaliseUserDir(typed, dir, sizeof(dir)) != UserDirCheck::Ok) {
        Refuse(hwnd, IDS_BAD_USER_DIR);
        return;
    }
    char file[MAX_PATH];
    JoinPath(file, sizeof(file), dir, kUserIniName);
    // A settings file already in that directory stops the dialog here, before anything on disk has
    // changed.
    if (FileExists(file)) {
        Refuse(hwnd, IDS_USER_FILE_EXISTS);
        return;
    }
    if (!MakeUserDirectory(dir)) {
        Refuse(hwnd, IDS_USER_DIR_FAILED);
        return;
    }
    if (!WriteUserEntry(address, dir)) {
        Refuse(hwnd, IDS_USER_ENTRY_FAILED);
        return;
    }
    EndDialog(hwnd, 1);
}

} // namespace

INT_PTR CALLBACK AddUserDlgProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    (void)lParam;
    if (PressHelpOnHook(hwnd, msg))
        return TRUE;
    switch (msg) {
    case WM_INITDIALOG: return AddUserOnInitDialog(hwnd);
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        // TRUE means the command was handled, not that a user was added: a refused OK returns it
        // too, and the dialog ends only through EndDialog.
        case IDOK: AddUserOnOk(hwnd); return TRUE;
        case IDCANCEL: EndDialog(hwnd, 0); return TRUE;
        case IDC_USER_BROWSE: AddUserOnBrowse(hwnd); return TRUE;
        case IDC_HELP_BUTTON: ShowHelp(hwnd, HELP_CONTEXT, IDD_ADD_USER); return TRUE;
        default: return FALSE;
        }
    default: return FALSE;
    }
}

int AddLocalUser(HWND owner)
{
    // Only the 1 that AddUserOnOk ends the dialog with counts as success. Cancel gives 0, and the
    // -1 of a dialog that could not be created becomes 0 as well.
    return DialogBoxParamA(AppInstance, MAKEINTRESOURCEA(IDD_ADD_USER), owner, AddUserDlgProc, 0) == 1 ? 1 : 0;
}
