// The voice call, as the main window reaches it.
#include "voice/voice.h"

VoiceSession *VoiceCall;

HWND VoiceWindowOf(VoiceSession *call)
{
    // placeholder: the voice session comes with the voice subsystem
    (void)call;
    return nullptr;
}

int CreateVoiceWindow(HWND parent, int kind, void *request, SOCKET socket, ConnectionRecord *connection)
{
    // placeholder: voice calls come with the voice subsystem
    (void)parent, (void)kind, (void)request, (void)socket, (void)connection;
    return 0;
}

void ShowVoiceSpeedNotice(HWND owner)
{
    // placeholder: the line-speed notice comes with the voice subsystem
    (void)owner;
}

void DoVoiceConfigDialog(HWND owner)
{
    // placeholder: the Voice Configuration dialog comes with the voice subsystem
    (void)owner;
}

int TakeVoiceConnectBack(SOCKET socket, uint32_t id, uint32_t callerAddress)
{
    // placeholder: voice calls come with the voice subsystem
    (void)socket, (void)id, (void)callerAddress;
    return 0;
}

BOOL HandleVoiceRecord(ConnectionRecord *record, const uint8_t *word, const uint8_t *data, uint32_t length)
{
    // placeholder: voice records come with the voice subsystem
    (void)record, (void)word, (void)data, (void)length;
    return TRUE;
}

BOOL HandleVoiceReply(ConnectionRecord *record, bool nack, uint32_t id, uint32_t value)
{
    // placeholder: voice replies come with the voice subsystem
    (void)record, (void)nack, (void)id, (void)value;
    return FALSE;
}

void EndVoiceOf(ConnectionRecord *record)
{
    // placeholder: voice calls come with the voice subsystem
    (void)record;
}
