#include "speaker.h"

#include <mmsystem.h>

#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

extern "C" {
#include <cst_cg.h>
#include <flite.h>

cst_voice *register_cmu_us_rms(const char *voxdir);
cst_voice *register_cmu_us_slt(const char *voxdir);
// flite's first stages alone, from the text to the sounds of its words
// (its header leaves this one out).
cst_utterance *utt_synth_text2segs(cst_utterance *u);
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

// What of an utterance is played.  A phrase's opening is said on its own,
// so that its first sample comes soon, together with the words behind it
// (alone, its last words would fall as a sentence's end does) and played
// up to where they begin; the piece it opens is then said whole, so
// that the rest keeps the intonation of the sentence, and played from
// there on.
enum Part {
    PART_WHOLE,
    PART_OPENING,
    PART_REST,
};

// The samples the opening and the rest are faded into each other over, at
// the highest rate a voice has.
const long kFadeMost = 256;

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
    // The device opens on the engine's opener while the phrase's first
    // samples are made: they are held until it is open.
    DeviceOpener *aside;
    bool opening;
    int rate;
    bool opened;
    unsigned openError;
    short *held;
    size_t heldCount;
    size_t heldRoom;
    // The utterance being made: its part, the opening's length in its text
    // (PART_REST), and once its sounds are timed, its samples played.
    Part part;
    size_t after;
    bool bounded;
    long from;
    long until;
    short ending[kFadeMost];  // the opening's last samples, faded into the rest
    long endingCount;
};

enum : DWORD {
    kChunkMs = 50,             // flite hands over samples in about this much
    kAheadSeconds = 4,         // made ahead of the device at most, between pieces
    kWaitMs = 250,             // a device that never signals is looked at this often
    kFadeMs = 5,               // the opening and the rest are faded into each other over this
};
const long kNoSample = 0x7FFFFFFFL;
// The words an opening is said with beyond its own: with one, its words
// still take other lengths than in the sentence; with two, they keep them.
const int kLookaheadWords = 2;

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

// The file that FBVSPCH_WAVE names, if it names one.
bool WaveFile(char (&path)[MAX_PATH])
{
    DWORD n = GetEnvironmentVariableA("FBVSPCH_WAVE", path, sizeof(path));
    return n > 0 && n < sizeof(path);
}

bool OpenOutput(Output *out, int rate, unsigned *error)
{
    char path[MAX_PATH];
    if (WaveFile(path)) {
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

bool Hold(Output *out, const short *samples, int count)
{
    if (out->heldCount + (size_t)count > out->heldRoom) {
        size_t room = out->heldRoom ? out->heldRoom : 16384;
        while (room < out->heldCount + (size_t)count)
            room *= 2;
        short *grown = (short *)std::realloc(out->held, room * sizeof(short));
        if (!grown)
            return false;
        out->held = grown;
        out->heldRoom = room;
    }
    std::memcpy(out->held + out->heldCount, samples, (size_t)count * sizeof(short));
    out->heldCount += (size_t)count;
    return true;
}

bool OutputReady(Output *out, DWORD ms);

bool WriteOutput(Output *out, const short *samples, int count)
{
    if (!OutputReady(out, 0))
        return Hold(out, samples, count);
    if (!out->opened)
        return false;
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

} // namespace

struct DeviceOpener {
    HANDLE thread;
    HANDLE ask;     // auto-reset: open the device for `out`, or end when none
    HANDLE opened;  // auto-reset: the open asked for has ended
    Output *out;
};

namespace {

// A wave device takes about as long to open as the opening of a phrase
// takes to be made: the phrase is heard once the later of the two is done.
DWORD WINAPI DeviceOpenerThread(LPVOID param)
{
    DeviceOpener *opener = (DeviceOpener *)param;
    for (;;) {
        WaitForSingleObject(opener->ask, INFINITE);
        Output *out = opener->out;
        if (!out)
            return 0;
        out->opened = OpenOutput(out, out->rate, &out->openError);
        SetEvent(opener->opened);
    }
}

// Starts opening the output: a wave device on the engine's opener, a file
// (or no device at all) at once.
void StartOutput(Output *out, DeviceOpener *opener, int rate)
{
    out->rate = rate;
    char path[MAX_PATH];
    if (opener && !WaveFile(path) && waveOutGetNumDevs() > 0) {
        out->aside = opener;
        out->opening = true;
        opener->out = out;
        SetEvent(opener->ask);
        return;
    }
    out->opened = OpenOutput(out, rate, &out->openError);
}

// Whether the output's opening has ended, waiting up to ms for it; once it
// has, the samples held for it are played if it opened.
bool OutputReady(Output *out, DWORD ms)
{
    if (!out->opening)
        return true;
    if (WaitForSingleObject(out->aside->opened, ms) != WAIT_OBJECT_0)
        return false;
    out->opening = false;
    if (out->opened && out->heldCount && !Stopping(out) && !WriteOutput(out, out->held, (int)out->heldCount))
        out->failed = true;
    std::free(out->held);
    out->held = nullptr;
    out->heldCount = out->heldRoom = 0;
    return true;
}

// ---- synthesis -----------------------------------------------------------------

bool Silent(const cst_item *segment, const char *silence)
{
    return std::strcmp(item_feat_string(segment, "name"), silence) == 0;
}

// The first sound of a token's words, or none for a token of marks alone.
const cst_item *FirstSound(const cst_item *token)
{
    for (const cst_item *word = item_daughter(token); word; word = item_next(word)) {
        const cst_item *syllable = item_daughter(item_as(word, "SylStructure"));
        if (const cst_item *segment = item_daughter(syllable))
            return item_as(segment, "Segment");
    }
    return nullptr;
}

long SampleAt(const cst_item *segment, int rate)
{
    return segment ? (long)(item_feat_float(segment, "end") * (float)rate + 0.5f) : 0;
}

long FadeSamples(int rate)
{
    long fade = (long)rate * (long)kFadeMs / 1000;
    return fade < 1 ? 1 : fade > kFadeMost ? kFadeMost : fade;
}

// Where the words behind the opening begin in an utterance: just behind
// the last sound before them, so that the pause the sentence has there
// goes with them; none when no word follows.  A token's file_pos is just
// behind the blank that ends it, or at the end of the text: the opening
// ends with a blank, so every token behind it lies further on.
long OpeningEnd(const cst_utterance *u, size_t after, int rate)
{
    const char *silence = get_param_string(u->features, "silence", "pau");
    const cst_item *first = nullptr;
    for (const cst_item *t = relation_head(utt_relation(u, "Token")); t && !first; t = item_next(t))
        if ((size_t)item_feat_int(t, "file_pos") > after + 1)
            first = FirstSound(t);
    if (!first)
        return kNoSample;
    const cst_item *before = item_prev(first);
    while (before && Silent(before, silence))
        before = item_prev(before);
    return SampleAt(before, rate);
}

// The samples played of the utterance, once its sounds are timed: the
// opening ends where the words said behind it begin; the rest begins
// there in the piece said whole, under the opening's last samples.
void Bound(Output *out, const cst_utterance *u, int rate)
{
    out->from = 0;
    out->until = kNoSample;
    if (out->part == PART_OPENING)
        out->until = OpeningEnd(u, out->after, rate);
    else if (out->part == PART_REST)
        out->from = OpeningEnd(u, out->after, rate);
    // The rest begins under the opening's last samples.
    if (out->part == PART_REST && out->from != kNoSample)
        out->from = out->from > FadeSamples(rate) ? out->from - FadeSamples(rate) : 0;
}

// Writes samples [first, first + count) of the utterance.  The opening's
// last samples are held back and the rest fades in over them: the two
// utterances differ a little where they meet, and a cut from one to the
// other would click.
bool WriteBetweenCuts(Output *out, const short *wave, long first, long count, int rate)
{
    long fade = FadeSamples(rate);
    long end = first + count;
    if (out->until != kNoSample && end > out->until - fade) {
        long held = first > out->until - fade ? first : out->until - fade;
        for (long at = held; at < end && out->endingCount < kFadeMost; at++)
            out->ending[out->endingCount++] = wave[at];
        end = held;
    }
    if (out->part == PART_REST && first < out->from + fade && first < end) {
        long mixed = end < out->from + fade ? end : out->from + fade;
        short faded[kFadeMost];
        for (long at = first; at < mixed; at++) {
            long i = at - out->from;
            long ending = i < out->endingCount ? out->ending[i] : 0;
            faded[at - first] = (short)((ending * (fade - i) + wave[at] * i) / fade);
        }
        if (!WriteOutput(out, faded, (int)(mixed - first)))
            return false;
        first = mixed;
    }
    return end <= first || WriteOutput(out, wave + first, (int)(end - first));
}

int StreamChunk(const cst_wave *wave, int start, int size, int last, cst_audio_streaming_info *asi)
{
    (void)last;
    Output *out = (Output *)asi->userdata;
    if (Stopping(out) || out->failed)
        return CST_AUDIO_STREAM_STOP;
    if (!out->bounded) {
        Bound(out, asi->utt, wave->sample_rate);
        out->bounded = true;
    }
    long first = start > out->from ? start : out->from;
    long end = (long)start + size < out->until ? (long)start + size : out->until;
    if (end > first && !WriteBetweenCuts(out, wave->samples, first, end - first, wave->sample_rate)) {
        out->failed = true;
        return CST_AUDIO_STREAM_STOP;
    }
    // Nothing more of it is played: the pause that would end it is not made.
    return (long)start + size >= out->until ? CST_AUDIO_STREAM_STOP : CST_AUDIO_STREAM_CONT;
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

// Synthesises one piece, or the part of it given, into the output.  flite
// leaves through its error jump on a fault of its own (it would end the
// process without one); the utterance is then lost, not freed half made.
void SynthesisePiece(const char *piece, cst_voice *voice, const PhraseJob &job, Output *out, Part part = PART_WHOLE,
                     size_t after = 0)
{
    out->part = part;
    out->after = after;
    if (part == PART_OPENING)
        out->endingCount = 0;
    out->bounded = false;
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

bool Blank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The words of a text as flite reads them, each with the sounds it is
// said with, at most `room` of them; false when flite failed.
bool ReadWords(const char *text, size_t length, cst_voice *voice, PhraseWord *words, size_t room, size_t *count)
{
    *count = 0;
    bool read;
    EnterCriticalSection(&FliteLock);
    jmp_buf failure;
    cst_errjmp = &failure;
    if (setjmp(failure) == 0) {
        cst_utterance *u = new_utterance();
        utt_set_input_text(u, text);
        utt_init(u, voice);
        utt_synth_text2segs(u);
        for (const cst_item *t = relation_head(utt_relation(u, "Token")); t && *count < room; t = item_next(t)) {
            // file_pos lies behind the blank that ends the token, or at
            // the end of the text.
            size_t pos = (size_t)item_feat_int(t, "file_pos");
            size_t end = pos > 0 && pos <= length && Blank(text[pos - 1]) ? pos - 1 : pos;
            int sounds = 0;
            for (const cst_item *w = item_daughter(t); w; w = item_next(w))
                for (const cst_item *syl = item_daughter(item_as(w, "SylStructure")); syl; syl = item_next(syl))
                    for (const cst_item *seg = item_daughter(syl); seg; seg = item_next(seg))
                        sounds++;
            words[(*count)++] = {end < length ? end : length, sounds};
        }
        delete_utterance(u);
        read = true;
    } else {
        read = false;
    }
    cst_errjmp = nullptr;
    LeaveCriticalSection(&FliteLock);
    return read;
}

// The length of the opening of a piece that starts a phrase, chosen by
// the sounds of the words of its start, and through where it is made: to
// the end of the words it is said with; all of the piece when flite fails.
size_t OpeningLength(const char *piece, size_t length, cst_voice *voice, size_t *through)
{
    *through = length;
    char start[PHRASE_OPENING_CHARS + 1];
    size_t looked = PhrasePieceLength(piece, length, PHRASE_OPENING_CHARS);
    std::memcpy(start, piece, looked);
    start[looked] = '\0';
    PhraseWord words[PHRASE_OPENING_CHARS];
    size_t count;
    if (!ReadWords(start, looked, voice, words, PHRASE_OPENING_CHARS, &count))
        return length;
    size_t opening = PhraseOpeningLength(piece, length, words, count, PHRASE_OPENING_SOUNDS);
    size_t end = opening;
    for (int word = 0; word < kLookaheadWords; word++) {
        while (end < length && Blank(piece[end]))
            end++;
        while (end < length && !Blank(piece[end]))
            end++;
    }
    *through = end;
    return opening;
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

DeviceOpener *StartDeviceOpener()
{
    DeviceOpener *opener = (DeviceOpener *)std::calloc(1, sizeof(DeviceOpener));
    if (!opener)
        return nullptr;
    opener->ask = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    opener->opened = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    if (opener->ask && opener->opened)
        opener->thread = CreateThread(nullptr, 0, DeviceOpenerThread, opener, 0, nullptr);
    if (!opener->thread) {
        StopDeviceOpener(opener);
        return nullptr;
    }
    return opener;
}

void StopDeviceOpener(DeviceOpener *opener)
{
    if (!opener)
        return;
    if (opener->thread) {
        opener->out = nullptr;
        SetEvent(opener->ask);
        WaitForSingleObject(opener->thread, INFINITE);
        CloseHandle(opener->thread);
    }
    for (HANDLE h : {opener->ask, opener->opened})
        if (h)
            CloseHandle(h);
    std::free(opener);
}

PhraseEnd SpeakPhrase(const PhraseJob &job, unsigned *deviceError)
{
    *deviceError = 0;
    cst_voice *voice = Voices[job.voice].voice;
    int rate = get_param_int(voice->features, "sample_rate", 16000);
    Output out = {};
    out.quit = job.quit;
    out.abort = job.abort;
    StartOutput(&out, job.opener, rate);
    DWORD ahead = (DWORD)rate * kAheadSeconds;
    size_t length = std::strlen(job.text);
    char piece[PHRASE_PIECE_CHARS + 1];
    for (size_t at = 0; (out.opening || out.opened) && at < length && !Stopping(&out) && !out.failed;) {
        size_t n = PhrasePieceLength(job.text + at, length - at, PHRASE_PIECE_CHARS);
        std::memcpy(piece, job.text + at, n);
        piece[n] = '\0';
        size_t through = n;
        size_t first = at == 0 ? OpeningLength(piece, n, voice, &through) : n;
        if (!out.opening && !out.file)
            WaitForDevice(&out, ahead);
        bool opening = first < n && Blank(piece[first]);
        size_t made = opening ? through : first;
        char kept = piece[made];
        piece[made] = '\0';
        if (!Stopping(&out))
            SynthesisePiece(piece, voice, job, &out, opening ? PART_OPENING : PART_WHOLE, first);
        piece[made] = kept;
        OutputReady(&out, INFINITE);
        // A cut inside one long word leaves the rest to be said as a piece
        // of its own.
        if (first < n && !opening)
            n = first;
        else if (opening && out.opened && !Stopping(&out) && !out.failed)
            SynthesisePiece(piece, voice, job, &out, PART_REST, first);
        at += n;
    }
    OutputReady(&out, INFINITE);
    if (!out.opened) {
        *deviceError = out.openError;
        // An abort seen meanwhile was taken: the phrase is stopped.
        return out.stopped ? PHRASE_STOPPED : PHRASE_NO_DEVICE;
    }
    CloseOutput(&out);
    return out.stopped ? PHRASE_STOPPED : PHRASE_PLAYED;
}
