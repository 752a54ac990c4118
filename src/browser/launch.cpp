// Browser launch and selection: starting the browser's program file,
// locating it when it is missing, the Browser Selection dialog, and the
// maker's pages opened through the browser.
#include "browser/launch.h"

#include <commdlg.h>
#include <dlgs.h>

#include <cstring>

#include "base/choosers.h"
#include "base/core/settings_core.h"
#include "base/core/shared.h"
#include "base/globals.h"
#include "base/help.h"
#include "base/helpers.h"
#include "base/settings.h"
#include "base/user.h"
#include "browser/browser_res.h"
#include "browser/core/browser_core.h"
#include "browser/dde_control.h"

namespace {

// Indices run from 0 to 3. Each one is added to IDS_BROWSER_NAME_FIRST and IDS_BROWSER_FILE_FIRST,
// so both groups of strings must be consecutive and in the same order. Another browser needs a
// string in each group and an answer from BrowserServiceName.
const int kBrowserCount = 4;
// Posted by the Locate hook to itself: look the typed name up again.
const int kLocateCheck = 0x7F01;
// The file name the Locate check looks up: what the edit shows, up to 39
// characters.
const int kLocateNameChars = 39;
// Stands in both for a missing WEB_HOST and for one that is present but blank.
const char kDefaultWebHost[] = "http://www.mirvak.net/";

// Names the path in the settings, not the prepared one. When TryLaunch has already stored a
// located program that then fails to start, the box therefore names the located program.
void ShowLaunchFailure(HWND owner, LaunchOutcome outcome)
{
    // An outcome other than the two tested gets the general text, so a new failure value lands
    // there until it has its own.
    const char *format = outcome == LAUNCH_NOT_FOUND      ? "'%s' could not be found."
                         : outcome == LAUNCH_INVALID_NAME ? "'%s' is not a valid application name."
                                                          : "'%s' could not be run because an error occured.";
    ReportMessage(owner, REPORT_BOX, MB_OK | MB_ICONSTOP, format, Settings->BrowserPath);
}

LaunchOutcome StartProgram(const char *full)
{
    // Quoted, so that a path with spaces is one program and nothing in it
    // becomes an argument.
    char command[MAX_PATH + 3];
    // The longest path that fits MAX_PATH has 259 characters; with two quotes and the NUL that
    // makes 262 bytes, within the 263 of the buffer.
    wsprintfA(command, "\"%s\"", full);
    // WinExec reports success with a value above 31 and failure with a smaller one, not with a
    // handle.
    return StartResultOutcome((uintptr_t)WinExec(command, SW_SHOWNORMAL));
}

// The program the system registered for a bare name (App Paths: the
// user's own registration first, as the shell looks); false when none
// names a full path to a program.
bool RegisteredProgram(const char *name, char *full, size_t cap)
{
    char key[MAX_PATH];
    if (!JoinPathWhole(key, sizeof(key), "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths", name))
        return false;
    // A root that fails at any step below is passed over, so a broken entry under the user's root
    // does not hide a good one under the machine's.
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
        HKEY k;
        if (RegOpenKeyExA(root, key, 0, KEY_QUERY_VALUE, &k) != ERROR_SUCCESS)
            continue;
        char value[2 * MAX_PATH] = "";
        // One byte is held back for the NUL, since a registry string may be stored without one. A
        // value longer than 519 bytes makes the read fail, and the root is skipped rather than a
        // cut path used.
        DWORD type = 0, size = sizeof(value) - 1;
        // The null value name reads the key's default value, which is where App Paths keeps the
        // program's path.
        LONG read = RegQueryValueExA(k, nullptr, nullptr, &type, (BYTE *)value, &size);
        RegCloseKey(k);
        if (read != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ))
            continue;
        value[sizeof(value) - 1] = 0;
        char expanded[2 * MAX_PATH];
        if (type == REG_EXPAND_SZ) {
            DWORD n = ExpandEnvironmentStringsA(value, expanded, sizeof(expanded));
            // The call returns the size it needs: 0 is a failure, and more than the buffer holds
            // means the expansion did not fit.
            if (n == 0 || n > sizeof(expanded))
                continue;
        } else {
            CopyText(expanded, sizeof(expanded), value);
        }
        if (RegisteredProgramPath(expanded, full, cap))
            return true;
    }
    return false;
}

// Starts the program a prepared path names.  Never by a search: a bare
// name looked for in the current directory and on the PATH finds, in
// practice, only a copy someone planted there.
LaunchOutcome StartNamedProgram(const char *full, const char *name)
{
    // Filled by RegisteredProgram, and read only after it has returned true.
    char registered[MAX_PATH];
    switch (ClassifyProgramPath(full)) {
    case PROGRAM_FULL_PATH: return StartProgram(full);
    case PROGRAM_BARE_NAME:
        return RegisteredProgram(name, registered, sizeof(registered)) ? StartProgram(registered) : LAUNCH_NOT_FOUND;
    default: return LAUNCH_NOT_FOUND;
    }
}

// Asks the user and runs the open-file dialog; out (260 bytes) gets the
// chosen program.  FALSE when the user does not locate it.
BOOL LocateBrowser(HWND owner, const char *initialName, char *out)
{
    if (ReportMessage(owner, REPORT_BOX, MB_YESNO | MB_ICONQUESTION,
                      "The application could not be found.  Do you want to browse for it?") != IDYES)
        return FALSE;
    // A filter list must end in two NULs. The array starts zeroed and the copy is told of one byte
    // less, so a zero byte still follows the text's own NUL after the separators are replaced.
    char filter[64] = {};
    CopyText(filter, sizeof(filter) - 1, LoadResString(IDS_LOCATE_FILTER));
    ReplaceCharWithNul(filter);
    char title[64];
    CopyText(title, sizeof(title), LoadResString(IDS_LOCATE_TITLE));
    // The buffer serves both ways: the missing name goes in as the dialog's first file name, and
    // the chosen path comes back in it.
    CopyText(out, MAX_PATH, initialName);
    OPENFILENAMEA ofn;
    std::memset(&ofn, 0, sizeof(ofn));
    ofn.lStructSize = sizeof(ofn);
    ofn.hwndOwner = owner;
    ofn.hInstance = AppInstance;
    ofn.lpstrFilter = filter;
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = out;
    ofn.nMaxFile = MAX_PATH;
    ofn.lpstrTitle = title;
    ofn.lpTemplateName = MAKEINTRESOURCEA(IDD_LOCATE_BROWSER);
    ofn.lpfnHook = LocateBrowserHook;
    // Without OFN_EXPLORER the hook gets the old-style dialog itself, whose edit, lists and drive
    // box are the edt1, lst1, lst2 and cmb2 that the hook works with.
    ofn.Flags = OFN_ENABLETEMPLATE | OFN_ENABLEHOOK | OFN_HIDEREADONLY | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST;
    return GetOpenFileNameA(&ofn);
}

// Only LAUNCH_NOT_FOUND leads to the offer to browse; an invalid name or a failed start goes
// straight back to the caller. The offer is made at most once, because the located program is
// started directly.
LaunchOutcome TryLaunch(HWND owner, const char *path)
{
    char full[MAX_PATH], name[MAX_PATH];
    // LAUNCH_STARTED here means only that the path is ready; nothing has run yet.
    LaunchOutcome outcome = PrepareLaunchPath(path, full, sizeof(full), name, sizeof(name));
    if (outcome != LAUNCH_STARTED)
        return outcome;
    outcome = StartNamedProgram(full, name);
    if (outcome != LAUNCH_NOT_FOUND)
        return outcome;
    char located[MAX_PATH];
    if (!LocateBrowser(owner, name, located))
        return LAUNCH_NOT_FOUND;
    // Stored before the start, so the located path is kept even when the program then fails to
    // run.
    CopyText(Settings->BrowserPath, sizeof(Settings->BrowserPath), located);
    WriteSettingText(Settings->IniPath, "BROWSE_DIR", Settings->BrowserPath);
    // The setting is a single digit: index 2 is written as "2", and an index outside 0 to 9 as
    // "0".
    char digit[2] = {(char)('0' + (BrowserIndex >= 0 && BrowserIndex <= 9 ? BrowserIndex : 0)), 0};
    WriteSettingText(Settings->IniPath, "BROWSE_CUR", digit);
    return StartProgram(located);
}

// ---- the Locate hook -----------------------------------------------------------

void PostLocateCheck(HWND dialog)
{
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(kLocateCheck, 0), 0);
}

// Judges the name by the file list the dialog shows, not by the disk. Status text, icon and OK
// button all follow that one result.
void LocateCheck(HWND dialog)
{
    char name[kLocateNameChars + 1] = {};
    GetDlgItemTextA(dialog, edt1, name, sizeof(name));
    // Starting at -1 searches the whole list; the match is of the entire name, without regard to
    // case.
    LRESULT at = SendDlgItemMessageA(dialog, lst1, LB_FINDSTRINGEXACT, (WPARAM)-1, (LPARAM)name);
    // An empty edit counts as not found, which keeps OK disabled.
    bool found = name[0] && at != LB_ERR;
    SetDlgItemTextA(dialog, IDC_LOCATE_STATUS, LoadResString(found ? IDS_LOCATE_FOUND : IDS_LOCATE_NOT_FOUND));
    HICON icon = LoadIconA(AppInstance, MAKEINTRESOURCEA(found ? IDI_LOCATE_FOUND : IDI_LOCATE_NOT_FOUND));
    SendDlgItemMessageA(dialog, IDC_LOCATE_ICON, STM_SETICON, (WPARAM)icon, 0);
    EnableWindow(GetDlgItem(dialog, IDOK), found);
}

// Checks are posted rather than made at once: the hook sees a command before the dialog does, and
// the lists still show the old directory. By the time the posted message arrives, the dialog has
// handled the command.
void LocateOnCommand(HWND dialog, int id, int code)
{
    switch (id) {
    // The posted command coming back. LocateCheck leaves the edit alone, so it sets off no
    // EN_CHANGE and no further check.
    case kLocateCheck:
        LocateCheck(dialog);
        break;
    case cmb2:
        if (code == CBN_SELCHANGE)
            PostLocateCheck(dialog);
        else if (code == CBN_CLOSEUP)
            // The directory list follows the drive the list now shows.
            PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(cmb2, CBN_SELCHANGE), (LPARAM)GetDlgItem(dialog, cmb2));
        break;
    case lst2:
        if (code == LBN_DBLCLK)
            PostLocateCheck(dialog);
        break;
    case edt1:
        // OK follows the name as it is typed, not only after a change of
        // directory: otherwise a name typed in would leave OK disabled.
        if (code == EN_CHANGE)
            PostLocateCheck(dialog);
        break;
    // OK may only change the directory or the filter and leave the dialog open, so the result is
    // looked up again.
    case IDOK:
    case IDCANCEL:
    case 3:
        PostLocateCheck(dialog);
        break;
    }
}

// ---- Browser Selection ------------------------------------------------------------

void ShowBrowserFile(HWND dialog, int index)
{
    // The browser in use shows the path from the settings, which may be the user's own; the others
    // show their stock file name. Text typed but not yet confirmed is overwritten.
    const char *file =
        index == BrowserIndex ? Settings->BrowserPath : LoadResString((UINT)(IDS_BROWSER_FILE_FIRST + index));
    SetDlgItemTextA(dialog, IDC_BROWSER_PATH, file);
}

// Returns the browser index kept as the row's item data, or -1 when no row is selected.
int SelectedBrowser(HWND dialog)
{
    LRESULT at = SendDlgItemMessageA(dialog, IDC_BROWSER_LIST, LB_GETCURSEL, 0, 0);
    if (at == LB_ERR)
        return -1;
    return (int)SendDlgItemMessageA(dialog, IDC_BROWSER_LIST, LB_GETITEMDATA, (WPARAM)at, 0);
}

// Takes the index as the row number, so the list must keep the order in which BrowserSelOnInit
// adds the names; a sorted list would mark the wrong one. An index out of range clears the
// selection.
void SelectBrowserEntry(HWND dialog, int index)
{
    SendDlgItemMessageA(dialog, IDC_BROWSER_LIST, LB_SETCURSEL,
                        index >= 0 && index < kBrowserCount ? (WPARAM)index : (WPARAM)-1, 0);
}

BOOL BrowserSelOnInit(HWND dialog)
{
    for (int i = 0; i < kBrowserCount; i++) {
        LRESULT at = SendDlgItemMessageA(dialog, IDC_BROWSER_LIST, LB_ADDSTRING, 0,
                                         (LPARAM)LoadResString((UINT)(IDS_BROWSER_NAME_FIRST + i)));
        // LB_ERR and LB_ERRSPACE are both negative, and then there is no row to give an index to.
        if (at >= 0)
            SendDlgItemMessageA(dialog, IDC_BROWSER_LIST, LB_SETITEMDATA, (WPARAM)at, i);
    }
    SelectBrowserEntry(dialog, BrowserIndex);
    SendDlgItemMessageA(dialog, IDC_BROWSER_PATH, EM_LIMITTEXT, 260, 0);
    SetDlgItemTextA(dialog, IDC_BROWSER_PATH, Settings->BrowserPath);
    return TRUE;
}

// Until OK the edits live only in the dialog's controls, so Cancel has nothing to undo. With no
// selection, browser 0 is taken.
void BrowserSelOnOk(HWND dialog)
{
    int index = SelectedBrowser(dialog);
    if (index < 0 || index >= kBrowserCount)
        index = 0;
    // The index and service name are both set before ReRegisterBrowser, which is handed neither.
    // An unchanged browser is not registered again, but its path is still taken below.
    if (index != BrowserIndex) {
        BrowserIndex = index;
        CopyText(Settings->BrowserService, sizeof(Settings->BrowserService), BrowserServiceName(index));
        ReRegisterBrowser();
    }
    GetDlgItemTextA(dialog, IDC_BROWSER_PATH, Settings->BrowserPath, sizeof(Settings->BrowserPath));
    EndDialog(dialog, 1);
}

void BrowserSelOnCommand(HWND dialog, int id, int code)
{
    switch (id) {
    case IDC_BROWSER_LIST:
        if (code == LBN_SELCHANGE) {
            int index = SelectedBrowser(dialog);
            if (index >= 0)
                ShowBrowserFile(dialog, index);
        } else if (code == LBN_SELCANCEL) {
            // The mark returns to the browser in use; the path field stays as it is.
            SelectBrowserEntry(dialog, BrowserIndex);
        }
        break;
    case IDC_BROWSER_BROWSE: {
        char path[MAX_PATH];
        if (BrowseForFile(dialog, path, IDS_BROWSER_SELECT_TITLE, IDS_BROWSER_SELECT_FILTER, IDS_BROWSER_SELECT_EXT))
            SetDlgItemTextA(dialog, IDC_BROWSER_PATH, path);
        break;
    }
    case IDOK: BrowserSelOnOk(dialog); break;
    case IDCANCEL: EndDialog(dialog, 0); break;
    case IDHELP: ShowHelp(dialog, HELP_CONTEXT, HELP_BROWSER_SELECT); break;
    }
}

void OpenMakerPage(HWND owner, const char *url)
{
    OpenPageInBrowser(owner, url);
}

} // namespace

void GetMakerWebHost(char *out, size_t cap)
{
    char host[BROWSER_URL_SIZE];
    ReadSettingText(MainIniFile(), "WEB_HOST", kDefaultWebHost, host, sizeof(host));
    CopyText(out, cap, host[0] ? host : kDefaultWebHost);
}

int LaunchBrowser(HWND owner)
{
    LaunchOutcome outcome = TryLaunch(owner, Settings->BrowserPath);
    if (outcome == LAUNCH_STARTED)
        return 1;
    // Also reached when the user declines to browse, since TryLaunch then returns
    // LAUNCH_NOT_FOUND.
    ShowLaunchFailure(owner, outcome);
    return 0;
}

void OpenWhitePages(HWND owner)
{
    char host[BROWSER_URL_SIZE], page[BROWSER_URL_SIZE];
    GetMakerWebHost(host, sizeof(host));
    BuildHostPage(host, "wpsearch.htm", page, sizeof(page));
    OpenMakerPage(owner, page);
}

void OpenVornHostPage(HWND owner)
{
    char page[BROWSER_URL_SIZE];
    // LocalUser may be null; the page is then built with an empty user and host.
    BuildUserGroupPage(Settings->VornServer, LocalUser ? LocalUser->user : "", LocalUser ? LocalUser->host : "",
                       page, sizeof(page));
    OpenMakerPage(owner, page);
}

void SelectBrowser(HWND owner)
{
    // Only 1, the result of OK, saves; Cancel gives 0 and a dialog that could not be created gives
    // -1.
    if (DialogBoxParamA(AppInstance, MAKEINTRESOURCEA(IDD_BROWSER_SELECT), owner, BrowserSelDlgProc, 0) == 1)
        SaveSettings(owner);
}

INT_PTR CALLBACK BrowserSelDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam)
{
    (void)lParam;
    switch (msg) {
    case WM_INITDIALOG: return BrowserSelOnInit(dialog);
    case WM_COMMAND: BrowserSelOnCommand(dialog, LOWORD(wParam), HIWORD(wParam)); return TRUE;
    default: return FALSE;
    }
}

UINT_PTR CALLBACK LocateBrowserHook(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam)
{
    (void)lParam;
    switch (msg) {
    case WM_INITDIALOG: PostLocateCheck(dialog); return TRUE;
    // FALSE passes the command on to the common dialog, which must still act on it; TRUE would
    // swallow it.
    case WM_COMMAND: LocateOnCommand(dialog, LOWORD(wParam), HIWORD(wParam)); return FALSE;
    default: return FALSE;
    }
}
