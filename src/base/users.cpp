// Local users.
#include "base/users.h"

#include <cstring>
#include <string>
#include <vector>

#include "base/core/settings_core.h"
#include "base/core/shared.h"
#include "base/core/users_core.h"
#include "base/globals.h"
#include "base/helpers.h"
#include "base/settings.h"

namespace {

// Keeps the list of local users in the main settings file and prepares directories for them.
// Nothing is cached: the list, the combo box and the known-user test each read the file again, so
// an entry just written shows up in the next call. Writing an entry does not create its directory;
// MakeUserDirectory does that separately.
const char kUsersSection[] = "USERS";

std::vector<std::string> ReadUserKeys()
{
    std::vector<char> block(kUserKeyListSize);
    DWORD n = GetPrivateProfileStringA(kUsersSection, nullptr, "", block.data(), (DWORD)block.size(), MainIniFile());
    // The count leaves out the final NUL, so one more character is passed to let the splitter see
    // the end of the list.
    return SplitKeyList(block.data(), n < block.size() ? n + 1 : block.size());
}

void ReadDefaultUser(char *address, int cap)
{
    GetPrivateProfileStringA("Mirvak", "LOCALNAME", "", address, (DWORD)cap, MainIniFile());
}

// Enters the level, creating it first when it cannot be entered.
bool EnterLevel(const char *level)
{
    if (SetCurrentDirectoryA(level))
        return true;
    return CreateDirectoryA(level, nullptr) && SetCurrentDirectoryA(level);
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
    // A directory whose settings file's path would be cut is refused: the
    // entry would lead to another file.
    char file[MAX_PATH];
    // Tested before either write, so a refused directory leaves both files unchanged.
    if (!JoinPathWhole(file, sizeof(file), directory, kUserIniName))
        return 0;
    if (!WritePrivateProfileStringA(kUsersSection, address, directory, MainIniFile()))
        return 0;
    return WritePrivateProfileStringA("Mirvak", "LOCALNAME", address, file) ? 1 : 0;
}

BOOL MakeUserDirectory(const char *directory)
{
    char saved[MAX_PATH];
    DWORD n = GetCurrentDirectoryA(sizeof(saved), saved);
    // For a buffer that is too small the call returns the size needed, not 0, so both cases must
    // stop here, before the directory changes.
    if (n == 0 || n >= sizeof(saved))
        return FALSE;
    // For "D:\Users\ann" this gives "D:\", from which the levels are entered one by one.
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
    // Reached after a failed level too, because the current directory belongs to the whole
    // process.
    SetCurrentDirectoryA(saved);
    return ok ? TRUE : FALSE;
}

int IsLocalUser(const char *address)
{
    char defaultUser[200];
    ReadDefaultUser(defaultUser, sizeof(defaultUser));
    return IsKnownUser(address, defaultUser, ReadUserKeys()) ? 1 : 0;
}
