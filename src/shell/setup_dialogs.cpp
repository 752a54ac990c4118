// The shell's settings dialogs.
#include "shell/setup_dialogs.h"

#include <commdlg.h>

#include <cstdio>
#include <cstring>

#include "base/base_res.h"
#include "base/block_book.h"
#include "base/choosers.h"
#include "base/core/blockbook.h"
#include "base/core/settings_core.h"
#include "base/core/shared.h"
#include "base/core/users_core.h"
#include "base/globals.h"
#include "base/help.h"
#include "base/helpers.h"
#include "base/settings.h"
#include "chat/connection.h"
#include "chat/pick_party.h"
#include "chat/typing.h"
#include "directory/core/address.h"
#include "directory/global_reg.h"
#include "shell/apply_settings.h"
#include "shell/credits.h"
#include "shell/dialogs_res.h"
#include "shell/mainwnd.h"

namespace {

// Counts the NUL, so it can be passed unchanged as the buffer size for GetDlgItemTextA and as the
// cap for SetEditText.
const int kPathCap = MAX_PATH;      // every path edit: 259 characters and the NUL
const int kAnswerCap = 256;         // AnswerMessage
// Counts characters without the NUL, unlike the two caps above; hence the + 1 where it is passed
// to SetEditText and the + 4 where buffers are sized from it.
const int kBufferEditLimit = 20;    // the buffer-size edits

// The commands every settings dialog shares: Cancel ends it with 0 and Help
// opens its context.  TRUE when the command was one of them.
BOOL CommonDialogCommand(HWND hwnd, int id, DWORD helpContext)
{
    switch (id) {
    case IDCANCEL: EndDialog(hwnd, 0); return TRUE;
    // A context of 0 means the dialog has no topic of its own, and Help then opens the contents
    // page, as the About dialog does.
    case IDC_HELP_BUTTON: ShowHelp(hwnd, helpContext ? HELP_CONTEXT : HELP_CONTENTS, helpContext); return TRUE;
    default: return FALSE;
    }
}

// Any mode other than 1 shows as refuse, so a stored 0 appears as refuse and becomes 2 once OK is
// pressed. CheckRadioButton clears every button whose id lies between the two ids, so each pair
// must be numbered with the prompt first and no foreign button between.
void CheckPrompt(HWND hwnd, int promptId, int refuseId, int mode)
{
    CheckRadioButton(hwnd, promptId, refuseId, mode == 1 ? promptId : refuseId);
}

// Reads back what CheckPrompt set: 1 for prompt, 2 for everything else. Only the prompt button is
// asked, since its partner is the sole alternative.
int PromptMode(HWND hwnd, int promptId)
{
    return IsDlgButtonChecked(hwnd, promptId) == BST_CHECKED ? 1 : 2;
}

bool Checked(HWND hwnd, int id)
{
    return IsDlgButtonChecked(hwnd, id) == BST_CHECKED;
}

// cap is the size of the buffer that will later receive the text, NUL included: kPathCap (260)
// lets the user type 259 characters. EM_LIMITTEXT restrains typing and pasting only; it does not
// shorten the text set here.
void SetEditText(HWND hwnd, int id, const char *text, int cap)
{
    SendDlgItemMessageA(hwnd, id, EM_LIMITTEXT, (WPARAM)(cap - 1), 0);
    SetDlgItemTextA(hwnd, id, text);
}

// The global holds bytes while the edit shows kilobytes; ReadBufferEdit makes the opposite
// conversion on OK.
void SetBufferEdit(HWND hwnd, int id, uint32_t bytes)
{
    char text[24];
    std::snprintf(text, sizeof(text), "%ld", BufferKbFromBytes(bytes));
    SetEditText(hwnd, id, text, kBufferEditLimit + 1);
}

uint32_t ReadBufferEdit(HWND hwnd, int id)
{
    // 24 bytes hold the 20 characters the edit accepts, the NUL and a little slack.
    char text[kBufferEditLimit + 4];
    GetDlgItemTextA(hwnd, id, text, sizeof(text));
    return BufferBytesFromKb(KbFromDigits(text));
}

// ---- Runtime Configuration and Video Setup --------------------------------------

BOOL RuntimeOnInitDialog(HWND hwnd)
{
    CheckPrompt(hwnd, IDC_CHAT_PROMPT, IDC_CHAT_REFUSE, ChatRequestMode);
    CheckPrompt(hwnd, IDC_FILE_PROMPT, IDC_FILE_REFUSE, FileRequestMode);
    CheckPrompt(hwnd, IDC_CRUISE_PROMPT, IDC_CRUISE_REFUSE, CruiseRequestMode);
    CheckPrompt(hwnd, IDC_VOICE_PROMPT, IDC_VOICE_REFUSE, VoiceRequestMode);
    SetBufferEdit(hwnd, IDC_LOCAL_BUFFER, LocalBufferSize);
    SetBufferEdit(hwnd, IDC_REMOTE_BUFFER, RemoteBufferSize);
    CheckDlgButton(hwnd, IDC_USE_COLORS, UseRemoteColors ? BST_CHECKED : BST_UNCHECKED);
    return TRUE;
}

// The buffer-size edits keep only digits: what follows the first other
// character is cut off, with a beep.
void RuntimeOnBufferUpdate(HWND edit)
{
    // Has the same size as the buffer in ReadBufferEdit, so the text checked here is the text that
    // OK will convert.
    char text[kBufferEditLimit + 4];
    GetWindowTextA(edit, text, sizeof(text));
    size_t n = LeadingDigits(text);
    // Stopping at the NUL means the text is digits only or empty. This return also ends the
    // recursion: setting the text below can raise EN_UPDATE again, and that nested call finds
    // nothing left to cut.
    if (!text[n])
        return;
    text[n] = 0;
    SetWindowTextA(edit, text);
    // Replacing the text moves the caret to the front, so it is put back behind the last digit
    // kept. Typing a letter after 12 in 12345 leaves 12 with the caret at position 2.
    SendMessageA(edit, EM_SETSEL, (WPARAM)n, (LPARAM)n);
    MessageBeep(MB_OK);
}

// The controls are copied straight into the globals, and only here, so Cancel leaves the old
// values in force. Saving them is left to EditRuntimeSettings, which acts on the IDOK result.
void RuntimeOnOk(HWND hwnd)
{
    ChatRequestMode = PromptMode(hwnd, IDC_CHAT_PROMPT);
    FileRequestMode = PromptMode(hwnd, IDC_FILE_PROMPT);
    CruiseRequestMode = PromptMode(hwnd, IDC_CRUISE_PROMPT);
    VoiceRequestMode = PromptMode(hwnd, IDC_VOICE_PROMPT);
    ApplyBufferSizes(ReadBufferEdit(hwnd, IDC_LOCAL_BUFFER), ReadBufferEdit(hwnd, IDC_REMOTE_BUFFER));
    UseRemoteColors = Checked(hwnd, IDC_USE_COLORS) ? 1 : 0;
    EndDialog(hwnd, IDOK);
}

// The box is worded as a negative, so it is ticked when Stretchable is 0; VideoOnOk inverts it
// again.
BOOL VideoOnInitDialog(HWND hwnd)
{
    CheckDlgButton(hwnd, IDC_NO_ADVANCED_GRAPHICS, Stretchable ? BST_UNCHECKED : BST_CHECKED);
    return TRUE;
}

void VideoOnOk(HWND hwnd)
{
    Stretchable = Checked(hwnd, IDC_NO_ADVANCED_GRAPHICS) ? 0 : 1;
    // Written at once because this dialog opens on top of the runtime settings: cancelling those
    // afterwards skips SaveSettings but does not undo the choice made here.
    WriteSettingNumber(Settings->IniPath, "STRETCHABLE", Stretchable);
    EndDialog(hwnd, IDOK);
}

// Marks the windows for repainting without erasing their background. The null tests matter because
// a connection may have no pane, and the local window or toolbar may not exist when the setting
// changes.
void RepaintColoredPanes()
{
    for (ConnectionRecord *c = ConnectionList; c; c = c->next)
        if (c->pane)
            InvalidateRect(c->pane, nullptr, FALSE);
    if (LocalWindow)
        InvalidateRect(LocalWindow, nullptr, FALSE);
    if (MainToolbar)
        InvalidateRect(MainToolbar, nullptr, FALSE);
}

// ---- About ------------------------------------------------------------------------

BOOL AboutOnInitDialog(HWND hwnd)
{
    uint32_t address = GetLocalIpAddress();
    // With no address found, the field keeps the text of the dialog template. The value is in
    // network byte order, which is what s_addr and inet_ntoa expect.
    if (address) {
        struct in_addr a;
        a.s_addr = address;
        SetDlgItemTextA(hwnd, IDC_ABOUT_ADDRESS, inet_ntoa(a));
    }
    SetDlgItemTextA(hwnd, IDC_ABOUT_VERSION, kVersionText);
    return TRUE;
}

// The texts WinSock reports about itself, as it reported them at start-up:
// the same start-up call, balanced at once, hands them over again.
void AboutOnInfo(HWND hwnd)
{
    WSADATA data;
    // If WSAStartup fails, the zeroed record leaves both texts empty, so the report still gets
    // valid strings.
    std::memset(&data, 0, sizeof(data));
    if (WSAStartup(MAKEWORD(1, 1), &data) == 0)
        WSACleanup();
    data.szDescription[sizeof(data.szDescription) - 1] = 0;
    data.szSystemStatus[sizeof(data.szSystemStatus) - 1] = 0;
    ReportMessage(hwnd, REPORT_BOX, MB_ICONINFORMATION | MB_OK, LoadResString(IDS_WINSOCK_INFO), data.szDescription,
                  data.szSystemStatus);
}

// Looks the computer's own name up and returns its first IPv4 address in network byte order. 0
// means no usable answer and sends GetLocalIpAddress on to the second method.
uint32_t AddressOfOwnName()
{
    char name[200];
    if (gethostname(name, sizeof(name)) == SOCKET_ERROR)
        return 0;
    // gethostname need not terminate a name that fills the buffer.
    name[sizeof(name) - 1] = 0;
    struct hostent *entry = gethostbyname(name);
    if (!entry || entry->h_addrtype != AF_INET || entry->h_length != 4 || !entry->h_addr_list ||
        !entry->h_addr_list[0])
        return 0;
    uint32_t address;
    // Copied by bytes because the list holds char pointers, which promise no alignment for a
    // 32-bit read.
    std::memcpy(&address, entry->h_addr_list[0], 4);
    // The loop-back address is the name's answer on a computer without a
    // network, and no peer could call it.
    return (ntohl(address) >> 24) == 127 ? 0 : address;
}

// The address the system would send from towards the directory server.
uint32_t AddressTowardsServer()
{
    uint32_t server = GlobalServerIp;
    if (!server) {
        // Before the first registration the server's name is still only a
        // setting.
        char name[SERVER_NAME_SIZE];
        // A server address already held in memory goes before the one in the settings file, and
        // the built-in default is used when the file has none.
        if (DefaultServerAddress[0])
            CopyText(name, sizeof(name), DefaultServerAddress);
        else
            ReadSettingText(Settings->IniPath, DIRECTORY_SERVER_KEY, DEFAULT_DIRECTORY_SERVER, name, sizeof(name));
        // Only a numeric address will do: no name lookup is made here, so a server given by host
        // name ends the attempt with 0.
        if (!ParseDottedIPv4(name, &server))
            return 0;
    }
    // Connecting a datagram socket sends nothing. It only makes the system pick a route to the
    // server and bind the matching local address, which getsockname then reads; so the server need
    // not be running, and the port is merely a filler that gets no traffic.
    SOCKET s = socket(AF_INET, SOCK_DGRAM, 0);
    if (s == INVALID_SOCKET)
        return 0;
    struct sockaddr_in to;
    std::memset(&to, 0, sizeof(to));
    to.sin_family = AF_INET;
    to.sin_port = htons(7);
    to.sin_addr.s_addr = server;
    // Stays 0 unless both calls succeed and a whole address comes back, so the socket is closed on
    // a single path whatever happens.
    uint32_t address = 0;
    struct sockaddr_in local;
    int len = sizeof(local);
    if (connect(s, (struct sockaddr *)&to, sizeof(to)) == 0 &&
        getsockname(s, (struct sockaddr *)&local, &len) == 0 && len >= (int)sizeof(local))
        address = local.sin_addr.s_addr;
    closesocket(s);
    return address;
}

// ---- Files and Directories -----------------------------------------------------------

struct PathEdit {
    // Control id of the edit; FilesOnBrowse also uses it to tell the sound file from the
    // directories.
    int edit;
    int browse;
    // Must return a buffer of at least kPathCap bytes, since FilesOnOk writes up to that many into
    // it.
    char *(*field)();
};

char *DownloadDirField() { return Settings->DownloadDir; }
char *AlertWaveField() { return Settings->AlertWave; }
char *BookDirField() { return Settings->BookDir; }
char *SoundsDirField() { return Settings->SoundsDir; }

// A further path needs only a row here and its field function, unless it names a file:
// FilesOnBrowse opens the directory chooser for every row except the alert sound.
const PathEdit kPathEdits[] = {
    {IDC_DOWNLOAD_DIR, IDC_BROWSE_DOWNLOAD_DIR, DownloadDirField},
    {IDC_ALERT_WAVE, IDC_BROWSE_ALERT_WAVE, AlertWaveField},
    {IDC_BOOK_DIR, IDC_BROWSE_BOOK_DIR, BookDirField},
    {IDC_SOUNDS_DIR, IDC_BROWSE_SOUNDS_DIR, SoundsDirField},
};

BOOL FilesOnInitDialog(HWND hwnd)
{
    for (const PathEdit &p : kPathEdits)
        SetEditText(hwnd, p.edit, p.field(), kPathCap);
    return TRUE;
}

// A browse button: the chosen path goes into its edit.
BOOL FilesOnBrowse(HWND hwnd, int id)
{
    for (const PathEdit &p : kPathEdits) {
        if (p.browse != id)
            continue;
        char path[kPathCap];
        // The directory chooser is handed the stored setting, not what may have been typed into
        // the edit since.
        BOOL chosen = p.edit == IDC_ALERT_WAVE
                          ? BrowseForFile(hwnd, path, IDS_TITLE_SOUND_FILE, IDS_FILTER_SOUNDS, IDS_EXT_WAV)
                          : BrowseForDirectory(hwnd, p.field(), path);
        // The chooser runs its own message loop, during which this dialog may be destroyed, so the
        // window is checked before it is touched. The path goes only into the edit; the setting
        // changes on OK.
        if (chosen && IsWindow(hwnd))
            SetDlgItemTextA(hwnd, p.edit, path);
        // TRUE even when the chooser was cancelled: the result says that the button was
        // recognised, and FilesDlgProc tries the shared commands only after FALSE.
        return TRUE;
    }
    return FALSE;
}

void FilesOnOk(HWND hwnd)
{
    for (const PathEdit &p : kPathEdits)
        GetDlgItemTextA(hwnd, p.edit, p.field(), kPathCap);
    EndDialog(hwnd, IDOK);
}

// ---- Answering Machine Message and the peer's --------------------------------------

BOOL AnswerMsgOnInitDialog(HWND hwnd)
{
    // A null AnswerMessage is shown as an empty edit.
    SetEditText(hwnd, IDC_ANSWER_MESSAGE, AnswerMessage ? AnswerMessage : "", kAnswerCap);
    return TRUE;
}

void AnswerMsgOnOk(HWND hwnd)
{
    // Writes into the existing buffer, which must hold kAnswerCap bytes; nothing is allocated
    // here, so without a buffer the typed text is dropped.
    if (AnswerMessage)
        GetDlgItemTextA(hwnd, IDC_ANSWER_MESSAGE, AnswerMessage, kAnswerCap);
    EndDialog(hwnd, IDOK);
}

// ---- Vorn Host and the WhitePages notice ----------------------------------------------

void VornOnUrlChange(HWND hwnd)
{
    // Registering needs a URL, so the box can be used only while the edit holds at least one
    // character. Disabling it does not clear its tick, which VornOnOk has to allow for.
    EnableWindow(GetDlgItem(hwnd, IDC_VORN_REGISTER), GetWindowTextLengthA(GetDlgItem(hwnd, IDC_VORN_URL)) > 0);
}

BOOL VornOnInitDialog(HWND hwnd)
{
    SetEditText(hwnd, IDC_VORN_URL, Settings->VornServer, sizeof(Settings->VornServer));
    CheckDlgButton(hwnd, IDC_VORN_REGISTER, VornRegister ? BST_CHECKED : BST_UNCHECKED);
    // Sets the box's first enabled state explicitly, once the URL is in place, instead of relying
    // on a change notification from the edit.
    VornOnUrlChange(hwnd);
    return TRUE;
}

void VornOnOk(HWND hwnd)
{
    // The URL is fetched first because the next line tests it. With the box ticked and the URL
    // then emptied, the box is grey but still checked, and VornRegister becomes 0.
    GetDlgItemTextA(hwnd, IDC_VORN_URL, Settings->VornServer, sizeof(Settings->VornServer));
    VornRegister = Settings->VornServer[0] && Checked(hwnd, IDC_VORN_REGISTER) ? 1 : 0;
    EndDialog(hwnd, IDOK);
}

void WhitePagesOnOk(HWND hwnd)
{
    if (Checked(hwnd, IDC_WHITE_PAGES_QUIET)) {
        // Sets one bit and keeps the others. The flag is written to the file here because
        // ShowWhitePagesNotice does not save after the dialog; an unticked box leaves the flag as
        // it was.
        RuntimeFlags |= 2;
        WriteSettingNumber(Settings->IniPath, "RUNTIME_FLAGS", RuntimeFlags);
    }
    EndDialog(hwnd, 1);
}

// ---- Add Connections -------------------------------------------------------------

// One connection's line in the address book.  The texts came from the peer:
// an address that could split the line is not written at all.
void AppendConnectionToBook(const ConnectionRecord *c)
{
    // Works on copies: the record is const, and the clean-up below may alter the text it is given.
    char user[sizeof(c->user)], host[sizeof(c->host)], handle[sizeof(c->handle)];
    CopyText(user, sizeof(user), c->user);
    CopyText(host, sizeof(host), c->host);
    CopyText(handle, sizeof(handle), c->handle);
    // An entry needs both halves of the address; a missing handle does not prevent it.
    if (!user[0] || !host[0])
        return;
    // The two array sizes already cover the @ and one NUL, so the 4 extra bytes leave room for the
    // two-character suffix added below.
    char line[sizeof(user) + sizeof(host) + 4];
    std::snprintf(line, sizeof(line), "%s@%s", user, host);
    if (!SanitizeFileText(line, FileText::Address))
        return;
    std::strcat(line, ",L");
    // The result is not tested, unlike the address's: a handle that needs changing does not stop
    // the entry.
    SanitizeFileText(handle, FileText::Plain);
    AppendBookLine("MIRBOOK.DAT", line, handle);
}

} // namespace

INT_PTR CALLBACK RuntimeDlgProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    (void)lParam;
    // Comes before the switch in every dialog procedure here; a message it takes goes no further.
    if (PressHelpOnHook(hwnd, msg))
        return TRUE;
    switch (msg) {
    case WM_INITDIALOG: return RuntimeOnInitDialog(hwnd);
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK: RuntimeOnOk(hwnd); return TRUE;
        case IDC_LOCAL_BUFFER:
        case IDC_REMOTE_BUFFER:
            // EN_UPDATE arrives before the edit redraws, so a rejected character is cut off before
            // it shows. For a control's notification lParam is the control's window, which is how
            // one handler serves both edits.
            if (HIWORD(wParam) == EN_UPDATE)
                RuntimeOnBufferUpdate((HWND)lParam);
            return TRUE;
        case IDC_VIDEO:
            // Modal on top of this dialog, which waits disabled until the video dialog closes; its
            // result is not needed, since its OK handler stores the choice itself.
            DialogBoxParamA(AppInstance, MAKEINTRESOURCEA(IDD_VIDEO), hwnd, VideoDlgProc, 0);
            return TRUE;
        default: return CommonDialogCommand(hwnd, LOWORD(wParam), IDM_RUNTIME);
        }
    default: return FALSE;
    }
}

INT_PTR CALLBACK VideoDlgProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    (void)lParam;
    if (PressHelpOnHook(hwnd, msg))
        return TRUE;
    switch (msg) {
    case WM_INITDIALOG: return VideoOnInitDialog(hwnd);
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            VideoOnOk(hwnd);
            return TRUE;
        }
        return CommonDialogCommand(hwnd, LOWORD(wParam), IDD_VIDEO);
    default: return FALSE;
    }
}

INT_PTR CALLBACK AboutDlgProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    (void)lParam;
    if (PressHelpOnHook(hwnd, msg))
        return TRUE;
    switch (msg) {
    case WM_INITDIALOG: return AboutOnInitDialog(hwnd);
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK: EndDialog(hwnd, IDOK); return TRUE;
        case IDC_ABOUT_CREDITS: ShowCredits(hwnd); return TRUE;
        case IDC_ABOUT_INFO: AboutOnInfo(hwnd); return TRUE;
        // 0 because this dialog has no help topic; Help shows the contents.
        default: return CommonDialogCommand(hwnd, LOWORD(wParam), 0);
        }
    default: return FALSE;
    }
}

INT_PTR CALLBACK FilesDlgProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    (void)lParam;
    if (PressHelpOnHook(hwnd, msg))
        return TRUE;
    switch (msg) {
    case WM_INITDIALOG: return FilesOnInitDialog(hwnd);
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            FilesOnOk(hwnd);
            return TRUE;
        }
        // The browse buttons are tried first; any id they do not claim falls through to Cancel and
        // Help.
        return FilesOnBrowse(hwnd, LOWORD(wParam)) || CommonDialogCommand(hwnd, LOWORD(wParam), IDM_FILE_DIRS);
    default: return FALSE;
    }
}

INT_PTR CALLBACK AnswerMsgDlgProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    (void)lParam;
    if (PressHelpOnHook(hwnd, msg))
        return TRUE;
    switch (msg) {
    case WM_INITDIALOG: return AnswerMsgOnInitDialog(hwnd);
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            AnswerMsgOnOk(hwnd);
            return TRUE;
        }
        return CommonDialogCommand(hwnd, LOWORD(wParam), IDM_ANSWER_MESSAGE);
    default: return FALSE;
    }
}

INT_PTR CALLBACK VornHostDlgProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    (void)lParam;
    if (PressHelpOnHook(hwnd, msg))
        return TRUE;
    switch (msg) {
    case WM_INITDIALOG: return VornOnInitDialog(hwnd);
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK: VornOnOk(hwnd); return TRUE;
        case IDC_VORN_URL:
            // Other notifications of the edit, such as focus changes, are taken without action.
            if (HIWORD(wParam) == EN_CHANGE)
                VornOnUrlChange(hwnd);
            return TRUE;
        default: return CommonDialogCommand(hwnd, LOWORD(wParam), IDM_VORN_HOST);
        }
    default: return FALSE;
    }
}

INT_PTR CALLBACK WhitePagesDlgProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    (void)lParam;
    if (PressHelpOnHook(hwnd, msg))
        return TRUE;
    switch (msg) {
    case WM_INITDIALOG: return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK: WhitePagesOnOk(hwnd); return TRUE;
        // Handled here rather than by the shared commands, which would end the dialog with 0: this
        // notice ends with 1 either way. Cancel ignores the tick, so the notice is not silenced.
        case IDCANCEL: EndDialog(hwnd, 1); return TRUE;
        default: return CommonDialogCommand(hwnd, LOWORD(wParam), IDM_WHITE_PAGES);
        }
    default: return FALSE;
    }
}

void EditRuntimeSettings(HWND owner)
{
    // Remembered beforehand because the OK handler overwrites the global before DialogBoxParamA
    // returns.
    int colors = UseRemoteColors;
    // Only IDOK counts as acceptance: Cancel yields 0, and a dialog that could not be created
    // yields 0 or -1, so nothing is saved in either case. The other Edit functions rely on the
    // same test.
    if (DialogBoxParamA(AppInstance, MAKEINTRESOURCEA(IDD_RUNTIME), owner, RuntimeDlgProc, 0) != IDOK)
        return;
    SaveSettings(owner);
    if (colors != UseRemoteColors)
        RepaintColoredPanes();
}

void EditFileDirs(HWND owner)
{
    if (DialogBoxParamA(AppInstance, MAKEINTRESOURCEA(IDD_FILE_DIRS), owner, FilesDlgProc, 0) == IDOK)
        SaveSettings(owner);
}

void EditAnswerMessage(HWND owner)
{
    if (DialogBoxParamA(AppInstance, MAKEINTRESOURCEA(IDD_ANSWER_MESSAGE), owner, AnswerMsgDlgProc, 0) == IDOK)
        SaveSettings(owner);
}

void EditVornHost(HWND owner)
{
    if (DialogBoxParamA(AppInstance, MAKEINTRESOURCEA(IDD_VORN_HOST), owner, VornHostDlgProc, 0) == IDOK)
        SaveSettings(owner);
}

void ShowWhitePagesNotice(HWND owner)
{
    DialogBoxParamA(AppInstance, MAKEINTRESOURCEA(IDD_WHITE_PAGES), owner, WhitePagesDlgProc, 0);
}

void ShowAboutDialog(HWND owner)
{
    DialogBoxParamA(AppInstance, MAKEINTRESOURCEA(IDD_ABOUT), owner, AboutDlgProc, 0);
}

// Does nothing without a connection, adds a lone one without asking, and lets the user pick when
// there are several.
void AddConnectionsToBook(HWND owner)
{
    if (!ConnectionList)
        return;
    if (!ConnectionList->next) {
        AppendConnectionToBook(ConnectionList);
        return;
    }
    ConnectionRecord *chosen = PickParty(owner, 1);
    // PICK_PARTY_ALL is a marker, not a record, so it must be ruled out before the pointer is
    // used. Null means nobody was chosen, and nothing is written.
    if (chosen == PICK_PARTY_ALL) {
        for (ConnectionRecord *c = ConnectionList; c; c = c->next)
            AppendConnectionToBook(c);
    } else if (chosen) {
        AppendConnectionToBook(chosen);
    }
}

// Returns the address in network byte order, or 0 when neither method finds one. The name lookup
// goes first; the route towards the directory server is the fallback, for instance when the
// computer's name resolves only to 127.0.0.1.
uint32_t GetLocalIpAddress()
{
    uint32_t address = AddressOfOwnName();
    return address ? address : AddressTowardsServer();
}

