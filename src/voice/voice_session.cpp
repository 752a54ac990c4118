// The voice call: its hidden "MirvakVoice" window, the device probe, the
// caller's and the answerer's roads, the answer, the time-out and the end
// of a call, all signalled through in-band records of the peer's chat
// connection.
#include "base/base_res.h"
#include "base/core/shared.h"
#include "base/globals.h"
#include "base/helpers.h"
#include "base/messages.h"
#include "base/request_lists.h"
#include "base/toolbar.h"
#include "chat/command_port.h"
#include "chat/connection.h"
#include "chat/core/nack_reasons.h"
#include "chat/core/peer_versions.h"
#include "chat/inband.h"
#include "chat/pick_party.h"
#include "voice/voice.h"
#include "voice/voice_internal.h"

#include <cstdarg>
#include <cstring>

extern "C" {
#include <gsm.h>
}

// Runs a single voice call, held in VoiceCall and tied to a hidden window whose messages drive it.
// CreateVoiceWindow sets up the session and WM_CREATE does the real start: a caller sends its
// request and waits for HandleVoiceReply, while an answerer gets there from HandleVoiceRequest
// after the user agreed. Endings go through EndVoiceCall, which destroys the window, and
// WM_DESTROY then frees the session. Boxes and dialogs run message loops in which the call or its
// connection can vanish, so code after them compares VoiceCallSerial and looks the connection up
// again.
VoiceSession *VoiceCall;
HWND VoicePanel;
// Mono, 16 bits at 8000 samples, thus 16000 bytes a second. The probe overwrites these records
// with what the devices accept, and later calls begin from that result.
WAVEFORMATEX VoiceInputFormat = {WAVE_FORMAT_PCM, 1, 8000, 16000, 2, 16, 0};
WAVEFORMATEX VoiceOutputFormat = {WAVE_FORMAT_PCM, 1, 8000, 16000, 2, 16, 0};
uint32_t LowResHeaderAcked;
// Goes up with each new session. A pointer comparison would not do, since a new session can get
// the address of a freed one.
uint32_t VoiceCallSerial;

namespace {

const uint16_t VOICE_PORT = 13223;
const uint32_t VOICE_ANSWER_TICKS = 45;
const uint32_t VOICE_SOCKET_EVENTS = FD_READ | FD_WRITE | FD_CLOSE;

// What CreateVoiceWindow hands to the window's creation.
struct VoiceCreateParams {
    HWND parent;
};

const char *PeerHost(const VoiceSession *s)
{
    return s && s->connection ? s->connection->host : "";
}

// After a box: the call that was there before it, still there.
bool SameCall(uint32_t serial)
{
    return VoiceCall && VoiceCallSerial == serial;
}

// While a call runs, its peer's bar shows the button pressed and the other bars have it released
// and disabled, as there can be one call at a time. Afterwards the bars are enabled again.
// Connections without a bar are skipped.
void SetPeerVoiceButtons(ConnectionRecord *callConnection, bool callRuns)
{
    if (MainToolbar)
        SendMessageA(MainToolbar, UM_TB_CHECKBUTTON, IDM_VOICE_CHAT, callRuns ? 1 : 0);
    for (ConnectionRecord *c = ConnectionList; c; c = c->next) {
        if (!c->bar)
            continue;
        if (!callRuns) {
            SendMessageA(c->bar, UM_TB_ENABLEBUTTON, IDM_VOICE_CHAT, 1);
            SendMessageA(c->bar, UM_TB_CHECKBUTTON, IDM_VOICE_CHAT, 0);
        } else if (c == callConnection) {
            SendMessageA(c->bar, UM_TB_CHECKBUTTON, IDM_VOICE_CHAT, 1);
        } else {
            SendMessageA(c->bar, UM_TB_CHECKBUTTON, IDM_VOICE_CHAT, 0);
            SendMessageA(c->bar, UM_TB_ENABLEBUTTON, IDM_VOICE_CHAT, 0);
        }
    }
}

// Bit 1 is the user's choice of half duplex, bit 2 the one the devices forced. Bit 2 wins, so a
// value of 3 shows as 2 and the panel locks its switch.
int PanelDuplex()
{
    return (VoiceDuplex & 2) ? 2 : (VoiceDuplex & 1) ? 1 : 0;
}

// The panel belongs to the call's window, which gets its notices.
HWND OpenCallPanel(HWND owner)
{
    // 3 and 1 are the panel's codes for high and low resolution. A failed open leaves VoicePanel
    // null.
    VoicePanel = OpenVoicePanel(owner, (uint32_t)VoiceThreshold, VoiceConfig == VOICE_CONFIG_HIGH ? 3 : 1,
                                PanelDuplex());
    return VoicePanel;
}

void WriteVoiceSetting(const char *key, int value)
{
    char text[16];
    wsprintfA(text, "%d", value);
    WritePrivateProfileStringA("Mirvak", key, text, Settings ? Settings->IniPath : MainIniFile());
}

// A socket of the call: datagrams on port 13223, reported to the window.
int ConnectVoiceSocket(SOCKET socket, const ConnectionRecord *connection)
{
    sockaddr_in peer = {};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(VOICE_PORT);
    peer.sin_addr.s_addr = connection->peerAddress;
    // Sends then go to the peer only and only its datagrams come in; a
    // failure here is not fatal, the receive step checks its length.
    return connect(socket, (const sockaddr *)&peer, sizeof(peer));
}

// ---- the caller ------------------------------------------------------------------

ConnectionRecord *ChooseCallPeer(HWND parent, ConnectionRecord *given)
{
    // A given peer is used or refused, without looking for another. Otherwise the window the user
    // started from decides, then a sole connection, and last the user's pick.
    if (given)
        return IsConnectionListed(given) ? given : nullptr;
    if (parent && parent != MainWindow) {
        ConnectionRecord *c = FindConnectionByWindow(parent);
        if (c)
            return c;
    }
    if (!ConnectionList)
        return nullptr;
    if (!ConnectionList->next)
        return ConnectionList;
    // The pick can run a message loop, so the caller checks both the call and the connection
    // afterwards. A call has one peer, so choosing all parties counts as no choice.
    ConnectionRecord *chosen = PickParty(MainWindow, 0);
    return chosen == PICK_PARTY_ALL ? nullptr : chosen;
}

// Returns 1 once the request is queued, 0 on failure; VoiceOnCreate turns 0 into a failed
// creation, whose teardown releases the session.
int StartVoiceCall(HWND window, HWND parent, ConnectionRecord *given)
{
    VoiceSession *s = VoiceCall;
    uint32_t serial = VoiceCallSerial;
    ConnectionRecord *peer = ChooseCallPeer(parent, given);
    // s was read before the peer was chosen, and the serial shows whether it still points to the
    // live session. This has to come before the write to s->connection.
    if (!peer || !SameCall(serial) || !IsConnectionListed(peer))
        return 0;
    s->connection = peer;
    if (peer->version <= 174) {
        CallBox(window, "The person you are attempting to start a voice connection with is running an older "
                "version of Mirvak that is not compatible with your version.  Please ask them to "
                "upgrade to the latest version of Mirvak.");
        return 0;
    }
    SOCKET socket;
    int err = CreateBoundSocket(&socket, SOCK_DGRAM, htonl(INADDR_ANY), htons(VOICE_PORT));
    if (err) {
        CallBox(window, "Cannot create voice reply socket for remote host %s, error %d: %s", peer->host, err,
                WinsockErrorText(err));
        return 0;
    }
    if (WSAAsyncSelect(socket, window, UM_SOCKETEVENT, VOICE_SOCKET_EVENTS) == SOCKET_ERROR) {
        // Read before closesocket, which can replace the last error.
        err = WSAGetLastError();
        closesocket(socket);
        socket = INVALID_SOCKET;
        CallBox(window, "Cannot initiate voice connection with remote host %s, error %d: %s", peer->host, err,
                WinsockErrorText(err));
        return 0;
    }
    // Up to this point the local variable owns the socket, so it has to be closed here; once it is
    // stored in the session, the teardown closes it.
    if (!SameCall(serial) || !IsConnectionListed(peer)) {
        closesocket(socket);
        return 0;
    }
    ConnectVoiceSocket(socket, peer);
    s->socket = socket;
    SendVoiceRequest(peer);
    s->state = VOICE_STATE_REQUESTED;
    ConnectionStatus("Voice connection requested. Waiting for response.");
    return 1;
}

// ---- the window ------------------------------------------------------------------

LRESULT VoiceOnCreate(HWND hwnd, const CREATESTRUCTA *cs)
{
    // Every -1 makes the creation fail and brings WM_DESTROY, where VoiceOnDestroy releases
    // whatever was set up so far. That is why no step here undoes the ones before it.
    VoiceSession *s = VoiceCall;
    if (!s)
        return -1;
    const VoiceCreateParams *params = (const VoiceCreateParams *)cs->lpCreateParams;
    uint32_t serial = VoiceCallSerial;
    // Has to come before the first failure exit: VoiceOnDestroy ignores a window that is not the
    // session's, and the session would then not be freed there.
    s->window = hwnd;
    if (!LoadVoiceCompressionTables()) {
        CallBox(hwnd, "Error loading voice compression tables.");
        return -1;
    }
    // Checked on both sides of the probe, because the boxes shown before and during it can let the
    // call end.
    if (!SameCall(serial) || !ProbeVoiceDevices(hwnd) || !SameCall(serial))
        return -1;
    s->ticks = 0;
    LowResHeaderAcked = 0;
    if (!OpenLowResEncoder())
        return -1;
    // The answerer's user has already agreed, so the panel opens now. The caller's panel waits
    // until HandleVoiceReply sees the acceptance.
    if (s->kind == VOICE_KIND_ANSWERER) {
        if (!OpenCallPanel(hwnd))
            return -1;
    } else if (!StartVoiceCall(hwnd, params ? params->parent : nullptr, s->connection) || !SameCall(serial)) {
        return -1;
    }
    s->waveIn = nullptr;
    s->waveOut = nullptr;
    ResetVoiceEngine();
    // Two codec states, because GSM coding depends on the preceding frames and the two directions
    // are separate streams.
    s->encoder = gsm_create();
    s->decoder = gsm_create();
    if (!s->encoder || !s->decoder) {
        CallBox(MainWindow, "Error initializing voice connection.");
        return -1;
    }
    s->send.data = (uint8_t *)AllocGlobalMem(VOICE_SEND_QUEUE_BYTES);
    s->send.capacity = VOICE_SEND_QUEUE_BYTES;
    s->send.queued = 0;
    if (!s->send.data) {
        CallBox(MainWindow, "Error creating audio transmit buffer!");
        return -1;
    }
    if (!SameCall(serial))
        return -1;
    SetPeerVoiceButtons(s->connection, true);
    // 0 means start talking. It is posted so that capture begins after the creation has finished;
    // for a caller that is while the answer is still awaited.
    if (!VoiceHalfDuplex())
        PostMessageA(hwnd, UM_VOICETALK, 0, 0);
    return 0;
}

void VoiceOnDestroy(HWND hwnd)
{
    VoiceSession *s = VoiceCall;
    // A window that is not the call's must not tear down the session.
    if (!s || s->window != hwnd)
        return;
    // Capture and playback stop before the send queue and the codec states they work with are
    // released.
    StopCapture(true);
    FreeGlobalMem(&s->send.data);
    s->send.queued = 0;
    ReleasePlayback();
    if (s->state & VOICE_STATE_ANSWERING)
        HardCloseSocketVar(&s->socket);
    else if (s->socket != INVALID_SOCKET) {
        closesocket(s->socket);
        s->socket = INVALID_SOCKET;
    }
    s->state = VOICE_STATE_CLOSED;
    if (s->encoder)
        gsm_destroy(s->encoder);
    if (s->decoder)
        gsm_destroy(s->decoder);
    s->encoder = s->decoder = nullptr;
    // Cleared before the record is freed and before the messages sent below, since their handlers
    // may look at VoiceCall.
    VoiceCall = nullptr;
    FreeGlobalMem(&s);
    SetPeerVoiceButtons(nullptr, false);
    if (MainWindow)
        SendMessageA(MainWindow, WM_SETFOCUS, 0, 0);
    CloseVoicePanel();
    CloseLowResEncoder();
    CloseLowResDecoder();
    FreeVoiceCompressionTables();
    if (MainWindow)
        PostMessageA(MainWindow, UM_RESTORETOPMOST, 0, 0);
}

void VoiceOnTimer()
{
    VoiceSession *s = VoiceCall;
    if (!s)
        return;
    if (s->state & VOICE_STATE_REQUESTED) {
        // The counter starts at 0 and is compared before it is raised, so the first 45 timer
        // messages pass and the 46th ends the wait.
        if (s->ticks++ >= VOICE_ANSWER_TICKS) {
            ConnectionStatus("Timeout waiting for remote host %s to respond to voice request.", PeerHost(s));
            // The peer's user may still say Yes: the end tells its copy
            // that nobody waits for the call any more.
            if (s->connection && IsConnectionListed(s->connection))
                SendVoiceEnd(s->connection);
            EndVoiceCall();
        }
        return;
    }
    if (s->state & VOICE_STATE_CONNECTED)
        VoiceIdleFlush();
}

void VoiceOnSocketEvent(WPARAM wParam, LPARAM lParam)
{
    VoiceSession *s = VoiceCall;
    // A notification of a socket that is no longer the call's (closed,
    // its handle perhaps reused) is not ours.
    if (!s || (SOCKET)wParam != s->socket || s->socket == INVALID_SOCKET)
        return;
    int err = WSAGETSELECTERROR(lParam);
    uint32_t serial = VoiceCallSerial;
    // One of our datagrams met the peer's closed port: once the call runs,
    // its end there is certain.
    if (PeerPortClosed(err) && !s->streamSocket) {
        // Before the call is connected the peer may not have opened its port yet, so a refused
        // datagram means nothing and is dropped.
        if (s->state & VOICE_STATE_CONNECTED)
            EndCallByPeer();
        return;
    }
    if (err) {
        CallBox(s->window, "Error in voice data connection to remote host %s, error %d: %s", PeerHost(s), err,
                WinsockErrorText(err));
        // The user may have left the box open for long; the call is ended just if it is still the
        // one that failed.
        if (SameCall(serial))
            EndVoiceCall();
        return;
    }
    switch (WSAGETSELECTEVENT(lParam)) {
    case FD_READ:
        ReceiveVoicePacket();
        break;
    case FD_WRITE:
        SendVoicePacket();
        break;
    case FD_CLOSE:
        ConnectionStatus("Remote host %s closed voice data connection.", PeerHost(s));
        // With no box open this destroys the window and frees the session at once, so s must not
        // be used after it.
        EndVoiceCall();
        break;
    }
}

void VoiceOnTalk(HWND hwnd, LPARAM lParam)
{
    VoiceSession *s = VoiceCall;
    if (!s)
        return;
    if (lParam) {
        StopCapture(true);
        return;
    }
    // Repeated start messages have no effect, for example the one posted after a change of
    // resolution.
    if (s->capturing)
        return;
    if (VoiceHalfDuplex()) {
        if (VoiceReplayRunning() || !StartCapture(hwnd)) {
            if (VoicePanel)
                PostMessageA(VoicePanel, UM_VOICECAPTURESTOPPED, 0, 0);
        }
    } else {
        StartCapture(hwnd);
    }
}

void VoiceOnThreshold(LPARAM lParam)
{
    // -5 becomes 0 and 200 becomes 127, the range of the panel's meters.
    LPARAM t = lParam < 0 ? 0 : lParam > 127 ? 127 : lParam;
    VoiceThreshold = (int)t;
    WriteVoiceSetting("VOICE_THRESHOLD", VoiceThreshold);
}

void VoiceOnResolution(HWND hwnd, LPARAM lParam)
{
    VoiceSession *s = VoiceCall;
    // Capture is stopped around the change so that no recording spans two resolutions. It is
    // restarted through a posted talk message, which passes the same checks as a click. A value
    // other than 0 or 1 leaves the setting as it was.
    bool wasCapturing = s && s->capturing;
    if (wasCapturing)
        StopCapture(false);
    if (lParam == 0)
        VoiceConfig = VOICE_CONFIG_LOW;
    else if (lParam == 1)
        VoiceConfig = VOICE_CONFIG_HIGH;
    WriteVoiceSetting("VOICE_CONFIG", VoiceConfig);
    if (wasCapturing)
        PostMessageA(hwnd, UM_VOICETALK, 0, 0);
}

void VoiceOnDuplex(HWND hwnd, LPARAM lParam)
{
    // 0 asks for full duplex and is refused when the devices forced half duplex. Full duplex means
    // an open microphone, so capture starts at once. What gets saved is the user's 0 or 1, not the
    // forced bit.
    if (lParam == 0) {
        if (VoiceDuplex & 2)
            return;
        if (VoiceDuplex & 1) {
            VoiceDuplex &= ~1;
            StartCapture(hwnd);
        }
        WriteVoiceSetting("VOICE_DUPLEX", 0);
    } else if (lParam == 1) {
        if (VoiceDuplex & 1)
            return;
        VoiceDuplex |= 1;
        StopCapture(true);
        WriteVoiceSetting("VOICE_DUPLEX", 1);
    }
}

void VoiceOnHangUp()
{
    VoiceSession *s = VoiceCall;
    if (!s)
        return;
    // The end record carries the call's id, which SendVoiceEnd reads from VoiceCall, so it has to
    // be queued before the session goes.
    if (s->connection && IsConnectionListed(s->connection))
        SendVoiceEnd(s->connection);
    EndVoiceCall();
}

void VoiceOnPaint(HWND hwnd)
{
    // Marks the window as painted; otherwise WM_PAINT would keep coming back.
    ValidateRect(hwnd, nullptr);
}

} // namespace

LRESULT CALLBACK VoiceWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    // The result is passed on, since -1 is what cancels the creation.
    case WM_CREATE: return VoiceOnCreate(hwnd, (const CREATESTRUCTA *)lParam);
    case WM_DESTROY: VoiceOnDestroy(hwnd); return 0;
    case WM_PAINT: VoiceOnPaint(hwnd); return 0;
    case WM_TIMER: VoiceOnTimer(); return 0;
    case MM_WIM_DATA: OnCaptureBuffer((WAVEHDR *)lParam); return 0;
    case MM_WOM_DONE: OnPlaybackDone((WAVEHDR *)lParam); return 0;
    case UM_SOCKETEVENT: VoiceOnSocketEvent(wParam, lParam); return 0;
    case UM_VOICETALK: VoiceOnTalk(hwnd, lParam); return 0;
    case UM_VOICETHRESHOLD: VoiceOnThreshold(lParam); return 0;
    case UM_VOICERESOLUTION: VoiceOnResolution(hwnd, lParam); return 0;
    case UM_VOICEREPLAY: ReplayVoice(); return 0;
    case UM_VOICEDUPLEX: VoiceOnDuplex(hwnd, lParam); return 0;
    case UM_VOICEHANGUP: VoiceOnHangUp(); return 0;
    default: return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
}

// ---- shared steps ----------------------------------------------------------------

namespace {
int OpenCallBoxes;
bool EndAfterBoxes;
} // namespace

// Has two outcomes: normally the session is gone on return, but while a call box is open the end
// is just noted and happens when the last box closes. Functions below the box on the stack may
// still be using the session, and freeing it there would leave them with a dangling pointer.
void EndVoiceCall()
{
    if (!VoiceCall || !VoiceCall->window || !IsWindow(VoiceCall->window))
        return;
    if (OpenCallBoxes) {
        EndAfterBoxes = true;
        return;
    }
    DestroyWindow(VoiceCall->window);
}

namespace {

void ShowCallBox(HWND owner, UINT icon, const char *format, va_list args)
{
    uint32_t serial = VoiceCallSerial;
    OpenCallBoxes++;
    ReportMessageV(owner, REPORT_BOX, icon | MB_OK, format, args);
    // Boxes can nest. With two open, closing the inner one brings the count to 1 and nothing
    // happens; closing the outer one brings it to 0 and carries out the noted end.
    if (--OpenCallBoxes == 0 && EndAfterBoxes) {
        EndAfterBoxes = false;
        // The noted end belongs to the call that was there when the box opened, not to a later
        // one.
        if (VoiceCall && VoiceCallSerial == serial)
            EndVoiceCall();
    }
}

} // namespace

// The call may be gone when this returns, because a postponed end runs inside it. Code that goes
// on using the session has to test SameCall first.
void CallBox(HWND owner, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    ShowCallBox(owner, MB_ICONHAND, format, args);
    va_end(args);
}

void CallWarning(HWND owner, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    ShowCallBox(owner, MB_ICONEXCLAMATION, format, args);
    va_end(args);
}

// Sends no end record, as it is the peer that has already closed.
void EndCallByPeer()
{
    VoiceSession *s = VoiceCall;
    if (!s)
        return;
    ConnectionStatus("Remote host %s closed voice data connection.", PeerHost(s));
    EndVoiceCall();
}

void SendVoiceRequest(ConnectionRecord *connection)
{
    // The record takes its id from the current call. Without a call, or if the record cannot be
    // built, nothing is queued and the caller is not told.
    uint8_t record[VOICE_REQUEST_SIZE];
    if (VoiceCall && BuildVoiceRequest(record, sizeof(record), VoiceCall->id, (uint16_t)VoiceConfig))
        QueueInband(connection, record, sizeof(record));
}

void SendVoiceEnd(ConnectionRecord *connection)
{
    uint8_t record[VOICE_END_SIZE];
    if (VoiceCall && BuildVoiceEnd(record, sizeof(record), VoiceCall->id))
        QueueInband(connection, record, sizeof(record));
}

// text has to hold 256 bytes. It starts out empty, so a code without a description gives an empty
// string, and the last byte is forced to zero.
void WaveErrorText(bool input, MMRESULT code, char *text)
{
    text[0] = 0;
    if (input)
        waveInGetErrorTextA(code, text, 256);
    else
        waveOutGetErrorTextA(code, text, 256);
    text[255] = 0;
}

namespace {

// Steps 1 to 4 of the probe on one direction: the record keeps the first
// format the device accepts.  0 or the failure's code.
MMRESULT QueryVoiceFormat(bool input, WAVEFORMATEX *format)
{
    // Tries 8000 samples at 16 bits, then at 8 bits, then 11025 at 16 bits (22050 bytes a second)
    // and at 8 bits. Only a format refusal moves on; success or another error returns at once.
    // Querying does not open the device.
    for (;;) {
        WAVEFORMATEX f = *format;
        f.wFormatTag = WAVE_FORMAT_PCM;
        f.cbSize = 0;
        MMRESULT r = input ? waveInOpen(nullptr, WAVE_MAPPER, &f, 0, 0, WAVE_FORMAT_QUERY)
                           : waveOutOpen(nullptr, WAVE_MAPPER, &f, 0, 0, WAVE_FORMAT_QUERY);
        if (r != WAVERR_BADFORMAT)
            return r;
        if (format->wBitsPerSample > 8) {
            format->wBitsPerSample = 8;
            format->nBlockAlign = 1;
            format->nAvgBytesPerSec = format->nSamplesPerSec;
            continue;
        }
        if (format->nSamplesPerSec == 8000) {
            *format = {WAVE_FORMAT_PCM, 1, 11025, 22050, 2, 16, 0};
            continue;
        }
        return r;
    }
}

} // namespace

int ProbeVoiceDevices(HWND window)
{
    char text[256];
    MMRESULT r = QueryVoiceFormat(true, &VoiceInputFormat);
    if (r) {
        WaveErrorText(true, r, text);
        CallBox(MainWindow, "Error! The audio waveform device can't record in the required format!  %d - %s",
                (int)r, text);
        return 0;
    }
    HWAVEIN in = nullptr;
    r = waveInOpen(&in, WAVE_MAPPER, &VoiceInputFormat, (DWORD_PTR)window, 0, CALLBACK_WINDOW);
    if (r) {
        WaveErrorText(true, r, text);
        CallWarning(MainWindow, "Error opening audio waveform input device!  %d - %s", (int)r, text);
        return 0;
    }
    // When half duplex is already chosen, the two devices need not be open together, so the input
    // is closed first. Otherwise it stays open on purpose: opening the output beside it is the
    // test for full duplex.
    if (VoiceDuplex & 1) {
        waveInClose(in);
        in = nullptr;
    }
    r = QueryVoiceFormat(false, &VoiceOutputFormat);
    if (r) {
        if (in)
            waveInClose(in);
        WaveErrorText(false, r, text);
        CallBox(MainWindow, "Error! The audio waveform device can't play in the required format!  %d - %s",
                (int)r, text);
        return 0;
    }
    HWAVEOUT out = nullptr;
    r = waveOutOpen(&out, WAVE_MAPPER, &VoiceOutputFormat, (DWORD_PTR)window, 0, CALLBACK_WINDOW);
    if (r == MMSYSERR_NOERROR) {
        waveOutClose(out);
        if (in)
            waveInClose(in);
        return 1;
    }
    // With the input held open, these two codes are taken to mean that the devices cannot run
    // together. Half duplex is forced, the input closed and the output tried alone. The bit stays
    // set after the probe.
    if (!(VoiceDuplex & 1) && (r == MMSYSERR_ALLOCATED || r == MMSYSERR_NOTSUPPORTED)) {
        VoiceDuplex |= 2;
        if (in)
            waveInClose(in);
        in = nullptr;
        r = waveOutOpen(&out, WAVE_MAPPER, &VoiceOutputFormat, (DWORD_PTR)window, 0, CALLBACK_WINDOW);
        if (r == MMSYSERR_NOERROR) {
            waveOutClose(out);
            return 1;
        }
    }
    WaveErrorText(false, r, text);
    if (in)
        waveInClose(in);
    // An output that will not open now earns a warning, but the result is still 1 and the call
    // goes on; a missing input or an unusable format stops it.
    CallWarning(MainWindow, "Error opening audio waveform output device!  %d - %s", (int)r, text);
    return 1;
}

// ---- the entry points --------------------------------------------------------------

HWND VoiceWindowOf(VoiceSession *call)
{
    return call ? call->window : nullptr;
}

int CreateVoiceWindow(HWND parent, int kind, void *request, SOCKET socket, ConnectionRecord *connection)
{
    if (VoiceCall || (kind != VOICE_KIND_CALLER && kind != VOICE_KIND_ANSWERER)) {
        HardCloseSocket(socket);
        return 0;
    }
    VoiceSession *s = (VoiceSession *)AllocGlobalMem(sizeof(VoiceSession));
    if (!s) {
        HardCloseSocket(socket);
        return 0;
    }
    // Set explicitly because zero is not the "no socket" value, and the teardown would try to
    // close it.
    s->socket = INVALID_SOCKET;
    s->kind = (uint32_t)kind;
    if (kind == VOICE_KIND_CALLER) {
        // The caller's id identifies the call on both sides. The answerer takes it from the
        // request, so replies and end records match.
        s->id = htonl(RequestCounter++);
        s->connection = connection;
    } else {
        uint16_t config = 0;
        if (!request || !ParseVoiceRequest((const uint8_t *)request, VOICE_REQUEST_SIZE, &s->id, &config)) {
            FreeGlobalMem(&s);
            HardCloseSocket(socket);
            return 0;
        }
        s->socket = socket;
        s->state = VOICE_STATE_CONNECTED;
        s->connection = connection;
    }
    // WM_CREATE runs inside CreateWindowA and reads VoiceCall, so the session has to be in place
    // before that. For the same reason params may live on the stack.
    VoiceCall = s;
    VoiceCallSerial++;
    // An end noted for an earlier call must not hit this one.
    EndAfterBoxes = false;
    VoiceCreateParams params = {parent};
    HWND window = CreateWindowA("MirvakVoice", "", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                                CW_USEDEFAULT, CW_USEDEFAULT, parent, nullptr, AppInstance, &params);
    if (!window) {
        // The failed creation's teardown freed the record, unless the
        // window never got that far.
        if (VoiceCall == s) {
            if (s->socket != INVALID_SOCKET)
                closesocket(s->socket);
            VoiceCall = nullptr;
            FreeGlobalMem(&s);
        }
        return 0;
    }
    ShowWindow(window, SW_HIDE);
    if (MainWindow)
        SetAlwaysOnTop(MainWindow, 0, 0);
    return 1;
}

// 0 means the connection does not belong to this call, 2 that it does but cannot be used, 1 that
// the session has taken the socket. With 0 and 2 the socket is not stored here and stays with the
// caller of this function.
int TakeVoiceConnectBack(SOCKET socket, uint32_t id, uint32_t callerAddress)
{
    VoiceSession *s = VoiceCall;
    if (!s || s->id != id || !s->connection || s->connection->peerAddress != callerAddress)
        return 0;
    if (!(s->state & VOICE_STATE_REQUESTED))
        return 2;
    // Done before the old socket is closed, so a failure leaves the waiting call as it was.
    if (WSAAsyncSelect(socket, s->window, UM_SOCKETEVENT, VOICE_SOCKET_EVENTS) == SOCKET_ERROR)
        return 2;
    if (s->socket != INVALID_SOCKET)
        closesocket(s->socket);
    s->socket = socket;
    // The datagram socket is replaced by a stream, so both transfer positions start from zero, and
    // a refused port no longer gets the special treatment in VoiceOnSocketEvent.
    s->streamSocket = 1;
    s->streamInFill = 0;
    s->streamOutSent = 0;
    s->state = VOICE_STATE_CONNECTED;
    ConnectionStatus("Voice connection accepted by %s@%s.", s->connection->user, s->connection->host);
    // Speech recorded while the answer was awaited goes out now.
    PostVoiceSendKick();
    return 1;
}

namespace {

void RefuseOldVoiceRecord(ConnectionRecord *connection, const uint8_t *data, uint32_t length)
{
    uint32_t id = 0;
    if (!ParseOldVoiceRequest(data, length, &id))
        return;
    SendInbandNack(connection, id, NACK_VOICE_REFUSED);
    char user[50], host[150];
    // The names are copied because the connection may be freed while the notice is up.
    CopyText(user, sizeof(user), connection->user);
    CopyText(host, sizeof(host), connection->host);
    ShowOldVoiceNotice(MainWindow, user, host);
}

// The request whose Voice Request dialog is open (there is at most one):
// its caller may give up and end it before the user answers.
struct AskedCall {
    ConnectionRecord *connection;
    uint32_t id;
    bool withdrawn;
};
AskedCall Asked;

void HandleVoiceRequest(ConnectionRecord *connection, const uint8_t *data, uint32_t length)
{
    uint32_t id;
    uint16_t config;
    if (!ParseVoiceRequest(data, length, &id, &config))
        return;
    // A private copy, since the receive buffer may be reused while the dialog runs, and the
    // request is needed again when the window is created.
    uint8_t request[VOICE_REQUEST_SIZE];
    std::memcpy(request, data, sizeof(request));
    if (VoiceCall) {
        SendInbandNack(connection, id, NACK_VOICE_BUSY);
        return;
    }
    if (waveOutGetNumDevs() == 0) {
        SendInbandNack(connection, id, NACK_VOICE_CANNOT_START);
        return;
    }
    // One question at a time; a second caller hears "busy" and does not get a dialog of its own.
    if (CountPendingDialogs(VoiceRequestList) > 0) {
        SendInbandNack(connection, id, NACK_VOICE_BUSY);
        return;
    }
    // Mode 2 refuses without asking the user.
    if (VoiceRequestMode == 2) {
        SendInbandNack(connection, id, NACK_VOICE_REFUSED);
        return;
    }
    // The notice before the dialog runs a message loop in which another
    // request may be asked: each keeps its own.
    AskedCall outer = Asked;
    Asked = {connection, id, false};
    // Kept to recognise the connection after the dialog: the record may have been freed and its
    // address given to a new connection, which would have another window.
    HWND window = connection->window;
    int accepted = AskVoiceRequest(MainWindow, connection);
    bool withdrawn = Asked.withdrawn;
    Asked = outer;
    if (!IsConnectionOf(connection, window))
        return;
    // Tested before the answer, because a withdrawal closes the dialog with 0, which looks like a
    // No. No refusal is sent, as the caller has stopped waiting.
    if (withdrawn) {
        ConnectionStatus("Voice connection request withdrawn by remote host %s.", connection->host);
        return;
    }
    if (!accepted) {
        SendInbandNack(connection, id, NACK_VOICE_REFUSED);
        return;
    }
    // Another call may have begun while the dialog was up.
    if (VoiceCall) {
        SendInbandNack(connection, id, NACK_VOICE_BUSY);
        return;
    }
    SOCKET socket;
    if (CreateBoundSocket(&socket, SOCK_DGRAM, htonl(INADDR_ANY), htons(VOICE_PORT))) {
        SendInbandNack(connection, id, NACK_VOICE_CANNOT_START);
        return;
    }
    // The window owns the socket from here, also when it fails.
    if (!CreateVoiceWindow(MainWindow, VOICE_KIND_ANSWERER, request, socket, connection)) {
        // The failed creation may have shown boxes, during which the peer can have disconnected.
        if (IsConnectionListed(connection))
            SendInbandNack(connection, id, NACK_VOICE_CANNOT_START);
        return;
    }
    VoiceSession *s = VoiceCall;
    if (!s || !IsConnectionListed(connection))
        return;
    if (WSAAsyncSelect(s->socket, s->window, UM_SOCKETEVENT, VOICE_SOCKET_EVENTS) == SOCKET_ERROR) {
        EndVoiceCall();
        SendInbandNack(connection, id, NACK_VOICE_CANNOT_START);
        return;
    }
    ConnectVoiceSocket(s->socket, connection);
    // Marks the short time in which the answer is being sent; a teardown in this state closes the
    // socket hard. Once the answer is out, the state returns to connected.
    s->state = VOICE_STATE_ANSWERING;
    if (!SendInbandPort(connection, id, (uint16_t)VoiceConfig)) {
        EndVoiceCall();
        if (IsConnectionListed(connection))
            SendInbandNack(connection, id, NACK_VOICE_CANNOT_START);
        return;
    }
    s->state = VOICE_STATE_CONNECTED;
    if (connection->version >= PEER_VERSION_LOWRES_HEADER)
        SendLowResHeader(connection);
}

void HandleVoiceEnd(ConnectionRecord *connection, const uint8_t *data, uint32_t length)
{
    uint32_t id;
    VoiceSession *s = VoiceCall;
    if (!ParseVoiceEnd(data, length, &id))
        return;
    // A caller that gave up while its request was still being asked: the
    // dialog ends, and no call is begun for nobody.
    if (Asked.connection == connection && Asked.id == id && !Asked.withdrawn) {
        // Noted before the dialog is closed, so that HandleVoiceRequest can tell withdrawal from
        // refusal. If the dialog is not up yet, there is nothing to close and the flag alone stops
        // the call.
        Asked.withdrawn = true;
        for (PendingDialog *e = VoiceRequestList; e; e = e->next)
            if (e->request == connection && e->dialog)
                EndDialog(e->dialog, 0);
        return;
    }
    // Connection and id both have to match, so a late end record of an earlier call does not cut
    // off the present one.
    if (!s || s->connection != connection || s->id != id)
        return;
    ConnectionStatus("Remote host %s closed voice data connection.", connection->host);
    EndVoiceCall();
}

} // namespace

BOOL HandleVoiceRecord(ConnectionRecord *record, const uint8_t *word, const uint8_t *data, uint32_t length)
{
    if (!record || !word || !data)
        return TRUE;
    if (std::memcmp(word, "VUDP", 4) == 0)
        HandleVoiceRequest(record, data, length);
    else if (std::memcmp(word, "VEND", 4) == 0)
        HandleVoiceEnd(record, data, length);
    else if (std::memcmp(word, "VXHD", 4) == 0)
        HandleLowResHeader(record, data, length);
    else if (std::memcmp(word, "VHAK", 4) == 0) {
        // Only the call's own peer can say it reads our frames.
        if (VoiceCall && VoiceCall->connection == record)
            LowResHeaderAcked |= 1;
    } else if (std::memcmp(word, "VOIC", 4) == 0)
        RefuseOldVoiceRecord(record, data, length);
    // The handlers can run dialogs in which the connection closes. FALSE tells the caller that the
    // record is gone and must not be touched.
    return IsConnectionListed(record);
}

BOOL HandleVoiceReply(ConnectionRecord *record, bool nack, uint32_t id, uint32_t value)
{
    VoiceSession *s = VoiceCall;
    // FALSE means the reply is not for this call. A reply that comes after the time-out or after
    // an earlier answer also ends here, because the state is no longer "requested".
    if (!s || !(s->state & VOICE_STATE_REQUESTED) || s->id != id || s->connection != record)
        return FALSE;
    uint32_t serial = VoiceCallSerial;
    if (nack) {
        if (value == NACK_VOICE_BUSY)
            ConnectionStatus("Remote host %s voice transfer service busy.", record->host);
        else if (value == NACK_VOICE_CANNOT_START)
            ConnectionStatus("Remote host %s unable to start voice transfer service.", record->host);
        else
            ConnectionStatus("Voice connection declined by remote host %s.", record->host);
        EndVoiceCall();
        return TRUE;
    }
    ConnectionStatus("Voice connection accepted by %s@%s.", record->user, record->host);
    s->state = VOICE_STATE_CONNECTED;
    // Asking again makes Winsock report data or send space that is already there, so events
    // dropped before the acceptance are not lost.
    if (WSAAsyncSelect(s->socket, s->window, UM_SOCKETEVENT, VOICE_SOCKET_EVENTS) == SOCKET_ERROR) {
        int err = WSAGetLastError();
        CallBox(MainWindow, "Cannot initiate connection with remote host %s, error %d: %s", record->host, err,
                WinsockErrorText(err));
        if (SameCall(serial))
            EndVoiceCall();
        return TRUE;
    }
    if (!OpenCallPanel(s->window)) {
        CallBox(MainWindow, "Error initiating voice control interface.");
        if (SameCall(serial))
            EndVoiceCall();
        return TRUE;
    }
    // The connection is looked up again before its version is read, in case it went away while the
    // panel was being opened.
    if (IsConnectionListed(record) && record->version >= PEER_VERSION_LOWRES_HEADER)
        SendLowResHeader(record);
    // Speech recorded while the answer was awaited goes out now.
    PostVoiceSendKick();
    return TRUE;
}

// With the connection set to null, PeerHost gives an empty string and a hang-up sends no end
// record.
void EndVoiceOf(ConnectionRecord *record)
{
    if (VoiceCall && record && VoiceCall->connection == record) {
        // The record is freed right after this; an end that waits for a
        // box must not reach it.
        VoiceCall->connection = nullptr;
        EndVoiceCall();
    }
}
