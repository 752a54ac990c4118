// What the voice call hands the chat connection: its in-band records and
// replies, its connect-back, the peer bar's Voice button, and the end of a
// request or call bound to a connection that goes.  Also the call's step of
// the one-second tick.
#include "voice/voice.h"

#include <mmsystem.h>

#include "base/base_res.h"
#include "base/globals.h"
#include "base/messages.h"
#include "base/request_lists.h"
#include "base/settings.h"
#include "base/tick_steps.h"
#include "base/toolbar.h"
#include "chat/connection.h"
#include "chat/transport.h"

namespace {

BOOL VoiceRecord(ConnectionRecord *record, const uint8_t *data, uint32_t length)
{
    return HandleVoiceRecord(record, data, data, length);
}

const InbandRoute kWords[] = {
    {"VOIC", VoiceRecord}, {"VUDP", VoiceRecord}, {"VEND", VoiceRecord},
    {"VXHD", VoiceRecord}, {"VHAK", VoiceRecord},
};

// The Voice button: hangs up the call there is, or calls the bar's peer.
void ToggleVoice(HWND window, ConnectionRecord *record)
{
    (void)window;
    if (VoiceCall) {
        HWND voice = VoiceWindowOf(VoiceCall);
        if (voice)
            SendMessageA(voice, UM_VOICEHANGUP, 0, 0);
        return;
    }
    CreateVoiceWindow(MainWindow, 128, nullptr, INVALID_SOCKET, record);
    if (VoiceSpeedMsg != 2)
        ShowVoiceSpeedNotice(MainWindow);
}

const PeerCommand kCommands[] = {
    {IDM_VOICE_CHAT, ToggleVoice},
};

void OnConnection(ConnectionEvent event, ConnectionRecord *record)
{
    switch (event) {
    case CONNECTION_CREATED: {
        // One call at a time, and only with a sound device.
        BOOL free = waveOutGetNumDevs() > 0 && VoiceCall == nullptr;
        for (ConnectionRecord *c = ConnectionList; c; c = c->next)
            if (c->bar)
                SendMessageA(c->bar, UM_TB_ENABLEBUTTON, IDM_VOICE_CHAT, free);
        break;
    }
    case CONNECTION_CLOSING:
        EndRequestDialogOf(VoiceRequestList, record);
        break;
    case CONNECTION_DESTROYED:
        EndVoiceOf(record);
        break;
    default:
        break;
    }
}

// The call's window counts its own timing on the relayed tick.
void VoiceOnTick(HWND mainWindow, UINT_PTR timerId)
{
    (void)mainWindow;
    if (VoiceCall)
        PostTick(VoiceWindowOf(VoiceCall), timerId);
}

} // namespace

void RegisterVoice()
{
    static ChatFeature feature;
    feature.words = kWords;
    feature.wordCount = sizeof(kWords) / sizeof(kWords[0]);
    feature.takeReply = HandleVoiceReply;
    feature.takeConnectBack = TakeVoiceConnectBack;
    feature.onConnection = OnConnection;
    feature.commands = kCommands;
    feature.commandCount = sizeof(kCommands) / sizeof(kCommands[0]);
    RegisterChatFeature(&feature);
    RegisterTickStep(VoiceOnTick);
}
