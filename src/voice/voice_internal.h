// What the files of the voice subsystem share: the call record, the global
// voice state, and the steps each file offers the others.
#pragma once

#include <winsock2.h>
#include <windows.h>
#include <mmsystem.h>

#include <cstdint>

#include "base/settings.h"
#include "voice/core/voice_wire.h"
#include "voice/voice.h"

struct ConnectionRecord;
struct gsm_state;

// A playback buffer: its header, its data and how often it sits in the
// output device's queue.  Linked in at most one of the two lists.
struct VoiceBuffer {
    WAVEHDR *header;
    uint8_t *data;
    uint32_t inUse;
    VoiceBuffer *next;
};

// The one voice call (VoiceCall).
struct VoiceSession {
    uint32_t kind;        // VOICE_KIND_CALLER or VOICE_KIND_ANSWERER
    uint32_t id;          // network order
    uint32_t state;       // VOICE_STATE_* bits
    SOCKET socket;
    uint32_t ticks;
    HWND window;
    ConnectionRecord *connection;
    uint32_t capturing;
    HWAVEIN waveIn;
    HWAVEOUT waveOut;
    uint32_t framesToEncode;
    uint32_t readPosition;
    VoiceSendQueue send; // 100000 bytes of whole datagrams
    uint32_t framesDone;
    WAVEHDR *captureBuffer;
    uint8_t *captureData;
    uint32_t fill;
    VoiceBuffer *playbackBuffer;
    uint8_t *playbackData;
    gsm_state *encoder;
    gsm_state *decoder;
    uint32_t streamSocket; // 1 when a connect-back's stream socket carries the call
    // On a stream socket the datagrams travel as whole 472-byte units in a
    // byte stream: the one being gathered from it, and how much of the
    // first queued one has gone out.
    uint8_t streamIn[VOICE_PACKET_SIZE];
    uint32_t streamInFill;
    uint32_t streamOutSent;
};

// ---- global voice state ------------------------------------------------------
extern HWND VoicePanel;
extern WAVEFORMATEX VoiceInputFormat;
extern WAVEFORMATEX VoiceOutputFormat;
extern uint32_t LowResHeaderAcked;
// Counts the calls of this run: a handler that showed a box checks that it
// still holds the same call, not a new one in the old one's memory.
extern uint32_t VoiceCallSerial;
extern int16_t *VoiceExpandTable;
extern uint8_t *VoiceCompressTable;

// True when either duplex bit makes this call half duplex.
inline bool VoiceHalfDuplex()
{
    return (VoiceDuplex & 3) != 0;
}

// ---- session (voice_session.cpp) ----------------------------------------------
// Ends the call by destroying its window (no VEND).  While a box of the
// call is up the end waits for the box: its owner must outlive it.
void EndVoiceCall();
// True for the errors a datagram socket reports when one of our datagrams
// met the peer's closed port (its call ended first): no error of the call.
inline bool PeerPortClosed(int err)
{
    return err == WSAECONNRESET || err == WSAECONNREFUSED;
}
// A modal error box (wvsprintf rules) of the call.
void CallBox(HWND owner, const char *format, ...);
// The same with the warning icon: a sound device that would not open.
void CallWarning(HWND owner, const char *format, ...);
// The peer's end of a running call is certain (its datagram port is
// closed): the status line says so and the call ends.
void EndCallByPeer();
void SendVoiceRequest(ConnectionRecord *connection);
void SendVoiceEnd(ConnectionRecord *connection);
int ProbeVoiceDevices(HWND window);
// The system's text of a wave device error, at most 256 characters.
void WaveErrorText(bool input, MMRESULT code, char *text);

// ---- audio (voice_audio.cpp) ----------------------------------------------------
void ResetVoiceEngine();
int StartCapture(HWND window);
void StopCapture(bool tellPanel);
void OnCaptureBuffer(WAVEHDR *header);
void OnPlaybackDone(WAVEHDR *header);
void SendVoicePacket();
void ReceiveVoicePacket();
void VoiceIdleFlush();
void ReplayVoice();
bool VoiceReplayRunning();
// Releases every playback buffer and the output device.
void ReleasePlayback();
// The send notification of the call's window, unless one waits already.
void PostVoiceSendKick();
// Begins the datagram being filled in the coding (2 GSM, 8 low
// resolution); a packet begun in the other coding is queued first, so that
// a datagram never mixes the two.
void BeginVoicePacket(uint32_t codingFlag);
void AddPlaybackSamples(const uint8_t *samples, uint32_t bytes, uint32_t width, bool last);
void FlushLastPlayback();
void QueueVoicePacket();
// The datagram being filled.
extern VoicePacketBuffer VoicePacket;
extern uint32_t VoiceSequence;

// ---- companding tables (voice_tables.cpp) -----------------------------------------
int LoadVoiceCompressionTables();
void FreeVoiceCompressionTables();

// ---- low resolution (voice_lowres.cpp) -------------------------------------------
int OpenLowResEncoder();
void CloseLowResEncoder();
int OpenLowResDecoder(uint8_t *blob);
void CloseLowResDecoder();
uint8_t *LowResEncode(const uint8_t *samples, uint32_t bytes, uint16_t *outLength);
uint8_t *LowResDecode(const uint8_t *payload, uint32_t bytes, uint16_t *outLength);
void SendLowResHeader(ConnectionRecord *connection);
void HandleLowResHeader(ConnectionRecord *connection, const uint8_t *record, uint32_t length);
void SendLowResHeaderAck(ConnectionRecord *connection);
void PacketizeLowResFrames(const uint8_t *samples, uint32_t bytes);
// The end of a talk spurt: what waits in the accumulator is coded into the
// packet being filled (padded with silence to whole frames), which the
// caller then ends the spurt with; the accumulator is empty afterwards.
void FlushLowResFrames();
void DecodeLowResPacket(const VoicePacketView &packet);

// ---- panel (voice_panel.cpp) ------------------------------------------------------
HWND OpenVoicePanel(HWND owner, uint32_t threshold, int resolution, int duplex);
void CloseVoicePanel();
int VoiceOutputVolume(int get, DWORD *value);

// ---- dialogs (voice_dialogs.cpp) ---------------------------------------------------
int AskVoiceRequest(HWND owner, ConnectionRecord *connection);
