// The floor of the speech benchmark's delay to the first sample: the least
// a Win32 program does to be heard, under the same Wine and sound device.
// For each line read from standard input it opens the wave output device
// (16-bit mono at 16000 samples a second, as the speech engine's voices
// play), writes half a second of a tone, waits until it has played,
// closes the device and prints "done"; it ends at an empty line.
#include <windows.h>
#include <mmsystem.h>

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

const int kRate = 16000;
short Tone[kRate / 2];

bool Play()
{
    HANDLE played = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    WAVEFORMATEX format = {};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 1;
    format.nSamplesPerSec = kRate;
    format.wBitsPerSample = 16;
    format.nBlockAlign = 2;
    format.nAvgBytesPerSec = kRate * 2;
    HWAVEOUT device;
    if (!played || waveOutOpen(&device, WAVE_MAPPER, &format, (DWORD_PTR)played, 0, CALLBACK_EVENT) != 0)
        return false;
    WAVEHDR header = {};
    header.lpData = (LPSTR)Tone;
    header.dwBufferLength = sizeof(Tone);
    bool ok = waveOutPrepareHeader(device, &header, sizeof(header)) == 0 &&
              waveOutWrite(device, &header, sizeof(header)) == 0;
    while (ok && !(header.dwFlags & WHDR_DONE))
        WaitForSingleObject(played, 100);
    waveOutUnprepareHeader(device, &header, sizeof(header));
    waveOutClose(device);
    CloseHandle(played);
    return ok;
}

} // namespace

int main()
{
    for (int i = 0; i < kRate / 2; i++)
        Tone[i] = (short)(8000 * std::sin(2 * 3.14159265 * 440 * i / kRate));
    char line[256];
    while (std::fgets(line, sizeof(line), stdin)) {
        if (line[std::strspn(line, "\r\n")] == '\0')
            break;
        if (!Play())
            return 1;
        std::printf("done\n");
        std::fflush(stdout);
    }
    return 0;
}
