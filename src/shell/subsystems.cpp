// Registration of every subsystem with the chat connection and the tick.
#include "shell/subsystems.h"

#include "browser/cruise.h"
#include "chat/connection.h"
#include "conference/conference.h"
#include "directory/identity.h"
#include "media/sounds.h"
#include "transfer/transfer.h"
#include "voice/voice.h"
#include "whiteboard/whiteboard.h"

void RegisterSubsystems()
{
    RegisterChat();
    RegisterBrowser();
    RegisterDirectory();
    RegisterTransfer();
    RegisterVoice();
    RegisterWhiteboard();
    RegisterMedia();
    RegisterConference();
}
