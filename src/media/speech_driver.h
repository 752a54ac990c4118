// The speech driver's record and the operations the speech settings dialog
// and the tests reach besides those of speech_control.h.
#pragma once

#include <windows.h>

#include <cstdint>

#include "media/speech_engine.h"

enum { SPEECH_QUEUE_SLOTS = 6, SPEECH_FONT_SIZE = 64 };

struct SpeechRecord {
    char *font;                       // 64-byte block: the voice font's key name
    HWND owner;                       // the main window
    SpeechEngineHandle *engine;       // 0: no engine
    int32_t paused;                   // nothing here sets it
    void *phonetics;                  // the phrase being spoken, the engine's
    char *queue[SPEECH_QUEUE_SLOTS];  // waiting texts, oldest first
    int32_t speaking;
    HWND handler;                     // the hidden "SpeechHandler" window
    int32_t parametersPending;
    int32_t queueOpen;
    int32_t pitch;
    int32_t speed;
    const SpeechEngineCalls *calls;   // the engine's bound entry points
};

// OpenTextToSpeech with the engine's calls given: the program passes those
// bound from the engine library, a test its own.
SpeechRecord *OpenTextToSpeechWith(HWND mainWindow, const SpeechEngineCalls *calls);

int SetPitchAndSpeed(SpeechRecord *context, int pitch, int speed, int speakSample);
void ChangeVoiceFont(SpeechRecord *context, const char *font);
void AbortSpeech(SpeechRecord *context);
// The end of a phrase, reported by the engine to the handler window.
void SpeechPhraseDone();

// Runs the Configure Text-to-Speech dialog; its result.
INT_PTR RunSpeechDialog(HINSTANCE instance, SpeechRecord *context, HWND owner);
