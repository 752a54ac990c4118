// Calls the speech engine FBVSPCH.DLL (beside this program) the way the
// program's speech driver does, for the speech benchmark
// (scripts/bench.d/speech.py):
//
//   speechbench.exe rtf TEXTFILE REPEATS SAMPLESFILE
//       says the text of TEXTFILE REPEATS times with the samples going to
//       SAMPLESFILE instead of the wave device, and prints the process's
//       CPU seconds and the seconds of speech made, over all repeats;
//   speechbench.exe say
//       says each line read from standard input through the wave device
//       and prints "done" once its phrase has ended; ends at an empty line.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cpu_seconds.h"
#include "media/speech_engine.h"

namespace {

const UINT kPhraseEnded = WM_USER + 10;

SpeechEngineCalls Calls;
SpeechEngineHandle *Engine;
bool Ended;

LRESULT CALLBACK SinkProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    if (msg == kPhraseEnded) {
        Ended = true;
        return 0;
    }
    return DefWindowProcA(hwnd, msg, wp, lp);
}

bool Bind()
{
    HMODULE lib = LoadLibraryA(SPEECH_ENGINE_DLL);
    return lib && BindSpeechEngineCalls(lib, &Calls);
}

// SpeakText's two engine calls, then the message loop until the phrase's
// end arrives.
bool Say(const char *text)
{
    void *phonetics = Calls.TextToPhonetics(Engine, text, 0);
    if (!phonetics)
        return false;
    Ended = false;
    if (Calls.SpeakPhonetics(Engine, phonetics) < 0) {
        Calls.FreePhoneticsBuffer(phonetics);
        return false;
    }
    MSG m;
    while (!Ended && GetMessageA(&m, nullptr, 0, 0) > 0)
        DispatchMessageA(&m);
    Calls.FreePhoneticsBuffer(phonetics);
    return Ended;
}

double ProcessSeconds()
{
    FILETIME created, exited, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    return CpuSeconds(kernel, user);
}

int RealTimeFactor(const char *textFile, int repeats, const char *samplesFile)
{
    FILE *f = std::fopen(textFile, "rb");
    if (!f)
        return 2;
    char text[4096];
    size_t n = std::fread(text, 1, sizeof(text) - 1, f);
    std::fclose(f);
    text[n] = '\0';
    SetEnvironmentVariableA("FBVSPCH_WAVE", samplesFile);
    DeleteFileA(samplesFile);
    double start = ProcessSeconds();
    for (int i = 0; i < repeats; i++)
        if (!Say(text))
            return 3;
    double cpu = ProcessSeconds() - start;
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(samplesFile, GetFileExInfoStandard, &data))
        return 4;
    std::printf("%.6f %.6f\n", cpu, data.nFileSizeLow / 2 / 16000.0);
    return 0;
}

int SayLines()
{
    char line[4096];
    while (std::fgets(line, sizeof(line), stdin)) {
        line[std::strcspn(line, "\r\n")] = '\0';
        if (!line[0])
            break;
        if (!Say(line))
            return 3;
        std::printf("done\n");
        std::fflush(stdout);
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2 || !Bind())
        return 1;
    WNDCLASSA wc = {};
    wc.lpfnWndProc = SinkProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "SpeechBenchSink";
    RegisterClassA(&wc);
    HWND sink = CreateWindowA(wc.lpszClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
    Engine = sink ? Calls.OpenSpeech(sink, SPEECH_FONT_MODE, SPEECH_DEFAULT_FONT) : nullptr;
    if (!Engine)
        return 1;
    Calls.SetSpeechParameter(Engine, SPEECH_PARAM_WINDOW, (LONG_PTR)sink);
    Calls.SetSpeechParameter(Engine, SPEECH_PARAM_MESSAGE, kPhraseEnded);
    int result = 1;
    if (std::strcmp(argv[1], "rtf") == 0 && argc == 5)
        result = RealTimeFactor(argv[2], std::atoi(argv[3]), argv[4]);
    else if (std::strcmp(argv[1], "say") == 0)
        result = SayLines();
    Calls.CloseSpeech(Engine);
    return result;
}
