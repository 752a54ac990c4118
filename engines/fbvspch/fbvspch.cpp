// The text-to-speech engine with the interface of FBVSPCH.DLL, speaking
// with flite (speaker.cpp).  Each phrase is synthesised and played through
// the wave output device on the engine's own thread, which then posts the
// end-of-phrase message, also after AbortPhrase and also when the device
// could not be opened, so the program's queue always goes on.
//
// When FBVSPCH_LOG names a file, every call that matters is written to it
// as one line (nothing is written without it: the texts are what peers
// said).  Fields are separated by TABs:
//   OPEN <font>            CHANGE <font>        CLOSE
//   SPEAK <font> <pitch> <speed> <text>    (when the phrase starts; the
//                                           font is the voice that speaks)
//   NODEVICE <error>                       (the wave device did not open)
//   DONE <text> / ABORTED <text>           (when it ends)
//   ABORT                  RESUME
// Without a wave device nothing is heard, and the phrase ends at once
// unless FBVSPCH_MS_PER_CHAR paces it: that many milliseconds a character,
// at least 150 ms a phrase, so a test can hold a phrase playing.
// FBVSPCH_FAIL=open makes OpenSpeech fail, as on a computer where the
// engine is broken.  The engine lists its voice fonts under the registry
// key the program reads, adding each one that is missing when it opens:
// under HKEY_LOCAL_MACHINE, or, for a user who may not write there, under
// the same key of HKEY_CURRENT_USER.
#include <windows.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "media/speech_engine.h"
#include "speaker.h"

namespace {

struct Engine {
    SpeechEngineHandle head; // status first: the program clears it
    int voice;               // the voice that speaks: the font's, or the first
    int pitch;
    int speed;
    HWND notify;
    UINT message;
    HANDLE thread;
    DeviceOpener *opener;
    HANDLE start;  // a phrase waits
    HANDLE abort;  // stop the phrase now
    HANDLE quit;
    CRITICAL_SECTION lock;
    char *phrase;  // the phonetics being spoken, owned by the program's call
    bool busy;
};

// The longest text spoken of one phrase: far beyond any text the program
// hands over (a conference line is at most 2047 characters), so that a
// buffer from elsewhere cannot keep the engine talking for hours.
const size_t kPhraseChars = 4096;

CRITICAL_SECTION LogLock;

void Log(const char *format, ...)
{
    char path[MAX_PATH];
    DWORD named = GetEnvironmentVariableA("FBVSPCH_LOG", path, sizeof(path));
    if (named == 0 || named >= sizeof(path))
        return;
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

// A text as the log shows it: a TAB or line end of its own would split
// its line.
void LogText(char *shown, size_t cap, const char *text)
{
    size_t n = 0;
    for (; text && text[n] && n + 1 < cap; n++)
        shown[n] = (unsigned char)text[n] < ' ' ? ' ' : text[n];
    shown[n] = '\0';
}

// Milliseconds a character a phrase takes when no device plays it: 0
// (at once) unless FBVSPCH_MS_PER_CHAR says otherwise.
int MsPerChar()
{
    char value[16];
    DWORD n = GetEnvironmentVariableA("FBVSPCH_MS_PER_CHAR", value, sizeof(value));
    if (n == 0 || n >= sizeof(value))
        return 0;
    int ms = std::atoi(value);
    return ms < 0 ? 0 : ms > 1000 ? 1000 : ms;
}

// Whether the voices' key under root lists the voice: a subkey of its key
// name with a description.
bool Listed(HKEY root, int voice)
{
    HKEY sub;
    char key[MAX_PATH];
    std::snprintf(key, sizeof(key), "%s\\%s", SPEECH_FONTS_KEY, SpeechVoiceKey(voice));
    if (RegOpenKeyExA(root, key, 0, KEY_QUERY_VALUE, &sub) != ERROR_SUCCESS)
        return false;
    bool described = RegQueryValueExA(sub, "Description", nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
    RegCloseKey(sub);
    return described;
}

// Writes under root each voice that neither it nor first lists, creating
// only what is missing; write access is asked for only then.  False when
// root refuses it.
bool ListMissing(HKEY root, HKEY first)
{
    bool missing = false;
    for (int i = 0; i < SpeechVoiceCount(); i++)
        missing = missing || !(Listed(first, i) || Listed(root, i));
    if (!missing)
        return true;
    HKEY fonts;
    if (RegCreateKeyExA(root, SPEECH_FONTS_KEY, 0, nullptr, 0, KEY_CREATE_SUB_KEY, nullptr, &fonts, nullptr) !=
        ERROR_SUCCESS)
        return false;
    bool written = true;
    for (int i = 0; i < SpeechVoiceCount() && written; i++) {
        if (Listed(first, i) || Listed(root, i))
            continue;
        HKEY sub;
        written = RegCreateKeyExA(fonts, SpeechVoiceKey(i), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &sub, nullptr) ==
                  ERROR_SUCCESS;
        if (!written)
            break;
        const char *text = SpeechVoiceDescription(i);
        written = RegSetValueExA(sub, "Description", 0, REG_SZ, (const BYTE *)text, (DWORD)std::strlen(text) + 1) ==
                  ERROR_SUCCESS;
        RegCloseKey(sub);
    }
    RegCloseKey(fonts);
    return written;
}

// Each voice is a subkey with its description; one that is missing (a
// first start, or a voice added since) is written, what is there is kept.
// The list is only read while it is whole, so that a user who may not
// write HKEY_LOCAL_MACHINE is never refused; a voice it lacks is then
// listed for that user under HKEY_CURRENT_USER, where the program looks
// as well.
void RegisterFonts()
{
    if (!ListMissing(HKEY_LOCAL_MACHINE, HKEY_LOCAL_MACHINE))
        ListMissing(HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE);
}

// Speaks one phrase (or, with no device, waits as long as it is paced);
// true when it played to its end.
bool Say(Engine *e, const char *text, int voice, int pitch, int speed)
{
    PhraseJob job = {text, voice, pitch, speed, e->quit, e->abort, e->opener};
    unsigned error = 0;
    PhraseEnd end = SpeakPhrase(job, &error);
    if (end != PHRASE_NO_DEVICE)
        return end == PHRASE_PLAYED;
    Log("NODEVICE\t%u", error);
    DWORD ms = (DWORD)MsPerChar() * (DWORD)std::strlen(text);
    if (ms > 0 && ms < 150)
        ms = 150;
    HANDLE stops[2] = {e->quit, e->abort};
    return WaitForMultipleObjects(2, stops, FALSE, ms) == WAIT_TIMEOUT;
}

DWORD WINAPI SpeakerThread(LPVOID param)
{
    Engine *e = (Engine *)param;
    HANDLE waits[2] = {e->quit, e->start};
    for (;;) {
        if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0 + 1)
            return 0;
        EnterCriticalSection(&e->lock);
        const char *phrase = e->phrase ? e->phrase : "";
        size_t n = strnlen(phrase, kPhraseChars);
        char *text = (char *)std::malloc(n + 1);
        if (text) {
            std::memcpy(text, phrase, n);
            text[n] = '\0';
        }
        int voice = e->voice, pitch = e->pitch, speed = e->speed;
        HWND notify = e->notify;
        UINT message = e->message;
        LeaveCriticalSection(&e->lock);

        char shown[1000];
        LogText(shown, sizeof(shown), text);
        Log("SPEAK\t%s\t%d\t%d\t%s", SpeechVoiceKey(voice), pitch, speed, shown);
        bool played = text && Say(e, text, voice, pitch, speed);
        Log("%s\t%s", played ? "DONE" : "ABORTED", shown);
        std::free(text);
        EnterCriticalSection(&e->lock);
        e->busy = false;
        LeaveCriticalSection(&e->lock);
        if (notify && message)
            PostMessageA(notify, message, 0, 0);
        if (WaitForSingleObject(e->quit, 0) == WAIT_OBJECT_0)
            return 0;
    }
}

bool Valid(SpeechEngineHandle *h)
{
    return h != nullptr;
}

// The voice of a font's key name; an unknown one speaks with the first,
// so a font removed since it was chosen still leaves speech.
int VoiceOf(const char *font)
{
    int voice = FindSpeechVoice(font);
    return voice < 0 ? 0 : voice;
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
    if (mode != SPEECH_FONT_MODE || !StartSpeechSynthesis())
        return nullptr;
    RegisterFonts();
    Engine *e = (Engine *)std::calloc(1, sizeof(Engine));
    if (!e)
        return nullptr;
    if (!font || !font[0])
        font = SPEECH_DEFAULT_FONT;
    e->voice = VoiceOf(font);
    e->pitch = 5;
    e->speed = 6;
    InitializeCriticalSection(&e->lock);
    e->start = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    e->abort = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    e->quit = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    e->opener = StartDeviceOpener();
    e->thread = CreateThread(nullptr, 0, SpeakerThread, e, 0, nullptr);
    if (!e->start || !e->abort || !e->quit || !e->thread) {
        if (e->thread) {
            SetEvent(e->quit);
            WaitForSingleObject(e->thread, INFINITE);
            CloseHandle(e->thread);
        }
        StopDeviceOpener(e->opener);
        for (HANDLE h : {e->start, e->abort, e->quit})
            if (h)
                CloseHandle(h);
        DeleteCriticalSection(&e->lock);
        std::free(e);
        return nullptr;
    }
    Log("OPEN\t%s", font);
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

// An unknown key name leaves the voice as it is.
__declspec(dllexport) int WINAPI ChangeSpeech(SpeechEngineHandle *h, int mode, const char *font)
{
    if (!Valid(h) || mode != SPEECH_FONT_MODE || !font)
        return -1;
    Engine *e = (Engine *)h;
    int voice = FindSpeechVoice(font);
    if (voice >= 0) {
        EnterCriticalSection(&e->lock);
        e->voice = voice;
        LeaveCriticalSection(&e->lock);
    }
    Log("CHANGE\t%s", font);
    return voice >= 0 ? 0 : -1;
}

__declspec(dllexport) int WINAPI CloseSpeech(SpeechEngineHandle *h)
{
    if (!Valid(h))
        return -1;
    Engine *e = (Engine *)h;
    // The thread sees the stop between two pieces of synthesis at the
    // latest; it must be gone before its record is.
    SetEvent(e->quit);
    WaitForSingleObject(e->thread, INFINITE);
    CloseHandle(e->thread);
    StopDeviceOpener(e->opener);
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
        InitializeCriticalSection(&LogLock);
        AttachSpeechSynthesis();
        DisableThreadLibraryCalls(instance);
    } else if (reason == DLL_PROCESS_DETACH) {
        DetachSpeechSynthesis();
        DeleteCriticalSection(&LogLock);
    }
    return TRUE;
}

} // extern "C"
