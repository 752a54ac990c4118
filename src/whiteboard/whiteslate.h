// The WhiteSlate's windows share one record, held by the frame (window long
// 0) while it is open.  This header is for the whiteboard's own files.
#pragma once

#include <windows.h>

#include "base/helpers.h"
#include "whiteboard/core/draw_history.h"
#include "whiteboard/core/wb_options.h"

struct ConnectionRecord;

// The skin bitmaps, in the order they are loaded.
enum SkinIndex {
    SKIN_TOOLS,
    SKIN_HELP_AREA,
    SKIN_CORNERS,
    SKIN_HORIZ_EDGE,
    SKIN_VERT_EDGE,
    SKIN_NAME,
    SKIN_OPTIONS,
    SKIN_COUNT
};

// Hot zones of the strips; the numbers are also the help texts' offsets.
enum WBZone {
    ZONE_NONE = 0,
    ZONE_BRUSH = 1,
    ZONE_LINE = 2,
    ZONE_RECTANGLE = 3,
    ZONE_ELLIPSE = 4,
    ZONE_TEXT = 5,
    ZONE_COLOURS = 6,
    ZONE_CLEAR = 7,
    ZONE_UNDO = 8,
    ZONE_COPY = 9,
    ZONE_EXIT = 10,
    ZONE_MINIMIZE = 11,
    ZONE_HELP = 12,
    ZONE_PENCIL = 13,
    ZONE_TITLE = 14,
    ZONE_PARTICIPANTS = 15,
};

enum { WB_START_W = 400, WB_START_H = 300, WB_FRAME_X = 100, WB_FRAME_Y = 50, WB_EDGE = 40 };

struct WhiteSlateRecord : wb::DrawHost {
    HWND frame, drawArea, top, left, right, bottom, help, option, popup, keyPopup;
    HWND corners[4];
    HWND participants;
    int W, H;
    // The pictures, 32-bit top-down sections selected into their DCs.
    HDC imageDc[wb::IMAGE_COUNT];
    HBITMAP image[wb::IMAGE_COUNT], oldImage[wb::IMAGE_COUNT];
    HPALETTE drawPalette;
    SkinPalette skin;
    HBITMAP skins[SKIN_COUNT];
    HCURSOR arrow, titleCursor, cornerCursor[4], pencilCursor, textCursor, shapeCursor;
    wb::DrawHistory history;
    // The members that the local draw's start reached: its later messages
    // go to them alone.
    ConnectionRecord *drawAudience[wb::WB_SESSION_SLOTS];
    wb::OptionLists *lists;
    char fontNames[wb::FONT_COUNT][32];
    BOOL DrawingNow, CaretMade, CaretDue;
    BOOL hintPending, hintHeld, pressMark, focus, ParticipantsShown;
    int pressedTop, pressedRight; // ZONE_NONE when no button is held
    BOOL dragging, resizing, opened;
    POINT dragStart, frameAtPress, gripOffset, lastCursor;
    int resizeCorner;
    int OpenPopupList, KeyPopup; // -1 when closed
    char *helpText; // 256 bytes
    UINT lastHelp1, lastHelp2;
    // The picture's pending work goes on by the drawing area's timer; when
    // its last step was.
    BOOL stepping;
    DWORD lastStep;
    // When the drawing area was last painted.
    DWORD lastPaint;
    // The local undo waits for its redraw to be shown (the count of
    // redraws then), and what the help line says then.
    BOOL undoWaiting;
    uint32_t undoShownAt;
    UINT undoName, undoOutcome;
    HCURSOR undoCursor;

    void Render(wb::ImageId image, const wb::DrawRecord &record, uint32_t from, uint32_t to) override;
    void RestoreScreen(const wb::Rect &area) override;
    void CopyImage(wb::ImageId to, wb::ImageId from) override;
    void Send(const uint8_t *message, uint16_t n) override;
    void OutOfMemory() override;
    void LocalDrawBegins() override;
};

// The local user's drawing settings, kept for the run.
extern wb::ToolSettings WBTools;

// The open WhiteSlate's record, none while closed.
WhiteSlateRecord *OpenSlate();
// The cursor to show for the one wanted: the wait cursor while the local
// undo waits.
HCURSOR SlateCursor(const WhiteSlateRecord *s, HCURSOR cursor);

// Help line.
void SetWBHelp(UINT id1, UINT id2);
void ShowWBHelpText(UINT id1, UINT id2, const char *text);
void ShowWBMemoryMessage();

// Drawing area (draw_area.cpp).
BOOL CreateDrawArea(WhiteSlateRecord *s);
BOOL LoadDrawImages(WhiteSlateRecord *s);
void FreeDrawImages(WhiteSlateRecord *s);
wb::DrawRecord *ClearWhiteSlate(WhiteSlateRecord *s, UINT button, BOOL send);
void DoRightTool(WhiteSlateRecord *s, int id, UINT button);
void UndoLocalDraw(WhiteSlateRecord *s);
void RepaintDraw(WhiteSlateRecord *s, wb::DrawRecord *record);
void RepaintWholeDraw(WhiteSlateRecord *s);
void DrawAreaChar(WhiteSlateRecord *s, UINT ch);
void DestroyWBCaret(WhiteSlateRecord *s);
// Stops a local draw for a press outside the drawing area.
void StopLocalDraw(WhiteSlateRecord *s);
// Ends a local draw that lost the focus or the mouse as a release would:
// what was drawn goes out, finished.
void AbandonLocalDraw(WhiteSlateRecord *s);
// A drawing tool's drag is under way and holds the mouse.
BOOL LocalDragging(const WhiteSlateRecord *s);
// One step of a pending redraw (the drawing area's timer).
void ContinueWBRebuild(WhiteSlateRecord *s);
void CentreOverWhiteSlate(HWND window);
void ReceiveWBDraw(WhiteSlateRecord *s, const uint8_t *msg, uint16_t n, ConnectionRecord *sender);
void ReceiveWBUndo(WhiteSlateRecord *s, ConnectionRecord *sender);
LRESULT CALLBACK WBDrawAreaWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK ClearConfirmDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);

// Option strip and pop-ups (options.cpp).
void LayoutOptionStrip(WhiteSlateRecord *s);
void OpenPopup(WhiteSlateRecord *s, int kind, RECT r);
void HidePopups(WhiteSlateRecord *s);
void DrawWBText(HDC dc, const char *text, int x, int y, int height, const char *face, BOOL bold, COLORREF colour,
                UINT align);
void DrawToolFace(HDC dc, WhiteSlateRecord *s, int faceX, BOOL down, int x, int y);
LRESULT CALLBACK WBPopMenuWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK WBSecondPopMenuWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK WBThirdPopMenuWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Session manager (whiteboard.cpp).
BOOL RegisterWBSessionClass();

// Frame (frame.cpp).
HWND CreateWhiteSlate();
void RefreshParticipants();
