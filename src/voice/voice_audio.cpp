// The sound engine of the voice call: recording through the wave input,
// GSM coding into 472-byte datagrams, their sending and receiving, and the
// playback of decoded speech with its replay history.
#include "base/globals.h"
#include "base/helpers.h"
#include "base/messages.h"
#include "chat/connection.h"
#include "chat/inband.h"
#include "voice/core/companding.h"
#include "voice/core/voice_audio.h"

#include <cstring>

#include "voice/voice_internal.h"

extern "C" {
#include <gsm.h>
}

VoicePacketBuffer VoicePacket = {{}, true};
// Numbers every datagram begun in this run, across calls.
uint32_t VoiceSequence;

namespace {

const int CAPTURE_BUFFERS = 3;
const uint32_t PLAYED_KEPT = 14;
const uint32_t IDLE_FLUSH_TICKS = 3;
// Datagrams are read into more room than they may hold, so that a longer
// one is seen whole and dropped instead of failing the read.
const int RECEIVE_ROOM = 2048;

WAVEHDR *CaptureHeaders[CAPTURE_BUFFERS];
// An input device whose close failed because it still held buffers (its
// reset had failed): it is kept, with those buffers, and closed once the
// device gives them back, at the latest before the next open.  Forgotten,
// it would stay open with no handle left to close it, and no later call
// could open the input.
HWAVEIN StuckInput;
HWND StuckInputWindow;
WAVEHDR *StuckHeaders[CAPTURE_BUFFERS];

// Every playback buffer that exists, so that a notification naming a
// header can be checked against them before it is touched.
struct BufferList {
    VoiceBuffer *head;
    VoiceBuffer *tail;
    uint32_t count;
};
BufferList Ready;
BufferList Played;
VoiceBuffer *AllBuffers[64];
uint32_t AllCount;
VoiceBuffer *LastWritten;
bool ReplayRunning;
VoiceBuffer *ReplayEnd;
bool Receiving;
uint32_t IdleTicks;
PlaybackWriter Writer;

void StatusWave(bool input, const char *format, MMRESULT code)
{
    char text[256];
    WaveErrorText(input, code, text);
    ConnectionStatus(format, (int)code, text);
}

// ---- buffer lists ----------------------------------------------------------------

void Append(BufferList *list, VoiceBuffer *b)
{
    b->next = nullptr;
    if (list->tail)
        list->tail->next = b;
    else
        list->head = b;
    list->tail = b;
    list->count++;
}

VoiceBuffer *PopFront(BufferList *list)
{
    VoiceBuffer *b = list->head;
    if (!b)
        return nullptr;
    list->head = b->next;
    if (!list->head)
        list->tail = nullptr;
    list->count--;
    b->next = nullptr;
    return b;
}

bool InList(const BufferList *list, const VoiceBuffer *b)
{
    for (VoiceBuffer *p = list->head; p; p = p->next)
        if (p == b)
            return true;
    return false;
}

VoiceBuffer *FindBuffer(const WAVEHDR *header)
{
    for (uint32_t i = 0; i < AllCount; i++)
        if (AllBuffers[i]->header == header)
            return AllBuffers[i];
    return nullptr;
}

void FreeBuffer(VoiceBuffer *b)
{
    VoiceSession *s = VoiceCall;
    for (uint32_t i = 0; i < AllCount; i++) {
        if (AllBuffers[i] == b) {
            AllBuffers[i] = AllBuffers[--AllCount];
            break;
        }
    }
    if (b == LastWritten)
        LastWritten = nullptr;
    if (b == ReplayEnd)
        ReplayEnd = nullptr;
    if (s && b == s->playbackBuffer) {
        s->playbackBuffer = nullptr;
        s->playbackData = nullptr;
        s->fill = 0;
    }
    if (s && s->waveOut && (b->header->dwFlags & WHDR_PREPARED))
        waveOutUnprepareHeader(s->waveOut, b->header, sizeof(WAVEHDR));
    FreeGlobalMem(&b->data);
    FreeGlobalMem(&b->header);
    FreeGlobalMem(&b);
}

// Frees the buffer unless a list still keeps it or the device holds it.
void FreeIfLoose(VoiceBuffer *b)
{
    VoiceSession *s = VoiceCall;
    if (b->inUse || InList(&Ready, b) || InList(&Played, b) || (s && s->playbackBuffer == b))
        return;
    FreeBuffer(b);
}

VoiceBuffer *MakePlaybackBuffer()
{
    VoiceSession *s = VoiceCall;
    if (AllCount >= sizeof(AllBuffers) / sizeof(AllBuffers[0])) {
        ConnectionStatus("Error creating audio out buffer.");
        return nullptr;
    }
    VoiceBuffer *b = (VoiceBuffer *)AllocGlobalMem(sizeof(VoiceBuffer));
    if (!b) {
        ConnectionStatus("Error creating audio out buffer.");
        return nullptr;
    }
    b->header = (WAVEHDR *)AllocGlobalMem(sizeof(WAVEHDR));
    if (!b->header) {
        ConnectionStatus("Error creating audio out header.");
        FreeGlobalMem(&b);
        return nullptr;
    }
    b->data = (uint8_t *)AllocGlobalMem(VOICE_BUFFER_BYTES);
    if (!b->data) {
        ConnectionStatus("Error creating audio out data.");
        FreeGlobalMem(&b->header);
        FreeGlobalMem(&b);
        return nullptr;
    }
    b->header->lpData = (LPSTR)b->data;
    b->header->dwBufferLength = VOICE_BUFFER_BYTES;
    MMRESULT r = waveOutPrepareHeader(s->waveOut, b->header, sizeof(WAVEHDR));
    if (r) {
        StatusWave(false, "Error preparing wave out header.  %d - %s", r);
        FreeGlobalMem(&b->data);
        FreeGlobalMem(&b->header);
        FreeGlobalMem(&b);
        return nullptr;
    }
    AllBuffers[AllCount++] = b;
    return b;
}

void FreeList(BufferList *list)
{
    while (VoiceBuffer *b = PopFront(list))
        FreeIfLoose(b);
}

// Drops the device's notifications still waiting in the queue: their
// buffers are gone.
void DrainNotifications(UINT message)
{
    VoiceSession *s = VoiceCall;
    MSG m;
    while (s && s->window && PeekMessageA(&m, s->window, message, message, PM_REMOVE | PM_NOYIELD)) {
    }
}

void PostVoiceLevel(UINT message, const WAVEHDR *header, uint32_t blockAlign, uint32_t bytes)
{
    if (!VoicePanel || !header)
        return;
    int peaks[4];
    BufferPeaks((const uint8_t *)header->lpData, bytes, blockAlign, peaks);
    for (int p = 0; p < 4; p++)
        PostMessageA(VoicePanel, message, 0, peaks[p]);
}

int OpenPlaybackDevice()
{
    VoiceSession *s = VoiceCall;
    if (s->waveOut)
        return 1;
    MMRESULT r = waveOutOpen(&s->waveOut, WAVE_MAPPER, &VoiceOutputFormat, (DWORD_PTR)s->window, 0,
                             CALLBACK_WINDOW);
    if (r) {
        s->waveOut = nullptr;
        StatusWave(false, "Error opening audio output device. %d - %s", r);
        FreeList(&Played);
        return 0;
    }
    Writer.blockAlign = VoiceOutputFormat.nBlockAlign == 1 ? 1 : 2;
    Writer.rate = VoiceOutputFormat.nSamplesPerSec;
    Writer.stretch = 0;
    return 1;
}

void PlayQueuedBuffers()
{
    VoiceSession *s = VoiceCall;
    if (!s)
        return;
    while (VoiceBuffer *b = Ready.head) {
        if (!s->waveOut) {
            FreeList(&Ready);
            return;
        }
        b->inUse++;
        PostVoiceLevel(UM_VOICEOUTLEVEL, b->header, Writer.blockAlign, b->header->dwBufferLength);
        MMRESULT r = waveOutWrite(s->waveOut, b->header, sizeof(WAVEHDR));
        if (r) {
            b->inUse--;
            StatusWave(false, "Error writing audio buffer.  %d - %s", r);
            FreeList(&Ready);
            return;
        }
        LastWritten = b;
        PopFront(&Ready);
        Append(&Played, b);
        if (Played.count > PLAYED_KEPT)
            FreeIfLoose(PopFront(&Played));
    }
}

// Hands the current buffer on as ready; plays by the three conditions.
void HandOnPlayback(bool endOfSpurt)
{
    VoiceSession *s = VoiceCall;
    VoiceBuffer *b = s->playbackBuffer;
    if (!b)
        return;
    b->header->dwBufferLength = s->fill;
    s->playbackBuffer = nullptr;
    s->playbackData = nullptr;
    s->fill = 0;
    Append(&Ready, b);
    if (LastWritten || endOfSpurt || Ready.count >= 2)
        PlayQueuedBuffers();
}

// One decoded sample into the playback buffers.  False when the sample
// cannot be played (no device, no buffer): the rest of the packet is
// dropped.
bool PutPlaybackSample(int16_t sample, bool endOfSpurt)
{
    VoiceSession *s = VoiceCall;
    uint32_t repeats = PlaybackRepeats(&Writer);
    for (uint32_t i = 0; i < repeats; i++) {
        if (!s->playbackBuffer) {
            s->playbackBuffer = MakePlaybackBuffer();
            if (!s->playbackBuffer)
                return false;
            s->playbackData = s->playbackBuffer->data;
            s->fill = 0;
        }
        WritePlaybackSample(&Writer, s->playbackData, VOICE_BUFFER_BYTES, &s->fill, sample);
        if (s->fill + Writer.blockAlign > VOICE_BUFFER_BYTES)
            HandOnPlayback(endOfSpurt);
    }
    return true;
}

bool ReadyForPlayback()
{
    if (!OpenPlaybackDevice())
        return false;
    Receiving = true;
    return true;
}

void DecodeGsmPacket(const VoicePacketView &packet)
{
    VoiceSession *s = VoiceCall;
    bool last = (packet.flags & VOICE_FLAG_LAST) != 0;
    bool interpolate = (packet.flags & VOICE_FLAG_DOUBLE) != 0;
    for (uint32_t at = 0; at + GSM_FRAME_BYTES <= packet.payloadLength; at += GSM_FRAME_BYTES) {
        if (!ReadyForPlayback())
            return;
        bool lastFrame = last && at + 2 * GSM_FRAME_BYTES > packet.payloadLength;
        gsm_byte frame[GSM_FRAME_BYTES];
        std::memcpy(frame, packet.payload + at, GSM_FRAME_BYTES);
        gsm_signal samples[GSM_FRAME_SAMPLES];
        if (gsm_decode(s->decoder, frame, samples) < 0)
            continue;
        uint8_t previous = 0;
        for (uint32_t i = 0; i < GSM_FRAME_SAMPLES; i++) {
            uint8_t code;
            int16_t value = RequantiseSample(VoiceExpandTable, VoiceCompressTable, samples[i], &code);
            if (interpolate && i > 0) {
                int m = (VoiceExpandTable[previous] + VoiceExpandTable[code]) / 2;
                uint8_t mid;
                if (!PutPlaybackSample(RequantiseSample(VoiceExpandTable, VoiceCompressTable, int16_t(m), &mid),
                                       lastFrame))
                    return;
            }
            if (!PutPlaybackSample(value, lastFrame))
                return;
            previous = code;
        }
    }
    if (last)
        FlushLastPlayback();
}

// ---- capture ---------------------------------------------------------------------

void FreeCaptureHeader(HWAVEIN in, WAVEHDR **header)
{
    WAVEHDR *h = *header;
    if (in && (h->dwFlags & WHDR_PREPARED))
        waveInUnprepareHeader(in, h, sizeof(WAVEHDR));
    uint8_t *data = (uint8_t *)h->lpData;
    FreeGlobalMem(&data);
    FreeGlobalMem(header);
}

// Frees the capture buffers the device gave back.  One that a failed reset
// left with the device is not freed, as the device may still write into
// it: it waits among the stuck input's buffers.
void FreeCaptureBuffers(HWAVEIN in)
{
    for (int i = 0; i < CAPTURE_BUFFERS; i++) {
        if (!CaptureHeaders[i])
            continue;
        if (CaptureHeaders[i]->dwFlags & WHDR_INQUEUE) {
            StuckHeaders[i] = CaptureHeaders[i];
            CaptureHeaders[i] = nullptr;
            continue;
        }
        FreeCaptureHeader(in, &CaptureHeaders[i]);
    }
}

bool IsStuckHeader(const WAVEHDR *header)
{
    for (int i = 0; i < CAPTURE_BUFFERS; i++)
        if (header && StuckHeaders[i] == header)
            return true;
    return false;
}

// Closes the input whose buffers are gone.  A close that fails only because
// the device still holds some keeps the device as the stuck input; any
// other failure (a handle the system does not know) lets it go, with the
// buffers it held.
void CloseInput(HWAVEIN in, HWND window)
{
    MMRESULT r = waveInClose(in);
    if (r == WAVERR_STILLPLAYING) {
        StuckInput = in;
        StuckInputWindow = window;
        return;
    }
    StuckInput = nullptr;
    for (WAVEHDR *&h : StuckHeaders)
        h = nullptr;
}

// Tries once more to close the stuck input (after a reset of its own when
// asked): the buffers it gave back are freed, and once it holds none the
// close succeeds.  0 when no input is stuck any more, else the close's
// error.
MMRESULT CloseStuckInput(bool reset)
{
    HWAVEIN in = StuckInput;
    if (!in)
        return MMSYSERR_NOERROR;
    if (reset)
        waveInReset(in);
    for (WAVEHDR *&h : StuckHeaders)
        if (h && !(h->dwFlags & WHDR_INQUEUE))
            FreeCaptureHeader(in, &h);
    CloseInput(in, StuckInputWindow);
    if (StuckInput)
        return WAVERR_STILLPLAYING;
    // The notifications of the buffers just freed must not be taken for
    // those of the next capture, which may get the same memory.
    MSG m;
    while (StuckInputWindow && PeekMessageA(&m, StuckInputWindow, MM_WIM_DATA, MM_WIM_DATA, PM_REMOVE | PM_NOYIELD)) {
    }
    StuckInputWindow = nullptr;
    return MMSYSERR_NOERROR;
}

// The input after its reset: the buffers it gave back are freed and the
// device closed (or kept as the stuck input).
void ReleaseInput(VoiceSession *s)
{
    FreeCaptureBuffers(s->waveIn);
    CloseInput(s->waveIn, s->window);
    s->waveIn = nullptr;
    DrainNotifications(MM_WIM_DATA);
}

WAVEHDR *MakeCaptureBuffer(HWAVEIN in)
{
    WAVEHDR *h = (WAVEHDR *)AllocGlobalMem(sizeof(WAVEHDR));
    if (!h) {
        ConnectionStatus("Error creating audio in header.");
        return nullptr;
    }
    uint8_t *data = (uint8_t *)AllocGlobalMem(VOICE_BUFFER_BYTES);
    if (!data) {
        ConnectionStatus("Error creating audio in data.");
        FreeGlobalMem(&h);
        return nullptr;
    }
    h->lpData = (LPSTR)data;
    h->dwBufferLength = VOICE_BUFFER_BYTES;
    MMRESULT r = waveInPrepareHeader(in, h, sizeof(WAVEHDR));
    if (r) {
        StatusWave(true, "Error preparing wave in header.  %d - %s", r);
        FreeGlobalMem(&data);
        FreeGlobalMem(&h);
        return nullptr;
    }
    return h;
}

// What the device says it recorded, never more than the buffer holds.
uint32_t RecordedBytes(const WAVEHDR *header)
{
    return header->dwBytesRecorded < (DWORD)VOICE_BUFFER_BYTES ? (uint32_t)header->dwBytesRecorded
                                                                : (uint32_t)VOICE_BUFFER_BYTES;
}

bool IsCaptureHeader(const WAVEHDR *header)
{
    for (int i = 0; i < CAPTURE_BUFFERS; i++)
        if (header && CaptureHeaders[i] == header)
            return true;
    return false;
}

void PacketizeGsmFrames(const uint8_t *codes, uint32_t count)
{
    VoiceSession *s = VoiceCall;
    uint32_t frames = count / GSM_FRAME_SAMPLES;
    for (uint32_t f = 0; f < frames; f++) {
        gsm_signal samples[GSM_FRAME_SAMPLES];
        for (uint32_t i = 0; i < GSM_FRAME_SAMPLES; i++)
            samples[i] = VoiceExpandTable[codes[f * GSM_FRAME_SAMPLES + i]];
        gsm_byte frame[GSM_FRAME_BYTES];
        gsm_encode(s->encoder, samples, frame);
        BeginVoicePacket(VOICE_FLAG_GSM);
        AppendPayload(&VoicePacket, frame, GSM_FRAME_BYTES, VOICE_PAYLOAD_MAX);
        if (PacketPayloadLength(&VoicePacket) > VOICE_PAYLOAD_FULL)
            QueueVoicePacket();
    }
}

// Reduces the recorded samples to codes in place; false when the working
// block could not be had (the buffer is then left as it was).
bool CompressCaptureBuffer(WAVEHDR *header)
{
    uint8_t *temp = (uint8_t *)AllocGlobalMem(VOICE_BUFFER_BYTES);
    if (!temp) {
        ConnectionStatus("Error preparing audio in data for compression.");
        return false;
    }
    uint32_t bytes = RecordedBytes(header);
    header->dwBytesRecorded = CompressCaptureSamples((uint8_t *)header->lpData, bytes, VoiceInputFormat.nBlockAlign,
                                                     VoiceInputFormat.nSamplesPerSec, VoiceCompressTable, temp);
    FreeGlobalMem(&temp);
    return true;
}

// The low-rate encoder takes 8000 Hz samples of the input's width: at
// 11025 Hz the buffer is reduced to codes first and expanded back.
void EncodeLowResBuffer(WAVEHDR *header)
{
    uint32_t bytes = RecordedBytes(header);
    if (VoiceInputFormat.nSamplesPerSec == 8000) {
        PacketizeLowResFrames((const uint8_t *)header->lpData, bytes);
        return;
    }
    if (!CompressCaptureBuffer(header))
        return;
    uint32_t width = VoiceInputFormat.nBlockAlign == 1 ? 1 : 2;
    uint8_t *linear = (uint8_t *)AllocGlobalMem(VOICE_BUFFER_BYTES * 2);
    if (!linear)
        return;
    const uint8_t *codes = (const uint8_t *)header->lpData;
    uint32_t n = header->dwBytesRecorded;
    PlaybackWriter w = {width, 8000, 0};
    uint32_t fill = 0;
    for (uint32_t i = 0; i < n; i++)
        WritePlaybackSample(&w, linear, VOICE_BUFFER_BYTES * 2, &fill, VoiceExpandTable[codes[i]]);
    PacketizeLowResFrames(linear, fill);
    FreeGlobalMem(&linear);
}

} // namespace

// ---- shared with the low-resolution path -------------------------------------------

void QueueVoicePacket()
{
    VoiceSession *s = VoiceCall;
    FlushPacket(&VoicePacket, &s->send);
    PostVoiceSendKick();
}

void AddPlaybackSamples(const uint8_t *samples, uint32_t bytes, uint32_t width, bool last)
{
    if (!VoiceCall || !ReadyForPlayback())
        return;
    uint32_t n = bytes / width;
    for (uint32_t i = 0; i < n; i++) {
        int16_t v = width == 2 ? int16_t(uint16_t(samples[i * 2] | samples[i * 2 + 1] << 8))
                               : int16_t((int(samples[i]) - 128) * 256);
        if (!PutPlaybackSample(v, last && i + 1 == n))
            return;
    }
}

void FlushLastPlayback()
{
    VoiceSession *s = VoiceCall;
    if (s && s->playbackBuffer && s->fill)
        HandOnPlayback(true);
}

void BeginVoicePacket(uint32_t codingFlag)
{
    if (PacketCodingDiffers(&VoicePacket, codingFlag))
        QueueVoicePacket();
    BeginPacket(&VoicePacket, codingFlag, &VoiceSequence);
}

void PostVoiceSendKick()
{
    VoiceSession *s = VoiceCall;
    if (s && s->window)
        PostSendKick(s->window, s->socket);
}

bool VoiceReplayRunning()
{
    return ReplayRunning;
}

void ResetVoiceEngine()
{
    ResetPacketBuffer(&VoicePacket);
    Ready = {};
    Played = {};
    AllCount = 0;
    LastWritten = nullptr;
    ReplayRunning = false;
    ReplayEnd = nullptr;
    Receiving = false;
    IdleTicks = 0;
    Writer = {2, 8000, 0};
}

void ReleasePlayback()
{
    VoiceSession *s = VoiceCall;
    if (!s)
        return;
    if (s->waveOut)
        waveOutReset(s->waveOut);
    // After the reset the device holds no buffer any more.
    while (AllCount)
        FreeBuffer(AllBuffers[AllCount - 1]);
    Ready = {};
    Played = {};
    s->playbackBuffer = nullptr;
    s->playbackData = nullptr;
    s->fill = 0;
    LastWritten = nullptr;
    if (s->waveOut) {
        waveOutClose(s->waveOut);
        s->waveOut = nullptr;
    }
    DrainNotifications(MM_WOM_DONE);
    if (ReplayRunning) {
        ReplayRunning = false;
        ReplayEnd = nullptr;
        if (VoicePanel)
            SendMessageA(VoicePanel, UM_VOICEREPLAYDONE, 0, 0);
    }
}

int StartCapture(HWND window)
{
    VoiceSession *s = VoiceCall;
    if (!s || s->capturing)
        return s ? 1 : 0;
    if (VoiceHalfDuplex() && s->waveOut)
        ReleasePlayback(); // talking stops listening
    s->capturing = 1;
    s->framesToEncode = s->readPosition = s->framesDone = 0;
    // An input that could not be closed is closed first: one that still
    // will not close is not opened a second time.
    MMRESULT r = CloseStuckInput(true);
    if (!r)
        r = waveInOpen(&s->waveIn, WAVE_MAPPER, &VoiceInputFormat, (DWORD_PTR)window, 0, CALLBACK_WINDOW);
    if (r) {
        s->waveIn = nullptr;
        StatusWave(true, "Error opening audio input device!  %d - %s", r);
        s->capturing = 0;
        return 0;
    }
    for (int i = 0; i < CAPTURE_BUFFERS; i++) {
        CaptureHeaders[i] = MakeCaptureBuffer(s->waveIn);
        r = CaptureHeaders[i] ? waveInAddBuffer(s->waveIn, CaptureHeaders[i], sizeof(WAVEHDR)) : MMSYSERR_NOMEM;
        if (r) {
            if (CaptureHeaders[i])
                StatusWave(true, "Error adding audio input buffer! %d- %s", r);
            waveInReset(s->waveIn);
            ReleaseInput(s);
            s->capturing = 0;
            return 0;
        }
    }
    r = waveInStart(s->waveIn);
    if (r) {
        StatusWave(true, "Error trying to begin recording! %d - %s", r);
        StopCapture(true);
        return 0;
    }
    return 1;
}

void StopCapture(bool tellPanel)
{
    VoiceSession *s = VoiceCall;
    if (tellPanel && VoicePanel)
        PostMessageA(VoicePanel, UM_VOICECAPTURESTOPPED, 0, 0);
    if (!s || !s->capturing)
        return;
    s->capturing = 0;
    MMRESULT r = waveInReset(s->waveIn);
    // The call lets go of the device even when the reset failed; a device
    // that then cannot be closed is closed later (CloseInput).
    if (r)
        StatusWave(true, "Error on audio in reset. %d - %s", r);
    ReleaseInput(s);
    // The spurt ends here, with all of its speech: the low-rate coding's
    // last samples go in the packet that ends it.
    if (s->send.data)
        FlushLowResFrames();
    MarkPacketLast(&VoicePacket, &VoiceSequence);
    if (s->send.data)
        QueueVoicePacket();
    else
        VoicePacket.fresh = true;
}

void OnCaptureBuffer(WAVEHDR *header)
{
    // A buffer back from the stuck input: its close is tried again.
    if (IsStuckHeader(header)) {
        CloseStuckInput(false);
        return;
    }
    VoiceSession *s = VoiceCall;
    if (!s || !s->capturing || !IsCaptureHeader(header))
        return;
    uint32_t align = VoiceInputFormat.nBlockAlign == 1 ? 1 : 2;
    uint32_t bytes = RecordedBytes(header);
    PostVoiceLevel(UM_VOICEINLEVEL, header, align, bytes);
    if (s->send.data && !IsSilentSamples((const uint8_t *)header->lpData, bytes, align, (uint32_t)VoiceThreshold)) {
        if (!(LowResHeaderAcked & 1) || VoiceConfig == VOICE_CONFIG_HIGH) {
            if (CompressCaptureBuffer(header))
                PacketizeGsmFrames((const uint8_t *)header->lpData, header->dwBytesRecorded);
        } else {
            EncodeLowResBuffer(header);
        }
    }
    header->dwBytesRecorded = 0;
    MMRESULT r = waveInAddBuffer(s->waveIn, header, sizeof(WAVEHDR));
    if (r) {
        StatusWave(true, "Error adding new audio in buffer.  %d - %s", r);
        StopCapture(true);
    }
}

void OnPlaybackDone(WAVEHDR *header)
{
    VoiceBuffer *b = FindBuffer(header);
    if (!b)
        return;
    if (b->inUse)
        b->inUse--;
    if (ReplayRunning && b == ReplayEnd) {
        FreeIfLoose(b);
        ReplayEnd = nullptr;
        ReplayRunning = false;
        if (VoicePanel)
            SendMessageA(VoicePanel, UM_VOICEREPLAYDONE, 0, 0);
        return;
    }
    if (b == LastWritten)
        LastWritten = nullptr;
    FreeIfLoose(b);
}

namespace {

// The call cannot go on: the box says why, then the call ends (unless the
// box's own message loop saw it end already).
void FailCall(const char *format, int err)
{
    VoiceSession *s = VoiceCall;
    uint32_t serial = VoiceCallSerial;
    CallBox(s->window, format, s->connection ? s->connection->host : "", err, WinsockErrorText(err));
    if (VoiceCall && VoiceCallSerial == serial)
        EndVoiceCall();
}

// A stream carries the queued datagrams whole, one after the other: a
// datagram the socket took only in part goes on where it stopped.
void SendVoiceStream()
{
    VoiceSession *s = VoiceCall;
    while (s->send.queued >= VOICE_PACKET_SIZE) {
        int n = send(s->socket, (const char *)s->send.data + s->streamOutSent,
                     (int)(VOICE_PACKET_SIZE - s->streamOutSent), 0);
        if (n == SOCKET_ERROR) {
            int err = WSAGetLastError();
            if (err != WSAEWOULDBLOCK)
                FailCall("Cannot send voice data to remote host %s, error %d: %s.  Connection closed.", err);
            return; // the socket reports when it has room again
        }
        s->streamOutSent += (uint32_t)n;
        if (s->streamOutSent < VOICE_PACKET_SIZE)
            continue;
        s->streamOutSent = 0;
        DropFirstDatagram(&s->send);
    }
}

// One datagram that arrived whole (n bytes; n != 472 is reported and
// dropped).
void TakeVoiceDatagram(const uint8_t *data, int n)
{
    VoiceSession *s = VoiceCall;
    IdleTicks = 0;
    VoicePacketView packet;
    if (!ParseVoicePacket(data, n > 0 ? (size_t)n : 0, &packet)) {
        ConnectionStatus("Error! Partial voice packet received.");
        return;
    }
    Receiving = !(packet.flags & VOICE_FLAG_LAST);
    if (VoiceHalfDuplex() && s->capturing)
        return;
    if (packet.flags & VOICE_FLAG_LOWRES)
        DecodeLowResPacket(packet);
    else
        DecodeGsmPacket(packet);
}

// The stream is read as it comes and cut into 472-byte datagrams; a
// datagram is decoded only once it is whole.
void ReceiveVoiceStream()
{
    VoiceSession *s = VoiceCall;
    // A bounded number of datagrams a notification: the socket reports
    // again for what is left.
    for (int i = 0; i < 32 && VoiceCall == s; i++) {
        int n = recv(s->socket, (char *)s->streamIn + s->streamInFill, (int)(VOICE_PACKET_SIZE - s->streamInFill), 0);
        if (n == SOCKET_ERROR) {
            int err = WSAGetLastError();
            if (err != WSAEWOULDBLOCK)
                FailCall("Cannot receive voice data from remote host %s, error %d: %s.  Connection closed.", err);
            return;
        }
        if (n == 0)
            return; // the close is a notification of its own
        s->streamInFill += (uint32_t)n;
        if (s->streamInFill < VOICE_PACKET_SIZE)
            continue;
        s->streamInFill = 0;
        TakeVoiceDatagram(s->streamIn, VOICE_PACKET_SIZE);
    }
}

} // namespace

void SendVoicePacket()
{
    VoiceSession *s = VoiceCall;
    if (!s || !(s->state & VOICE_STATE_CONNECTED) || s->send.queued < VOICE_PACKET_SIZE)
        return;
    if (StatusWindow)
        SendMessageA(StatusWindow, UM_NETACTIVITY, 1, 0);
    if (s->streamSocket) {
        SendVoiceStream();
        return;
    }
    if (send(s->socket, (const char *)s->send.data, VOICE_PACKET_SIZE, 0) == SOCKET_ERROR) {
        int err = WSAGetLastError();
        if (err == WSAEWOULDBLOCK)
            return;
        // The peer's port is closed: its end of the call is gone.
        if (PeerPortClosed(err)) {
            EndCallByPeer();
            return;
        }
        FailCall("Cannot send voice data to remote host %s, error %d: %s.  Connection closed.", err);
        return;
    }
    DropFirstDatagram(&s->send);
    if (s->send.queued)
        PostVoiceSendKick();
}

void ReceiveVoicePacket()
{
    VoiceSession *s = VoiceCall;
    if (!s || !(s->state & VOICE_STATE_CONNECTED))
        return;
    if (StatusWindow)
        SendMessageA(StatusWindow, UM_NETACTIVITY, 2, 0);
    if (s->streamSocket) {
        ReceiveVoiceStream();
        return;
    }
    uint8_t buffer[RECEIVE_ROOM];
    sockaddr_in from = {};
    int fromLength = sizeof(from);
    int n = recvfrom(s->socket, (char *)buffer, sizeof(buffer), 0, (sockaddr *)&from, &fromLength);
    if (n == SOCKET_ERROR) {
        int err = WSAGetLastError();
        if (err == WSAEWOULDBLOCK)
            return;
        if (PeerPortClosed(err)) {
            EndCallByPeer();
            return;
        }
        // An oversized datagram is a wrong one, dropped below.
        if (err != WSAEMSGSIZE) {
            FailCall("Cannot receive voice data from remote host %s, error %d: %s.  Connection closed.", err);
            return;
        }
        n = RECEIVE_ROOM + 1;
    }
    // Only the call's peer speaks in it.
    if (fromLength >= (int)sizeof(from) && from.sin_family == AF_INET && s->connection &&
        from.sin_addr.s_addr != s->connection->peerAddress)
        return;
    TakeVoiceDatagram(buffer, n);
}

void VoiceIdleFlush()
{
    if (!Receiving)
        return;
    if (++IdleTicks >= IDLE_FLUSH_TICKS) {
        PlayQueuedBuffers();
        Receiving = false;
        IdleTicks = 0;
    }
}

void ReplayVoice()
{
    VoiceSession *s = VoiceCall;
    if (!s || ReplayRunning)
        return;
    if (VoiceHalfDuplex() && s->capturing) {
        if (VoicePanel)
            SendMessageA(VoicePanel, UM_VOICEREPLAYDONE, 0, 0);
        return;
    }
    if (Played.head && OpenPlaybackDevice()) {
        ReplayRunning = true;
        for (VoiceBuffer *b = Played.head; b; b = b->next) {
            b->inUse++;
            MMRESULT r = waveOutWrite(s->waveOut, b->header, sizeof(WAVEHDR));
            if (r) {
                b->inUse--;
                StatusWave(false, "Error writing audio replay buffer.  %d - %s", r);
                if (!b->next)
                    ReplayEnd = nullptr;
            } else if (!b->next) {
                ReplayEnd = b;
            }
        }
    }
    if (!ReplayEnd) {
        ReplayRunning = false;
        if (VoicePanel)
            SendMessageA(VoicePanel, UM_VOICEREPLAYDONE, 0, 0);
    }
}
