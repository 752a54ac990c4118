// The speech driver: texts handed over are cleaned, shaped and spoken one
// phrase at a time through the speech engine, which speaks on threads of
// its own and posts UM_SPEECHDONE to the hidden handler window at the end of
// each phrase; the next waiting text starts there.
#include "media/speech_control.h"

#include <cstring>

#include "base/core/shared.h"
#include "base/globals.h"
#include "base/helpers.h"
#include "base/messages.h"
#include "base/settings.h"
#include "media/core/speech_text.h"
#include "media/speech_driver.h"
#include "media/speech_res.h"

SpeechRecord *SpeechContext;

namespace {

const char kSample[] = "mirvak robot voice";

// The engine library's entry points, bound once: like an import table, the
// library stays loaded for the rest of the run.
const SpeechEngineCalls *BindSpeechEngine()
{
    static SpeechEngineCalls calls;
    static bool tried;
    static bool bound;
    if (tried)
        return bound ? &calls : nullptr;
    tried = true;
    HMODULE lib = LoadEngineLibrary(SPEECH_ENGINE_DLL);
    if (!lib)
        return nullptr;
    calls.OpenSpeech = (OpenSpeechFn)(void *)GetProcAddress(lib, "OpenSpeech");
    calls.SpeechStatus = (SpeechStatusFn)(void *)GetProcAddress(lib, "SpeechStatus");
    calls.SetSpeechParameter = (SetSpeechParameterFn)(void *)GetProcAddress(lib, "SetSpeechParameter");
    calls.TextToPhonetics = (TextToPhoneticsFn)(void *)GetProcAddress(lib, "TextToPhonetics");
    calls.SpeakPhonetics = (SpeakPhoneticsFn)(void *)GetProcAddress(lib, "SpeakPhonetics");
    calls.FreePhoneticsBuffer = (FreePhoneticsBufferFn)(void *)GetProcAddress(lib, "FreePhoneticsBuffer");
    calls.AbortPhrase = (AbortPhraseFn)(void *)GetProcAddress(lib, "AbortPhrase");
    calls.ResumeSpeech = (ResumeSpeechFn)(void *)GetProcAddress(lib, "ResumeSpeech");
    calls.ChangeSpeech = (ChangeSpeechFn)(void *)GetProcAddress(lib, "ChangeSpeech");
    calls.CloseSpeech = (CloseSpeechFn)(void *)GetProcAddress(lib, "CloseSpeech");
    bound = calls.OpenSpeech && calls.SpeechStatus && calls.SetSpeechParameter && calls.TextToPhonetics &&
            calls.SpeakPhonetics && calls.FreePhoneticsBuffer && calls.AbortPhrase && calls.ResumeSpeech &&
            calls.ChangeSpeech && calls.CloseSpeech;
    return bound ? &calls : nullptr;
}

// The engine error test.  An engine in error gets its status word cleared
// so that it can take the next phrase, and the picker of the speech
// settings must not keep the cursor caught in its plot.
bool EngineFailed(SpeechRecord *c)
{
    if (!c || !c->engine || !c->calls)
        return true;
    int status = c->calls->SpeechStatus(c->engine);
    if (status < SPEECH_ERROR_LOW || status > SPEECH_ERROR_HIGH)
        return false;
    ClipCursor(nullptr);
    c->engine->status = 0;
    return true;
}

// Frees the waiting texts and closes the queue.
void EmptySpeechQueue(SpeechRecord *c)
{
    for (char *&slot : c->queue)
        FreeGlobalMem(&slot);
    c->queueOpen = 0;
}

char *CopyForQueue(const char *text)
{
    size_t n = std::strlen(text);
    char *copy = (char *)AllocGlobalMem(n + 2);
    if (copy)
        std::memcpy(copy, text, n + 1);
    return copy;
}

void QueueSpeechText(SpeechRecord *c, const char *text)
{
    for (char *&slot : c->queue)
        if (!slot) {
            slot = CopyForQueue(text);
            return;
        }
    // A seventh text: the backlog is stale by now, so it goes and the
    // newest text is said next.
    EmptySpeechQueue(c);
    c->queueOpen = 1;
    c->queue[0] = CopyForQueue(text);
    c->calls->AbortPhrase(c->engine);
}

void ApplyPitchAndSpeed(SpeechRecord *c)
{
    c->calls->SetSpeechParameter(c->engine, SPEECH_PARAM_PITCH, c->pitch);
    c->calls->SetSpeechParameter(c->engine, SPEECH_PARAM_SPEED, c->speed);
}

} // namespace

SpeechRecord *OpenTextToSpeechWith(HWND mainWindow, const SpeechEngineCalls *calls)
{
    if (!calls)
        return nullptr;
    SpeechRecord *c = (SpeechRecord *)AllocGlobalMem(sizeof(SpeechRecord));
    if (!c)
        return nullptr;
    c->font = (char *)AllocGlobalMem(SPEECH_FONT_SIZE);
    if (!c->font) {
        FreeGlobalMem(&c);
        return nullptr;
    }
    c->calls = calls;
    const char *file = Settings->IniPath;
    ReadSettingText(file, "T2S_FONT32", "", c->font, SPEECH_FONT_SIZE);
    if (!c->font[0])
        CopyText(c->font, SPEECH_FONT_SIZE, SPEECH_DEFAULT_FONT);
    c->owner = mainWindow;
    c->queueOpen = 1;

    c->engine = calls->OpenSpeech(mainWindow, SPEECH_FONT_MODE, c->font);
    if (!c->engine || EngineFailed(c)) {
        CloseTextToSpeech(c);
        return nullptr;
    }
    c->handler = CreateWindowExA(0, "SpeechHandler", "", WS_POPUP, 0, 0, 0, 0, mainWindow, nullptr, AppInstance,
                                 nullptr);
    calls->SetSpeechParameter(c->engine, SPEECH_PARAM_WINDOW, (LONG_PTR)c->handler);
    calls->SetSpeechParameter(c->engine, SPEECH_PARAM_MESSAGE, UM_SPEECHDONE);
    // Without the window the engine could never say a phrase has ended,
    // and the driver would wait for ever after the first one.
    if (!c->handler || EngineFailed(c)) {
        CloseTextToSpeech(c);
        return nullptr;
    }
    int speed = (int)ReadSettingNumber(file, "T2S_SPEED", 6);
    int pitch = (int)ReadSettingNumber(file, "T2S_PITCH", 5);
    if (!SetPitchAndSpeed(c, pitch, speed, 0)) {
        CloseTextToSpeech(c);
        return nullptr;
    }
    return c;
}

SpeechRecord *OpenTextToSpeech(HWND mainWindow)
{
    return OpenTextToSpeechWith(mainWindow, BindSpeechEngine());
}

void CloseTextToSpeech(SpeechRecord *c)
{
    if (!c)
        return;
    c->owner = nullptr;
    FreeGlobalMem(&c->font);
    if (c->engine) {
        if (c->paused) {
            c->calls->ResumeSpeech(c->engine);
            c->paused = 0;
        }
        EmptySpeechQueue(c);
        if (c->speaking) {
            c->calls->AbortPhrase(c->engine);
            c->speaking = 0;
        }
        c->calls->CloseSpeech(c->engine);
        // The engine has stopped: the phrase it was given is no longer read.
        if (c->phonetics)
            c->calls->FreePhoneticsBuffer(c->phonetics);
        c->phonetics = nullptr;
    }
    c->engine = nullptr;
    if (c->handler && IsWindow(c->handler))
        DestroyWindow(c->handler);
    FreeGlobalMem(&c);
}

int SpeakText(SpeechRecord *c, const char *text)
{
    if (EngineFailed(c))
        return 0;
    if (!text || !text[0])
        return 1;
    if (c->speaking) {
        if (c->queueOpen)
            QueueSpeechText(c, text);
        return 1;
    }
    size_t n = std::strlen(text);
    char *copy = (char *)AllocGlobalMem(SpeechCopySize(n));
    if (!copy)
        return 1;
    std::memcpy(copy, text, n + 1);
    PrepareSpeechText(copy);
    c->phonetics = c->calls->TextToPhonetics(c->engine, copy, 0);
    FreeGlobalMem(&copy);
    if (EngineFailed(c))
        return 0;
    if (!c->phonetics)
        return 1;
    if (c->calls->SpeakPhonetics(c->engine, c->phonetics) < 0) {
        c->calls->FreePhoneticsBuffer(c->phonetics);
        c->phonetics = nullptr;
        return 0;
    }
    c->speaking = 1;
    return 1;
}

BOOL SpeechIsSpeaking()
{
    return SpeechContext && SpeechContext->speaking;
}

void SpeechPhraseDone()
{
    SpeechRecord *c = SpeechContext;
    if (!c || !c->calls)
        return;
    c->speaking = 0;
    if (c->calls->FreePhoneticsBuffer(c->phonetics) < 0)
        return;
    c->phonetics = nullptr;
    if (EngineFailed(c))
        return;
    if (c->parametersPending) {
        c->parametersPending = 0;
        ApplyPitchAndSpeed(c);
        SpeakText(c, kSample);
        return;
    }
    if (!c->queueOpen || !c->queue[0])
        return;
    SpeakText(c, c->queue[0]);
    FreeGlobalMem(&c->queue[0]);
    std::memmove(&c->queue[0], &c->queue[1], (SPEECH_QUEUE_SLOTS - 1) * sizeof(c->queue[0]));
    c->queue[SPEECH_QUEUE_SLOTS - 1] = nullptr;
}

int SetPitchAndSpeed(SpeechRecord *c, int pitch, int speed, int speakSample)
{
    if (!c || !c->engine)
        return 0;
    c->pitch = pitch;
    c->speed = speed;
    if (c->speaking) {
        // The engine takes new values only between phrases: stop this one,
        // and its end applies them and says the sample.
        c->parametersPending = 1;
        c->calls->AbortPhrase(c->engine);
        return EngineFailed(c) ? 0 : 1;
    }
    ApplyPitchAndSpeed(c);
    return speakSample ? SpeakText(c, kSample) : 1;
}

void ChangeVoiceFont(SpeechRecord *c, const char *font)
{
    if (!c || !c->engine || !font)
        return;
    if (!c->font)
        c->font = (char *)AllocGlobalMem(SPEECH_FONT_SIZE);
    if (!c->font)
        return;
    CopyText(c->font, SPEECH_FONT_SIZE, font);
    c->calls->ChangeSpeech(c->engine, SPEECH_FONT_MODE, c->font);
}

void AbortSpeech(SpeechRecord *c)
{
    if (c && c->engine)
        c->calls->AbortPhrase(c->engine);
}

void ConfigureTextToSpeech(SpeechRecord *c)
{
    if (!c || !c->engine) {
        MessageBoxA(MainWindow, LoadResString(IDS_T2S_ERROR), LoadResString(IDS_T2S_ERROR_CAPTION),
                    MB_ICONHAND);
        return;
    }
    EmptySpeechQueue(c);
    RunSpeechDialog(AppInstance, c, c->owner);
    // The dialog's loop runs everything else: the context may be gone.
    if (SpeechContext == c)
        c->queueOpen = 1;
}
