#include "speaker.h"

#include <mmsystem.h>

#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" {
#include <cst_cg.h>
#include <flite.h>

cst_voice *register_cmu_us_rms(const char *voxdir);
cst_voice *register_cmu_us_slt(const char *voxdir);
}

#include "phrase_shaping.h"

namespace {

struct SpeechVoice {
    const char *key;
    const char *description;
    cst_voice *(*enroll)(const char *voxdir);
    cst_voice *voice;
};

// flite's two clearest voices, both statistical-parametric voices of
// American speakers at 16000 samples a second: rms, a man, under the
// default key name, and slt, a woman.  Its other voices are a Scottish
// man (awb) and a diphone voice (kal) that sounds mechanical; they would
// double the library's size.
SpeechVoice Voices[] = {
    {"EM32_1K8", "Edwin, adult male", register_cmu_us_rms, nullptr},
    {"EF32_1K8", "Fiona, adult female", register_cmu_us_slt, nullptr},
};
const int kVoiceCount = (int)(sizeof(Voices) / sizeof(Voices[0]));

// flite keeps a little state of its own between calls (its error exit
// above all) and is not made for threads: every engine of the process
// synthesises through this lock, one piece at a time.
CRITICAL_SECTION FliteLock;
bool FliteStarted;
bool FliteReady;

// ---- where the samples go ------------------------------------------------------

// One buffer handed to the wave device, its samples behind it.
struct Block {
    WAVEHDR header;
    Block *next;
};

struct Output {
    HWAVEOUT device;
    HANDLE played;  // set by the device as each buffer is done
    FILE *file;     // instead of the device (FBVSPCH_WAVE)
    Block *head;    // the buffers the device holds, oldest first
    Block *tail;
    DWORD queued;   // samples in them
    HANDLE quit;
    HANDLE abort;
    bool stopped;
    bool failed;
};

enum : DWORD {
    kChunkMs = 50,             // flite hands over samples in about this much
    kAheadSeconds = 4,         // made ahead of the device at most, between pieces
    kWaitMs = 250,             // a device that never signals is looked at this often
};

bool Stopping(Output *out)
{
    if (!out->stopped) {
        HANDLE stops[2] = {out->quit, out->abort};
        out->stopped = WaitForMultipleObjects(2, stops, FALSE, 0) != WAIT_TIMEOUT;
    }
    return out->stopped;
}

// Frees the buffers the device has finished with.
void Reap(Output *out)
{
    while (out->head && (out->head->header.dwFlags & WHDR_DONE)) {
        Block *b = out->head;
        out->head = b->next;
        if (!out->head)
            out->tail = nullptr;
        out->queued -= b->header.dwBufferLength / 2;
        waveOutUnprepareHeader(out->device, &b->header, sizeof(b->header));
        std::free(b);
    }
}

// Waits until the device holds no more than `samples`, or a stop.
void WaitForDevice(Output *out, DWORD samples)
{
    for (Reap(out); out->head && out->queued > samples && !out->stopped; Reap(out)) {
        HANDLE waits[3] = {out->quit, out->abort, out->played};
        DWORD why = WaitForMultipleObjects(3, waits, FALSE, kWaitMs);
        if (why == WAIT_OBJECT_0 || why == WAIT_OBJECT_0 + 1)
            out->stopped = true;
    }
}

bool OpenOutput(Output *out, int rate, unsigned *error)
{
    char path[MAX_PATH];
    DWORD n = GetEnvironmentVariableA("FBVSPCH_WAVE", path, sizeof(path));
    if (n > 0 && n < sizeof(path)) {
        out->file = std::fopen(path, "ab");
        *error = out->file ? 0 : MMSYSERR_ERROR;
        return out->file != nullptr;
    }
    out->played = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    if (!out->played) {
        *error = MMSYSERR_NOMEM;
        return false;
    }
    WAVEFORMATEX format = {};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 1;
    format.nSamplesPerSec = (DWORD)rate;
    format.wBitsPerSample = 16;
    format.nBlockAlign = 2;
    format.nAvgBytesPerSec = format.nSamplesPerSec * format.nBlockAlign;
    MMRESULT r = waveOutOpen(&out->device, WAVE_MAPPER, &format, (DWORD_PTR)out->played, 0, CALLBACK_EVENT);
    if (r != MMSYSERR_NOERROR) {
        out->device = nullptr;
        CloseHandle(out->played);
        out->played = nullptr;
        *error = r;
        return false;
    }
    return true;
}

bool WriteOutput(Output *out, const short *samples, int count)
{
    if (out->file)
        return std::fwrite(samples, 2, (size_t)count, out->file) == (size_t)count;
    size_t bytes = (size_t)count * 2;
    Block *b = (Block *)std::calloc(1, sizeof(Block) + bytes);
    if (!b)
        return false;
    std::memcpy(b + 1, samples, bytes);
    b->header.lpData = (LPSTR)(b + 1);
    b->header.dwBufferLength = (DWORD)bytes;
    if (waveOutPrepareHeader(out->device, &b->header, sizeof(b->header)) != MMSYSERR_NOERROR) {
        std::free(b);
        return false;
    }
    if (waveOutWrite(out->device, &b->header, sizeof(b->header)) != MMSYSERR_NOERROR) {
        waveOutUnprepareHeader(out->device, &b->header, sizeof(b->header));
        std::free(b);
        return false;
    }
    (out->tail ? out->tail->next : out->head) = b;
    out->tail = b;
    out->queued += (DWORD)count;
    Reap(out);
    return true;
}

// Lets the device play what it holds to the end, unless a stop comes
// first; then closes it.
void CloseOutput(Output *out)
{
    if (out->file) {
        std::fclose(out->file);
        return;
    }
    WaitForDevice(out, 0);
    if (out->head) {
        // Stopped: the device gives every buffer back at once.
        waveOutReset(out->device);
        for (int i = 0; i < 40 && out->head; i++) {
            Reap(out);
            if (out->head)
                WaitForSingleObject(out->played, 50);
        }
    }
    if (out->head) {
        // A device that kept its buffers might still read them: they
        // stay allocated rather than be freed under it.
        out->head = out->tail = nullptr;
    } else {
        waveOutClose(out->device);
    }
    CloseHandle(out->played);
}

// ---- synthesis -----------------------------------------------------------------

int StreamChunk(const cst_wave *wave, int start, int size, int last, cst_audio_streaming_info *asi)
{
    (void)last;
    Output *out = (Output *)asi->userdata;
    if (Stopping(out) || out->failed)
        return CST_AUDIO_STREAM_STOP;
    if (size > 0 && !WriteOutput(out, wave->samples + start, size)) {
        out->failed = true;
        return CST_AUDIO_STREAM_STOP;
    }
    return CST_AUDIO_STREAM_CONT;
}

// A voice's model moved to another pitch for one utterance.  The voices
// here shape their pitch with accents whose peaks are logarithms: each
// stretch of the contour comes out as the exponential of its phrase's and
// its syllable's terms, so the logarithm of the factor added to every
// accent's peak moves the whole contour by that factor and keeps its
// shape (flite's own pitch features reach only voices without that model,
// whose contour they set by mean and spread).
struct MovedPitch {
    cst_cg_db db;
    float *values;
    const float **rows;
};

bool MovePitch(MovedPitch *moved, const cst_cg_db *db, double factor)
{
    int rows = db->num_frames_spamf0_accent, columns = db->num_channels_spamf0_accent;
    if (!db->spamf0 || factor == 1.0 || rows <= 0 || columns <= 0)
        return false;
    moved->values = (float *)std::malloc(sizeof(float) * (size_t)rows * (size_t)columns);
    moved->rows = (const float **)std::malloc(sizeof(float *) * (size_t)rows);
    if (!moved->values || !moved->rows)
        return false;
    for (int r = 0; r < rows; r++) {
        float *row = moved->values + (size_t)r * (size_t)columns;
        std::memcpy(row, db->spamf0_accent_vectors[r], sizeof(float) * (size_t)columns);
        row[0] += (float)std::log(factor);
        moved->rows[r] = row;
    }
    moved->db = *db;
    moved->db.spamf0_accent_vectors = moved->rows;
    return true;
}

void FreeMovedPitch(MovedPitch *moved)
{
    std::free(moved->values);
    std::free(moved->rows);
}

// The utterance of one piece, its features set for this phrase only (the
// voice's own stay as they are); a moved pitch's model goes in *moved.
cst_utterance *PieceUtterance(const char *piece, cst_voice *voice, const PhraseJob &job, Output *out,
                              MovedPitch *moved)
{
    cst_utterance *u = new_utterance();
    utt_set_input_text(u, piece);
    utt_init(u, voice);
    const cst_val *db = feat_val(voice->features, "cg_db");
    if (db) {
        const cst_cg_db *cg = val_cg_db(db);
        double factor = PhrasePitchFactor(job.pitch);
        feat_set_float(u->features, "int_f0_target_mean", (float)(cg->f0_mean * factor));
        feat_set_float(u->features, "int_f0_target_stddev", (float)(cg->f0_stddev * factor));
        // Its own copy, which the utterance's end leaves alone as it
        // leaves the voice's (neither says it can be freed).
        if (MovePitch(moved, cg, factor))
            feat_set(u->features, "cg_db", cg_db_val(&moved->db));
    }
    feat_set_float(u->features, "duration_stretch", (float)PhraseDurationStretch(job.speed));
    cst_audio_streaming_info *asi = new_audio_streaming_info();
    asi->asc = StreamChunk;
    asi->min_buffsize = get_param_int(voice->features, "sample_rate", 16000) * (int)kChunkMs / 1000;
    asi->userdata = out;
    feat_set(u->features, "streaming_info", audio_streaming_info_val(asi));
    return u;
}

// Synthesises one piece into the output.  flite leaves through its error
// jump on a fault of its own (it would end the process without one); the
// utterance is then lost, not freed half made.
void SynthesisePiece(const char *piece, cst_voice *voice, const PhraseJob &job, Output *out)
{
    MovedPitch moved = {};
    EnterCriticalSection(&FliteLock);
    jmp_buf failure;
    cst_errjmp = &failure;
    if (setjmp(failure) == 0) {
        cst_utterance *u = PieceUtterance(piece, voice, job, out, &moved);
        utt_synth(u);
        delete_utterance(u);
        FreeMovedPitch(&moved);
    } else {
        out->failed = true;
    }
    cst_errjmp = nullptr;
    LeaveCriticalSection(&FliteLock);
}

} // namespace

int SpeechVoiceCount()
{
    return kVoiceCount;
}

const char *SpeechVoiceKey(int voice)
{
    return voice >= 0 && voice < kVoiceCount ? Voices[voice].key : nullptr;
}

const char *SpeechVoiceDescription(int voice)
{
    return voice >= 0 && voice < kVoiceCount ? Voices[voice].description : nullptr;
}

int FindSpeechVoice(const char *key)
{
    for (int i = 0; key && i < kVoiceCount; i++)
        if (lstrcmpiA(Voices[i].key, key) == 0)
            return i;
    return -1;
}

void AttachSpeechSynthesis()
{
    InitializeCriticalSection(&FliteLock);
}

void DetachSpeechSynthesis()
{
    DeleteCriticalSection(&FliteLock);
}

bool StartSpeechSynthesis()
{
    EnterCriticalSection(&FliteLock);
    if (!FliteStarted) {
        FliteStarted = true;
        flite_init();
        FliteReady = true;
        for (SpeechVoice &v : Voices) {
            v.voice = v.enroll(nullptr);
            FliteReady = FliteReady && v.voice;
        }
    }
    LeaveCriticalSection(&FliteLock);
    return FliteReady;
}

PhraseEnd SpeakPhrase(const PhraseJob &job, unsigned *deviceError)
{
    *deviceError = 0;
    cst_voice *voice = Voices[job.voice].voice;
    Output out = {};
    out.quit = job.quit;
    out.abort = job.abort;
    if (!OpenOutput(&out, get_param_int(voice->features, "sample_rate", 16000), deviceError))
        return PHRASE_NO_DEVICE;
    DWORD ahead = (DWORD)get_param_int(voice->features, "sample_rate", 16000) * kAheadSeconds;
    size_t length = std::strlen(job.text);
    char piece[PHRASE_PIECE_CHARS + 1];
    for (size_t at = 0; at < length && !Stopping(&out) && !out.failed;) {
        size_t n = PhrasePieceLength(job.text + at, length - at, PHRASE_PIECE_CHARS);
        std::memcpy(piece, job.text + at, n);
        piece[n] = '\0';
        at += n;
        if (!out.file)
            WaitForDevice(&out, ahead);
        if (!Stopping(&out))
            SynthesisePiece(piece, voice, job, &out);
    }
    CloseOutput(&out);
    return out.stopped ? PHRASE_STOPPED : PHRASE_PLAYED;
}
