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
// Callers test first that no voice call holds the wave devices.
int SpeakText(SpeechRecord *context, const char *text);

// True while a phrase is being spoken: sound effects stay silent then.
BOOL SpeechIsSpeaking();

// The class of the hidden window the engine tells of each phrase's end.
BOOL RegisterSpeechHandlerClass();
