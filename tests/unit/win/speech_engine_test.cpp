// The speech engine FBVSPCH.DLL itself, loaded and called as the program
// does, on a computer without a sound device: its log (FBVSPCH_LOG) says
// what it did, and where the sound matters its samples go to a file
// (FBVSPCH_WAVE) and are measured.
#include <windows.h>
#include <mmsystem.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "media/speech_engine.h"
#include "registry_stand_in.h"
#include "test_deadline.h"

namespace {

// Drives the real engine through its bound calls and judges it by three things: the end messages
// counted in Ended, the tab-separated log that Events parses, and the raw samples measured for
// pitch and length. The fixture sets the environment variables, loads the library and makes a
// hidden window; a test then calls Open, Say and WaitEnded in that order. An end message counts
// only once the test's own thread pumps it to SinkProc, so a test that never pumps sees Ended
// unchanged. Files, variables and Ended outlive a single test, which is why SetUp resets them.
const UINT kPhraseEnded = WM_USER + 10;
// Samples per second; every length in samples below is derived from it, and a pitch is this number
// divided by a lag.
const int kRate = 16000;
int Ended; // end-of-phrase messages the window got

LRESULT CALLBACK SinkProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    if (msg == kPhraseEnded) {
        Ended++;
        return 0;
    }
    return DefWindowProcA(hwnd, msg, wp, lp);
}

typedef std::vector<std::string> Event;

// The median pitch, in Hz, of the loud stretches of 16-bit samples: for
// each frame of 40 ms, the lag of the strongest normalised
// autocorrelation between 60 and 400 Hz, where it is strong.
double MedianPitch(const std::vector<short> &s)
{
    // 16000 / 25 gives frames of 640 samples and 16000 / 50 a step of 320, so neighbouring frames
    // overlap by half.
    const size_t frame = kRate / 25, hop = kRate / 50;
    // The lags run from 40 samples (400 Hz) to 266 (just over 60 Hz, as the division rounds down).
    const size_t shortest = kRate / 400, longest = kRate / 60;
    double loudest = 0;
    std::vector<double> energy;
    // A frame is compared with itself shifted by up to the longest lag, so 640 + 266 samples must
    // follow its start. Fewer than 907 samples give no frame at all, and the function returns 0.
    for (size_t at = 0; at + frame + longest < s.size(); at += hop) {
        double e = 0;
        for (size_t i = 0; i < frame; i++)
            e += (double)s[at + i] * s[at + i];
        energy.push_back(e);
        loudest = std::max(loudest, e);
    }
    std::vector<double> pitches;
    for (size_t f = 0; f < energy.size(); f++) {
        // Energy is a sum of squares, so a tenth of the loudest energy means about a third of its
        // amplitude. This drops pauses and faint sounds, whose lag would be noise.
        if (energy[f] < loudest * 0.1)
            continue;
        // One energy was stored for each hop, so the index alone gives back where the frame
        // starts.
        const short *x = s.data() + f * hop;
        double best = 0;
        size_t bestLag = 0;
        for (size_t lag = shortest; lag <= longest; lag++) {
            double xy = 0, yy = 0;
            for (size_t i = 0; i < frame; i++) {
                xy += (double)x[i] * x[i + lag];
                yy += (double)x[i + lag] * x[i + lag];
            }
            // The added 1 keeps the divisor above zero for pure silence, which gets past the
            // loudness check when all samples are zero and then scores 0.
            double r = xy / std::sqrt(energy[f] * yy + 1);
            // A wave that repeats every 80 samples also matches at 160; the strict comparison
            // keeps the shorter lag when both score the same, so the pitch is not halved on a tie.
            if (r > best) {
                best = r;
                bestLag = lag;
            }
        }
        // A score above 0.6 also guarantees that bestLag was set, so the division is never by
        // zero. A lag of 160 gives 100 Hz.
        if (best > 0.6)
            pitches.push_back((double)kRate / bestLag);
    }
    if (pitches.empty())
        return 0;
    std::sort(pitches.begin(), pitches.end());
    // With an even count this is the upper of the two middle values. The median keeps a few frames
    // measured an octave off from moving the result.
    return pitches[pitches.size() / 2];
}

// Seconds from the first to the last loud sample.
double SpokenSeconds(const std::vector<short> &s)
{
    // The size serves as the mark for no loud sample found, since no index can reach it.
    size_t first = s.size(), last = 0;
    for (size_t i = 0; i < s.size(); i++)
        if (std::abs(s[i]) > 500) {
            first = std::min(first, i);
            last = i;
        }
    // Both ends count, so loud samples at 0 and 15999 make exactly one second. Pauses between
    // words are included; silence before and after is not.
    return first < s.size() ? (double)(last - first + 1) / kRate : 0.0;
}

class SpeechEngine : public testing::Test {
protected:
    void SetUp() override
    {
        lib = LoadLibraryA(SPEECH_ENGINE_DLL);
        ASSERT_NE(nullptr, lib) << "the engine must lie beside the tests";
        ASSERT_TRUE(BindSpeechEngineCalls(lib, &calls));
        char temp[MAX_PATH];
        GetTempPathA(sizeof(temp), temp);
        // The process id keeps test programs that run side by side out of each other's log and
        // samples.
        std::string stem = std::string(temp) + "fbvspch" + std::to_string(GetCurrentProcessId());
        logPath = stem + ".log";
        wavePath = stem + ".raw";
        DeleteFileA(logPath.c_str());
        DeleteFileA(wavePath.c_str());
        SetEnvironmentVariableA("FBVSPCH_LOG", logPath.c_str());
        // A null value removes the variable, so pacing or recording set by an earlier test does
        // not carry over.
        for (const char *name : {"FBVSPCH_WAVE", "FBVSPCH_MS_PER_CHAR", "FBVSPCH_FAIL"})
            SetEnvironmentVariableA(name, nullptr);
        WNDCLASSA wc = {};
        wc.lpfnWndProc = SinkProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "SpeechEngineTestSink";
        // From the second test on the class already exists and this call fails; the result is
        // ignored because the window can be made from the earlier registration.
        RegisterClassA(&wc);
        // A message-only window is never shown but still receives posted messages.
        sink = CreateWindowA("SpeechEngineTestSink", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance,
                             nullptr);
        ASSERT_NE(nullptr, sink);
        Ended = 0;
    }

    // The engine is closed first, because its thread may still be reading a phonetics buffer or
    // about to notify the window. A test that closes the engine itself must set engine to null, or
    // it would be closed twice here.
    void TearDown() override
    {
        if (engine)
            calls.CloseSpeech(engine);
        for (void *p : phonetics)
            calls.FreePhoneticsBuffer(p);
        DestroyWindow(sink);
        DeleteFileA(logPath.c_str());
        DeleteFileA(wavePath.c_str());
    }

    // Opens the engine as the program's driver does.
    SpeechEngineHandle *Open(const char *font = SPEECH_DEFAULT_FONT)
    {
        engine = calls.OpenSpeech(sink, SPEECH_FONT_MODE, font);
        if (engine) {
            // The window and message number tell the engine where to report a phrase's end;
            // without them WaitEnded would run into its time limit.
            calls.SetSpeechParameter(engine, SPEECH_PARAM_WINDOW, (LONG_PTR)sink);
            calls.SetSpeechParameter(engine, SPEECH_PARAM_MESSAGE, kPhraseEnded);
        }
        return engine;
    }

    // Starts a phrase; the result of SpeakPhonetics.
    int Say(const std::string &text)
    {
        void *p = calls.TextToPhonetics(engine, text.c_str(), 0);
        // Text with nothing to say gives no buffer; -100 keeps that apart from the results of
        // SpeakPhonetics that the tests check, 0 and -2.
        if (!p)
            return -100;
        // The phrase goes on after this call returns, so its buffer is kept until TearDown.
        phonetics.push_back(p);
        return calls.SpeakPhonetics(engine, p);
    }

    // Pumps messages until `count` phrases in all have ended.
    bool WaitEnded(int count, DWORD ms = 10000)
    {
        // The limit passes through StretchedMs, and the count is of phrases since SetUp, not since
        // this call.
        DWORD until = GetTickCount() + StretchedMs(ms);
        for (;;) {
            MSG m;
            while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE))
                DispatchMessageA(&m);
            if (Ended >= count)
                return true;
            // The signed difference stays right when the tick counter wraps: an end at 5 seen from
            // 0xFFFFFFF0 leaves 21 ms, not a huge or negative time.
            LONG left = (LONG)(until - GetTickCount());
            if (left <= 0)
                return false;
            // Wakes on any message and after 50 ms at the latest, so the limit is checked
            // regularly even when nothing arrives.
            MsgWaitForMultipleObjects(0, nullptr, FALSE, (DWORD)std::min<LONG>(left, 50), QS_ALLINPUT);
        }
    }

    // Says a text to the end into the samples file; its samples.
    std::vector<short> SayAndRecord(const std::string &text)
    {
        // Removing the old file keeps the samples of an earlier phrase out of the measurement.
        DeleteFileA(wavePath.c_str());
        SetEnvironmentVariableA("FBVSPCH_WAVE", wavePath.c_str());
        int before = Ended;
        EXPECT_EQ(0, Say(text));
        EXPECT_TRUE(WaitEnded(before + 1, 30000)) << text;
        return Samples();
    }

    // Starts a text of four minutes' speech into the samples file and
    // waits for its first samples.
    bool StartLongPhrase()
    {
        SetEnvironmentVariableA("FBVSPCH_WAVE", wavePath.c_str());
        std::string text;
        // The sentence has 56 characters, so 72 copies are joined, 4032 characters in all.
        while (text.size() < 4000)
            text += "this long text goes on and on, sentence after sentence. ";
        if (Say(text) != 0)
            return false;
        DWORD until = GetTickCount() + StretchedMs(10000);
        // No messages are pumped here, so an end message would stay queued and Ended is unchanged.
        // The samples come from the engine's thread, which needs no pump.
        while (SamplesMade() == 0 && (LONG)(until - GetTickCount()) > 0)
            Sleep(10);
        return SamplesMade() > 0;
    }

    // The file's size is read without opening it, so this can be asked while the engine is still
    // writing. A missing file counts as 0 samples; each sample takes two bytes.
    size_t SamplesMade() const
    {
        WIN32_FILE_ATTRIBUTE_DATA data;
        if (!GetFileAttributesExA(wavePath.c_str(), GetFileExInfoStandard, &data))
            return 0;
        return data.nFileSizeLow / 2;
    }

    // Reads the whole file as 16-bit values; a missing file gives an empty result, for which both
    // measuring functions return 0.
    std::vector<short> Samples() const
    {
        std::vector<short> out;
        FILE *f = std::fopen(wavePath.c_str(), "rb");
        if (!f)
            return out;
        short buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 2, 4096, f)) > 0)
            out.insert(out.end(), buffer, buffer + n);
        std::fclose(f);
        return out;
    }

    // Turns each log line into its fields, the kind of event first. A missing log gives no events,
    // so tests that index into the result depend on the engine having logged something.
    std::vector<Event> Events() const
    {
        std::vector<Event> out;
        FILE *f = std::fopen(logPath.c_str(), "rb");
        if (!f)
            return out;
        std::string data;
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof(buffer), f)) > 0)
            data.append(buffer, n);
        std::fclose(f);
        size_t at = 0;
        while (at < data.size()) {
            size_t end = data.find('\n', at);
            std::string line = data.substr(at, end == std::string::npos ? std::string::npos : end - at);
            // A last line without a newline is still taken, and the position then moves to the end
            // so that the loop stops.
            at = end == std::string::npos ? data.size() : end + 1;
            Event e;
            size_t from = 0;
            // Empty fields are kept, and what follows the last tab is added after the loop. Each
            // line therefore has at least one field, which makes e[0] valid for the callers.
            for (size_t tab; (tab = line.find('\t', from)) != std::string::npos; from = tab + 1)
                e.push_back(line.substr(from, tab - from));
            e.push_back(line.substr(from));
            out.push_back(e);
        }
        return out;
    }

    // The voice fonts of each phrase started, in order.
    std::vector<std::string> SpokenFonts() const
    {
        // A started phrase has five fields: kind, font, pitch, speed and text. A raw tab inside
        // the text would make a sixth, and the phrase would not be counted.
        std::vector<std::string> fonts;
        for (const Event &e : Events())
            if (e[0] == "SPEAK" && e.size() == 5)
                fonts.push_back(e[1]);
        return fonts;
    }

    std::vector<std::string> Kinds() const
    {
        std::vector<std::string> kinds;
        for (const Event &e : Events())
            kinds.push_back(e[0]);
        return kinds;
    }

    HMODULE lib = nullptr;
    SpeechEngineCalls calls = {};
    // Null whenever no engine is open; TearDown goes by it.
    SpeechEngineHandle *engine = nullptr;
    std::vector<void *> phonetics;
    HWND sink = nullptr;
    std::string logPath, wavePath;
};

// The two bracketed results tell a missing key from a key without the value, a difference the
// tests below compare directly.
std::string Description(HKEY fonts, const char *font)
{
    char text[260] = "";
    DWORD size = sizeof(text);
    HKEY sub;
    if (RegOpenKeyExA(fonts, font, 0, KEY_READ, &sub) != ERROR_SUCCESS)
        return "<no key>";
    LONG r = RegQueryValueExA(sub, "Description", nullptr, nullptr, (BYTE *)text, &size);
    RegCloseKey(sub);
    return r == ERROR_SUCCESS ? text : "<no value>";
}

// Covers three states of a voice: no key, a key with a changed description, and a key whose
// description is gone. The first and last are filled in, the changed one is kept.
TEST_F(SpeechEngine, OpeningListsEachMissingVoiceWithItsDescriptionAndKeepsWhatIsThere)
{
    // Other tests of this prefix list fonts of their own under the same
    // key: only the engine's two are touched.
    HKEY fonts;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_LOCAL_MACHINE, SPEECH_FONTS_KEY, 0, nullptr, 0, KEY_ALL_ACCESS,
                                             nullptr, &fonts, nullptr));
    RegDeleteKeyA(fonts, "EF32_1K8");
    HKEY sub;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(fonts, "EM32_1K8", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr));
    // The 13 bytes are the 12 characters and the terminating zero, which a string value must
    // include.
    RegSetValueExA(sub, "Description", 0, REG_SZ, (const BYTE *)"Renamed here", 13);
    RegCloseKey(sub);

    ASSERT_NE(nullptr, Open());
    EXPECT_EQ("Fiona, adult female", Description(fonts, "EF32_1K8"));
    EXPECT_EQ("Renamed here", Description(fonts, "EM32_1K8"));

    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(fonts, "EM32_1K8", 0, KEY_ALL_ACCESS, &sub));
    // Leaves the key but takes its value, so the second opening has to look at the description and
    // not just at the key.
    RegDeleteValueA(sub, "Description");
    RegCloseKey(sub);
    calls.CloseSpeech(engine);
    engine = nullptr;
    ASSERT_NE(nullptr, Open());
    EXPECT_EQ("Edwin, adult male", Description(fonts, "EM32_1K8"));
    RegCloseKey(fonts);
    // Both openings appear in one log, so opening again adds to the file rather than starting it
    // over.
    EXPECT_EQ((std::vector<std::string>{"OPEN", "CLOSE", "OPEN"}), Kinds());
}

// Where the machine's key refuses this user's writes, as it refuses a
// standard user's, the voices it lacks are listed in the user's own key
// with the same layout, and the machine's key stays as it is.
TEST_F(SpeechEngine, AVoiceTheMachinesKeyLacksAndMayNotTakeIsListedForTheUser)
{
    // When the machine's key already has Edwin, only Fiona may appear for the user; when it has
    // neither, both must.
    struct Case {
        bool machineHasEdwin; // listed there by an earlier run
        std::vector<std::string> user; // Edwin's and Fiona's description for the user
    } cases[] = {
        {true, {"<no key>", "Fiona, adult female"}},
        {false, {"Edwin, adult male", "Fiona, adult female"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.machineHasEdwin);
        // Made anew for each case, so that voices listed in the first are not found in the second.
        RegistryStandIn registry;
        ASSERT_TRUE(registry.ready());
        if (c.machineHasEdwin) {
            HKEY sub;
            ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_LOCAL_MACHINE, SPEECH_FONTS_KEY "\\EM32_1K8", 0, nullptr, 0,
                                                     KEY_ALL_ACCESS, nullptr, &sub, nullptr));
            RegSetValueExA(sub, "Description", 0, REG_SZ, (const BYTE *)"Edwin, adult male", 18);
            RegCloseKey(sub);
        }
        // Locked only after Edwin was written, since the test's own write would be refused too.
        ASSERT_TRUE(registry.LockMachineKey(SPEECH_FONTS_KEY));
        ASSERT_NE(nullptr, Open());
        HKEY machine, user;
        ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_LOCAL_MACHINE, SPEECH_FONTS_KEY, 0, KEY_READ, &machine));
        ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_CURRENT_USER, SPEECH_FONTS_KEY, 0, KEY_READ, &user));
        EXPECT_EQ(c.user, (std::vector<std::string>{Description(user, "EM32_1K8"), Description(user, "EF32_1K8")}));
        EXPECT_EQ(c.machineHasEdwin ? "Edwin, adult male" : "<no key>", Description(machine, "EM32_1K8"));
        EXPECT_EQ("<no key>", Description(machine, "EF32_1K8"));
        RegCloseKey(machine);
        RegCloseKey(user);
        calls.CloseSpeech(engine);
        engine = nullptr;
    }
}

// What was said stays off the disk unless a log file is asked for.
TEST_F(SpeechEngine, NothingIsLoggedWithoutALogFileNamed)
{
    char path[MAX_PATH];
    ASSERT_NE(0u, GetModuleFileNameA(lib, path, sizeof(path)));
    std::string beside = path;
    // Keeps the folder with its last backslash and puts the log's name after it, giving a path
    // beside the library. A leftover file there is deleted first so that it cannot fail the check.
    beside = beside.substr(0, beside.find_last_of('\\') + 1) + "FBVSPCH.LOG";
    DeleteFileA(beside.c_str());
    SetEnvironmentVariableA("FBVSPCH_LOG", nullptr);
    ASSERT_NE(nullptr, Open());
    EXPECT_EQ(0, Say("a private sentence"));
    EXPECT_TRUE(WaitEnded(1));
    calls.CloseSpeech(engine);
    engine = nullptr;
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(beside.c_str()));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(logPath.c_str()));
}

TEST_F(SpeechEngine, APhraseReturnsAtOnceAndEndsWithItsMessageWhenTheDeviceCannotOpen)
{
    // With a device present no NODEVICE event would be logged and the count of four below would
    // not hold.
    ASSERT_EQ(0u, waveOutGetNumDevs()) << "this test needs a computer without a sound device";
    ASSERT_NE(nullptr, Open());
    calls.SetSpeechParameter(engine, SPEECH_PARAM_PITCH, 11);
    calls.SetSpeechParameter(engine, SPEECH_PARAM_SPEED, 2);
    EXPECT_EQ(nullptr, calls.TextToPhonetics(engine, "   ", 0)) << "nothing to say";
    EXPECT_EQ(0, Say("hello world "));
    ASSERT_TRUE(WaitEnded(1));
    std::vector<Event> events = Events();
    // The four are OPEN, SPEAK, NODEVICE and DONE; the blank text was turned down before any
    // phrase started and leaves no line.
    ASSERT_EQ(4u, events.size());
    EXPECT_EQ((Event{"SPEAK", "EM32_1K8", "11", "2", "hello world "}), events[1]);
    EXPECT_EQ("NODEVICE", events[2][0]);
    EXPECT_EQ((Event{"DONE", "hello world "}), events[3]);
    EXPECT_EQ(0, Say("a second one "));
    EXPECT_TRUE(WaitEnded(2));
    EXPECT_EQ(0, calls.SpeechStatus(engine));
}

TEST_F(SpeechEngine, AbortEndsThePhraseAtOnceWithItsMessage)
{
    // Paced at a second a character, the phrase would play for a minute.
    SetEnvironmentVariableA("FBVSPCH_MS_PER_CHAR", "1000");
    ASSERT_NE(nullptr, Open());
    // At 63 characters this would last 63 seconds, so an end within the 5 second limit can only
    // come from the abort.
    std::string text = "a phrase that is paced to last for about one minute of nothing ";
    ASSERT_EQ(0, Say(text));
    EXPECT_EQ(-2, Say("a second one ")) << "one phrase at a time";
    EXPECT_EQ(0, calls.AbortPhrase(engine));
    ASSERT_TRUE(WaitEnded(1, 5000));
    std::vector<Event> events = Events();
    EXPECT_EQ((Event{"ABORTED", text}), events.back());
    // The refused second phrase must not send an end message of its own.
    EXPECT_EQ(1, Ended);

    // An abort while idle does not cut the next phrase short.
    SetEnvironmentVariableA("FBVSPCH_MS_PER_CHAR", "1");
    calls.AbortPhrase(engine);
    // The 13 characters now need 13 ms. At the old pace they would take 13 seconds, longer than
    // the usual limit of 10, so the new setting must apply without reopening.
    ASSERT_EQ(0, Say("the next one "));
    ASSERT_TRUE(WaitEnded(2));
    EXPECT_EQ((Event{"DONE", "the next one "}), Events().back());
}

TEST_F(SpeechEngine, AbortStopsTheSynthesisOfALongPhrase)
{
    ASSERT_NE(nullptr, Open());
    ASSERT_TRUE(StartLongPhrase());
    // Taken just before the abort, so the difference measures only what was made afterwards; the
    // limit is 160000 samples.
    size_t before = SamplesMade();
    calls.AbortPhrase(engine);
    ASSERT_TRUE(WaitEnded(1, 5000));
    EXPECT_EQ("ABORTED", Events().back()[0]);
    // Four minutes of speech were asked for: the abort is seen within a
    // chunk of synthesis, so little more was made after it (ten seconds
    // leave room for a test thread that a loaded machine holds up).
    EXPECT_LT(SamplesMade() - before, (size_t)kRate * 10);
}

TEST_F(SpeechEngine, CloseWhileSpeakingStopsTheThreadBeforeItReturns)
{
    ASSERT_NE(nullptr, Open());
    ASSERT_TRUE(StartLongPhrase());
    EXPECT_EQ(0, calls.CloseSpeech(engine));
    engine = nullptr;
    // Read right after the close and compared again at the end: a thread still running would have
    // made the file grow in between.
    size_t made = SamplesMade();
    // The thread ended the phrase (and said so) before the close was
    // logged, and adds nothing after it.
    std::vector<std::string> kinds = Kinds();
    // Guards the index of the last but one event below.
    ASSERT_GE(kinds.size(), 3u);
    EXPECT_EQ("ABORTED", kinds[kinds.size() - 2]);
    EXPECT_EQ("CLOSE", kinds.back());
    EXPECT_EQ(made, SamplesMade());
}

TEST_F(SpeechEngine, ChangeSpeechSwitchesTheVoiceAndAnUnknownKeyNameKeepsIt)
{
    ASSERT_NE(nullptr, Open());
    const std::string text = "the quick brown fox jumps over the lazy dog ";
    double man = MedianPitch(SayAndRecord(text));
    EXPECT_EQ(0, calls.ChangeSpeech(engine, SPEECH_FONT_MODE, "EF32_1K8"));
    double woman = MedianPitch(SayAndRecord(text));
    // The refusal must leave the second voice in place, not fall back to the first; the log and
    // the pitch both check this.
    EXPECT_EQ(-1, calls.ChangeSpeech(engine, SPEECH_FONT_MODE, "NO_SUCH_FONT"));
    double still = MedianPitch(SayAndRecord(text));
    EXPECT_EQ((std::vector<std::string>{"EM32_1K8", "EF32_1K8", "EF32_1K8"}), SpokenFonts());
    EXPECT_GT(man, 70);
    EXPECT_LT(man, 140);
    // The voices are compared by ratio: a man's 100 Hz asks for more than 140 Hz here, and a
    // woman's 180 Hz must then repeat within 9 Hz.
    EXPECT_GT(woman, man * 1.4);
    EXPECT_NEAR(woman, still, woman * 0.05);
}

TEST_F(SpeechEngine, AnUnknownKeyNameAtOpeningSpeaksWithTheFirstVoice)
{
    ASSERT_NE(nullptr, Open("NO_SUCH_FONT"));
    // The OPEN line carries the name asked for, while SPEAK carries the voice really used, so the
    // two differ here.
    EXPECT_EQ("NO_SUCH_FONT", Events().front()[1]);
    std::vector<short> samples = SayAndRecord("hello there ");
    EXPECT_GT(SpokenSeconds(samples), 0.3);
    EXPECT_EQ((std::vector<std::string>{"EM32_1K8"}), SpokenFonts());
}

TEST_F(SpeechEngine, PitchAndSpeedMoveTheVoiceFromLowToHighAndSlowToFast)
{
    ASSERT_NE(nullptr, Open());
    const std::string text = "the quick brown fox jumps over the lazy dog ";
    struct Spoken {
        double pitch, seconds;
    };
    // Both settings are made before each phrase, and SayAndRecord waits for its end, so no change
    // falls into a phrase still being spoken.
    auto say = [&](int pitch, int speed) {
        calls.SetSpeechParameter(engine, SPEECH_PARAM_PITCH, pitch);
        calls.SetSpeechParameter(engine, SPEECH_PARAM_SPEED, speed);
        std::vector<short> samples = SayAndRecord(text);
        return Spoken{MedianPitch(samples), SpokenSeconds(samples)};
    };
    Spoken natural = say(5, 6), low = say(0, 6), high = say(15, 6), slow = say(5, 0), fast = say(5, 15);
    // The defaults speak at the voice's own pace: about 2.5 words a second.
    EXPECT_GT(natural.seconds, 2.0);
    // Nine words at 2.5 a second take about 3.6 seconds, well inside the two bounds.
    EXPECT_LT(natural.seconds, 5.0);
    // The expected ratios fit 2^((pitch - 5) / 10): pitch 0 gives 0.71 and pitch 15 gives 2.
    EXPECT_NEAR(0.71, low.pitch / natural.pitch, 0.1);
    EXPECT_NEAR(2.0, high.pitch / natural.pitch, 0.25);
    // The durations fit 2^((6 - speed) / 8): speed 0 gives 1.68 and speed 15 gives 0.46.
    EXPECT_NEAR(1.68, slow.seconds / natural.seconds, 0.25);
    EXPECT_NEAR(0.46, fast.seconds / natural.seconds, 0.1);
}

TEST_F(SpeechEngine, AnyBytesAreSpokenAndEndTheirPhrase)
{
    ASSERT_NE(nullptr, Open());
    std::string bytes;
    // Starts at 1 because a zero byte would end the text passed as a C string.
    for (int c = 1; c < 256; c++)
        bytes += (char)c;
    const std::string texts[] = {bytes, std::string(120, '9') + " ", "!?.,;: ", "a"};
    for (const std::string &text : texts)
        SayAndRecord(text);
    EXPECT_EQ(4, Ended);
    // The first text contains a tab and a newline, so four well-formed SPEAK lines also show that
    // neither reaches the log raw.
    EXPECT_EQ(4u, SpokenFonts().size());
    EXPECT_EQ(0, calls.SpeechStatus(engine));
}

} // namespace
