// Text panes on screen: the peer pane "MirvakRmtTxt" and the operations
// that the local typing pane and the conference panes share with it.  The
// grid itself (control bytes, wrapping, history, replay) is the Windows-free
// TextRecord of chat/core/text_record.h; this file draws it, scrolls it and
// keeps it fitted to its window.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "chat/core/text_record.h"

struct ConnectionRecord;

// The peer pane is child 102 of its "MirvakRemote" window; its window long
// 0 holds the same ConnectionRecord as the chat window's.
enum { ID_PEER_PANE = 102 };

LRESULT CALLBACK RmtTxtWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// ---- records ----------------------------------------------------------------

// A text record with its three buffers of size bytes in global memory, set
// up as InitTextRecord does; 0 when any allocation fails (nothing is left
// behind).
TextRecord *AllocTextRecord(uint32_t size, uint8_t colour);
// Frees the buffers and the record and clears the pointer.
void FreeTextRecord(TextRecord **record);
// Gives the record three new buffers of size bytes, blank in the base
// colour with the cursor home.  FALSE, with the old buffers kept, when one
// cannot be allocated.  The caller lays the pane out again afterwards.
BOOL ReplaceTextBuffers(TextRecord *t, uint32_t size);

// ---- shared pane operations --------------------------------------------------

// The character handler of every pane: the history, then the grid, each
// changed cell repainted.  The speech feed is given only for a peer pane.
typedef void (*PaneSpeechFeed)(void *context, int byte);
void TextPaneOnChar(HWND pane, TextRecord *t, uint8_t byte, int repeat, PaneSpeechFeed feed, void *feedContext);
// The same for a run of bytes, each drawn as TextPaneOnChar draws it; the
// window is invalidated and scrolled once, when the run is through.
void TextPaneOnText(HWND pane, TextRecord *t, const uint8_t *bytes, size_t count, PaneSpeechFeed feed,
                    void *feedContext);
// Blanks the pane in the colour, restarts its history with that colour as
// the base, cursor home, scrolled to the top, repainted.
void ClearTextPane(HWND pane, TextRecord *t, uint8_t colour);
// Fits the record to the pane's stored client size: columns, cursor, scroll
// range and position, caret.
void RelayoutTextPane(HWND pane, TextRecord *t);
// Lays the text out again from the history and repaints.
void RebuildTextPane(HWND pane, TextRecord *t);
// Scrolls so the cursor row is visible.
void ScrollCaretIntoView(HWND pane, TextRecord *t);
// Scrolls to pos pixels (kept within the scroll range): the contents move,
// the scroll bar follows.
void ScrollTextPaneTo(HWND pane, TextRecord *t, uint32_t pos);
// Moves the caret to the cursor cell when the pane has the focus.
void PlaceTextCaret(HWND pane, const TextRecord *t);

// The pane's message handlers, for every pane class.
void TextPaneOnSize(HWND pane, TextRecord *t, int width, int height);
// How a pane colours its cells: a peer pane by UseRemoteColors with both
// nibbles; a conference pane by UseConfColors with the text nibble only,
// always on the system window colour.
enum PaneColouring { PANE_COLOURS_PEER, PANE_COLOURS_CONFERENCE };
void TextPaneOnPaint(HWND pane, TextRecord *t, PaneColouring colouring = PANE_COLOURS_PEER);
void TextPaneOnVScroll(HWND pane, TextRecord *t, int request);
// Draws the cells the rectangle covers into the device context.
void DrawTextPane(HDC dc, const TextRecord *t, const RECT *area, PaneColouring colouring = PANE_COLOURS_PEER);
// WM_GETTEXT and WM_GETTEXTLENGTH: the text the pane shows, lines separated
// by CR LF.
LRESULT TextPaneGetText(const TextRecord *t, WPARAM capacity, LPARAM buffer);
LRESULT TextPaneGetTextLength(const TextRecord *t);

// ---- the peer pane -------------------------------------------------------------

// Creates the peer pane of a chat window (border, vertical scroll bar,
// accepts dropped files) with the record in its window long.
HWND CreatePeerPane(HWND chatWindow, ConnectionRecord *record);
// The character handler of the chat window: draws a byte received from the
// peer in its pane.  The feed hears each shown byte and, for a backspace,
// TEXT_SPEECH_UNFEED; it is the connection's sentence collector.
void RemoteOnChar(HWND window, uint8_t byte, int repeat, PaneSpeechFeed feed);
// A run of received text bytes, drawn as RemoteOnChar draws each.
void RemoteOnText(HWND window, const uint8_t *bytes, size_t count, PaneSpeechFeed feed);
// A colour received from the peer becomes its pane's current colour.  The
// first one of a connection recolours the whole pane and restarts its
// history; every later one is marked in the history.
void SetPeerPaneColor(HWND window, uint8_t colour);
