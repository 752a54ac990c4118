// A stand-in for the sound input device, for tests of the voice capture in
// a process that has no sound device: while one exists, this program's
// imports of the wave input functions lead to it.  Like a device that one
// program holds at a time, a second open is refused while it is open; a
// reset can be made to fail (the buffers then stay with the device), and a
// close fails as long as the device holds buffers.  The test gives the
// buffers back as the device would, with their notifications.
#pragma once

#include <windows.h>
#include <mmsystem.h>

#include <cstring>
#include <vector>

class WaveInStandIn {
public:
    WaveInStandIn()
    {
        current_ = this;
        Patch("waveInOpen", (void *)Open);
        Patch("waveInClose", (void *)Close);
        Patch("waveInReset", (void *)Reset);
        Patch("waveInStart", (void *)Start);
        Patch("waveInAddBuffer", (void *)AddBuffer);
        Patch("waveInPrepareHeader", (void *)Prepare);
        Patch("waveInUnprepareHeader", (void *)Unprepare);
    }
    ~WaveInStandIn()
    {
        for (auto it = patched_.rbegin(); it != patched_.rend(); ++it)
            Write(it->first, it->second);
        current_ = nullptr;
    }
    WaveInStandIn(const WaveInStandIn &) = delete;
    WaveInStandIn &operator=(const WaveInStandIn &) = delete;

    // How many of the imports were found and led here (all seven).
    size_t patched() const { return patched_.size(); }

    bool open = false;
    int opens = 0;
    int closes = 0;
    int resetFailures = 0; // the next resets that fail
    std::vector<WAVEHDR *> queued;

    // The device fills the first buffer it holds with these samples (at
    // most its length) and gives it back with its notice; false when it
    // holds none.
    bool Record(const uint8_t *samples, size_t bytes)
    {
        if (queued.empty())
            return false;
        WAVEHDR *h = queued.front();
        queued.erase(queued.begin());
        if (bytes > h->dwBufferLength)
            bytes = h->dwBufferLength;
        std::memcpy(h->lpData, samples, bytes);
        h->dwBytesRecorded = (DWORD)bytes;
        h->dwFlags = (h->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
        PostMessageA(window_, MM_WIM_DATA, (WPARAM)Handle(), (LPARAM)h);
        return true;
    }

    // The device gives back every buffer it holds, each with its notice.
    void ReturnBuffers()
    {
        for (WAVEHDR *h : queued) {
            h->dwFlags = (h->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
            h->dwBytesRecorded = 0;
            PostMessageA(window_, MM_WIM_DATA, (WPARAM)Handle(), (LPARAM)h);
        }
        queued.clear();
    }

private:
    static HWAVEIN Handle() { return (HWAVEIN)(INT_PTR)0x51AD; }

    static bool Known(HWAVEIN h) { return current_ && current_->open && h == Handle(); }

    static MMRESULT WINAPI Open(LPHWAVEIN out, UINT, LPCWAVEFORMATEX, DWORD_PTR callback, DWORD_PTR, DWORD)
    {
        WaveInStandIn *d = current_;
        if (d->open)
            return MMSYSERR_ALLOCATED;
        d->open = true;
        d->opens++;
        d->window_ = (HWND)callback;
        *out = Handle();
        return MMSYSERR_NOERROR;
    }
    static MMRESULT WINAPI Close(HWAVEIN h)
    {
        if (!Known(h))
            return MMSYSERR_INVALHANDLE;
        if (!current_->queued.empty())
            return WAVERR_STILLPLAYING;
        current_->open = false;
        current_->closes++;
        return MMSYSERR_NOERROR;
    }
    static MMRESULT WINAPI Reset(HWAVEIN h)
    {
        if (!Known(h))
            return MMSYSERR_INVALHANDLE;
        if (current_->resetFailures > 0) {
            current_->resetFailures--;
            return MMSYSERR_ERROR;
        }
        current_->ReturnBuffers();
        return MMSYSERR_NOERROR;
    }
    static MMRESULT WINAPI Start(HWAVEIN h) { return Known(h) ? MMSYSERR_NOERROR : MMSYSERR_INVALHANDLE; }
    static MMRESULT WINAPI AddBuffer(HWAVEIN h, LPWAVEHDR header, UINT)
    {
        if (!Known(h))
            return MMSYSERR_INVALHANDLE;
        if (!(header->dwFlags & WHDR_PREPARED))
            return WAVERR_UNPREPARED;
        header->dwFlags = (header->dwFlags & ~WHDR_DONE) | WHDR_INQUEUE;
        current_->queued.push_back(header);
        return MMSYSERR_NOERROR;
    }
    static MMRESULT WINAPI Prepare(HWAVEIN h, LPWAVEHDR header, UINT)
    {
        if (!Known(h))
            return MMSYSERR_INVALHANDLE;
        header->dwFlags |= WHDR_PREPARED;
        return MMSYSERR_NOERROR;
    }
    static MMRESULT WINAPI Unprepare(HWAVEIN h, LPWAVEHDR header, UINT)
    {
        if (!Known(h))
            return MMSYSERR_INVALHANDLE;
        if (header->dwFlags & WHDR_INQUEUE)
            return WAVERR_STILLPLAYING;
        header->dwFlags &= ~WHDR_PREPARED;
        return MMSYSERR_NOERROR;
    }

    static void Write(void **slot, void *value)
    {
        DWORD old;
        VirtualProtect(slot, sizeof(void *), PAGE_READWRITE, &old);
        *slot = value;
        VirtualProtect(slot, sizeof(void *), old, &old);
    }

    // Leads the import of that name from winmm.dll in this program's import
    // table to the replacement.
    void Patch(const char *name, void *replacement)
    {
        uint8_t *base = (uint8_t *)GetModuleHandleA(nullptr);
        const IMAGE_NT_HEADERS *nt = (const IMAGE_NT_HEADERS *)(base + ((const IMAGE_DOS_HEADER *)base)->e_lfanew);
        const IMAGE_DATA_DIRECTORY &dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
        if (!dir.VirtualAddress)
            return;
        for (const IMAGE_IMPORT_DESCRIPTOR *d = (const IMAGE_IMPORT_DESCRIPTOR *)(base + dir.VirtualAddress); d->Name;
             d++) {
            if (lstrcmpiA((const char *)(base + d->Name), "winmm.dll") != 0 || !d->OriginalFirstThunk)
                continue;
            const IMAGE_THUNK_DATA *names = (const IMAGE_THUNK_DATA *)(base + d->OriginalFirstThunk);
            IMAGE_THUNK_DATA *slots = (IMAGE_THUNK_DATA *)(base + d->FirstThunk);
            for (size_t i = 0; names[i].u1.AddressOfData; i++) {
                if (IMAGE_SNAP_BY_ORDINAL(names[i].u1.Ordinal))
                    continue;
                const IMAGE_IMPORT_BY_NAME *byName =
                    (const IMAGE_IMPORT_BY_NAME *)(base + names[i].u1.AddressOfData);
                if (std::strcmp((const char *)byName->Name, name) != 0)
                    continue;
                void **slot = (void **)&slots[i].u1.Function;
                patched_.push_back({slot, *slot});
                Write(slot, replacement);
                return;
            }
        }
    }

    static inline WaveInStandIn *current_ = nullptr;
    HWND window_ = nullptr;
    std::vector<std::pair<void **, void *>> patched_;
};
