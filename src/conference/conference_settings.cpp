// Conference identities and their settings: the file each server ID keeps
// its own settings in, the welcome and age switch a hosted conference
// takes from it, and the conferences marked to start with the program.
#include "base/core/shared.h"
#include "base/globals.h"
#include "base/helpers.h"
#include "base/messages.h"
#include "base/settings.h"
#include "base/user.h"
#include "chat/connection.h"
#include "conference/conference.h"
#include "conference/conference_record.h"
#include "conference/conference_ui.h"
#include "conference/core/conference_ui_core.h"

#include <cstdio>
#include <cstring>

namespace {

// Maps a conference identity, user@host, to the settings file that holds its welcome text and age
// switch, and keeps the start marks as keys of one section in the main settings file. The marking
// functions build those keys with one shared formatter, and the start-up pass splits each key back
// into user and host, looks up that identity's file and posts a start request to the main window.
const char kConferencesSection[] = "CONFERENCES";
// The [CONFERENCES] key names of the main file are read in one piece of at
// most this size.
const DWORD kKeyListSize = 10000;

void FormatIdentity(char *dst, size_t cap, const char *user, const char *host)
{
    std::snprintf(dst, cap, "%s@%s", user ? user : "", host ? host : "");
}

// The comparison is case-sensitive, and without a LocalUser no identity counts as local.
bool IsLocalIdentity(const char *user, const char *host)
{
    return LocalUser && std::strcmp(user, LocalUser->user) == 0 && std::strcmp(host, LocalUser->host) == 0;
}

} // namespace

// The local identity also falls through to GetUserIniPath while Settings is missing or its IniPath
// is empty.
void ConfIdentityIniPath(char *result, const char *user, const char *host)
{
    if (IsLocalIdentity(user, host) && Settings && Settings->IniPath[0])
        CopyText(result, MAX_PATH, Settings->IniPath);
    else
        GetUserIniPath(result, user, host);
}

void LoadConfIdentitySettings(ConferenceRecord *record)
{
    if (!record)
        return;
    char file[MAX_PATH];
    ConfIdentityIniPath(file, record->confUser, record->confHost);
    ReadSettingText(file, "CONFERENCE_MSG", "", record->welcome, (int)sizeof(record->welcome));
    record->welcome[sizeof(record->welcome) - 1] = 0;
    // Just the value 1 permits all ages: a missing key, 0 or 2 gives 0.
    record->permitAllAges = ReadSettingNumber(file, "CONF_AGE", 0) == 1 ? 1 : 0;
}

int ConfAutoStartMarked(const char *user, const char *host)
{
    char key[200];
    FormatIdentity(key, sizeof(key), user, host);
    return GetPrivateProfileIntA(kConferencesSection, key, 0, MainIniFile()) != 0;
}

void SetConfAutoStart(const char *user, const char *host, int on)
{
    char key[200];
    FormatIdentity(key, sizeof(key), user, host);
    // A null value makes Windows delete the key, so switching off leaves no name behind for
    // AutoStartConferences to list.
    WritePrivateProfileStringA(kConferencesSection, key, on ? "1" : nullptr, MainIniFile());
}

void AutoStartConferences(HWND mainWindow)
{
    char *keys = (char *)AllocGlobalMem(kKeyListSize);
    if (!keys)
        return;
    // A null key name asks for the names of the whole section, each ended by a zero byte.
    DWORD got = GetPrivateProfileStringA(kConferencesSection, nullptr, "", keys, kKeyListSize, MainIniFile());
    if (got >= kKeyListSize)
        got = kKeyListSize - 1;
    // A return inside the lambda skips one identity; the remaining keys are still handled.
    confui::ForEachKeyName(keys, got, [&](const char *key) {
        char user[49], host[150];
        if (!confui::SplitServerId(key, user, sizeof(user), host, sizeof(host)))
            return;
        // Each request needs its own block, since the posted message is handled after this loop
        // has moved on.
        PeerAddress *address = (PeerAddress *)AllocGlobalMem(sizeof(PeerAddress));
        if (!address)
            return;
        CopyText(address->user, sizeof(address->user), user);
        CopyText(address->host, sizeof(address->host), host);
        char file[MAX_PATH];
        ConfIdentityIniPath(file, user, host);
        ReadPasswordSetting(file, address->password);
        address->password[sizeof(address->password) - 1] = 0;
        ReadSettingText(file, "NAME_HANDLE", "", address->handle, (int)sizeof(address->handle));
        address->handle[sizeof(address->handle) - 1] = 0;
        // An identity that cannot register has no business hosting.
        if (!address->password[0] || !PostMessageA(mainWindow, UM_STARTCONFERENCE, CONF_HOST_UNMODERATED,
                                                   (LPARAM)address)) {
            // A successful post hands the block to the receiver. Otherwise it is still owned here,
            // and the password is wiped before the memory is released.
            SecureZeroMemory(address->password, sizeof(address->password));
            FreeGlobalMem(&address);
        }
    });
    FreeGlobalMem(&keys);
}
