// The interface of the text-to-speech engine FBVSPCH.DLL: the ten calls the
// speech driver makes, all WINAPI with undecorated export names.  The
// driver binds them when it opens, so a computer without the engine runs
// without speech instead of refusing to start.
#pragma once

#include <windows.h>

#include <cstdint>

// The engine's handle points at its own record, whose first field is the
// status word; the driver clears it after an error so the engine can go on.
struct SpeechEngineHandle {
    int32_t status;
};

enum {
    SPEECH_FONT_MODE = 8,       // the value OpenSpeech and ChangeSpeech are given
    SPEECH_PARAM_PITCH = 2,
    SPEECH_PARAM_SPEED = 3,
    SPEECH_PARAM_WINDOW = 4,    // window told at the end of each phrase
    SPEECH_PARAM_MESSAGE = 5,   // the message posted there
    SPEECH_ERROR_HIGH = -100,   // SpeechStatus from -199 to -100: in error
    SPEECH_ERROR_LOW = -199,
};

// The engine's name beside the program.
#define SPEECH_ENGINE_DLL "FBVSPCH.DLL"
// The registry key under HKEY_LOCAL_MACHINE whose subkeys are the engine's
// voice fonts, each with a string value "Description".
#define SPEECH_FONTS_KEY "Software\\FirstByte\\ProVoice\\SpeechFonts"
#define SPEECH_DEFAULT_FONT "EM32_1K8"

typedef SpeechEngineHandle *(WINAPI *OpenSpeechFn)(HWND owner, int mode, const char *font);
typedef int(WINAPI *SpeechStatusFn)(SpeechEngineHandle *handle);
typedef int(WINAPI *SetSpeechParameterFn)(SpeechEngineHandle *handle, int number, LONG_PTR value);
typedef void *(WINAPI *TextToPhoneticsFn)(SpeechEngineHandle *handle, const char *text, int flags);
typedef int(WINAPI *SpeakPhoneticsFn)(SpeechEngineHandle *handle, void *phonetics);
typedef int(WINAPI *FreePhoneticsBufferFn)(void *phonetics);
typedef int(WINAPI *AbortPhraseFn)(SpeechEngineHandle *handle);
typedef int(WINAPI *ResumeSpeechFn)(SpeechEngineHandle *handle);
typedef int(WINAPI *ChangeSpeechFn)(SpeechEngineHandle *handle, int mode, const char *font);
typedef int(WINAPI *CloseSpeechFn)(SpeechEngineHandle *handle);

// The bound calls; every one is set or the engine is not used.
struct SpeechEngineCalls {
    OpenSpeechFn OpenSpeech;
    SpeechStatusFn SpeechStatus;
    SetSpeechParameterFn SetSpeechParameter;
    TextToPhoneticsFn TextToPhonetics;
    SpeakPhoneticsFn SpeakPhonetics;
    FreePhoneticsBufferFn FreePhoneticsBuffer;
    AbortPhraseFn AbortPhrase;
    ResumeSpeechFn ResumeSpeech;
    ChangeSpeechFn ChangeSpeech;
    CloseSpeechFn CloseSpeech;
};

// Binds the ten calls from a loaded engine library; false unless every one
// is there.
inline bool BindSpeechEngineCalls(HMODULE lib, SpeechEngineCalls *calls)
{
    calls->OpenSpeech = (OpenSpeechFn)(void *)GetProcAddress(lib, "OpenSpeech");
    calls->SpeechStatus = (SpeechStatusFn)(void *)GetProcAddress(lib, "SpeechStatus");
    calls->SetSpeechParameter = (SetSpeechParameterFn)(void *)GetProcAddress(lib, "SetSpeechParameter");
    calls->TextToPhonetics = (TextToPhoneticsFn)(void *)GetProcAddress(lib, "TextToPhonetics");
    calls->SpeakPhonetics = (SpeakPhoneticsFn)(void *)GetProcAddress(lib, "SpeakPhonetics");
    calls->FreePhoneticsBuffer = (FreePhoneticsBufferFn)(void *)GetProcAddress(lib, "FreePhoneticsBuffer");
    calls->AbortPhrase = (AbortPhraseFn)(void *)GetProcAddress(lib, "AbortPhrase");
    calls->ResumeSpeech = (ResumeSpeechFn)(void *)GetProcAddress(lib, "ResumeSpeech");
    calls->ChangeSpeech = (ChangeSpeechFn)(void *)GetProcAddress(lib, "ChangeSpeech");
    calls->CloseSpeech = (CloseSpeechFn)(void *)GetProcAddress(lib, "CloseSpeech");
    return calls->OpenSpeech && calls->SpeechStatus && calls->SetSpeechParameter && calls->TextToPhonetics &&
           calls->SpeakPhonetics && calls->FreePhoneticsBuffer && calls->AbortPhrase && calls->ResumeSpeech &&
           calls->ChangeSpeech && calls->CloseSpeech;
}
