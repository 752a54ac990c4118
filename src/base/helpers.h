// Shared helpers every subsystem calls: global memory blocks, string-table
// texts, message boxes and status texts, WinSock error texts, socket
// creation and abortive close, and the skin bitmaps with their palettes.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <cstdarg>
#include <string>

// A frame of the display: the pace at which work that a peer can make long
// (a burst of text, a flood of reads, a picture's steps) lets paints through.
const DWORD kDisplayFrameMs = 16;

// A zero-filled movable global block, locked for its whole life; 0 when the
// system has no memory.
void *AllocGlobalMem(SIZE_T size);
// Unlocks and frees the block and clears the caller's pointer.  Accepts a
// pointer to any block pointer type.
void FreeGlobalMemPtr(void **block);
template <typename T> inline void FreeGlobalMem(T **block)
{
    void *p = *block;
    FreeGlobalMemPtr(&p);
    *block = nullptr;
}

// The string-table text of id in the next of ten rotating 256-byte slots:
// valid until ten further calls.  A missing id gives "".
const char *LoadResString(UINT id);

// ReportMessage modes.
enum { REPORT_BOX = 0, REPORT_STATUS = 1 };
// Formats (wvsprintf rules, at most 1024 characters) and either shows a
// message box captioned AppName with the flags and returns the button, or
// (REPORT_STATUS) sends the text to a status bar window and returns 0.  Any
// other mode shows nothing and returns the mode.
int ReportMessage(HWND hwnd, int mode, UINT flags, const char *format, ...);
// The same with the arguments of a caller's own variadic wrapper.
int ReportMessageV(HWND hwnd, int mode, UINT flags, const char *format, va_list args);
// A box raised by what a peer sent.  Its modal loop goes on reading the
// peer's records, so a second box of the same kind would open inside the
// first, and a burst would stack them without end: the box shows only while
// *up is clear (it is set while the box is up), else nothing shows and 0 is
// returned.  One flag per kind of box.
int ReportOnce(int *up, HWND hwnd, UINT flags, const char *format, ...);

// The fixed text of a WinSock error code ("Unknown." for others).
const char *WinsockErrorText(int code);

// Closes the socket so that the peer sees a reset (linger on, time-out 0).
// INVALID_SOCKET: does nothing and returns 0.  The caller must set its own
// variable to INVALID_SOCKET at once: handle values are reused immediately.
int HardCloseSocket(SOCKET s);
// Closes the socket abortively and sets the variable to INVALID_SOCKET.
void HardCloseSocketVar(SOCKET *s);

// Creates an IPv4 socket of the type and binds it (address and port in
// network order).  0 on success with the socket stored, else the WinSock
// error with INVALID_SOCKET stored.
int CreateBoundSocket(SOCKET *result, int type, u_long addr, u_short port);
// Libraries and programs the program starts are taken only from places the
// user's files cannot reach: a library or program of the same name in the
// current directory or on the PATH must never be the one that runs.
// A library of the system, from the system directory; none when missing.
HMODULE LoadSystemLibrary(const char *name);
// An outside engine (the speech engine, the low-rate codec): from the
// program's own directory, else from the system directory, where an
// engine's installer puts it; none when in neither.
HMODULE LoadEngineLibrary(const char *name);
// What LoadEngineLibrary does where the loader has no search flags: each
// directory's copy by its wide full path, which names a directory whose
// letters lie outside the code page too.
HMODULE LoadEngineLibraryByPath(const char *name);
// A text of the code page in the system's wide form; empty for none.
std::wstring WideFromAnsi(const char *text);
// The directory of the running program, the system directory and the
// Windows directory by their wide names; empty when unknown.
std::wstring ProgramFolderW();
std::wstring SystemFolderW();
std::wstring WindowsFolderW();
// Starts a program of the system (the system directory's copy, else the
// Windows directory's) by its full path, shown normally, with the argument
// in quotes when one is given.  Nothing starts when neither copy exists.
void RunSystemProgram(const char *name, const char *argument);

// Sends small writes at once (no Nagle delay); stream sockets made by
// CreateBoundSocket and accepted on the command port have it already.
void SetNoDelay(SOCKET s);

// Topmost or not, without moving, sizing or activating; remember stores the
// switch in AlwaysOnTop.
void SetAlwaysOnTop(HWND hwnd, int on, int remember);

// A logical palette from a DIB's colour table; the entry count is returned
// through count.  0 for bitmaps deeper than 8 bits.
HPALETTE CreateDibPalette(const BITMAPINFOHEADER *header, int *count);

// The palette one skinned feature shares between all its bitmaps, made
// from the first bitmap it loads.
struct SkinPalette {
    HPALETTE palette;
    BOOL made; // made once, even when it came out empty
};
// A device-dependent bitmap from a bitmap resource, drawn through the
// feature's palette; 0 when the resource is missing.
HBITMAP LoadSkinBitmap(SkinPalette *skin, LPCSTR name);
void FreeSkinPalette(SkinPalette *skin);

// Registers a window class of this program (arrow cursor).  windowBytes is
// counted in pointer-sized window longs so a pointer always fits.
BOOL RegisterWindowClass(const char *name, WNDPROC proc, UINT style, int windowLongs, HICON icon,
                         HBRUSH background, const char *menu = nullptr, int classLongs = 0);

// Window-long helpers: every window long of this program is pointer-sized.
#define WND_LONG_OFFSET(n) ((int)((n) * sizeof(LONG_PTR)))
