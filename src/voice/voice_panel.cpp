// The voice panel ("MVVoice"), the skinned face of a call, and its two
// level meters ("LevelMeter").  The panel has no logic of its own: every
// click goes to its owner, the hidden voice window, as a voice message.
#include "base/globals.h"
#include "base/help.h"
#include "base/helpers.h"
#include "base/messages.h"
#include "voice/core/panel_core.h"
#include "voice/voice.h"
#include "voice/voice_internal.h"
#include "voice/voice_res.h"

namespace {

// Draws a skin bitmap with overlays for the current switch states, turns mouse input into messages
// posted to the owner, and sets the output volume directly. RegisterVoiceClasses has to run before
// OpenVoicePanel, which creates the window, builds a PanelObject and stores its pointer in the
// window's first long; until then messages get default handling. Incoming levels are gathered in
// two child meters, which redraw on their own timer. WM_DESTROY detaches and frees the object with
// its meters, bitmap and palette.
VoicePanelListener PanelListener;

const UINT_PTR BLINK_TIMER = 8;
const UINT_PTR METER_TIMER = 9;
const UINT BLINK_MS = 333;
const UINT METER_MS = 200;

// ---- level meter -------------------------------------------------------------------

struct LevelMeter {
    LevelMeterState state;
    // Reset to null when the meter's window gets WM_DESTROY, so DestroyLevelMeter does not destroy
    // a window that has already gone.
    HWND window;
    HWND parent;
};

// Null until WM_CREATE has stored the pointer and again after WM_DESTROY, so callers have to test
// the result.
LevelMeter *MeterOf(HWND hwnd)
{
    return (LevelMeter *)GetWindowLongPtrA(hwnd, WND_LONG_OFFSET(0));
}

// The object is allocated first and passed as the creation parameter, because WM_CREATE arrives
// inside CreateWindowA and attaches it there. A marker is a level on the meter's own scale; the
// panel passes -1 for a meter without one.
LevelMeter *CreateLevelMeter(HINSTANCE instance, HWND parent, int x, int y, int width, int height, int minimum,
                             int maximum, int marker)
{
    LevelMeter *m = (LevelMeter *)AllocGlobalMem(sizeof(LevelMeter));
    if (!m)
        return nullptr;
    InitLevelMeter(&m->state, width, height, minimum, maximum, marker);
    m->parent = parent;
    m->window = CreateWindowA("LevelMeter", "", WS_CHILD | WS_VISIBLE, x, y, width, height, parent, nullptr,
                              instance, m);
    if (!m->window) {
        FreeGlobalMem(&m);
        return nullptr;
    }
    return m;
}

// Destroying the window first makes its WM_DESTROY detach the object, so no late timer or paint
// message can reach the memory freed afterwards.
void DestroyLevelMeter(LevelMeter **meter)
{
    if (!*meter)
        return;
    if ((*meter)->window)
        DestroyWindow((*meter)->window);
    FreeGlobalMem(meter);
}

// Without a marker the bar is plain green. With one, the part left of it is red and the rest
// green: marker 60 and position 100 give red up to 60 and green from 60 to 100, while position 40
// gives red up to 40 and an empty right part, which is skipped. The rest stays in the black class
// background.
void PaintLevelMeter(HWND hwnd, LevelMeter *m)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    const LevelMeterState &s = m->state;
    HPEN yellow = CreatePen(PS_SOLID, 1, RGB(255, 255, 0));
    HBRUSH green = CreateSolidBrush(RGB(0, 255, 0));
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    int markerX = MeterMarkerX(&s);
    if (markerX < 0) {
        HGDIOBJ old = SelectObject(dc, green);
        Rectangle(dc, -1, -1, s.position, s.height + 1);
        // The class keeps one device context per window (CS_OWNDC), so a brush left selected would
        // still be in use when it is deleted below.
        SelectObject(dc, old);
    } else {
        RECT left = {-1, -1, markerX < s.position ? markerX : s.position, s.height + 1};
        RECT right = {markerX, -1, s.position, s.height + 1};
        if (left.right > left.left)
            FillRect(dc, &left, red);
        if (right.right > right.left)
            FillRect(dc, &right, green);
        HGDIOBJ oldPen = SelectObject(dc, yellow);
        MoveToEx(dc, markerX, 0, nullptr);
        LineTo(dc, markerX, s.height + 1);
        SelectObject(dc, oldPen);
    }
    // Remembers how far the bar on screen reaches; MeterOnTimer needs it to work out which columns
    // have changed.
    m->state.painted = s.position;
    DeleteObject(yellow);
    DeleteObject(green);
    DeleteObject(red);
    EndPaint(hwnd, &ps);
}

void MeterOnTimer(HWND hwnd, LevelMeter *m)
{
    TickLevelMeter(&m->state);
    int a = m->state.painted, b = m->state.position;
    // Covers just the columns between the old and the new bar end, with one pixel to spare on both
    // sides: painted 40 and position 70 give 39 to 71. The erase flag matters when the bar
    // shrinks, since the black background has to come back.
    RECT strip = {(a < b ? a : b) - 1, 0, (a > b ? a : b) + 1, m->state.height};
    InvalidateRect(hwnd, &strip, TRUE);
}

LRESULT CALLBACK LevelMeterWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    LevelMeter *m = MeterOf(hwnd);
    switch (msg) {
    case WM_CREATE:
        SetWindowLongPtrA(hwnd, WND_LONG_OFFSET(0), (LONG_PTR)((CREATESTRUCTA *)lParam)->lpCreateParams);
        SetTimer(hwnd, METER_TIMER, METER_MS, nullptr);
        return 0;
    case WM_DESTROY:
        KillTimer(hwnd, METER_TIMER);
        if (m)
            m->window = nullptr;
        SetWindowLongPtrA(hwnd, WND_LONG_OFFSET(0), 0);
        return 0;
    case WM_PAINT:
        // Default handling validates the window; returning 0 without painting would bring WM_PAINT
        // back without end.
        if (!m)
            break;
        PaintLevelMeter(hwnd, m);
        return 0;
    case WM_TIMER:
        if (m)
            MeterOnTimer(hwnd, m);
        return 0;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// ---- the panel ------------------------------------------------------------------------

struct PanelObject {
    uint32_t talk; // 0 recording, 1 off (muted, blinking in full duplex), 2 second blink phase
    uint32_t hangupPressed;
    uint32_t helpPressed;
    // Set from the click on replay until UM_VOICEREPLAYDONE arrives. Meanwhile further replay
    // clicks are ignored, and so is the talk button in half duplex.
    uint32_t replay;
    uint32_t thresholdDrag;
    uint32_t volumeDrag;
    uint16_t duplex; // 0 full, 1 half, 2 half because the devices must
    LevelMeter *inputMeter;
    LevelMeter *outputMeter;
    uint32_t width, height;
    HBITMAP bitmap;
    SkinPalette skin;
    uint32_t resolution; // 0 low, 1 high
    // One channel's level, 0 to 65535; MoveVolumeBar sends the same value to both channels.
    uint16_t volume;
    uint32_t threshold;
    HWND window;
    // Knob position from the last move, kept so that a drag that stays on the same pixel neither
    // repaints nor notifies.
    int knobX;
};

HWND PanelOwner;

PanelObject *PanelOf(HWND hwnd)
{
    return (PanelObject *)GetWindowLongPtrA(hwnd, WND_LONG_OFFSET(0));
}

// Posting instead of sending lets the panel's handler return first. A hang-up makes the owner
// destroy the panel, which would otherwise free the PanelObject while its own handler is still
// using it.
void Notify(UINT msg, LPARAM lParam)
{
    if (PanelOwner)
        PostMessageA(PanelOwner, msg, 0, lParam);
}

// Zone edges are inclusive while GDI rectangles exclude right and bottom, hence the + 1. Nothing
// is erased, because the skin covers the background anyway.
void RepaintZone(HWND hwnd, int zone)
{
    PanelRect z = PanelZone(zone);
    RECT r = {z.left, z.top, z.right + 1, z.bottom + 1};
    InvalidateRect(hwnd, &r, FALSE);
}

void Blit(HDC dc, HDC mem, int x, int y, int w, int h, int sx, int sy)
{
    BitBlt(dc, x, y, w, h, mem, sx, sy, SRCCOPY);
}

// Repaints from the complete state each time: the face first, then the overlays that differ from
// it. The paint region clips this to the invalidated zones. Full duplex with talk 0 needs no talk
// overlay, since the face already shows that state.
void PaintPanel(HWND hwnd, PanelObject *p)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    HPALETTE oldPal = nullptr;
    if (p->skin.palette) {
        oldPal = SelectPalette(dc, p->skin.palette, FALSE);
        RealizePalette(dc);
    }
    HDC mem = CreateCompatibleDC(dc);
    HGDIOBJ oldBmp = p->bitmap ? SelectObject(mem, p->bitmap) : nullptr;
    if (p->bitmap) {
        Blit(dc, mem, 0, 0, PANEL_WIDTH, PANEL_HEIGHT, 0, 0);
        if (p->replay)
            Blit(dc, mem, 14, 111, 25, 59, 364, 131);
        if (p->duplex == 0) {
            Blit(dc, mem, 26, 189, 35, 13, 354, 190);
            if (p->talk == 1)
                Blit(dc, mem, 14, 20, 25, 59, 339, 72);
            else if (p->talk == 2)
                Blit(dc, mem, 14, 20, 25, 59, 364, 72);
        } else if (p->talk) {
            Blit(dc, mem, 14, 20, 25, 59, 339, 13);
        } else {
            Blit(dc, mem, 14, 20, 25, 59, 364, 13);
        }
        if (p->resolution)
            Blit(dc, mem, 231, 189, 59, 13, 330, 0);
        if (p->hangupPressed)
            Blit(dc, mem, 252, 8, 46, 47, 306, 161);
        if (p->helpPressed)
            Blit(dc, mem, 278, 52, 24, 38, 306, 0);
        // The bar grows upwards from row 180 and is cut from the bottom of its image, which ends
        // at row 150: with v at 40, skin rows 110 to 149 land on panel rows 140 to 179.
        int v = VolumeBarHeight(p->volume);
        if (v > 0)
            Blit(dc, mem, 245, 180 - v, 33, v, 306, 150 - v);
        int x = ThresholdKnobX(p->threshold);
        Blit(dc, mem, x, 61, 18, 25, 339, 131);
        // A knob this far left overlaps columns 47 to 50, so the frame's corner is drawn over it
        // again.
        if (x < 51)
            Blit(dc, mem, 47, 61, 4, 4, 47, 61);
        // At 214 the knob's 18 columns end on column 231, where the right corner begins.
        if (x >= 214)
            Blit(dc, mem, 231, 61, 4, 4, 233, 61);
    }
    if (oldBmp)
        SelectObject(mem, oldBmp);
    DeleteDC(mem);
    if (oldPal)
        SelectPalette(dc, oldPal, FALSE);
    EndPaint(hwnd, &ps);
}

// Pointer to knob to threshold, in that order, so the threshold follows the position the knob can
// really take. The owner stores each value it is told, which is why an unmoved knob returns early.
void MoveThresholdKnob(HWND hwnd, PanelObject *p, int pointerX)
{
    int x = KnobXForPointer(pointerX);
    int old = p->knobX;
    if (x == old)
        return;
    p->knobX = x;
    p->threshold = ThresholdForKnob(x);
    if (p->inputMeter) {
        SetMeterMarker(&p->inputMeter->state, (int)p->threshold);
        InvalidateRect(p->inputMeter->window, nullptr, TRUE);
    }
    // Spans the old and new knob, 18 pixels wide, plus 2 on both sides: a move from 100 to 110
    // repaints 98 to 130.
    RECT strip = {(x < old ? x : old) - 2, 61, (x > old ? x : old) + 20, 86};
    InvalidateRect(hwnd, &strip, FALSE);
    Notify(UM_VOICETHRESHOLD, (LPARAM)p->threshold);
}

void MoveVolumeBar(HWND hwnd, PanelObject *p, int pointerY)
{
    int top = VolumeTopForPointer(pointerY);
    int old = 180 - VolumeBarHeight(p->volume);
    if (top == old)
        return;
    p->volume = (uint16_t)VolumeForTop(top);
    RECT strip = {245, (top < old ? top : old), 278, (top > old ? top : old) + 1};
    InvalidateRect(hwnd, &strip, FALSE);
    // The low word is the left channel and the high word the right, so 0x8000 becomes 0x80008000.
    DWORD both = (DWORD)p->volume | (DWORD)p->volume << 16;
    VoiceOutputVolume(0, &both);
}

// ClipCursor wants screen coordinates, hence the conversion. Capture makes sure the button-up
// reaches the panel; EndDrags has to undo both.
void ConfineCursor(HWND hwnd, int left, int top, int right, int bottom)
{
    POINT a = {left, top}, b = {right, bottom};
    ClientToScreen(hwnd, &a);
    ClientToScreen(hwnd, &b);
    RECT r = {a.x, a.y, b.x, b.y};
    ClipCursor(&r);
    SetCapture(hwnd);
}

// Also runs on lost focus and on destruction, as the cursor would otherwise stay locked in the
// drag rectangle. Capture is given up just when the panel holds it, so another window's capture is
// left alone.
void EndDrags(PanelObject *p)
{
    p->thresholdDrag = p->volumeDrag = 0;
    ClipCursor(nullptr);
    if (GetCapture() == p->window)
        ReleaseCapture();
}

// The panel changes its own state at once and does not wait for an answer from the owner. Hang-up
// and help merely show as pressed here and act on release.
void PanelOnLButtonDown(HWND hwnd, PanelObject *p, int x, int y)
{
    switch (PanelZoneAt(x, y)) {
    case ZONE_TALK:
        if (p->duplex) {
            if (p->replay)
                return;
            p->talk = p->talk ? 0 : 1;
        } else if (p->talk) {
            p->talk = 0;
            KillTimer(hwnd, BLINK_TIMER);
        } else {
            p->talk = 1;
            SetTimer(hwnd, BLINK_TIMER, BLINK_MS, nullptr);
        }
        // The value reads as "stop talking": 1 makes the owner stop capturing, 0 makes it start.
        Notify(UM_VOICETALK, p->talk ? 1 : 0);
        RepaintZone(hwnd, ZONE_TALK);
        break;
    case ZONE_THRESHOLD:
        p->thresholdDrag = 1;
        ConfineCursor(hwnd, 55, 61, 227, 85);
        MoveThresholdKnob(hwnd, p, x);
        break;
    case ZONE_REPLAY:
        if (p->replay)
            return;
        p->replay = 1;
        Notify(UM_VOICEREPLAY, 0);
        RepaintZone(hwnd, ZONE_REPLAY);
        break;
    case ZONE_DUPLEX:
        if (p->duplex == 2)
            return;
        // Going to half duplex leaves the microphone off without blinking; going back to full
        // turns it on. The owner stops and starts capture in the same way on this message, so both
        // sides stay in step.
        if (p->duplex == 0) {
            if (p->talk)
                KillTimer(hwnd, BLINK_TIMER);
            p->talk = 1;
            p->duplex = 1;
        } else {
            p->talk = 0;
            p->duplex = 0;
        }
        Notify(UM_VOICEDUPLEX, p->duplex);
        RepaintZone(hwnd, ZONE_FULL_MARK);
        RepaintZone(hwnd, ZONE_TALK);
        break;
    case ZONE_RESOLUTION:
        p->resolution = p->resolution ? 0 : 1;
        Notify(UM_VOICERESOLUTION, p->resolution);
        RepaintZone(hwnd, ZONE_HIGH_MARK);
        break;
    case ZONE_HANGUP:
        p->hangupPressed = 1;
        SetCapture(hwnd);
        RepaintZone(hwnd, ZONE_HANGUP_IMAGE);
        break;
    case ZONE_HELP:
        p->helpPressed = 1;
        SetCapture(hwnd);
        RepaintZone(hwnd, ZONE_HELP_IMAGE);
        break;
    case ZONE_VOLUME:
        p->volumeDrag = 1;
        ConfineCursor(hwnd, 245, 68, 277, 179);
        MoveVolumeBar(hwnd, p, y);
        break;
    }
}

bool InZone(int zone, int x, int y)
{
    PanelRect z = PanelZone(zone);
    return x >= z.left && x <= z.right && y >= z.top && y <= z.bottom;
}

// With leaving set (a mouse move) a button is let go when the pointer has left its zone, and
// moving back does not press it again. Without it (button up) both are let go.
void ReleaseHeldButtons(HWND hwnd, PanelObject *p, int x, int y, bool leaving)
{
    if (p->hangupPressed && (!leaving || !InZone(ZONE_HANGUP, x, y))) {
        p->hangupPressed = 0;
        RepaintZone(hwnd, ZONE_HANGUP_IMAGE);
    }
    if (p->helpPressed && (!leaving || !InZone(ZONE_HELP, x, y))) {
        p->helpPressed = 0;
        RepaintZone(hwnd, ZONE_HELP_IMAGE);
    }
}

void PanelOnMouseMove(HWND hwnd, PanelObject *p, int x, int y)
{
    if (p->thresholdDrag)
        MoveThresholdKnob(hwnd, p, x);
    else if (p->volumeDrag)
        MoveVolumeBar(hwnd, p, y);
    else
        ReleaseHeldButtons(hwnd, p, x, y, true);
}

void PanelOnLButtonUp(HWND hwnd, PanelObject *p, int x, int y)
{
    if (p->thresholdDrag)
        MoveThresholdKnob(hwnd, p, x);
    if (p->volumeDrag)
        MoveVolumeBar(hwnd, p, y);
    // Both results are taken before ReleaseHeldButtons clears the flags they depend on.
    bool hangup = p->hangupPressed && InZone(ZONE_HANGUP, x, y);
    bool help = p->helpPressed && InZone(ZONE_HELP, x, y);
    EndDrags(p);
    ReleaseHeldButtons(hwnd, p, x, y, false);
    if (hangup)
        Notify(UM_VOICEHANGUP, 0);
    if (help)
        ShowHelp(hwnd, HELP_CONTEXT, HELP_VOICE_PANEL);
}

void PanelOnBlink(HWND hwnd, PanelObject *p)
{
    if (p->talk == 1)
        p->talk = 2;
    else if (p->talk == 2)
        p->talk = 1;
    RepaintZone(hwnd, ZONE_TALK);
}

void PanelOnDestroy(HWND hwnd, PanelObject *p)
{
    KillTimer(hwnd, BLINK_TIMER);
    // Detached before anything is freed, because releasing capture and destroying the meters can
    // send further messages to this window.
    SetWindowLongPtrA(hwnd, WND_LONG_OFFSET(0), 0);
    if (p) {
        EndDrags(p);
        DestroyLevelMeter(&p->inputMeter);
        DestroyLevelMeter(&p->outputMeter);
        if (p->bitmap)
            DeleteObject(p->bitmap);
        FreeSkinPalette(&p->skin);
        FreeGlobalMem(&p);
    }
    if (VoicePanel == hwnd)
        VoicePanel = nullptr;
}

void PanelOnLevel(PanelObject *p, bool input, LPARAM level)
{
    LevelMeter *m = input ? p->inputMeter : p->outputMeter;
    if (m)
        AddLevel(&m->state, (int)level);
}

void PanelOnReplayDone(HWND hwnd, PanelObject *p)
{
    if (!p->replay)
        return;
    p->replay = 0;
    RepaintZone(hwnd, ZONE_REPLAY);
}

// A missing skin makes the whole build fail, but a missing meter does not; its pointer stays null
// and the users test it. The replay and drag flags are not set here and count on the allocation
// being zeroed.
PanelObject *BuildPanelObject(HWND hwnd, uint32_t threshold, int resolution, int duplex)
{
    PanelObject *p = (PanelObject *)AllocGlobalMem(sizeof(PanelObject));
    if (!p)
        return nullptr;
    p->window = hwnd;
    // An unknown mode such as 5 or -1 becomes half duplex. Half duplex then starts muted, full
    // duplex talking.
    p->duplex = (uint16_t)(duplex < 0 || duplex > 2 ? 1 : duplex);
    p->talk = p->duplex == 0 ? 0 : 1;
    p->resolution = resolution == 3 ? 1 : 0;
    DWORD volume = 0;
    p->volume = VoiceOutputVolume(1, &volume) ? LOWORD(volume) : 65535;
    // The value is unsigned, so a negative setting arrives as a huge number and ends up at 127.
    p->threshold = threshold > 127 ? 127 : threshold;
    p->knobX = ThresholdKnobX(p->threshold);
    p->width = PANEL_WIDTH;
    p->height = PANEL_HEIGHT;
    p->bitmap = LoadSkinBitmap(&p->skin, MAKEINTRESOURCEA(IDB_VOICE_PANEL));
    if (!p->bitmap) {
        FreeSkinPalette(&p->skin);
        FreeGlobalMem(&p);
        return nullptr;
    }
    p->inputMeter = CreateLevelMeter(AppInstance, hwnd, 55, 37, 173, 23, 0, 127, (int)p->threshold);
    p->outputMeter = CreateLevelMeter(AppInstance, hwnd, 55, 129, 173, 23, 0, 127, -1);
    return p;
}

} // namespace

LRESULT CALLBACK VoicePanelWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    PanelObject *p = PanelOf(hwnd);
    if (!p)
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    // The casts through short keep coordinates negative when captured moves go left of or above
    // the window: 0xFFFB is -5, not 65531.
    int x = (short)LOWORD(lParam), y = (short)HIWORD(lParam);
    switch (msg) {
    case WM_PAINT: PaintPanel(hwnd, p); return 0;
    case WM_LBUTTONDOWN: PanelOnLButtonDown(hwnd, p, x, y); return 0;
    case WM_MOUSEMOVE: PanelOnMouseMove(hwnd, p, x, y); return 0;
    case WM_LBUTTONUP: PanelOnLButtonUp(hwnd, p, x, y); return 0;
    case WM_KILLFOCUS: EndDrags(p); return 0;
    case WM_TIMER: if (wParam == BLINK_TIMER) PanelOnBlink(hwnd, p); return 0;
    // The window is not destroyed here; the owner ends the call and closes the panel as part of
    // that.
    case WM_CLOSE: Notify(UM_VOICEHANGUP, 0); return 0;
    case WM_DESTROY: PanelOnDestroy(hwnd, p); return 0;
    case UM_VOICEREPLAYDONE: PanelOnReplayDone(hwnd, p); return 0;
    case UM_VOICEINLEVEL: PanelOnLevel(p, true, lParam); return 0;
    case UM_VOICEOUTLEVEL: PanelOnLevel(p, false, lParam); return 0;
    default: return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
}

void SetVoicePanelListener(VoicePanelListener listener)
{
    PanelListener = listener;
}

HWND OpenVoicePanel(HWND owner, uint32_t threshold, int resolution, int duplex)
{
    PanelOwner = owner;
    RECT area;
    if (owner && IsWindow(owner))
        GetWindowRect(owner, &area);
    else
        GetWindowRect(GetDesktopWindow(), &area);
    DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    RECT frame = {0, 0, PANEL_WIDTH, PANEL_HEIGHT};
    AdjustWindowRect(&frame, style, FALSE);
    // 153 and 104 are half of 306 by 208, the size of the face, so the panel is centred over its
    // owner.
    int x = (area.left + area.right) / 2 - 153, y = (area.top + area.bottom) / 2 - 104;
    HWND hwnd = CreateWindowA("MVVoice", "Mirvak - Voice Connection", style, x, y, frame.right - frame.left,
                              frame.bottom - frame.top, owner, nullptr, AppInstance, nullptr);
    if (!hwnd)
        return nullptr;
    PanelObject *p = BuildPanelObject(hwnd, threshold, resolution, duplex);
    if (!p) {
        DestroyWindow(hwnd);
        return nullptr;
    }
    // Attached before the window is shown, so that the first WM_PAINT already finds its object.
    SetWindowLongPtrA(hwnd, WND_LONG_OFFSET(0), (LONG_PTR)p);
    VoicePanel = hwnd;
    if (PanelListener)
        PanelListener(true);
    ShowWindow(hwnd, SW_SHOW);
    UpdateWindow(hwnd);
    return hwnd;
}

void CloseVoicePanel()
{
    // The global is cleared first, so code that runs during the destruction no longer sees a
    // panel. The listener hears false even if no panel was open.
    HWND panel = VoicePanel;
    VoicePanel = nullptr;
    if (panel && IsWindow(panel))
        DestroyWindow(panel);
    if (PanelListener)
        PanelListener(false);
}

// A nonzero get reads into *value, zero writes from it; the result is 1 on success. Both
// directions use one word per channel.
int VoiceOutputVolume(int get, DWORD *value)
{
    if (get)
        return waveOutGetVolume((HWAVEOUT)(UINT_PTR)WAVE_MAPPER, value) == MMSYSERR_NOERROR;
    return waveOutSetVolume((HWAVEOUT)(UINT_PTR)WAVE_MAPPER, *value) == MMSYSERR_NOERROR;
}

BOOL RegisterVoiceClasses()
{
    const UINT style = CS_HREDRAW | CS_VREDRAW | CS_OWNDC | CS_SAVEBITS;
    // 32 class bytes, counted in pointer-sized longs.
    const int CLASS_LONGS = 32 / (int)sizeof(LONG_PTR);
    return RegisterWindowClass("MVVoice", VoicePanelWndProc, style, 1,
                               LoadIconA(AppInstance, MAKEINTRESOURCEA(IDI_VOICE_PANEL)),
                               (HBRUSH)GetStockObject(BLACK_BRUSH), nullptr, CLASS_LONGS) &&
           RegisterWindowClass("LevelMeter", LevelMeterWndProc, style, 1, nullptr,
                               (HBRUSH)GetStockObject(BLACK_BRUSH), nullptr, CLASS_LONGS);
}
