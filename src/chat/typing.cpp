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
#include "chat/text_pane.h"

TextRecord *LocalTextRecord;

namespace {

BOOL TakesTypedText(const ConnectionRecord *c)
{
    if (c->state & CONN_ANSWERING)
        return FALSE;
    return !PrivateChatPeer || c == PrivateChatPeer;
}

// Each peer gets the byte at once: there is no line to wait for.  A byte
// that does not fit is lost for that peer alone.
void SendTypedByte(uint8_t byte)
{
    for (ConnectionRecord *c = ConnectionList; c; c = c->next) {
        if (!TakesTypedText(c) || !c->sendQueue)
            continue;
        QueueTypedByte((uint8_t *)c->sendQueue, c->sendCapacity, &c->sendUsed, byte);
        PostSendKick(c->window, c->socket);
    }
}

} // namespace

void LocalOnChar(HWND pane, uint8_t byte, int repeat)
{
    TextRecord *t = LocalTextRecord;
    if (!t)
        return;
    for (int i = 0; i < repeat; i++) {
        // A replay or a TAB's spaces are the pane's own business.
        const BOOL typed = t->flags == 0;
        if (typed)
            SendTypedByte(byte);
        if (byte == TEXT_ESC && typed) {
            ClearLocalPane();
            continue;
        }
        TextPaneOnChar(pane, t, byte, 1, nullptr, nullptr);
    }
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
