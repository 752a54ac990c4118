// The picture viewer: a peer's JPEG, decoded from memory into a packed
// device-independent bitmap and shown at its natural size, with Save.
#include <winsock2.h>
#include <windows.h>
#include <commdlg.h>

#include <cstdio>
#include <cstring>

#include "base/choosers.h"
#include "base/core/shared.h"
#include "base/globals.h"
#include "base/helpers.h"
#include "base/settings.h"
#include "chat/connection.h"
#include "chat/inband.h"
#include "directory/identity_res.h"
#include "transfer/core/dib_layout.h"
#include "transfer/core/jpeg_dib.h"
#include "transfer/transfer.h"
#include "transfer/transfer_res.h"
#include "transfer/transfer_work.h"

namespace {

// Window longs of a viewer.
enum { PICS_DIB = 0, PICS_JPEG = 1, PICS_SIZE = 2, PICS_CONNECTION = 3 };

// The bitmap lives in global memory: the viewer keeps it in a window long
// and frees it with the window.
void *AllocDibMemory(size_t n)
{
    return AllocGlobalMem(n);
}

void FreeDibMemory(void *block)
{
    // Only the local copy of the pointer can be changed here; the caller's own pointer keeps its
    // old value.
    FreeGlobalMem(&block);
}

// Handed to the decoder so that the bitmap comes from the same allocator that PicsOnDestroy frees
// it with.
const JpegDibMemory kDibMemory = {AllocDibMemory, FreeDibMemory};

// The packed DIB of the JPEG, or none: *failed tells a damaged picture
// from a lack of memory.  A palette display gets it in 256 colours.
uint8_t *DecodeJpeg(HWND parent, const uint8_t *jpeg, uint32_t size, bool *failed)
{
    // Stays false when no device context is available, so the picture is then decoded in full
    // colour.
    bool quantize = false;
    if (HDC dc = GetDC(parent)) {
        quantize = (GetDeviceCaps(dc, RASTERCAPS) & RC_PALETTE) != 0;
        ReleaseDC(parent, dc);
    }
    return DecodeJpegDib(jpeg, size, quantize, kDibMemory, failed);
}

// ---- the viewer window -------------------------------------------------------------

const BITMAPINFOHEADER *DibHeader(const uint8_t *dib)
{
    // A packed DIB is one block: the header, then the colour table if there is one, then the
    // pixels.
    return (const BITMAPINFOHEADER *)dib;
}

// The window size that shows the whole picture.
SIZE ViewerSize(const uint8_t *dib)
{
    // AdjustWindowRect grows the rectangle outwards, so left and top become negative. With a frame
    // of 8 pixels, a picture 320 wide gives -8 and 328, thus a window 336 wide. TRUE makes room
    // for the menu bar.
    RECT r = {0, 0, DibHeader(dib)->biWidth, DibHeader(dib)->biHeight};
    AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW, TRUE);
    SIZE s = {r.right - r.left, r.bottom - r.top + GetSystemMetrics(SM_CYBORDER)};
    return s;
}

// Returns a palette the caller must delete, or null when the format needs none or memory is short.
HPALETTE MakeViewerPalette(const uint8_t *dib)
{
    const BITMAPINFOHEADER *h = DibHeader(dib);
    // Zero in biClrUsed means a full table for the bit depth, for example 256 colours at 8 bits.
    int colours = (int)h->biClrUsed;
    if (!colours)
        colours = h->biBitCount == 1 ? 2 : h->biBitCount == 4 ? 16 : h->biBitCount == 8 ? 256 : 0;
    // Keeps a larger count in the header from reading past a table of 256 entries.
    if (colours > 256)
        colours = 256;
    // A 24-bit picture without a table still gets 256 entries, computed by ViewerPaletteColor; 16
    // and 32 bits without a table get no palette.
    int entries = colours ? colours : h->biBitCount == 24 ? 256 : 0;
    if (!entries)
        return nullptr;
    LOGPALETTE *palette = (LOGPALETTE *)AllocGlobalMem(sizeof(LOGPALETTE) + entries * sizeof(PALETTEENTRY));
    if (!palette)
        return nullptr;
    // The version number Windows expects in a LOGPALETTE.
    palette->palVersion = 0x300;
    palette->palNumEntries = (WORD)entries;
    const RGBQUAD *table = (const RGBQUAD *)(dib + h->biSize);
    for (int i = 0; i < entries; i++) {
        PALETTEENTRY &e = palette->palPalEntry[i];
        if (colours) {
            e.peRed = table[i].rgbRed;
            e.peGreen = table[i].rgbGreen;
            e.peBlue = table[i].rgbBlue;
        } else {
            ViewerPaletteColor(i, &e.peRed, &e.peGreen, &e.peBlue);
        }
        e.peFlags = 0;
    }
    HPALETTE result = CreatePalette(palette);
    // CreatePalette has copied the entries, so the block can go whether or not it succeeded.
    FreeGlobalMem(&palette);
    return result;
}

uint8_t *ViewerDib(HWND hwnd)
{
    // Null until OpenViewer has stored the bitmap and again after PicsOnDestroy, so callers test
    // it.
    return (uint8_t *)GetWindowLongPtrA(hwnd, WND_LONG_OFFSET(PICS_DIB));
}

void PicsOnPaint(HWND hwnd)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    const uint8_t *dib = ViewerDib(hwnd);
    if (dib) {
        const BITMAPINFOHEADER *h = DibHeader(dib);
        SetStretchBltMode(dc, COLORONCOLOR);
        HPALETTE palette = nullptr, old = nullptr;
        if (GetDeviceCaps(dc, RASTERCAPS) & RC_PALETTE) {
            palette = MakeViewerPalette(dib);
            if (palette) {
                old = SelectPalette(dc, palette, FALSE);
                RealizePalette(dc);
            }
        }
        // Up to 8 bits a full table of 256 four-byte entries is assumed, whatever biClrUsed says:
        // a 40-byte header puts the pixels at 40 + 1024 = 1064. Above 8 bits they follow the
        // header at 40. The decoder has to keep to this layout.
        const void *bits = dib + h->biSize + 4 * (h->biBitCount <= 8 ? 256 : 0);
        RECT client;
        GetClientRect(hwnd, &client);
        int width = h->biWidth, height = h->biHeight;
        // A picture that fits is drawn pixel for pixel. Otherwise each side is shrunk on its own:
        // 800 by 600 in a client area of 640 by 700 is drawn as 640 by 600.
        if (client.right >= width && client.bottom >= height)
            SetDIBitsToDevice(dc, 0, 0, width, height, 0, 0, 0, height, bits, (const BITMAPINFO *)dib,
                              DIB_RGB_COLORS);
        else
            StretchDIBits(dc, 0, 0, client.right < width ? client.right : width,
                          client.bottom < height ? client.bottom : height, 0, 0, width, height, bits,
                          (const BITMAPINFO *)dib, DIB_RGB_COLORS, SRCCOPY);
        if (palette) {
            // The old palette goes back first, because a palette must not be deleted while it is
            // selected.
            SelectPalette(dc, old, FALSE);
            DeleteObject(palette);
        }
    }
    EndPaint(hwnd, &ps);
}

void PicsOnGetMinMaxInfo(HWND hwnd, MINMAXINFO *info)
{
    const uint8_t *dib = ViewerDib(hwnd);
    // Windows sends this message during CreateWindowExA too, before the bitmap is stored; the
    // default limits then stand.
    if (!dib)
        return;
    SIZE s = ViewerSize(dib);
    // Equal smallest and largest sizes keep the user from resizing the window.
    info->ptMinTrackSize.x = info->ptMaxTrackSize.x = info->ptMaxSize.x = s.cx;
    info->ptMinTrackSize.y = info->ptMaxTrackSize.y = info->ptMaxSize.y = s.cy;
}

// The path buffer must hold MAX_PATH characters. False covers both a cancelled dialog and a failed
// one.
bool AskPictureSaveName(HWND owner, char *path)
{
    char filter[258];
    std::memset(filter, 0, sizeof(filter));
    // Copying into one byte less than the zeroed buffer leaves a second NUL at the end, which the
    // dialog needs to find the end of the filter list.
    CopyText(filter, sizeof(filter) - 1, LoadResString(IDS_PICTURE_FILTER));
    ReplaceCharWithNul(filter);
    path[0] = 0;
    OPENFILENAMEA ofn;
    std::memset(&ofn, 0, sizeof(ofn));
    ofn.lStructSize = sizeof(ofn);
    ofn.hwndOwner = owner;
    ofn.lpstrFilter = filter;
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = path;
    ofn.nMaxFile = MAX_PATH;
    ofn.lpstrInitialDir = Settings ? Settings->InstallDir : nullptr;
    ofn.Flags = OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
    return GetSaveFileNameA(&ofn) != 0;
}

// Writes the whole data under the path, or nothing: it goes into a
// temporary file beside the path first, which then takes the name, so a
// file being replaced stays as it was when the write fails.
bool WriteWholeFile(const char *path, const uint8_t *data, DWORD size)
{
    char dir[MAX_PATH], partial[MAX_PATH];
    CopyText(dir, sizeof(dir), path);
    char *slash = std::strrchr(dir, '\\');
    if (slash)
        slash[1] = 0;
    else
        lstrcpyA(dir, ".");
    // With 0 as its number GetTempFileNameA creates the file as well as naming it, so each later
    // failure has to delete it.
    if (!data || !GetTempFileNameA(dir, "mvk", 0, partial))
        return false;
    HANDLE file = CreateFileA(partial, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    // A full disk can show up as a short write, so the count is compared too.
    bool whole = file != INVALID_HANDLE_VALUE && WriteFile(file, data, size, &written, nullptr) && written == size;
    // The file was opened without sharing, so it must be closed before it can be moved.
    if (file != INVALID_HANDLE_VALUE)
        CloseHandle(file);
    if (whole && MoveFileExA(partial, path, MOVEFILE_REPLACE_EXISTING))
        return true;
    DeleteFileA(partial);
    return false;
}

void PicsOnSave(HWND hwnd)
{
    // The stored pointer may outlive the connection, so it is looked up in the list before
    // anything is read through it.
    ConnectionRecord *c = (ConnectionRecord *)GetWindowLongPtrA(hwnd, WND_LONG_OFFSET(PICS_CONNECTION));
    // A Save that cannot be done says so; the viewer stays, and with it the
    // picture.
    if (!IsConnectionListed(c)) {
        ReportMessage(hwnd, REPORT_BOX, MB_OK | MB_ICONSTOP, "%s",
                      "Cannot save the picture: its sender is no longer connected.");
        return;
    }
    // Taken before the dialog: the peer may leave while it is open.
    char key[256];
    SavedPictureKey(c, key, sizeof(key));
    char path[MAX_PATH];
    // The dialog runs its own message loop, in which the viewer can be destroyed; its window longs
    // are read only after this check.
    if (!AskPictureSaveName(c->window, path) || !IsWindow(hwnd))
        return;
    const uint8_t *jpeg = (const uint8_t *)GetWindowLongPtrA(hwnd, WND_LONG_OFFSET(PICS_JPEG));
    DWORD size = (DWORD)GetWindowLongPtrA(hwnd, WND_LONG_OFFSET(PICS_SIZE));
    if (!WriteWholeFile(path, jpeg, size)) {
        ReportMessage(hwnd, REPORT_BOX, MB_OK | MB_ICONSTOP, "Cannot save picture file %s.", path);
        return;
    }
    if (Settings) {
        char section[64];
        CopyText(section, sizeof(section), LoadResString(IDS_PICTURES_SECTION));
        // ShowPeerPicture finds the path under this key and offers the saved copy the next time.
        WritePrivateProfileStringA(section, key, path, Settings->IniPath);
    }
    // A successful save closes the viewer, which frees the bitmap and the JPEG.
    DestroyWindow(hwnd);
}

void PicsOnDestroy(HWND hwnd)
{
    uint8_t *dib = ViewerDib(hwnd);
    uint8_t *jpeg = (uint8_t *)GetWindowLongPtrA(hwnd, WND_LONG_OFFSET(PICS_JPEG));
    // Cleared before the blocks are freed, so a later message finds null and not a freed block.
    SetWindowLongPtrA(hwnd, WND_LONG_OFFSET(PICS_DIB), 0);
    SetWindowLongPtrA(hwnd, WND_LONG_OFFSET(PICS_JPEG), 0);
    if (dib)
        FreeGlobalMem(&dib);
    if (jpeg)
        FreeGlobalMem(&jpeg);
}

// Takes over both blocks. They are freed here if the window cannot be created, otherwise by
// PicsOnDestroy.
int OpenViewer(HWND parent, uint8_t *dib, uint8_t *jpeg, uint32_t size, ConnectionRecord *connection)
{
    SIZE s = ViewerSize(dib);
    int x = CW_USEDEFAULT, y = CW_USEDEFAULT;
    int screenWidth = GetSystemMetrics(SM_CXSCREEN), screenHeight = GetSystemMetrics(SM_CYSCREEN);
    // A side longer than the screen is cut to it and starts at 0; PicsOnPaint shrinks the picture
    // to the client area it gets.
    if (s.cx > screenWidth) {
        s.cx = screenWidth;
        x = 0;
    }
    if (s.cy > screenHeight) {
        s.cy = screenHeight;
        y = 0;
    }
    char title[256] = "";
    if (connection && connection->handle[0])
        CopyText(title, sizeof(title), connection->handle);
    else if (connection)
        wsprintfA(title, "%s@%s", connection->user, connection->host);
    HWND hwnd = CreateWindowExA(0, "MirvakPics", title, WS_OVERLAPPEDWINDOW, x, y, s.cx, s.cy, parent, nullptr,
                                AppInstance, nullptr);
    if (!hwnd) {
        FreeGlobalMem(&dib);
        FreeGlobalMem(&jpeg);
        return 0;
    }
    // Stored before the window is shown, since UpdateWindow paints at once. The window class must
    // reserve extra bytes for all four values.
    SetWindowLongPtrA(hwnd, WND_LONG_OFFSET(PICS_DIB), (LONG_PTR)dib);
    SetWindowLongPtrA(hwnd, WND_LONG_OFFSET(PICS_JPEG), (LONG_PTR)jpeg);
    SetWindowLongPtrA(hwnd, WND_LONG_OFFSET(PICS_SIZE), (LONG_PTR)size);
    SetWindowLongPtrA(hwnd, WND_LONG_OFFSET(PICS_CONNECTION), (LONG_PTR)connection);
    ShowWindow(hwnd, SW_SHOW);
    UpdateWindow(hwnd);
    return 1;
}

} // namespace

void SavedPictureKey(const ConnectionRecord *connection, char *out, size_t cap)
{
    // Saving and looking up both build the key here, so they agree. A null connection counts as an
    // empty user and host.
    PictureKey(connection ? connection->user : "", connection ? connection->host : "", out, cap);
}

// Owns the JPEG block from the call on, whatever the result, so the caller must not use or free it
// afterwards.
int DisplayJpegPicture(HWND parent, uint8_t *jpeg, uint32_t size, ConnectionRecord *connection)
{
    if (!jpeg)
        return 0;
    bool failed = false;
    uint8_t *dib = DecodeJpeg(parent, jpeg, size, &failed);
    if (!dib) {
        FreeGlobalMem(&jpeg);
        // Only a damaged picture is reported; a lack of memory just returns 0.
        if (failed && StatusWindow)
            ReportMessage(StatusWindow, REPORT_STATUS, 0, "Unable to display JPEG picture file.");
        return 0;
    }
    return OpenViewer(parent, dib, jpeg, size, connection);
}

LRESULT CALLBACK PicsWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_CREATE: return 0;
    case WM_GETMINMAXINFO: PicsOnGetMinMaxInfo(hwnd, (MINMAXINFO *)lParam); return 0;
    case WM_PAINT: PicsOnPaint(hwnd); return 0;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDM_PICS_SAVE)
            PicsOnSave(hwnd);
        else if (LOWORD(wParam) == IDM_PICS_CLOSE)
            DestroyWindow(hwnd);
        return 0;
    case WM_DESTROY: PicsOnDestroy(hwnd); return 0;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}
