// The speech engine's voices and the speaking of one phrase: flite (built
// into the library with its voices) synthesises the phrase piece by piece,
// and its samples go, as they come, to the wave output device, which plays
// them while the rest is made.
#pragma once

#include <windows.h>

// The voice fonts, each a voice of flite under the key name and the
// description the speech settings list.  The first is the clearest and
// the one spoken when a key name is unknown.
int SpeechVoiceCount();
const char *SpeechVoiceKey(int voice);
const char *SpeechVoiceDescription(int voice);
// The voice with this key name (case as the registry compares it), or -1.
int FindSpeechVoice(const char *key);

// The process's lock around flite, made and removed with the library.
void AttachSpeechSynthesis();
void DetachSpeechSynthesis();
// Makes flite ready and its voices known, once for the process; false when
// that failed and nothing can be said.
bool StartSpeechSynthesis();

// A thread of an engine's own that opens the wave output device for its
// phrases while their first samples are made: started with the engine, so
// that no phrase waits for a thread to start before its device opens.
struct DeviceOpener;
// Null when the thread could not be made: the device then opens before
// the phrase's samples are made.
DeviceOpener *StartDeviceOpener();
// Ends the thread; no phrase may be speaking with it.
void StopDeviceOpener(DeviceOpener *opener);

struct PhraseJob {
    const char *text;
    int voice;
    int pitch;     // the settings' 0 to 15
    int speed;
    HANDLE quit;   // either one set: stop at once
    HANDLE abort;  // auto-reset: seen once, remembered for the phrase
    DeviceOpener *opener;  // or null
};

enum PhraseEnd {
    PHRASE_PLAYED,     // every sample was played
    PHRASE_STOPPED,    // quit or abort stopped it
    PHRASE_NO_DEVICE,  // the wave output device did not open: nothing played
};

// Speaks the phrase and returns when it has ended.  With PHRASE_NO_DEVICE,
// *deviceError is the device's error.  When the environment variable
// FBVSPCH_WAVE names a file, the samples (16-bit mono at the voice's
// rate, 16000 a second) are added to that file instead of being played,
// as fast as they are made: a way to hear and measure the engine on a
// computer without a sound device.
PhraseEnd SpeakPhrase(const PhraseJob &job, unsigned *deviceError);
