// An engine for the speech driver's tests: it records every call, says
// nothing, and ends a phrase only when the test says so (by the message the
// driver asked for, as the real engine does from its thread).
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/globals.h"
#include "base/helpers.h"
#include "base/settings.h"
#include "media/speech_control.h"
#include "media/speech_driver.h"
#include "media/speech_xygraph.h"
#include "shell/classes.h"

namespace speech_test {

// Stands in for the speech engine behind the same table of calls, so the driver can run without
// the library, a thread or sound. The functions in FakeCalls share one FakeEngine through the
// global Fake, which SpeechWorld sets before a test opens the driver and clears only after the
// driver is closed. A test sets the result fields to make a call fail, then reads what was
// recorded. A phrase stays unfinished until EndFakePhrase posts the message the driver registered
// through FakeSetParameter.
struct FakeEngine {
    SpeechEngineHandle head; // status first, as the driver expects
    std::vector<std::string> calls;
    std::vector<std::string> spoken; // phonetics given to SpeakPhonetics, in order
    std::string openedFont;
    // -1 means that the driver has not set the value yet.
    int pitch = -1, speed = -1;
    HWND notify = nullptr;
    UINT message = 0;
    bool openFails = false;
    int statusAfterOpen = 0;
    // A negative value makes FakeSpeak refuse the phrase, which then does not enter spoken.
    int speakResult = 0;
    int freeResult = 0;
    // Buffers handed out and not yet freed; it is back at 0 when the driver has released them all.
    int livePhonetics = 0;
};

// The calls use this without a null check, so it must be set whenever the driver may call.
inline FakeEngine *Fake;

inline SpeechEngineHandle *WINAPI FakeOpen(HWND, int mode, const char *font)
{
    // Recorded before the failure check, so a refused opening also shows up in calls.
    Fake->calls.push_back("OpenSpeech " + std::to_string(mode) + " " + font);
    Fake->openedFont = font;
    if (Fake->openFails)
        return nullptr;
    Fake->head.status = Fake->statusAfterOpen;
    // The handle is a member of the fake itself and lives exactly as long; FakeClose has nothing
    // to free.
    return &Fake->head;
}
inline int WINAPI FakeStatus(SpeechEngineHandle *h)
{
    return h->status;
}
inline int WINAPI FakeSetParameter(SpeechEngineHandle *, int number, LONG_PTR value)
{
    // Only the number is recorded, not the value, so Count finds the call whatever was set.
    Fake->calls.push_back("SetSpeechParameter " + std::to_string(number));
    if (number == SPEECH_PARAM_PITCH)
        Fake->pitch = (int)value;
    else if (number == SPEECH_PARAM_SPEED)
        Fake->speed = (int)value;
    else if (number == SPEECH_PARAM_WINDOW)
        Fake->notify = (HWND)value;
    else if (number == SPEECH_PARAM_MESSAGE)
        Fake->message = (UINT)value;
    return 0;
}
inline void *WINAPI FakeToPhonetics(SpeechEngineHandle *, const char *text, int)
{
    Fake->calls.push_back(std::string("TextToPhonetics ") + text);
    // Skips the leading spaces and looks at what follows: "   " and "" both end there and give no
    // buffer, while "  a" does.
    if (text[std::strspn(text, " ")] == '\0')
        return nullptr;
    Fake->livePhonetics++;
    return new std::string(text);
}
inline int WINAPI FakeSpeak(SpeechEngineHandle *, void *phonetics)
{
    Fake->calls.push_back("SpeakPhonetics");
    if (Fake->speakResult >= 0)
        Fake->spoken.push_back(*(std::string *)phonetics);
    return Fake->speakResult;
}
inline int WINAPI FakeFree(void *phonetics)
{
    Fake->calls.push_back("FreePhoneticsBuffer");
    if (!phonetics)
        return -1;
    // A failed release leaves the buffer and the count as they were, so the driver can try again
    // with the same pointer.
    if (Fake->freeResult < 0)
        return Fake->freeResult;
    Fake->livePhonetics--;
    delete (std::string *)phonetics;
    return 0;
}
inline int WINAPI FakeAbort(SpeechEngineHandle *)
{
    Fake->calls.push_back("AbortPhrase");
    return 0;
}
inline int WINAPI FakeResume(SpeechEngineHandle *)
{
    Fake->calls.push_back("ResumeSpeech");
    return 0;
}
inline int WINAPI FakeChange(SpeechEngineHandle *, int mode, const char *font)
{
    Fake->calls.push_back("ChangeSpeech " + std::to_string(mode) + " " + font);
    return 0;
}
inline int WINAPI FakeClose(SpeechEngineHandle *)
{
    Fake->calls.push_back("CloseSpeech");
    return 0;
}

// The entries are matched by position, so their order must follow the members of
// SpeechEngineCalls.
inline const SpeechEngineCalls FakeCalls = {FakeOpen,  FakeStatus, FakeSetParameter, FakeToPhonetics, FakeSpeak,
                                            FakeFree,  FakeAbort,  FakeResume,       FakeChange,      FakeClose};

// The engine's end of the phrase, delivered like the real one's.
inline void EndFakePhrase(FakeEngine *engine)
{
    // Fails the test when the driver has not registered a window; otherwise the message would be
    // posted to the thread and reach no window procedure.
    ASSERT_NE(nullptr, engine->notify);
    PostMessageA(engine->notify, engine->message, 0, 0);
    MSG m;
    // Takes only this window's messages and at most ten, so a handler that keeps posting cannot
    // hang the test.
    for (int i = 0; i < 10 && PeekMessageA(&m, engine->notify, 0, 0, PM_REMOVE); i++)
        DispatchMessageA(&m);
}

// A main window, the records start-up makes, a settings file of the test's
// own and the fake engine.
class SpeechWorld : public testing::Test {
protected:
    void SetUp() override
    {
        AppInstance = GetModuleHandleA(nullptr);
        RegisterSpeechHandlerClass();
        RegisterXyGraphClass();
        ResStringRing = (char *)AllocGlobalMem(RES_STRING_SLOTS * RES_STRING_SLOT_SIZE);
        Settings = (SettingsBlock *)AllocGlobalMem(sizeof(SettingsBlock));
        ASSERT_TRUE(ResStringRing && Settings);
        char temp[MAX_PATH];
        GetTempPathA(sizeof(temp), temp);
        iniPath = std::string(temp) + "speechtest" + std::to_string(GetCurrentProcessId()) + ".ini";
        DeleteFileA(iniPath.c_str());
        // Points the settings at a file of this process, so the user's own settings are neither
        // read nor changed.
        lstrcpyA(Settings->IniPath, iniPath.c_str());
        WNDCLASSA wc = {};
        wc.lpfnWndProc = DefWindowProcA;
        wc.hInstance = AppInstance;
        wc.lpszClassName = "SpeechTestMain";
        RegisterClassA(&wc);
        owner = CreateWindowA("SpeechTestMain", "", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, nullptr,
                              AppInstance, nullptr);
        ASSERT_NE(nullptr, owner);
        fake = new FakeEngine();
        Fake = fake;
    }
    void TearDown() override
    {
        // Closing calls into the fake engine, so it has to come before Fake is cleared and the
        // object deleted.
        if (SpeechContext)
            CloseTextToSpeech(SpeechContext);
        SpeechContext = nullptr;
        DestroyWindow(owner);
        MSG m;
        // Discards leftover messages without dispatching them, so that a late one does not reach
        // the next test.
        for (int i = 0; i < 1000 && PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE); i++) {
        }
        Fake = nullptr;
        delete fake;
        DeleteFileA(iniPath.c_str());
        FreeGlobalMem(&Settings);
        FreeGlobalMem(&ResStringRing);
    }

    // Opens the driver on the fake engine as the main window's creation does.
    SpeechRecord *Open()
    {
        // Kept in the global as well, which is how TearDown finds the driver to close.
        SpeechContext = OpenTextToSpeechWith(owner, &FakeCalls);
        return SpeechContext;
    }

    void EndPhrase() { EndFakePhrase(fake); }

    void WriteKey(const char *key, const char *value)
    {
        WritePrivateProfileStringA("Mirvak", key, value, iniPath.c_str());
    }
    std::string ReadKey(const char *key)
    {
        char value[256];
        // The default tells a key that is missing from one that is present but empty.
        GetPrivateProfileStringA("Mirvak", key, "<none>", value, sizeof(value), iniPath.c_str());
        return value;
    }

    int Count(const std::string &call) const
    {
        int n = 0;
        // Compares the whole recorded string, arguments included; each match adds 1.
        for (const std::string &c : fake->calls)
            n += c == call;
        return n;
    }

    HWND owner = nullptr;
    FakeEngine *fake = nullptr;
    std::string iniPath;
};

} // namespace speech_test
