// The worker of one registration with the local VELD server, its periodic
// refresh and the VELD Server dialog.
#include <cstring>

#include "base/core/settings_core.h"
#include "base/core/shared.h"
#include "base/globals.h"
#include "base/help.h"
#include "base/helpers.h"
#include "base/messages.h"
#include "base/settings.h"
#include "base/user.h"
#include "directory/global_reg.h"
#include "directory/identity.h"
#include "directory/identity_res.h"

namespace {

// Registers the local user with a VELD server, using one worker window per registration.
// StartLocalRegistration creates the worker, and RegLclWndProc hands its messages to the shared
// Reg functions, which get VeldOnConnected to send the packet and VeldOnReply to act on the
// answer. The registrations share ProfileState, whose bit 2 marks a profile change still to be
// delivered, and the refresh interval and tick count. RefreshLocalRegistration uses these two to
// start silent refreshes, and DoVeldServerDialog clears them when the address is emptied.
enum : uint16_t { VELD_PROGRAM_VERSION = 3005 };

// Each failure ends the worker through RegFinish and returns at once; ctx is not touched after
// that call.
void VeldOnConnected(HWND hwnd, RegContext *ctx)
{
    // A new WSAAsyncSelect replaces the socket's earlier event selection, so from here on only
    // incoming data and the close are reported.
    if (WSAAsyncSelect(ctx->socket, hwnd, UM_SOCKETEVENT, FD_READ | FD_CLOSE) == SOCKET_ERROR) {
        int err = WSAGetLastError();
        RegBox(ctx, IDS_REG_CANNOT_CONNECT, false, err, WinsockErrorText(err));
        RegFinish(hwnd);
        return;
    }
    bool changed = (ProfileState & 2) != 0;
    uint8_t type = VeldRegisterType(ctx->mode, changed);
    // The call without a buffer only measures. The second call must get the same arguments, or the
    // packet would not match its allocation.
    size_t size = BuildVeldRegister(nullptr, 0, type, ctx->sequence, AppName, VELD_PROGRAM_VERSION, ctx->user,
                                    ctx->host, ctx->password, LocalUser);
    uint8_t *packet = (uint8_t *)AllocGlobalMem(size);
    if (!packet) {
        // Only a plain registration reports the shortage; refresh and secondary workers end
        // silently.
        if (ctx->mode == REG_MODE_REGISTER)
            ReportMessage(MainWindow, REPORT_BOX, MB_OK | MB_ICONSTOP, "%s", LoadResString(IDS_VELD_OUT_OF_MEMORY));
        RegFinish(hwnd);
        return;
    }
    BuildVeldRegister(packet, size, type, ctx->sequence, AppName, VELD_PROGRAM_VERSION, ctx->user, ctx->host,
                      ctx->password, LocalUser);
    // The change stays pending until the server has taken the profile: a
    // lost packet or a refusal must not lose it.
    ctx->carriedProfile = type == VELD_REGISTER_PROFILE;
    int err = RegSendPacket(ctx, packet, size);
    // The packet was built from the password, so it is wiped before the memory goes back. The send
    // error is already held in err.
    SecureZeroMemory(packet, size);
    FreeGlobalMem(&packet);
    if (err) {
        RegBox(ctx, IDS_REG_CANNOT_SEND, false, err, WinsockErrorText(err));
        RegFinish(hwnd);
        return;
    }
    ctx->veldReply.Start();
    ctx->ticks = 0;
    ctx->state = REG_STATE_WAITING;
}

void VeldOnReply(HWND hwnd, RegContext *ctx)
{
    ctx->state = REG_STATE_FINISHED;
    VeldRegisterResult result = ReadVeldRegisterReply(ctx->veldReply);
    // An out-of-date answer still counts as a registration: it settles the profile and may set the
    // interval.
    bool accepted = result.reply == RegReply::Accepted || result.reply == RegReply::AcceptedOutOfDate;
    // Acceptance of a packet that carried no profile leaves bit 2 set, so the change goes out with
    // a later one. With ProfileState at 3, clearing the bit leaves 1.
    if (accepted && ctx->carriedProfile)
        ProfileState &= ~2;
    // A refresh is silent and never changes the interval.
    if (ctx->mode == REG_MODE_REFRESH) {
        RegFinish(hwnd);
        return;
    }
    // Zero means that this reply has no status text; the box text below works the same way.
    int status = RegReplyStatusText(result.reply, true);
    if (status)
        ReportMessage(StatusWindow, REPORT_STATUS, 0, "%s", LoadResString(status));
    // A secondary registration must not replace the interval of the main one, and a refusal leaves
    // the previous interval in force.
    if (accepted && ctx->mode != REG_MODE_SECONDARY)
        VeldRefreshInterval = result.refreshInterval;
    int box = RegReplyBoxText(result.reply, true);
    if (box)
        ReportMessage(MainWindow, REPORT_BOX, MB_OK | MB_ICONSTOP, "%s", LoadResString(box));
    RegFinish(hwnd);
}

INT_PTR VeldDlgOnInit(HWND dlg)
{
    // One less than the field leaves room for the NUL; sizeof works here only while VeldServer is
    // an array, not a pointer.
    SendDlgItemMessageA(dlg, IDC_VELD_ADDRESS, EM_LIMITTEXT, sizeof(Settings->VeldServer) - 1, 0);
    SetDlgItemTextA(dlg, IDC_VELD_ADDRESS, Settings->VeldServer);
    return TRUE;
}

INT_PTR VeldDlgOnCommand(HWND dlg, WPARAM wParam)
{
    switch (LOWORD(wParam)) {
    case IDOK:
        // An empty address is accepted here; DoVeldServerDialog takes it as the wish to stop
        // registering.
        GetDlgItemTextA(dlg, IDC_VELD_ADDRESS, Settings->VeldServer, sizeof(Settings->VeldServer));
        EndDialog(dlg, 1);
        return TRUE;
    case IDCANCEL:
        EndDialog(dlg, 0);
        return TRUE;
    case IDC_HELP_BUTTON:
        ShowHelp(dlg, HELP_CONTEXT, HELP_CONTEXT_VELD);
        return TRUE;
    default:
        return FALSE;
    }
}

INT_PTR CALLBACK VeldServerDlgProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam)
{
    (void)lParam;
    if (HelpHookMsg && msg == HelpHookMsg) {
        SendMessageA(dlg, WM_COMMAND, IDC_HELP_BUTTON, 0);
        return TRUE;
    }
    switch (msg) {
    case WM_INITDIALOG: return VeldDlgOnInit(dlg);
    case WM_COMMAND: return VeldDlgOnCommand(dlg, wParam);
    default: return FALSE;
    }
}

} // namespace

LRESULT CALLBACK RegLclWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    // Returning -1 from WM_CREATE makes Windows destroy the window and the creation fail.
    case WM_CREATE: return RegOnCreate(hwnd, (const CREATESTRUCTA *)lParam) ? 0 : -1;
    case WM_DESTROY: RegOnDestroy(hwnd); return 0;
    case WM_PAINT: RegOnPaint(hwnd); return 0;
    case WM_TIMER: RegOnTimer(hwnd); return 0;
    case UM_SOCKETEVENT: RegOnSocketEvent(hwnd, lParam, VeldOnConnected, VeldOnReply); return 0;
    case UM_HOSTRESOLVED: RegOnHostResolved(hwnd, lParam); return 0;
    case UM_REGCONNECT: RegOnConnect(hwnd); return 0;
    default: return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
}

void StartLocalRegistration(HWND parent, int refresh, int secondary, const char *user, const char *host,
                            const char *password)
{
    if (!Settings->VeldServer[0])
        return;
    // Refresh wins over secondary when both flags are set.
    uint32_t mode = refresh ? REG_MODE_REFRESH : secondary ? REG_MODE_SECONDARY : REG_MODE_REGISTER;
    RegStart start{user, host, password, 0, mode, 1};
    CreateRegWorker(parent, "MirvakRegLcl", &RegLclWindowList, start);
}

void RefreshLocalRegistration(HWND mainWindow)
{
    // Interval 0 means no refreshing, and the test also keeps the subtraction below from wrapping
    // around.
    if (!VeldRefreshInterval)
        return;
    // The refresh is due on the tick that brings the count to the interval.
    if (!TickCountUp(&VeldRefreshTicks, (uint32_t)VeldRefreshInterval - 1))
        return;
    // The count restarts even when no server is set, so the next attempt is a full interval away.
    VeldRefreshTicks = 0;
    if (Settings->VeldServer[0])
        StartLocalRegistration(mainWindow, 1, 0, LocalUser->user, LocalUser->host, LocalUser->password);
}

void DoVeldServerDialog(HWND owner)
{
    if (DialogBoxParamA(AppInstance, MAKEINTRESOURCEA(IDD_VELD_SERVER), owner, VeldServerDlgProc, 0) != 1)
        return;
    if (Settings->VeldServer[0]) {
        // Runs as a plain registration, so its outcome is reported and an acceptance sets the
        // interval.
        StartLocalRegistration(owner, 0, 0, LocalUser->user, LocalUser->host, LocalUser->password);
    } else {
        VeldRefreshInterval = 0;
        VeldRefreshTicks = 0;
    }
    SaveSettings(owner);
}
