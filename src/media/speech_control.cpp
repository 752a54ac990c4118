// The speech driver, as the main window reaches it.
#include "media/speech_control.h"

SpeechRecord *SpeechContext;

SpeechRecord *OpenTextToSpeech(HWND mainWindow)
{
    // placeholder: the speech driver comes with the media subsystem
    (void)mainWindow;
    return nullptr;
}

void CloseTextToSpeech(SpeechRecord *context)
{
    // placeholder: the speech driver comes with the media subsystem
    (void)context;
}

void ConfigureTextToSpeech(SpeechRecord *context)
{
    // placeholder: the speech settings come with the media subsystem
    (void)context;
}

int SpeakText(SpeechRecord *context, const char *text)
{
    // placeholder: the speech engine comes with the media subsystem
    (void)context, (void)text;
    return 0;
}
