// The main window: its creation continues the program's start-up and its
// destruction ends the run.
#include "shell/mainwnd.h"

#include <commdlg.h>
#include <mmsystem.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "base/base_res.h"
#include "base/block_book.h"
#include "base/core/settings_core.h"
#include "base/core/shared.h"
#include "base/ctl3d.h"
#include "base/globals.h"
#include "base/help.h"
#include "base/helpers.h"
#include "base/messages.h"
#include "base/network.h"
#include "base/request_lists.h"
#include "base/settings.h"
#include "base/toolbar.h"
#include "base/user.h"
#include "browser/cruise.h"
#include "browser/dde_control.h"
#include "browser/launch.h"
#include "chat/command_port.h"
#include "chat/connection.h"
#include "chat/peer_bar.h"
#include "chat/pick_party.h"
#include "chat/private_chat.h"
#include "chat/transport.h"
#include "chat/typing.h"
#include "conference/conference_list.h"
#include "directory/identity.h"
#include "directory/lookup.h"
#include "media/macros.h"
#include "media/sounds.h"
#include "media/speech_control.h"
#include "shell/apply_settings.h"
#include "shell/block_book_dialog.h"
#include "shell/classes.h"
#include "shell/core/mainwnd_core.h"
#include "shell/main_toolbar.h"
#include "shell/setup_dialogs.h"
#include "shell/shell_res.h"
#include "shell/statusbar.h"
#include "shell/tick.h"
#include "transfer/transfer.h"
#include "voice/voice.h"
#include "whiteboard/whiteboard.h"

// Start-up may run a modal dialog (the identity) whose loop already
// delivers socket events: requests read before MainOnCreate is over would
// reach records that do not exist yet, so their reading waits until then.
bool MainReady;

namespace {

const UINT_PTR kMainTimer = 1;
const UINT kTickMs = 1000;
const int kMessageSize = 256;

// The menu item last selected and its flags, for F1 on a menu.
UINT MenuItemSelected;
UINT MenuFlagsSelected;

void Status(UINT id)
{
    ReportMessage(StatusWindow, REPORT_STATUS, MB_ICONHAND, "%s", LoadResString(id));
}

bool RoomForConnection()
{
    return ConnectionCount + PendingConnections < MaxConnections;
}

// Runs a program of the system on a file of the install directory.  A
// path cut to fit would name another file: then nothing runs, and a box
// says why.
void RunOnInstallFile(HWND hwnd, const char *program, const char *file)
{
    char path[MAX_PATH];
    if (!JoinPathWhole(path, sizeof(path), Settings->InstallDir, file)) {
        ReportMessage(hwnd, REPORT_BOX, MB_OK | MB_ICONSTOP, LoadResString(IDS_INSTALL_PATH_LONG), file);
        return;
    }
    RunSystemProgram(program, path);
}

bool InstallFileExists(const char *file)
{
    char path[MAX_PATH];
    if (!JoinPathWhole(path, sizeof(path), Settings->InstallDir, file))
        return false;
    DWORD attributes = GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

void WriteSwitch(const char *key, int on)
{
    WriteSettingNumber(Settings->IniPath, key, on ? 1 : 0);
}

int ConnectionPlace(HWND window)
{
    int place = 1;
    for (ConnectionRecord *c = ConnectionList; c; c = c->next, place++)
        if (c->window == window)
            return place;
    return 0;
}

void MoveChild(HWND child, const ChildRect &r)
{
    MoveWindow(child, r.x, r.y, r.width, r.height, TRUE);
    ShowWindow(child, SW_SHOWNA);
}

int WindowHeight(HWND hwnd)
{
    RECT r;
    if (!hwnd || !GetWindowRect(hwnd, &r))
        return 0;
    return r.bottom - r.top;
}

void DisconnectChats(HWND hwnd)
{
    Status(IDS_CHAT_CLOSED);
    if (ConnectionCount == 0 || !ConnectionList)
        return;
    if (ConnectionCount == 1) {
        CloseConnection(hwnd, ConnectionList);
        return;
    }
    ConnectionRecord *chosen = PickParty(hwnd, 1);
    if (!chosen)
        return;
    if (chosen != PICK_PARTY_ALL) {
        // The chooser is modal: the connection may have gone meanwhile.
        for (ConnectionRecord *c = ConnectionList; c; c = c->next)
            if (c == chosen) {
                CloseConnection(hwnd, c);
                break;
            }
        return;
    }
    for (int left = MaxConnections * 2; ConnectionList && left > 0; left--) {
        ConnectionRecord *first = ConnectionList;
        CloseConnection(hwnd, first);
        if (ConnectionList == first)
            break; // it did not go: do not spin on it
    }
}

void ToggleVoiceChat(HWND hwnd)
{
    if (VoiceCall) {
        HWND voice = VoiceWindowOf(VoiceCall);
        if (voice)
            SendMessageA(voice, UM_VOICEHANGUP, 0, 0);
        return;
    }
    CreateVoiceWindow(hwnd, 128, nullptr, INVALID_SOCKET, nullptr);
    if (VoiceSpeedMsg != 2)
        ShowVoiceSpeedNotice(hwnd);
}

void ToggleHearAll()
{
    HearAll = !HearAll;
    for (ConnectionRecord *c = ConnectionList; c; c = c->next) {
        c->speak = (uint32_t)HearAll;
        if (c->bar)
            SendMessageA(c->bar, UM_TB_CHECKBUTTON, IDM_HEAR_ALL, HearAll);
    }
}

void ShowSoundPanel(HWND hwnd)
{
    if (SnapSoundWindow) {
        SetFocus(SnapSoundWindow);
        return;
    }
    SetAlwaysOnTop(hwnd, 0, 0);
    ShowSnapSound(hwnd);
}

// Forces the NUL that every text field of a posted record must end with.
void TerminatePeerAddress(PeerAddress *p)
{
    p->host[sizeof(p->host) - 1] = 0;
    p->user[sizeof(p->user) - 1] = 0;
    p->password[sizeof(p->password) - 1] = 0;
    p->handle[sizeof(p->handle) - 1] = 0;
    p->subject[sizeof(p->subject) - 1] = 0;
}

// Resolves the request's address and opens the chat, or joins the
// conference there.
void RequestChatConnection(HWND mainWindow, const ConnectRequest *request)
{
    if (!request || !request->address)
        return;
    PeerAddress *peer = (PeerAddress *)AllocGlobalMem(sizeof(PeerAddress));
    if (!peer)
        return;
    CopyText(peer->subject, sizeof(peer->subject), request->subject);
    if (!ResolveChatAddress(mainWindow, peer->host, &peer->address, request->address, peer->user, peer->subject,
                            (int)request->direct)) {
        FreeGlobalMem(&peer);
        return;
    }
    if (request->join) {
        OpenConferenceWindow(2, peer);
        FreeGlobalMem(&peer);
        return;
    }
    peer->automatic = 0;
    if (!PostMessageA(mainWindow, UM_CONNECTREQUEST, 1, (LPARAM)peer))
        FreeGlobalMem(&peer);
}

void MainOnConnectRequest(HWND hwnd, WPARAM kind, LPARAM block)
{
    switch (kind) {
    case 0: {
        ConnectRequest *request = (ConnectRequest *)block;
        if (!request)
            return;
        if (request->join || RoomForConnection())
            RequestChatConnection(hwnd, request);
        FreeGlobalMem(&request->address);
        FreeGlobalMem(&request->subject);
        FreeGlobalMem(&request);
        return;
    }
    case 1: {
        PeerAddress *peer = (PeerAddress *)block;
        if (!peer)
            return;
        TerminatePeerAddress(peer);
        if (RoomForConnection() &&
            StartChatConnection(hwnd, peer->host, peer->address, peer->user, (int)peer->automatic, peer->subject) == 1)
            Status(IDS_CHAT_REQUESTED);
        FreeGlobalMem(&peer);
        return;
    }
    case 2:
    case 3: {
        char *address = (char *)block;
        if (kind == 3 || RoomForConnection())
            OpenBook(hwnd, address, kind == 3 ? 1 : 0);
        FreeGlobalMem(&address);
        return;
    }
    default: {
        void *unknown = (void *)block;
        FreeGlobalMem(&unknown);
        return;
    }
    }
}

void MainOnStartConference(HWND hwnd, WPARAM mode, LPARAM block)
{
    if (mode == 2) {
        char *address = (char *)block;
        if (!address) {
            PostMessageA(hwnd, UM_CONNECTREQUEST, 3, 0);
            return;
        }
        ConnectRequest request = {address, nullptr, 0, 1};
        RequestChatConnection(hwnd, &request);
        FreeGlobalMem(&address);
        return;
    }
    if (mode != 1 && mode != 4) {
        void *unknown = (void *)block;
        FreeGlobalMem(&unknown);
        return;
    }
    PeerAddress *identity = block ? (PeerAddress *)block : AskConferenceServerId(hwnd);
    if (!identity)
        return;
    TerminatePeerAddress(identity);
    if (std::strcmp(identity->user, LocalUser->user) != 0 || std::strcmp(identity->host, LocalUser->host) != 0) {
        StartRegistration(hwnd, identity->user, identity->host, identity->password, 1);
        StartLocalRegistration(hwnd, 0, 1, identity->user, identity->host, identity->password);
    }
    OpenConferenceWindow((int)mode, identity);
    FreeGlobalMem(&identity);
}

void MainOnRestoreTopmost(HWND hwnd)
{
    if (FileTransfer) {
        uint32_t state = TransferStateOf(FileTransfer);
        if (state != 0 && state != 1)
            return;
    }
    if (SnapSoundWindow || VoiceCall)
        return;
    SetAlwaysOnTop(hwnd, AlwaysOnTop, 0);
}

void MainOnFileReceived(HWND hwnd, LPARAM block)
{
    char *name = (char *)block;
    if (!name)
        return;
    OfferSoundInstall(name, hwnd);
    FreeGlobalMem(&name);
}

// What the user keeps, written alike by Exit and by the end of the
// Windows session.
void SaveForShutdown(HWND hwnd)
{
    // Before start-up has completed, the window is not yet where the user
    // left it.
    if (MainReady)
        SaveMainWindowPlacement(hwnd);
    ShutDownSubsystems(SHUTDOWN_SAVE);
}

// The session ends: the system may end the process as soon as this
// returns, without WM_DESTROY, so what Exit would save is saved now.  The
// rest of the shutdown waits: it talks to the browser and closes what the
// program still uses, and the program goes on as it was when the session's
// end is called off.  Nothing is saved during start-up (nothing has
// changed yet) or once the destruction has begun (it saves on its own).
void MainOnEndSession(HWND hwnd, BOOL ending)
{
    if (ending && MainReady)
        SaveForShutdown(hwnd);
}

void MainOnMenuHelp(HWND hwnd)
{
    if (MenuFlagsSelected & (MF_POPUP | MF_SYSMENU))
        return;
    if (MenuItemSelected == IDM_HELP || MenuItemSelected == IDM_ABOUT || MenuItemSelected == IDM_USERS_GUIDE)
        ShowHelp(hwnd, HELP_CONTENTS, 0);
    else
        ShowHelp(hwnd, HELP_CONTEXT, MenuItemSelected);
}

void MainOnPaint(HWND hwnd)
{
    PAINTSTRUCT ps;
    BeginPaint(hwnd, &ps);
    EndPaint(hwnd, &ps);
}

// Accepts one caller on the command port into PendingRequestList.
void AcceptCommandConnection(HWND hwnd)
{
    struct sockaddr_in from;
    int len = sizeof(from);
    SOCKET s = accept(CommandSocket, (struct sockaddr *)&from, &len);
    if (s == INVALID_SOCKET)
        return;
    if (IsAddressBlocked(inet_ntoa(from.sin_addr), 2)) {
        HardCloseSocket(s);
        return;
    }
    SetNoDelay(s);
    int pending = 0;
    PendingRequest **tail = &PendingRequestList;
    for (; *tail; tail = &(*tail)->next)
        pending++;
    // Callers that connect and never finish a request could otherwise
    // take every socket the system has.
    if (pending >= kMaxPendingRequests) {
        HardCloseSocket(s);
        return;
    }
    PendingRequest *entry = (PendingRequest *)AllocGlobalMem(sizeof(PendingRequest));
    if (!entry) {
        HardCloseSocket(s);
        return;
    }
    entry->socket = s;
    *tail = entry;
    WSAAsyncSelect(s, hwnd, UM_SOCKETEVENT, FD_READ | FD_CLOSE);
}

void OnCommandSocketEvent(HWND hwnd, int error, int event)
{
    if (error || event == FD_CLOSE) {
        HardCloseSocketVar(&CommandSocket);
        ReportMessage(hwnd, REPORT_BOX, MB_ICONHAND, LoadResString(IDS_SOCKET_CLOSED), error,
                      WinsockErrorText(error));
        return;
    }
    if (event == FD_ACCEPT)
        AcceptCommandConnection(hwnd);
}

// The socket of a Chat Request dialog closed or failed: its dialog ends as
// declined.
void EndChatRequestsOf(SOCKET socket, UINT statusId, int error)
{
    for (PendingDialog *e = ChatRequestList; e; e = e->next) {
        if (e->socket != socket)
            continue;
        e->socket = INVALID_SOCKET;
        if (statusId == IDS_REQUESTER_ERROR)
            ReportMessage(StatusWindow, REPORT_STATUS, MB_ICONHAND, LoadResString(statusId), error,
                          WinsockErrorText(error));
        else
            Status(statusId);
        if (e->dialog)
            EndDialog(e->dialog, 0);
    }
}

// The socket of a File Request dialog's requester on the command port
// closed or failed: its dialog ends as declined (the transfer sees the
// socket gone and answers nothing).
bool EndFileRequestsOf(SOCKET socket)
{
    bool ended = false;
    for (PendingDialog *e = FileRequestList; e; e = e->next) {
        if (e->socket != socket)
            continue;
        e->socket = INVALID_SOCKET;
        ended = true;
        if (e->dialog)
            EndDialog(e->dialog, 0);
    }
    return ended;
}

bool HeldByRequestDialog(SOCKET socket)
{
    for (PendingDialog *list : {ChatRequestList, FileRequestList})
        for (PendingDialog *e = list; e; e = e->next)
            if (e->socket == socket)
                return true;
    return false;
}

} // namespace

void LayoutMainWindow(HWND hwnd)
{
    RECT client;
    // A minimised window has no client area: the children keep their places
    // for the restore.
    if (!GetClientRect(hwnd, &client) || IsIconic(hwnd) || client.right <= 0 || client.bottom <= 0)
        return;
    MainLayout layout;
    ComputeMainLayout(client.right, client.bottom, WindowHeight(MainToolbar), WindowHeight(StatusWindow),
                      ConnectionCount, &layout);
    for (HWND child = GetWindow(hwnd, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        switch (GetDlgCtrlID(child)) {
        case ID_MAIN_TOOLBAR:
            MoveChild(child, layout.toolbar);
            break;
        case ID_LOCAL_PANE:
            MoveChild(child, layout.local);
            break;
        case ID_STATUS_BAR:
            MoveChild(child, layout.status);
            break;
        case ID_CHAT_WINDOW: {
            int place = ConnectionPlace(child);
            if (place >= 1 && place <= layout.chatCount)
                MoveChild(child, layout.chat[place - 1]);
            else
                ShowWindow(child, SW_SHOWNA);
            break;
        }
        default:
            ShowWindow(child, SW_SHOWNA);
            break;
        }
    }
}

void ApplyChatFont(HWND hwnd)
{
    if (ChatFont) {
        DeleteObject(ChatFont);
        ChatFont = nullptr;
    }
    ChatFont = CreateFontIndirectA(&ChatLogFont);
    HDC dc = GetDC(hwnd);
    if (dc) {
        HGDIOBJ old = SelectObject(dc, ChatFont ? (HGDIOBJ)ChatFont : GetStockObject(SYSTEM_FIXED_FONT));
        TEXTMETRICA tm;
        if (GetTextMetricsA(dc, &tm)) {
            ChatLineHeight = tm.tmHeight + tm.tmExternalLeading;
            ChatCharWidth = tm.tmAveCharWidth;
        }
        SelectObject(dc, old);
        ReleaseDC(hwnd, dc);
    }
    LayoutMainWindow(hwnd);
    if (LocalWindow)
        InvalidateRect(LocalWindow, nullptr, TRUE);
    for (ConnectionRecord *c = ConnectionList; c; c = c->next)
        if (c->window)
            InvalidateRect(c->window, nullptr, TRUE);
    // The pane's caret takes the new size only when it is made again.
    if (LocalWindow && GetFocus() == LocalWindow)
        SendMessageA(LocalWindow, WM_SETFOCUS, 0, 0);
}

void ChooseChatFont(HWND hwnd)
{
    LOGFONTA chosen = ChatLogFont;
    CHOOSEFONTA cf;
    std::memset(&cf, 0, sizeof(cf));
    cf.lStructSize = sizeof(cf);
    cf.hwndOwner = hwnd;
    cf.lpLogFont = &chosen;
    cf.Flags = CF_SCREENFONTS | CF_FIXEDPITCHONLY | CF_INITTOLOGFONTSTRUCT | CF_EFFECTS;
    cf.rgbColors = ChatFontColor;
    BOOL ok = ChooseFontA(&cf);
    if (!IsWindow(hwnd))
        return;
    if (ok) {
        ChatLogFont = chosen;
        ChatFontColor = cf.rgbColors;
        ApplyChatFont(hwnd);
    }
    SaveSettings(hwnd);
}

BOOL MainOnCreate(HWND hwnd, LPCREATESTRUCTA create)
{
    (void)create;
    MainWindow = hwnd;
    if (!InitNetwork(hwnd))
        return FALSE;
    if (!SetTimer(hwnd, kMainTimer, kTickMs, nullptr)) {
        ReportMessage(hwnd, REPORT_BOX, MB_ICONHAND, "%s", LoadResString(IDS_NO_TIMER));
        HardCloseSocketVar(&CommandSocket);
        return FALSE;
    }
    // What start-up needs only from here on comes after the port listens,
    // so that a peer calling at start-up is accepted without waiting for
    // it; a failure still refuses the start-up, without a word.
    if (!RegisterOtherClasses(AppInstance) || !LoadStatusBarResources()) {
        KillTimer(hwnd, kMainTimer);
        HardCloseSocketVar(&CommandSocket);
        return FALSE;
    }
    Ctl3dStart(AppInstance);
    CommandPortWanted = true;

    AnswerMessage = (char *)AllocGlobalMem(kMessageSize);
    ConferenceMessage = (char *)AllocGlobalMem(kMessageSize);
    MacroTable = (char *)AllocGlobalMem(MACRO_TABLE_SIZE);

    LoadSettings(hwnd);
    InitBrowserDde(hwnd);

    LocalWindow = CreateWindowExA(WS_EX_ACCEPTFILES, "MirvakLocal", "", WS_CHILD | WS_BORDER | WS_VSCROLL, 0, 0, 0,
                                  0, hwnd, (HMENU)(INT_PTR)ID_LOCAL_PANE, AppInstance, nullptr);
    if (!LocalWindow) {
        FreeGlobalMem(&AnswerMessage);
        FreeGlobalMem(&ConferenceMessage);
        KillTimer(hwnd, kMainTimer);
        ExitBrowserDde(hwnd);
        HardCloseSocketVar(&CommandSocket);
        return FALSE;
    }
    StatusWindow = CreateWindowExA(0, "MirvakStatus", "", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, hwnd,
                                   (HMENU)(INT_PTR)ID_STATUS_BAR, AppInstance, nullptr);
    CreateMainToolbar(hwnd);

    RegisterLocalUser(hwnd, 0);
    if (!IsWindow(hwnd))
        return FALSE;

    PrivateChatState = 1;
    PrivateChatPeer = nullptr;
    WBSessionWindow = CreateWBSessionManager();
    SpeechContext = OpenTextToSpeech(hwnd);

    MainReady = true;
    // Requests that arrived while start-up was still asking the user are
    // read now.
    for (PendingRequest *e = PendingRequestList; e; e = e->next)
        PostMessageA(hwnd, UM_SOCKETEVENT, (WPARAM)e->socket, FD_READ);
    LayoutMainWindow(hwnd);
    // Its first turn comes once the window is shown and painted: timers
    // wait for every other message.
    SetTimer(hwnd, LEFTOVERS_TIMER, kTickMs, nullptr);
    return TRUE;
}

// Exit.  Also runs when the creation was refused (the system still sends
// WM_DESTROY then), so every step must cope with what was never made.  Each
// subsystem's part is its registered one (ShutDownSubsystems); the shell's
// own comes around them.
void MainOnDestroy(HWND hwnd)
{
    SaveForShutdown(hwnd);
    MainReady = false;
    CommandPortWanted = false;
    // No caller is taken while the rest closes.
    if (CommandSocket != INVALID_SOCKET)
        WSAAsyncSelect(CommandSocket, hwnd, 0, 0);
    ShutDownSubsystems(SHUTDOWN_RELEASE);
    for (HWND *child : {&MainToolbar, &StatusWindow}) {
        if (*child)
            DestroyWindow(*child);
        *child = nullptr;
    }
    // No pane is left to draw with it.
    if (ChatFont) {
        DeleteObject(ChatFont);
        ChatFont = nullptr;
    }
    KillTimer(hwnd, kMainTimer);
    HardCloseSocketVar(&CommandSocket);
    WSACleanup();
    PostQuitMessage(0);
}

void MainOnCommand(HWND hwnd, int id)
{
    if (id >= IDM_MACRO_FIRST && id <= IDM_MACRO_LAST) {
        if (LocalWindow)
            PlayMacro(LocalWindow, id - IDM_MACRO_FIRST, 1);
        return;
    }
    if ((id >= IDM_SOUNDS && id <= IDM_SOUNDS_LAST) || id == IDM_SOUND_BUTTON) {
        ShowSoundPanel(hwnd);
        return;
    }
    switch (id) {
    case IDM_SEND: CreateTransferWindow(hwnd, "MirvakTransmit", nullptr); break;
    case IDM_EXIT: SendMessageA(hwnd, WM_CLOSE, 0, 0); break;
    case IDM_CLEAR:
        ClearLocalPane();
        ClearRemotePanes(nullptr);
        InvalidateRect(hwnd, nullptr, TRUE);
        break;
    case IDM_CONNECT: PostMessageA(hwnd, UM_CONNECTREQUEST, 2, 0); break;
    case IDM_DISCONNECT: DisconnectChats(hwnd); break;
    case IDM_VIEW_LOG: RunOnInstallFile(hwnd, "NOTEPAD.EXE", "MIRVAK.LOG"); break;
    case IDM_ADD_CONNECTIONS: AddConnectionsToBook(hwnd); break;
    case IDM_ANSWER_MACHINE:
        AnswerMachineOn = !AnswerMachineOn;
        if (StatusWindow)
            InvalidateRect(StatusWindow, nullptr, TRUE);
        WriteSwitch("ANSR_STATE", AnswerMachineOn);
        break;
    case IDM_PRIVATE_CHAT: TogglePrivateChat(hwnd, nullptr); break;
    case IDM_CONFERENCE_MODE: ChooseConferenceMode(hwnd); break;
    case IDM_FONT: ChooseChatFont(hwnd); break;
    case IDM_LOCAL_INFO: RegisterLocalUser(hwnd, 1); break;
    case IDM_BOOK: OpenBook(hwnd, nullptr, 0); break;
    case IDM_RUNTIME: EditRuntimeSettings(hwnd); break;
    case IDM_FILE_DIRS: EditFileDirs(hwnd); break;
    case IDM_SAVE_WINDOW: SaveWindowPlacements(hwnd); break;
    case IDM_BLOCK_BOOK: EditBlockBook(hwnd); break;
    case IDM_VOICE_SETTINGS: DoVoiceConfigDialog(hwnd); break;
    case IDM_HELP: ShowHelp(hwnd, HELP_CONTENTS, 0); break;
    case IDM_ABOUT: ShowAboutDialog(hwnd); break;
    case IDM_LAUNCH_CRUISE: ToggleCruise(hwnd); break;
    case IDM_STOP_CRUISE: StopCruising(hwnd); break;
    case IDM_VOICE_CHAT: ToggleVoiceChat(hwnd); break;
    case IDM_WHITE_PAGES:
        if (!(RuntimeFlags & 2))
            ShowWhitePagesNotice(hwnd);
        OpenWhitePages(hwnd);
        break;
    case IDM_SOUND_ADD: AddSound(hwnd); break;
    case IDM_DRAW:
        if (WhiteSlateWindow)
            SetFocus(WhiteSlateWindow);
        else
            OpenWhiteSlate(hwnd);
        break;
    case IDM_ALWAYS_ON_TOP:
        SetAlwaysOnTop(hwnd, !AlwaysOnTop, 1);
        WriteSwitch("ALWAYS_ONTOP", AlwaysOnTop);
        break;
    case IDM_ANSWER_MESSAGE: EditAnswerMessage(hwnd); break;
    case IDM_VORN_HOST: EditVornHost(hwnd); break;
    case IDM_BROWSER: SelectBrowser(hwnd); break;
    case IDM_CONF_OPTIONS: EditConferenceOptions(hwnd); break;
    case IDM_VELD_SERVER: DoVeldServerDialog(hwnd); break;
    case IDM_SPEECH: ConfigureTextToSpeech(SpeechContext); break;
    case IDM_USERS_GUIDE: RunOnInstallFile(hwnd, "WRITE.EXE", "MIRVAK.WRI"); break;
    case IDM_MACRO_DEFINE: EditMacros(hwnd); break;
    case IDM_SAY_MACROS: ToggleSayMacros(hwnd); break;
    case IDM_HEAR_ALL: ToggleHearAll(); break;
    case IDM_SOUND_OPTIONS: EditSoundOptions(hwnd); break;
    default: break;
    }
}

void MainOnInitMenu(HWND hwnd, HMENU menu)
{
    (void)hwnd;
    MenuInputs in;
    std::memset(&in, 0, sizeof(in));
    in.connections = ConnectionCount;
    in.maxConnections = MaxConnections;
    in.fileTransfer = FileTransfer != nullptr;
    in.cruiseRole = CruiseRole != 0;
    in.waveOutDevice = waveOutGetNumDevs() > 0;
    in.voiceCall = VoiceCall != nullptr;
    in.privatePeer = PrivateChatPeer != nullptr;
    in.alwaysOnTop = AlwaysOnTop != 0;
    in.logExists = InstallFileExists("MIRVAK.LOG");
    in.answerBuffer = AnswerMessage != nullptr;
    in.answerMachineOn = AnswerMachineOn != 0;
    in.hearAll = HearAll != 0;
    in.sayMacros = SayMacros != 0;
    MenuItemState states[kMenuStateItems];
    int n = ComputeMenuStates(in, states);
    for (int i = 0; i < n; i++) {
        EnableMenuItem(menu, (UINT)states[i].id, MF_BYCOMMAND | (states[i].grayed ? MF_GRAYED : MF_ENABLED));
        CheckMenuItem(menu, (UINT)states[i].id, MF_BYCOMMAND | (states[i].checked ? MF_CHECKED : MF_UNCHECKED));
    }
}

void MainOnSocketEvent(HWND hwnd, SOCKET socket, int error, int event)
{
    if (socket == INVALID_SOCKET)
        return;
    if (socket == CommandSocket) {
        OnCommandSocketEvent(hwnd, error, event);
        return;
    }
    PendingRequest *entry = FindPendingRequest(socket);
    if (!error && event == FD_READ) {
        if (entry && MainReady)
            ReadIncomingRequest(hwnd, socket, error, event, entry);
        return;
    }
    if (!error && event != FD_CLOSE)
        return;
    // A close or an error is posted as it happens and read later: meanwhile
    // the socket may have been closed here and its handle given to a new
    // caller, whose connection the late notice must not end.  A socket that
    // still reads as open was not closed; bytes waiting on one are read as
    // ever, and the reader ends a caller that hung up after them.
    if (CallerStillThere(socket)) {
        if (entry && MainReady)
            ReadIncomingRequest(hwnd, socket, 0, FD_READ, entry);
        return;
    }
    // A late notification for a socket this window no longer holds must not
    // close a new socket that the system gave the same handle.
    bool refused = ForgetRefusedSocket(socket);
    if (!entry && !refused && !HeldByRequestDialog(socket))
        return;
    HardCloseSocket(socket);
    if (entry) {
        entry->socket = INVALID_SOCKET;
        FreePendingRequest(entry, 0, 1);
        return;
    }
    if (EndFileRequestsOf(socket))
        return;
    if (!error)
        EndChatRequestsOf(socket, IDS_REQUESTER_GONE, 0);
    else if (error == WSAECONNRESET)
        EndChatRequestsOf(socket, IDS_REMOTE_CLOSED, error);
    else
        EndChatRequestsOf(socket, IDS_REQUESTER_ERROR, error);
}

LRESULT CALLBACK WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_CREATE: return MainOnCreate(hwnd, (LPCREATESTRUCTA)lParam) ? 0 : -1;
    case WM_DESTROY: MainOnDestroy(hwnd); return 0;
    case WM_ENDSESSION: MainOnEndSession(hwnd, (BOOL)wParam); return 0;
    case WM_SIZE: LayoutMainWindow(hwnd); return 0;
    case WM_SETFOCUS:
        if (LocalWindow)
            SetFocus(LocalWindow);
        return 0;
    case WM_KILLFOCUS: return 0;
    case WM_PAINT: MainOnPaint(hwnd); return 0;
    case WM_MENUSELECT:
        MenuItemSelected = LOWORD(wParam);
        MenuFlagsSelected = HIWORD(wParam);
        break;
    case WM_COMMAND: MainOnCommand(hwnd, LOWORD(wParam)); return 0;
    case WM_TIMER: MainOnTimer(hwnd, wParam); return 0;
    case WM_INITMENU: MainOnInitMenu(hwnd, (HMENU)wParam); return 0;
    case UM_SOCKETEVENT:
        MainOnSocketEvent(hwnd, (SOCKET)wParam, WSAGETSELECTERROR(lParam), WSAGETSELECTEVENT(lParam));
        return 0;
    case UM_CONNECTREQUEST: MainOnConnectRequest(hwnd, wParam, lParam); return 0;
    case UM_STARTCONFERENCE: MainOnStartConference(hwnd, wParam, lParam); return 0;
    case UM_RESTORETOPMOST: MainOnRestoreTopmost(hwnd); return 0;
    case UM_FILERECEIVED: MainOnFileReceived(hwnd, lParam); return 0;
    case UM_SWITCHUSER: SwitchLocalUser(hwnd, (const char *)lParam); return 0;
    default:
        if (HelpHookMsg && msg == HelpHookMsg && wParam == 2) {
            MainOnMenuHelp(hwnd);
            return 0;
        }
        break;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}
