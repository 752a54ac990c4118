#include "base/network.h"

#include "base/base_res.h"
#include "base/globals.h"
#include "base/helpers.h"
#include "base/messages.h"

namespace {

// The command socket's outage has been reported: a re-creation that keeps
// failing shows its box once per outage, not every 31 seconds.
bool CommandSocketOutageShown;

// Creates, binds, announces and listens; 0 or the WinSock error.  On
// failure nothing is left open and the socket is INVALID_SOCKET.
int OpenCommandSocket(HWND hwnd, SOCKET *sock)
{
    int err = CreateBoundSocket(sock, SOCK_STREAM, htonl(INADDR_ANY), htons(COMMAND_PORT));
    if (err)
        return err;
    struct sockaddr_in name;
    int len = sizeof(name);
    if (getsockname(*sock, (struct sockaddr *)&name, &len) == SOCKET_ERROR ||
        WSAAsyncSelect(*sock, hwnd, UM_SOCKETEVENT, FD_ACCEPT | FD_CLOSE) == SOCKET_ERROR ||
        listen(*sock, 5) == SOCKET_ERROR) {
        err = WSAGetLastError();
        HardCloseSocketVar(sock);
        return err;
    }
    return 0;
}

void ShowCommandSocketError(HWND hwnd, int err)
{
    ReportMessage(hwnd, REPORT_BOX, MB_ICONHAND, LoadResString(IDS_COMMAND_SOCKET), err, WinsockErrorText(err));
}

} // namespace

int InitNetwork(HWND hwnd)
{
    WSADATA data;
    int err = WSAStartup(MAKEWORD(1, 1), &data);
    if (err) {
        ReportMessage(hwnd, REPORT_BOX, MB_ICONHAND, LoadResString(IDS_WSASTARTUP_FAILED), err, WinsockErrorText(err));
        return 0;
    }
    int major = LOBYTE(data.wVersion), minor = HIBYTE(data.wVersion);
    if (major < 1 || (major == 1 && minor < 1)) {
        ReportMessage(hwnd, REPORT_BOX, MB_ICONHAND, LoadResString(IDS_WSA_VERSION), major, minor, 1, 1);
        return 0;
    }
    err = OpenCommandSocket(hwnd, &CommandSocket);
    if (err) {
        ShowCommandSocketError(hwnd, err);
        return 0;
    }
    CommandSocketOutageShown = false;
    return 1;
}

int EnsureCommandSocket(HWND hwnd, SOCKET *sock)
{
    if (*sock != INVALID_SOCKET) {
        int listening = 0;
        int len = sizeof(listening);
        if (getsockopt(*sock, SOL_SOCKET, SO_ACCEPTCONN, (char *)&listening, &len) == 0) {
            if (listening)
                return 1;
        } else if (WSAGetLastError() != WSAENOTSOCK) {
            return 1;
        }
        WSAAsyncSelect(*sock, hwnd, 0, 0);
        HardCloseSocketVar(sock);
    }
    // No socket: a failed re-creation leaves INVALID_SOCKET (never a dead
    // handle whose value the system may already have given to another
    // socket), and the next check tries again.
    int err = OpenCommandSocket(hwnd, sock);
    if (err) {
        if (!CommandSocketOutageShown) {
            CommandSocketOutageShown = true;
            ShowCommandSocketError(hwnd, err);
        }
        return 0;
    }
    CommandSocketOutageShown = false;
    return 1;
}

uint32_t PeerAddressOf(SOCKET socket)
{
    sockaddr_in peer;
    ZeroMemory(&peer, sizeof(peer));
    int length = sizeof(peer);
    if (getpeername(socket, (sockaddr *)&peer, &length) != 0)
        return 0;
    return peer.sin_addr.s_addr;
}
