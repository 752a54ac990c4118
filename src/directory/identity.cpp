// The local identity: the Local Configuration dialog, the profile prompt
// and the registration of the identity at start and from the menu.
#include "directory/identity.h"

#include <cstdio>
#include <cstring>

#include "base/choosers.h"
#include "base/core/shared.h"
#include "base/globals.h"
#include "base/help.h"
#include "base/helpers.h"
#include "base/messages.h"
#include "base/settings.h"
#include "base/user.h"
#include "base/users.h"
#include "browser/launch.h"
#include "chat/connection.h"
#include "chat/core/peer_versions.h"
#include "chat/inband.h"
#include "directory/add_user.h"
#include "directory/core/address.h"
#include "directory/core/identity_core.h"
#include "directory/identity_res.h"
#include "directory/profile.h"

// Lets the user confirm or change the local identity, keeps it in LocalUser and the settings file,
// and hands it to the registration workers. RegisterLocalUser drives this: it runs the modal
// dialog when something is missing or force is set, and the dialog's result decides whether
// connected peers are told before the registrations start. ConfigOnOk carries the edits from the
// controls into LocalUser and the settings. Two globals link the steps: IdentityRefused marks
// displayed and sent copies of the names, and ProfileState holds bit 0 for "a profile exists" and
// bit 1 for "something changed".
RegWindowNode *RegWindowList;
RegWindowNode *RegLclWindowList;
uint16_t VeldRefreshInterval;
uint16_t VeldRefreshTicks;
int IdentityRefused;

namespace {

enum : uint32_t { CONNECTION_CONNECTED = 32 };
// The order matters: RegisterLocalUser treats anything at or below CONFIG_CANCEL as no
// confirmation, which also covers the -1 of a dialog that could not be created.
enum : int { CONFIG_CANCEL = 0, CONFIG_OK = 1, CONFIG_OK_PEERS_SEE = 2 };
// Both limits count characters without the terminator, so the buffers that go with them are
// declared one larger.
enum : int { ADDRESS_LIMIT = 199, PATH_LIMIT = 259 };

// What the dialog keeps while it is open (DWLP_USER).
struct ConfigDialog {
    // ProfileState when the dialog opened; ConfigOnOk compares bit 0 with it to see whether a
    // profile appeared or vanished meanwhile.
    int profileStateAtOpen;
};

// Peers of a version that understands RINF learn the changed identity.
void TellPeersOfIdentity()
{
    for (ConnectionRecord *c = ConnectionList; c; c = c->next)
        if ((c->state & CONNECTION_CONNECTED) && c->version >= PEER_VERSION_RINF)
            SendRemoteInfo(c);
}

// The enabled state of the combo is the only record of which address control is in use, so
// ShowAddressControl must run before this is asked.
int AddressControl(HWND dlg)
{
    return IsWindowEnabled(GetDlgItem(dlg, IDC_CONFIG_USERS)) ? IDC_CONFIG_USERS : IDC_CONFIG_ADDRESS;
}

// Shows the users' combo in place of the address edit when local users
// exist, and puts the address into whichever is in use.
void ShowAddressControl(HWND dlg, const char *address)
{
    SendDlgItemMessageA(dlg, IDC_CONFIG_ADDRESS, EM_LIMITTEXT, ADDRESS_LIMIT, 0);
    if (HaveUserList()) {
        HWND edit = GetDlgItem(dlg, IDC_CONFIG_ADDRESS);
        HWND combo = GetDlgItem(dlg, IDC_CONFIG_USERS);
        ShowWindow(edit, SW_HIDE);
        EnableWindow(edit, FALSE);
        ShowWindow(combo, SW_SHOW);
        EnableWindow(combo, TRUE);
        SendMessageA(combo, CB_LIMITTEXT, ADDRESS_LIMIT, 0);
        // The list is emptied first because this runs again after a user was added; otherwise the
        // users would be listed twice.
        SendMessageA(combo, CB_RESETCONTENT, 0, 0);
        FillUserCombo(combo);
        SendMessageA(combo, CB_SELECTSTRING, (WPARAM)-1, (LPARAM)address);
    }
    // Set last, so the control shows the exact address even when no list entry begins with it, as
    // with a marked "*ann@host".
    SetDlgItemTextA(dlg, AddressControl(dlg), address);
}

void FillIdentityEdits(HWND dlg)
{
    static const struct {
        int id;
        int limit;
    } limits[] = {
        {IDC_CONFIG_PASSWORD, 7},
        {IDC_CONFIG_HANDLE, 30},
        {IDC_CONFIG_HOME_PAGE, PATH_LIMIT},
        {IDC_CONFIG_PICTURE, PATH_LIMIT},
    };
    for (const auto &l : limits)
        SendDlgItemMessageA(dlg, l.id, EM_LIMITTEXT, l.limit, 0);
    // One byte more than the field, for the leading mark.
    char handle[HANDLE_FIELD + 1];
    MarkedText(handle, sizeof(handle), LocalUser->handle, IdentityRefused != 0);
    SetDlgItemTextA(dlg, IDC_CONFIG_PASSWORD, LocalUser->password);
    SetDlgItemTextA(dlg, IDC_CONFIG_HANDLE, handle);
    SetDlgItemTextA(dlg, IDC_CONFIG_HOME_PAGE, LocalUser->homePage);
    SetDlgItemTextA(dlg, IDC_CONFIG_PICTURE, LocalUser->picture);
    CheckDlgButton(dlg, IDC_CONFIG_KEEP_PASSWORD, KeepPassword ? BST_CHECKED : BST_UNCHECKED);
}

// The identity as the dialog shows it: with the refusal's mark, so the
// user sees why it opened again.
void CurrentAddress(char *address, size_t cap, bool marked)
{
    // Without a user the result is an empty string, not a bare "@host", so comparisons and the
    // empty-address check work.
    address[0] = 0;
    if (!LocalUser->user[0])
        return;
    char user[USER_FIELD + 1];
    MarkedText(user, sizeof(user), LocalUser->user, marked && IdentityRefused);
    std::snprintf(address, cap, "%s@%s", user, LocalUser->host);
}

INT_PTR ConfigOnInit(HWND dlg, ConfigDialog *state)
{
    SetWindowLongPtrA(dlg, DWLP_USER, (LONG_PTR)state);
    state->profileStateAtOpen = ProfileState;
    char address[ADDRESS_BLOCK + 1];
    CurrentAddress(address, sizeof(address), true);
    ShowAddressControl(dlg, address);
    FillIdentityEdits(dlg);
    // A known user without a password, as when the password was not kept, only has to type that;
    // otherwise the focus goes to the address.
    int focus = LocalUser->user[0] && !LocalUser->password[0] ? IDC_CONFIG_PASSWORD : AddressControl(dlg);
    SetFocus(GetDlgItem(dlg, focus));
    // FALSE tells the dialog manager to leave the focus where it was just set.
    return FALSE;
}

// 0 when the file is fine, else the text of the box that refuses it.
UINT CheckPictureFile(const char *path)
{
    WIN32_FILE_ATTRIBUTE_DATA info;
    if (!GetFileAttributesExA(path, GetFileExInfoStandard, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return IDS_PICTURE_NOT_FOUND;
    // A nonzero high half means 4 GB or more. Without that test, a file of 4 GB plus 10 bytes
    // would count as 10 bytes, since the low half holds just the remainder.
    if (info.nFileSizeHigh || info.nFileSizeLow > MAX_PICTURE_BYTES)
        return IDS_PICTURE_TOO_BIG;
    return 0;
}

// Shows the refusal in a box, during which messages are still dispatched, so a caller that goes on
// using the dialog afterwards checks IsWindow again.
bool PictureAcceptable(HWND dlg, const char *path)
{
    UINT refusal = CheckPictureFile(path);
    if (!refusal)
        return true;
    ReportMessage(dlg, REPORT_BOX, MB_OK | MB_ICONINFORMATION, "%s", LoadResString(refusal));
    return false;
}

void ConfigOnBrowse(HWND dlg)
{
    char path[MAX_PATH] = "";
    if (!BrowseForFile(dlg, path, IDS_PICTURE_SELECT_TITLE, IDS_PICTURE_FILTER, IDS_PICTURE_EXTENSION) ||
        !IsWindow(dlg))
        return;
    if (PictureAcceptable(dlg, path) && IsWindow(dlg))
        SetDlgItemTextA(dlg, IDC_CONFIG_PICTURE, path);
}

void ConfigOnAddressUpdate(HWND dlg)
{
    char text[ADDRESS_LIMIT + 1];
    GetDlgItemTextA(dlg, IDC_CONFIG_ADDRESS, text, sizeof(text));
    // Setting the text below can raise EN_UPDATE again; that nested call finds nothing left to cut
    // and returns here, which ends the recursion.
    if (!CutAddressAtSpace(text))
        return;
    SetDlgItemTextA(dlg, IDC_CONFIG_ADDRESS, text);
    SendDlgItemMessageA(dlg, IDC_CONFIG_ADDRESS, EM_SETSEL, (WPARAM)-1, (LPARAM)-1);
    MessageBeep(MB_OK);
}

void ConfigOnUserChosen(HWND dlg)
{
    HWND combo = GetDlgItem(dlg, IDC_CONFIG_USERS);
    LRESULT index = SendMessageA(combo, CB_GETCURSEL, 0, 0);
    char chosen[256];
    // CB_GETLBTEXT takes no buffer size, so the length is checked first. It excludes the
    // terminator: 255 characters still fit, 256 do not.
    if (index == CB_ERR || SendMessageA(combo, CB_GETLBTEXTLEN, (WPARAM)index, 0) >= (LRESULT)sizeof(chosen))
        return;
    SendMessageA(combo, CB_GETLBTEXT, (WPARAM)index, (LPARAM)chosen);
    if (!std::strchr(chosen, '@'))
        return;
    char current[ADDRESS_BLOCK + 1];
    // Compared without the mark, so choosing the user already active does not switch and leaves a
    // refusal standing.
    CurrentAddress(current, sizeof(current), false);
    if (std::strcmp(chosen, current) != 0) {
        // Sent, not posted: the text lives on this stack, and the switch has to be done before
        // FillIdentityEdits reads LocalUser again.
        SendMessageA(MainWindow, UM_SWITCHUSER, 0, (LPARAM)chosen);
        // The refusal concerned the previous user; it is cleared before the edits are refilled so
        // the new handle appears unmarked.
        IdentityRefused = 0;
    }
    FillIdentityEdits(dlg);
}

void ConfigOnAddUser(HWND dlg)
{
    if (!AddLocalUser(dlg) || !IsWindow(dlg))
        return;
    char address[ADDRESS_LIMIT + 1];
    // The typed address is read before ShowAddressControl, which may swap the edit for the combo
    // and empties the list.
    GetDlgItemTextA(dlg, AddressControl(dlg), address, sizeof(address));
    ShowAddressControl(dlg, address);
}

// Reads an edit's text and removes the refusal's mark.
void ReadUnmarked(HWND dlg, int id, char *text, int cap)
{
    GetDlgItemTextA(dlg, id, text, cap);
    StripLeadingStars(text);
}

void ConfigOnOk(HWND dlg)
{
    ConfigDialog *state = (ConfigDialog *)GetWindowLongPtrA(dlg, DWLP_USER);
    // Bit 0 of RuntimeFlags records that the profile prompt was shown once. The prompt runs its
    // own dialog, so this one may be gone when it returns.
    if (!(RuntimeFlags & 1)) {
        PromptForProfile(dlg);
        if (!IsWindow(dlg))
            return;
    }
    int result = CONFIG_OK;
    char address[ADDRESS_LIMIT + 1], password[PASSWORD_FIELD];
    GetDlgItemTextA(dlg, AddressControl(dlg), address, sizeof(address));
    GetDlgItemTextA(dlg, IDC_CONFIG_PASSWORD, password, sizeof(password));
    // This and the later refusals return without EndDialog, so the dialog stays open for
    // correction, and they all come before the identity fields are stored.
    if (!address[0] || !password[0])
        return;
    char picture[PATH_LIMIT + 1];
    GetDlgItemTextA(dlg, IDC_CONFIG_PICTURE, picture, sizeof(picture));
    if (picture[0] && !PictureAcceptable(dlg, picture))
        return;
    if (std::strcmp(picture, LocalUser->picture) != 0)
        result = CONFIG_OK_PEERS_SEE;
    // "*ann@host" becomes "ann@host" here, so the mark reaches neither LOCALNAME nor LocalUser.
    StripLeadingStars(address);
    char user[USER_FIELD], host[HOST_FIELD];
    if (!SplitAddress(address, user, sizeof(user), host, sizeof(host)))
        return;

    char current[ADDRESS_BLOCK + 1];
    // The old address has to be built before LocalUser is overwritten below, or no change would
    // ever be seen.
    CurrentAddress(current, sizeof(current), false);
    if (std::strcmp(address, current) != 0)
        ProfileState |= 2;
    const char *file = Settings->IniPath;
    WriteSettingText(file, "LOCALNAME", address);
    CopyText(LocalUser->user, sizeof(LocalUser->user), user);
    CopyText(LocalUser->host, sizeof(LocalUser->host), host);
    CopyText(LocalUser->password, sizeof(LocalUser->password), password);
    KeepPassword = IsDlgButtonChecked(dlg, IDC_CONFIG_KEEP_PASSWORD) == BST_CHECKED ? 1 : 0;
    // When the password is not to be kept, an empty one replaces any stored earlier; LocalUser
    // still holds it for this run.
    WritePasswordSetting(file, KeepPassword ? password : "");
    // Wipes the stack copy with a call the compiler may not drop, unlike a plain memset of a
    // buffer no longer read.
    SecureZeroMemory(password, sizeof(password));
    LocalDirect = 0;
    WriteSettingText(file, "LOCAL_DIRECT", "FALSE");
    CopyText(LocalUser->picture, sizeof(LocalUser->picture), picture);

    char handle[HANDLE_FIELD];
    ReadUnmarked(dlg, IDC_CONFIG_HANDLE, handle, sizeof(handle));
    // The mark was never part of the stored handle, so a handle that
    // showed it counts as changed only when the peers saw the mark.
    if (std::strcmp(handle, LocalUser->handle) != 0 || IdentityRefused) {
        result = CONFIG_OK_PEERS_SEE;
        ProfileState |= 2;
    }
    CopyText(LocalUser->handle, sizeof(LocalUser->handle), handle);
    // Cleared only after the test above has used it, and before the dialog ends, so that peers
    // told afterwards receive unmarked names.
    IdentityRefused = 0;
    char homePage[PATH_LIMIT + 1];
    GetDlgItemTextA(dlg, IDC_CONFIG_HOME_PAGE, homePage, sizeof(homePage));
    if (std::strcmp(homePage, LocalUser->homePage) != 0)
        result = CONFIG_OK_PEERS_SEE;
    CopyText(LocalUser->homePage, sizeof(LocalUser->homePage), homePage);
    WriteSettingText(file, "NAME_HANDLE", LocalUser->handle);
    WriteSettingText(file, "HOMEPAGE", LocalUser->homePage);
    WriteSettingText(file, "SELF_PICT", LocalUser->picture);
    // Only bit 0 counts: going from 1 to 3 is an edited profile and tells peers nothing new here,
    // while 0 to 3 is a new one and does.
    if (state && (ProfileState & 1) != (state->profileStateAtOpen & 1))
        result = CONFIG_OK_PEERS_SEE;
    EndDialog(dlg, result);
}

INT_PTR ConfigOnCommand(HWND dlg, WPARAM wParam)
{
    switch (LOWORD(wParam)) {
    case IDC_CONFIG_ADDRESS:
        if (HIWORD(wParam) == EN_UPDATE)
            ConfigOnAddressUpdate(dlg);
        return TRUE;
    case IDC_CONFIG_USERS:
        if (HIWORD(wParam) == CBN_SELENDOK)
            ConfigOnUserChosen(dlg);
        return TRUE;
    case IDC_CONFIG_ADD_USER: ConfigOnAddUser(dlg); return TRUE;
    case IDC_CONFIG_BROWSE: ConfigOnBrowse(dlg); return TRUE;
    case IDC_CONFIG_MORE: PromptForProfile(dlg); return TRUE;
    case IDOK: ConfigOnOk(dlg); return TRUE;
    case IDCANCEL: EndDialog(dlg, CONFIG_CANCEL); return TRUE;
    case IDC_HELP_BUTTON: ShowHelp(dlg, HELP_CONTEXT, HELP_CONTEXT_LOCAL_INFO); return TRUE;
    default: return FALSE;
    }
}

INT_PTR CALLBACK RegNameDlgProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // The message number is a variable, so it cannot be a case label. The zero test keeps an unset
    // value from matching WM_NULL.
    if (HelpHookMsg && msg == HelpHookMsg) {
        SendMessageA(dlg, WM_COMMAND, IDC_HELP_BUTTON, 0);
        return TRUE;
    }
    switch (msg) {
    case WM_INITDIALOG: return ConfigOnInit(dlg, (ConfigDialog *)lParam);
    case WM_COMMAND: return ConfigOnCommand(dlg, wParam);
    default: return FALSE;
    }
}

// The profile key of a text field: written when the stored value differs.
// The comment may hold line breaks: it is stored in their escaped form.
bool SaveProfileText(const char *file, const char *key, const char *value, int cap, bool lines = false)
{
    // Must hold the largest cap a caller passes, at present 255. A missing key reads as empty, so
    // an empty field is not written for it.
    char stored[256];
    if (lines)
        ReadSettingLines(file, key, "", stored, cap);
    else
        ReadSettingText(file, key, "", stored, cap);
    if (std::strcmp(stored, value) == 0)
        return false;
    if (lines)
        WriteSettingLines(file, key, value);
    else
        WriteSettingText(file, key, value);
    return true;
}

bool SaveProfileNumber(const char *file, const char *key, uint8_t value)
{
    // The stored number is narrowed to a byte before comparing, and a missing key reads as 0, so a
    // value of 0 does not create the key.
    if ((uint8_t)ReadSettingNumber(file, key, 0) == value)
        return false;
    WriteSettingNumber(file, key, value);
    return true;
}

} // namespace

void PromptForProfile(HWND owner)
{
    const char *file = Settings->IniPath;
    if (!(RuntimeFlags & 1)) {
        // Set and written before the dialog opens, so cancelling the prompt also counts as having
        // been asked.
        RuntimeFlags |= 1;
        WriteSettingNumber(file, "RUNTIME_FLAGS", RuntimeFlags);
    }
    if (!EditProfile(owner))
        return;
    bool changed = false;
    // "|=" evaluates every call; a short-circuiting "||" would stop saving at the first changed
    // key.
    changed |= SaveProfileText(file, "PROFILE_CITY", LocalUser->city, 50);
    changed |= SaveProfileText(file, "PROFILE_STATE", LocalUser->state, 50);
    changed |= SaveProfileText(file, "PROFILE_COUNTRY", LocalUser->country, 50);
    changed |= SaveProfileText(file, "PROFILE_OCCUPATION", LocalUser->occupation, 50);
    changed |= SaveProfileText(file, "PROFILE_COMMENT", LocalUser->comment, 255, true);
    changed |= SaveProfileNumber(file, "PROFILE_AGE", LocalUser->age);
    changed |= SaveProfileNumber(file, "PROFILE_GENDER", LocalUser->gender);
    // Both bits are rebuilt: a changed profile gives 3, one whose content was removed gives 2, an
    // untouched one 1 or 0.
    ProfileState = HasProfile(*LocalUser) ? 1 : 0;
    if (changed)
        ProfileState |= 2;
}

void MarkIdentityRefused()
{
    // Only the flag changes here; LocalUser keeps the plain names. ConfigOnOk clears it, as does
    // switching to another user in ConfigOnUserChosen.
    IdentityRefused = 1;
}

void GetPeerIdentity(char *user, size_t userCap, char *handle, size_t handleCap)
{
    // The mark goes only into the caller's copy, so its buffer needs room for one character beyond
    // the name.
    MarkedText(user, userCap, LocalUser->user, IdentityRefused != 0);
    MarkedText(handle, handleCap, LocalUser->handle, IdentityRefused != 0);
}

int RegisterLocalUser(HWND mainWindow, int force)
{
    int outcome = 1;
    // The identity counts as stored only if the profile prompt was shown before and both user and
    // password are present; otherwise the dialog opens even without force.
    bool stored = (RuntimeFlags & 1) && LocalUser->user[0] && LocalUser->password[0];
    if (!stored || force) {
        // The dialog keeps a pointer to this, which holds because DialogBoxParamA returns only
        // after the dialog has ended.
        ConfigDialog state{};
        INT_PTR result = DialogBoxParamA(AppInstance, MAKEINTRESOURCEA(IDD_LOCAL_CONFIG), mainWindow, RegNameDlgProc,
                                         (LPARAM)&state);
        if (result <= CONFIG_CANCEL)
            outcome = 0;
        else if (result == CONFIG_OK_PEERS_SEE)
            TellPeersOfIdentity();
    }
    // A cancel normally ends here. With bit 1 of ProfileState set, say by a profile edited before
    // Cancel, it goes on: the global registration is skipped, the local server is still contacted,
    // and the result stays 0.
    if (!outcome && !(ProfileState & 2))
        return 0;
    if (outcome) {
        // LocalUser is read after the dialog, so the workers are started with the values just
        // confirmed, without the mark.
        StartRegistration(mainWindow, LocalUser->user, LocalUser->host, LocalUser->password, 0);
        if (VornRegister)
            OpenVornHostPage(mainWindow);
    }
    if (Settings->VeldServer[0])
        StartLocalRegistration(mainWindow, 0, 0, LocalUser->user, LocalUser->host, LocalUser->password);
    return outcome;
}
