// The speech driver, as the main window reaches it.
#pragma once

#include <windows.h>

struct SpeechRecord;

// The one speech context, none when speech is unavailable or closed.
extern SpeechRecord *SpeechContext;

// The new context, or none when speech is unavailable.
SpeechRecord *OpenTextToSpeech(HWND mainWindow);
void CloseTextToSpeech(SpeechRecord *context);
void ConfigureTextToSpeech(SpeechRecord *context);

// Hands a text to the speech engine; 0 when there is no engine or it failed.
int SpeakText(SpeechRecord *context, const char *text);
