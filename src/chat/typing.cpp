// The local typing pane's text and what it sends to the peers.
#include "chat/typing.h"

#include "base/core/colors.h"
#include "base/globals.h"
#include "base/settings.h"
#include "chat/connection.h"
#include "chat/connection_state.h"
#include "chat/core/stream.h"
#include "chat/core/text_record.h"
#include "chat/inband.h"
#include "chat/private_chat.h"
#include "chat/remote_wnd.h"
#include "chat/text_pane.h"

TextRecord *LocalTextRecord;

namespace {

// What is typed is queued, sent and drawn in pieces of this size: a paste
// longer than a peer's queue goes out piece by piece, each emptying the
// queue into the socket before the next fills it.
const size_t kTypedPiece = 256;

BOOL TakesTypedText(const ConnectionRecord *c)
{
    if (c->state & CONN_ANSWERING)
        return FALSE;
    return !PrivateChatPeer || c == PrivateChatPeer;
}

// Each peer's queue takes the bytes one by one: a byte that does not fit
// is lost for that peer alone.
void QueueTypedBytes(const uint8_t *bytes, size_t count)
{
    for (ConnectionRecord *c = ConnectionList; c; c = c->next) {
        if (!TakesTypedText(c) || !c->sendQueue)
            continue;
        for (size_t i = 0; i < count; i++)
            QueueTypedByte((uint8_t *)c->sendQueue, c->sendCapacity, &c->sendUsed, bytes[i]);
    }
}

// There is no line to wait for: what was typed goes to each peer at once,
// in one send however many keys it holds.  A connection still being set up
// keeps the bytes until it is accepted, and one whose socket is busy until
// its write notification; so do all of them while a macro types, whose
// characters go out together once it has finished.
void SendTypedQueues(bool now)
{
    bool sent = false;
    for (ConnectionRecord *c = ConnectionList; c; c = c->next) {
        if (!TakesTypedText(c) || !c->sendQueue)
            continue;
        if (now && SendQueueNow(c))
            sent = true;
        else
            PostSendKick(c->window, c->socket);
    }
    if (sent)
        ShowSendActivity();
}

// The pane draws a piece as its bytes one by one; an ESC clears it.
void DrawTyped(HWND pane, const uint8_t *bytes, size_t count)
{
    size_t start = 0;
    for (size_t i = 0; i <= count; i++) {
        if (i < count && bytes[i] != TEXT_ESC)
            continue;
        if (!LocalTextRecord)
            return;
        if (i - start == 1)
            TextPaneOnChar(pane, LocalTextRecord, bytes[start], 1, nullptr, nullptr);
        else if (i > start)
            TextPaneOnText(pane, LocalTextRecord, bytes + start, i - start, nullptr, nullptr);
        if (i < count)
            ClearLocalPane();
        start = i + 1;
    }
}

// The peers first: drawing can wait for them, they should not wait for
// the drawing.
void SendTyped(HWND pane, const uint8_t *bytes, size_t count)
{
    QueueTypedBytes(bytes, count);
    SendTypedQueues(true);
    DrawTyped(pane, bytes, count);
}

// Adds a key's bytes to the piece; a full piece goes out at once, so that
// only what a peer's socket itself refuses can be lost of a long paste.
void AddTyped(HWND pane, uint8_t (&piece)[kTypedPiece], size_t *used, uint8_t byte, int repeat)
{
    for (int i = 0; i < repeat; i++) {
        if (*used == kTypedPiece) {
            SendTyped(pane, piece, *used);
            *used = 0;
        }
        piece[(*used)++] = byte;
    }
}

// The next character message posted to the pane, when it is the first
// message waiting for this thread: the characters of a paste wait there
// one behind the other.  Anything else waiting first stops the taking, so
// nothing typed overtakes what came before it.  Sent messages are left
// for the message loop.
bool TakeWaitingChar(HWND pane, uint8_t *byte, int *repeat)
{
    const UINT flags = PM_NOYIELD | PM_QS_POSTMESSAGE;
    MSG m;
    if (!PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE | flags) || m.hwnd != pane || m.message != WM_CHAR)
        return false;
    if (!PeekMessageA(&m, pane, WM_CHAR, WM_CHAR, PM_REMOVE | flags))
        return false;
    *byte = (uint8_t)m.wParam;
    *repeat = LOWORD(m.lParam);
    return true;
}

} // namespace

void LocalOnChar(HWND pane, uint8_t byte, int repeat)
{
    TextRecord *t = LocalTextRecord;
    if (!t)
        return;
    // A replay or a TAB's spaces are the pane's own business.
    if (t->flags != 0) {
        for (int i = 0; i < repeat; i++)
            TextPaneOnChar(pane, t, byte, 1, nullptr, nullptr);
        return;
    }
    uint8_t piece[kTypedPiece];
    size_t used = 0;
    AddTyped(pane, piece, &used, byte, repeat);
    // While a macro types, its characters go out together once it has
    // finished, and those waiting behind the key that played it come after
    // the macro's.
    if (GetWindowLongPtrA(pane, GWLP_USERDATA) != 0) {
        QueueTypedBytes(piece, used);
        SendTypedQueues(false);
        DrawTyped(pane, piece, used);
        return;
    }
    // The key itself leaves before any look into the queue: each look is a
    // trip to the system, and a single key typed has nothing behind it.
    SendTyped(pane, piece, used);
    if (!(HIWORD(GetQueueStatus(QS_POSTMESSAGE)) & QS_POSTMESSAGE))
        return;
    used = 0;
    while (TakeWaitingChar(pane, &byte, &repeat))
        AddTyped(pane, piece, &used, byte, repeat);
    if (used)
        SendTyped(pane, piece, used);
}

void ClearLocalPane()
{
    if (!LocalWindow || !LocalTextRecord)
        return;
    ClearTextPane(LocalWindow, LocalTextRecord, LocalTextRecord->colour);
    ScrollTextPaneTo(LocalWindow, LocalTextRecord, 0);
    InvalidateRect(LocalWindow, nullptr, FALSE);
}

void SetLocalBufferSize(uint32_t bytes)
{
    if (bytes != LocalBufferSize && LocalWindow && LocalTextRecord &&
        ReplaceTextBuffers(LocalTextRecord, bytes)) {
        ClearLocalPane();
        RelayoutTextPane(LocalWindow, LocalTextRecord);
    }
    LocalBufferSize = bytes;
}

void SetLocalPaneColor(uint8_t color)
{
    if (!LocalTextRecord)
        return;
    LocalTextRecord->colour = color;
    AppendColorCode(LocalTextRecord);
}

uint8_t GetLocalPaneColor()
{
    return LocalTextRecord ? LocalTextRecord->colour : (uint8_t)START_TEXT_COLOR;
}

uint8_t GetLocalPaneBaseColor()
{
    return LocalTextRecord ? TextBaseColor(LocalTextRecord) : (uint8_t)START_TEXT_COLOR;
}
