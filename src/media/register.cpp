// What the sound effects, macros and speech hand the chat connection: the
// sound and spoken-macro records, the peer bar's Sound button, the typing
// pane's F1 to F12, the speaking of peers' sentences, and their part of
// the program's end.  Also the player of the request alerts, and the sound
// panel's way out of the voice panel's.
#include "media/sounds.h"

#include "base/alert.h"
#include "base/base_res.h"
#include "base/globals.h"
#include "base/helpers.h"
#include "chat/connection.h"
#include "chat/peer_bar.h"
#include "chat/transport.h"
#include "media/macros.h"
#include "media/speech_control.h"
#include "voice/voice.h"

namespace {

BOOL SoundRecord(ConnectionRecord *record, const uint8_t *data, uint32_t length)
{
    HandleSoundRecord(data, length, record);
    return TRUE;
}

const InbandRoute kWords[] = {
    {"SOND", SoundRecord},
    {"MSPK", HandleMacroSpeakRecord},
};

// The Sound button: the peer is one of the sound targets while checked; the
// panel comes up to pick a sound.
void ToggleSoundTarget(HWND window, ConnectionRecord *record)
{
    (void)window;
    TogglePeerBarCheck(record, IDM_SOUND_BUTTON, &record->soundTarget);
    if (!record->soundTarget)
        return;
    if (SnapSoundWindow) {
        SetFocus(SnapSoundWindow);
        return;
    }
    SetAlwaysOnTop(MainWindow, 0, 0);
    ShowSnapSound(MainWindow);
}

const PeerCommand kCommands[] = {
    {IDM_SOUND_BUTTON, ToggleSoundTarget},
};

// A call has the sound device to itself: its peer's text is not spoken.
void SpeakSentence(const char *sentence)
{
    if (SpeechContext && !VoiceCall)
        SpeakText(SpeechContext, sentence);
}

void KeepOutOfVoicePanel(bool shown)
{
    if (!SnapSoundWindow)
        return;
    if (shown)
        HideSnapSoundWindows();
    else
        ShowSnapSoundWindows();
}

// The speech engine stops and closes, the sound panel and the macros go.
void OnShutdown(ShutdownStage stage)
{
    if (stage != SHUTDOWN_RELEASE)
        return;
    if (SpeechContext) {
        CloseTextToSpeech(SpeechContext);
        SpeechContext = nullptr;
    }
    if (SnapSoundWindow)
        DestroyWindow(SnapSoundWindow);
    FreeGlobalMem(&MacroTable);
}

} // namespace

void RegisterMedia()
{
    static ChatFeature feature;
    feature.words = kWords;
    feature.wordCount = sizeof(kWords) / sizeof(kWords[0]);
    feature.commands = kCommands;
    feature.commandCount = sizeof(kCommands) / sizeof(kCommands[0]);
    feature.playMacro = PlayMacro;
    feature.speakSentence = SpeakSentence;
    feature.onShutdown = OnShutdown;
    RegisterChatFeature(&feature);
    SetAlertPlayer(PlayAlertWave);
    SetVoicePanelListener(KeepOutOfVoicePanel);
}
