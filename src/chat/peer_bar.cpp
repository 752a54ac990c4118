// The bar at the top of a chat window: the peer's buttons and the label
// that names the peer.
#include "chat/peer_bar.h"

#include "base/bars_res.h"
#include "base/base_res.h"
#include "base/core/toolbar_core.h"
#include "base/globals.h"
#include "base/toolbar.h"
#include "chat/connection.h"

namespace {

const uint8_t kOn = BUTTON_ENABLED;
const uint8_t kOff = 0;

// Each optional button is paired with a separator that has its own id and also starts hidden, so
// the two can be shown together; the fixed separators carry no id. The home page and picture
// buttons are already enabled while hidden, but the conference and profile buttons start disabled
// too, so showing them is not enough to make them usable.
const TbButton kPeerButtons[] = {
    TbMakeButton(0, IDM_DISCONNECT, IDS_TIP_HANG_UP, kOn),
    TbMakeSeparator(),
    TbMakeButton(3, IDM_SEND, IDS_TIP_SEND_FILE, kOn),
    TbMakeSeparator(),
    TbMakeButton(1, IDM_VOICE_CHAT, IDS_TIP_VOICE, kOff, BUTTON_CHECK),
    TbMakeSeparator(),
    TbMakeButton(4, IDM_PRIVATE_CHAT, IDS_TIP_PRIVATE, kOn, BUTTON_CHECK),
    TbMakeSeparator(),
    TbMakeButton(5, TBCMD_PEER_HOMEPAGE, IDS_TIP_HOMEPAGE, kOn | BUTTON_HIDDEN),
    TbMakeSeparator(TBCMD_SEP_HOMEPAGE, BUTTON_HIDDEN),
    TbMakeButton(6, TBCMD_PEER_PICTURE, IDS_TIP_PICTURE, kOn | BUTTON_HIDDEN),
    TbMakeSeparator(TBCMD_SEP_PICTURE, BUTTON_HIDDEN),
    TbMakeButton(2, TBCMD_PEER_CONFERENCE, IDS_TIP_CONFERENCE, BUTTON_HIDDEN),
    TbMakeSeparator(TBCMD_SEP_CONFERENCE, BUTTON_HIDDEN),
    TbMakeButton(7, TBCMD_PEER_PROFILE, IDS_TIP_PROFILE, BUTTON_HIDDEN),
    TbMakeSeparator(TBCMD_SEP_PROFILE, BUTTON_HIDDEN),
    TbMakeButton(8, IDM_HEAR_ALL, IDS_TIP_SPEECH, kOn, BUTTON_CHECK),
    TbMakeSeparator(),
    TbMakeButton(9, IDM_SOUND_BUTTON, IDS_TIP_SEND_SOUND, kOn, BUTTON_CHECK),
};

// A fixed text field into dst (size + 1 bytes), always NUL-ended.
void CopyField(char *dst, const char *field, size_t size)
{
    CopyMemory(dst, field, size);
    dst[size] = 0;
}

void PeerLabel(void *owner, char *text, int cap)
{
    // The names came from the peer: read no further than their fields.
    const ConnectionRecord *c = (const ConnectionRecord *)owner;
    // Each copy is one byte longer than its field, so a name that fills the field with no
    // terminator keeps all its characters and still ends properly.
    char user[sizeof(c->user) + 1], host[sizeof(c->host) + 1], handle[sizeof(c->handle) + 1];
    CopyField(user, c->user, sizeof(c->user));
    CopyField(host, c->host, sizeof(c->host));
    CopyField(handle, c->handle, sizeof(c->handle));
    PeerLabelText(c->flags, c->peerAddress, user, host, handle, text, (size_t)cap);
}

// A click on the label shows the peer another way.
void NextPeerLabel(void *owner)
{
    ConnectionRecord *c = (ConnectionRecord *)owner;
    // The same flags word also carries the PEER_FLAG bits of the stream code, so a label change
    // must leave those bits alone.
    c->flags = NextPeerLabelFlags(c->flags);
}

} // namespace

HWND CreateRemoteToolbar(HWND chatWindow, ConnectionRecord *record)
{
    TbParams params;
    // Members not assigned below stay zero or null.
    ZeroMemory(&params, sizeof(params));
    params.metrics = {17, 16, 17, 16, 16, 1, 1};
    // The toolbar hands this pointer back to PeerLabel and NextPeerLabel, so the record has to
    // outlive the bar.
    params.owner = record;
    params.labelText = PeerLabel;
    params.labelClicked = NextPeerLabel;
    return CreateToolbar(chatWindow, WS_VISIBLE, IDC_TOOLBAR, 10, AppInstance, IDB_PEER_TOOLBAR, kPeerButtons,
                         sizeof(kPeerButtons) / sizeof(kPeerButtons[0]), &params);
}

// Any nonzero value turns to 0 and 0 turns to 1, so the result is always a clean 0 or 1 for the
// check message.
void TogglePeerBarCheck(ConnectionRecord *record, int id, uint32_t *value)
{
    *value = *value ? 0 : 1;
    // The switch has already flipped by now; a record without a bar keeps the new value and only
    // the check mark is skipped.
    if (record->bar)
        SendMessageA(record->bar, UM_TB_CHECKBUTTON, id, *value);
}
