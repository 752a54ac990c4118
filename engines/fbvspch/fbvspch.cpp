// Stand-in text-to-speech engine with the interface of FBVSPCH.DLL.
//
// It does not make sound: a phrase "plays" for FBVSPCH_MS_PER_CHAR
// milliseconds a character (default 40, at least 150 ms a phrase) on the
// engine's own thread, which then posts the end-of-phrase message, also
// after AbortPhrase.  Every call that matters is written as one line to a
// log: the file that FBVSPCH_LOG names, else FBVSPCH.LOG beside this DLL.
// Fields are separated by TABs:
//   OPEN <font>            CHANGE <font>        CLOSE
//   SPEAK <font> <pitch> <speed> <text>    (when the phrase starts)
//   DONE <text> / ABORTED <text>           (when it ends)
//   ABORT                  RESUME
// FBVSPCH_FAIL=open makes OpenSpeech fail, as on a computer where the
// engine is broken.  The engine lists its voice fonts under the registry key
// the program reads, adding them the first time it opens if none are there.
#include <windows.h>

#include <cstdarg>
#include <initializer_list>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "media/speech_engine.h"

namespace {

struct Engine {
    SpeechEngineHandle head; // status first: the program clears it
    char font[64];
    int pitch;
    int speed;
    HWND notify;
    UINT message;
    HANDLE thread;
    HANDLE start;  // a phrase waits
    HANDLE abort;  // stop the phrase now
    HANDLE quit;
    CRITICAL_SECTION lock;
    char *phrase;  // the phonetics being spoken, owned by the program's call
    bool busy;
};

HMODULE Self;
CRITICAL_SECTION LogLock;

void LogPath(char *path, size_t cap)
{
    DWORD n = GetEnvironmentVariableA("FBVSPCH_LOG", path, (DWORD)cap);
    if (n > 0 && n < cap)
        return;
    n = GetModuleFileNameA(Self, path, (DWORD)cap);
    if (n == 0 || n >= cap) {
        std::snprintf(path, cap, "FBVSPCH.LOG");
        return;
    }
    char *slash = std::strrchr(path, '\\');
    size_t dir = slash ? (size_t)(slash - path) + 1 : 0;
    std::snprintf(path + dir, cap - dir, "FBVSPCH.LOG");
}

void Log(const char *format, ...)
{
    char path[MAX_PATH];
    LogPath(path, sizeof(path));
    char line[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof(line) - 2, format, args);
    va_end(args);
    std::strcat(line, "\n");
    EnterCriticalSection(&LogLock);
    FILE *f = std::fopen(path, "ab");
    if (f) {
        std::fputs(line, f);
        std::fclose(f);
    }
    LeaveCriticalSection(&LogLock);
}

int MsPerChar()
{
    char value[16];
    DWORD n = GetEnvironmentVariableA("FBVSPCH_MS_PER_CHAR", value, sizeof(value));
    if (n == 0 || n >= sizeof(value))
        return 40;
    int ms = std::atoi(value);
    return ms < 0 ? 0 : ms > 1000 ? 1000 : ms;
}

void RegisterFonts()
{
    HKEY key;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, SPEECH_FONTS_KEY, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return;
    DWORD subkeys = 0;
    RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr, nullptr, nullptr,
                     nullptr, nullptr);
    if (subkeys == 0) {
        static const char *const fonts[][2] = {{"EM32_1K8", "Edwin, adult male"}, {"EF32_1K8", "Fiona, adult female"}};
        for (const auto &f : fonts) {
            HKEY sub;
            if (RegCreateKeyExA(key, f[0], 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr) == ERROR_SUCCESS) {
                RegSetValueExA(sub, "Description", 0, REG_SZ, (const BYTE *)f[1], (DWORD)std::strlen(f[1]) + 1);
                RegCloseKey(sub);
            }
        }
    }
    RegCloseKey(key);
}

DWORD WINAPI SpeakerThread(LPVOID param)
{
    Engine *e = (Engine *)param;
    HANDLE waits[2] = {e->quit, e->start};
    for (;;) {
        if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0 + 1)
            return 0;
        EnterCriticalSection(&e->lock);
        char text[600];
        std::snprintf(text, sizeof(text), "%s", e->phrase ? e->phrase : "");
        Log("SPEAK\t%s\t%d\t%d\t%s", e->font, e->pitch, e->speed, text);
        HWND notify = e->notify;
        UINT message = e->message;
        LeaveCriticalSection(&e->lock);

        DWORD ms = (DWORD)MsPerChar() * (DWORD)std::strlen(text);
        if (ms < 150)
            ms = 150;
        HANDLE stops[2] = {e->quit, e->abort};
        DWORD why = WaitForMultipleObjects(2, stops, FALSE, ms);
        Log("%s\t%s", why == WAIT_TIMEOUT ? "DONE" : "ABORTED", text);
        EnterCriticalSection(&e->lock);
        e->busy = false;
        LeaveCriticalSection(&e->lock);
        if (notify && message)
            PostMessageA(notify, message, 0, 0);
        if (why == WAIT_OBJECT_0)
            return 0;
    }
}

bool Valid(SpeechEngineHandle *h)
{
    return h != nullptr;
}

} // namespace

extern "C" {

__declspec(dllexport) SpeechEngineHandle *WINAPI OpenSpeech(HWND owner, int mode, const char *font)
{
    (void)owner;
    char fail[16];
    DWORD n = GetEnvironmentVariableA("FBVSPCH_FAIL", fail, sizeof(fail));
    if (n > 0 && n < sizeof(fail) && lstrcmpiA(fail, "open") == 0)
        return nullptr;
    if (mode != SPEECH_FONT_MODE)
        return nullptr;
    RegisterFonts();
    Engine *e = (Engine *)std::calloc(1, sizeof(Engine));
    if (!e)
        return nullptr;
    std::snprintf(e->font, sizeof(e->font), "%s", font && font[0] ? font : SPEECH_DEFAULT_FONT);
    e->pitch = 5;
    e->speed = 6;
    InitializeCriticalSection(&e->lock);
    e->start = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    e->abort = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    e->quit = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    e->thread = CreateThread(nullptr, 0, SpeakerThread, e, 0, nullptr);
    if (!e->start || !e->abort || !e->quit || !e->thread) {
        if (e->thread) {
            SetEvent(e->quit);
            WaitForSingleObject(e->thread, 2000);
            CloseHandle(e->thread);
        }
        for (HANDLE h : {e->start, e->abort, e->quit})
            if (h)
                CloseHandle(h);
        DeleteCriticalSection(&e->lock);
        std::free(e);
        return nullptr;
    }
    Log("OPEN\t%s", e->font);
    return &e->head;
}

__declspec(dllexport) int WINAPI SpeechStatus(SpeechEngineHandle *h)
{
    return Valid(h) ? h->status : -100;
}

__declspec(dllexport) int WINAPI SetSpeechParameter(SpeechEngineHandle *h, int number, LONG_PTR value)
{
    if (!Valid(h))
        return -1;
    Engine *e = (Engine *)h;
    EnterCriticalSection(&e->lock);
    switch (number) {
    case SPEECH_PARAM_PITCH: e->pitch = (int)value; break;
    case SPEECH_PARAM_SPEED: e->speed = (int)value; break;
    case SPEECH_PARAM_WINDOW: e->notify = (HWND)value; break;
    case SPEECH_PARAM_MESSAGE: e->message = (UINT)value; break;
    default: break;
    }
    LeaveCriticalSection(&e->lock);
    return 0;
}

// The phonetic form of this engine is the text itself with its outer spaces
// kept; nothing but spaces has nothing to say.
__declspec(dllexport) void *WINAPI TextToPhonetics(SpeechEngineHandle *h, const char *text, int flags)
{
    (void)flags;
    if (!Valid(h) || !text)
        return nullptr;
    if (text[std::strspn(text, " ")] == '\0')
        return nullptr;
    size_t n = std::strlen(text);
    char *copy = (char *)std::malloc(n + 1);
    if (copy)
        std::memcpy(copy, text, n + 1);
    return copy;
}

__declspec(dllexport) int WINAPI SpeakPhonetics(SpeechEngineHandle *h, void *phonetics)
{
    if (!Valid(h) || !phonetics)
        return -1;
    Engine *e = (Engine *)h;
    EnterCriticalSection(&e->lock);
    bool busy = e->busy;
    if (!busy) {
        e->busy = true;
        e->phrase = (char *)phonetics;
        ResetEvent(e->abort);
    }
    LeaveCriticalSection(&e->lock);
    if (busy)
        return -2;
    SetEvent(e->start);
    return 0;
}

__declspec(dllexport) int WINAPI FreePhoneticsBuffer(void *phonetics)
{
    if (!phonetics)
        return -1;
    std::free(phonetics);
    return 0;
}

__declspec(dllexport) int WINAPI AbortPhrase(SpeechEngineHandle *h)
{
    if (!Valid(h))
        return -1;
    Engine *e = (Engine *)h;
    Log("ABORT");
    SetEvent(e->abort);
    return 0;
}

__declspec(dllexport) int WINAPI ResumeSpeech(SpeechEngineHandle *h)
{
    if (!Valid(h))
        return -1;
    Log("RESUME");
    return 0;
}

__declspec(dllexport) int WINAPI ChangeSpeech(SpeechEngineHandle *h, int mode, const char *font)
{
    if (!Valid(h) || mode != SPEECH_FONT_MODE || !font)
        return -1;
    Engine *e = (Engine *)h;
    EnterCriticalSection(&e->lock);
    std::snprintf(e->font, sizeof(e->font), "%s", font);
    LeaveCriticalSection(&e->lock);
    Log("CHANGE\t%s", font);
    return 0;
}

__declspec(dllexport) int WINAPI CloseSpeech(SpeechEngineHandle *h)
{
    if (!Valid(h))
        return -1;
    Engine *e = (Engine *)h;
    SetEvent(e->quit);
    WaitForSingleObject(e->thread, 5000);
    CloseHandle(e->thread);
    CloseHandle(e->start);
    CloseHandle(e->abort);
    CloseHandle(e->quit);
    DeleteCriticalSection(&e->lock);
    std::free(e);
    Log("CLOSE");
    return 0;
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved)
{
    (void)reserved;
    if (reason == DLL_PROCESS_ATTACH) {
        Self = instance;
        InitializeCriticalSection(&LogLock);
        DisableThreadLibraryCalls(instance);
    } else if (reason == DLL_PROCESS_DETACH) {
        DeleteCriticalSection(&LogLock);
    }
    return TRUE;
}

} // extern "C"
