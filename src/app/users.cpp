// Local users.
#include "app/users.h"

#include <cstring>
#include <string>
#include <vector>

#include "app/core/settings_core.h"
#include "app/core/shared.h"
#include "app/core/users_core.h"
#include "app/dialogs_res.h"
#include "app/globals.h"
#include "app/help.h"
#include "app/helpers.h"
#include "app/settings.h"
#include "app/setup_dialogs.h"

namespace {

// Keeps the local users: each key of this section is a user's address and its value the directory
// with that user's own settings file. The default user is not listed here but read from LOCALNAME
// in the main file. The Add User dialog checks the address, then the directory, then looks for an
// existing settings file, and only after that creates directories and writes entries. A refusal at
// any step leaves the dialog open for correction.
const char kUsersSection[] = "USERS";

std::vector<std::string> ReadUserKeys()
{
    std::vector<char> block(kUserKeyListSize);
    // A null key name asks for all key names, each NUL-ended. The returned length leaves out the
    // closing NUL, so one is added, within the buffer's size, for SplitKeyList.
    DWORD n = GetPrivateProfileStringA(kUsersSection, nullptr, "", block.data(), (DWORD)block.size(), MainIniFile());
    return SplitKeyList(block.data(), n < block.size() ? n + 1 : block.size());
}

void ReadDefaultUser(char *address, int cap)
{
    GetPrivateProfileStringA("Mirvak", "LOCALNAME", "", address, (DWORD)cap, MainIniFile());
}

void Refuse(HWND hwnd, UINT id)
{
    ReportMessage(hwnd, REPORT_BOX, MB_ICONINFORMATION | MB_OK, "%s", LoadResString(id));
}

// A directory of that name does not count as a file, nor does a path whose attributes cannot be
// read.
bool FileExists(const char *path)
{
    DWORD attributes = GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Enters the level, creating it first when it cannot be entered.
bool EnterLevel(const char *level)
{
    // The level is a bare name resolved against the current directory, so its parent must have
    // been entered just before.
    if (SetCurrentDirectoryA(level))
        return true;
    return CreateDirectoryA(level, nullptr) && SetCurrentDirectoryA(level);
}

BOOL AddUserOnInitDialog(HWND hwnd)
{
    // One less than the buffers in AddUserOnOk leaves room for the NUL, so typed text is not cut
    // when read back.
    SendDlgItemMessageA(hwnd, IDC_USER_ADDRESS, EM_LIMITTEXT, kUserAddressCap - 1, 0);
    SendDlgItemMessageA(hwnd, IDC_USER_DIR, EM_LIMITTEXT, kUserDirCap - 1, 0);
    return TRUE;
}

void AddUserOnBrowse(HWND hwnd)
{
    char dir[MAX_PATH];
    // The picker runs its own message loop, during which this dialog may have been destroyed.
    if (BrowseForDirectory(hwnd, Settings->InstallDir, dir) && IsWindow(hwnd))
        SetDlgItemTextA(hwnd, IDC_USER_DIR, dir);
}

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
    char defaultUser[200];
    ReadDefaultUser(defaultUser, sizeof(defaultUser));
    // A second entry of the same address would leave one of the two files
    // unreachable, and the default user's own address already has one.
    if (IsKnownUser(address, defaultUser, ReadUserKeys())) {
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
    // Settings already in that directory would otherwise be taken over by the new user.
    if (FileExists(file)) {
        Refuse(hwnd, IDS_USER_FILE_EXISTS);
        return;
    }
    // Nothing has been changed on disk up to here. The directory must exist before WriteUserEntry
    // can create the settings file in it.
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

void FillUserCombo(HWND combo)
{
    char defaultUser[200];
    ReadDefaultUser(defaultUser, sizeof(defaultUser));
    SendMessageA(combo, CB_ADDSTRING, 0, (LPARAM)defaultUser);
    for (const std::string &key : ReadUserKeys())
        SendMessageA(combo, CB_ADDSTRING, 0, (LPARAM)key.c_str());
}

int HaveUserList()
{
    return ReadUserKeys().empty() ? 0 : 1;
}

int WriteUserEntry(const char *address, const char *directory)
{
    // The main file comes first. A result of 0 may come from either write, so it does not mean
    // that the main file is unchanged.
    if (!WritePrivateProfileStringA(kUsersSection, address, directory, MainIniFile()))
        return 0;
    char file[MAX_PATH];
    JoinPath(file, sizeof(file), directory, kUserIniName);
    return WritePrivateProfileStringA("Mirvak", "LOCALNAME", address, file) ? 1 : 0;
}

BOOL MakeUserDirectory(const char *directory)
{
    char saved[MAX_PATH];
    DWORD n = GetCurrentDirectoryA(sizeof(saved), saved);
    // A length of the buffer's size or more means the path did not fit. Without a directory to
    // return to, nothing is entered at all.
    if (n == 0 || n >= sizeof(saved))
        return FALSE;
    // For "C:\Data\Ann\" the root is "C:\", from which Data and then Ann are entered. An empty
    // text fails the letter test before its second character is read.
    char root[4] = {directory[0], ':', '\\', 0};
    bool letter = (root[0] >= 'A' && root[0] <= 'Z') || (root[0] >= 'a' && root[0] <= 'z');
    bool ok = letter && directory[1] == ':' && SetCurrentDirectoryA(root);
    if (ok) {
        for (const std::string &level : UserDirLevels(directory)) {
            if (!EnterLevel(level.c_str())) {
                ok = false;
                break;
            }
        }
    }
    // Runs after a failure too, so the process does not stay in a half-made path.
    SetCurrentDirectoryA(saved);
    return ok ? TRUE : FALSE;
}

INT_PTR CALLBACK AddUserDlgProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    (void)lParam;
    if (PressHelpOnHook(hwnd, msg))
        return TRUE;
    switch (msg) {
    case WM_INITDIALOG: return AddUserOnInitDialog(hwnd);
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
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
    // Only the 1 from AddUserOnOk counts as added; the -1 of a dialog that could not be created
    // becomes 0.
    return DialogBoxParamA(AppInstance, MAKEINTRESOURCEA(IDD_ADD_USER), owner, AddUserDlgProc, 0) == 1 ? 1 : 0;
}
