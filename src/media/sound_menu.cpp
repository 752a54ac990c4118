// The SnapSound panel's sound menu (Transfer, Rename, Remove) and
// SnapTransfer, which drags a user sound's WAV file onto a chat pane.
#include "media/sound_menu.h"

#include <cstring>

#include "base/core/shared.h"
#include "base/globals.h"
#include "base/messages.h"
#include "base/settings.h"
#include "media/core/sound_core.h"
#include "media/snapsound.h"
#include "media/sounds.h"
#include "media/sounds_res.h"

namespace {

const char kDropClass[] = "MVKTWAVDropObject";
const char kLabelClass[] = "MVKTWAVFNFlagObject";
const char kDragTitle[] = "WAVSound";
const int kMenuWidth = 105;
// Four rows of this height make up the window, 96 pixels in all: row 0 holds the file name and
// rows 1 to 3 the commands.
const int kMenuRowHeight = 24;
const int kIconSize = 32;
const int kLabelWidth = 100;
const int kLabelHeight = 14;
// The order is fixed by MenuOnButtonUp: item number n shows entry n - 1 here and is dispatched by
// the same n there.
const char *const kMenuItems[] = {"Transfer", "Rename", "Remove"};

// The drag of SnapTransfer: one at a time, and only inside the dialog's
// button press, so the record lives on that handler's stack.
struct SnapDrag {
    SnapSoundPanel *panel;
    HWND dialog, icon, label;
    HFONT labelFont;
    // Set from the press on the icon until the final target is known. While it is set, the icon is
    // transparent to hit tests and the dialog's WM_DESTROY leaves the drag windows to RunDragLoop.
    bool dragging;
    std::string fileName; // shown on the label
    // Resolved before the dialog opens, so the drop does not read the settings again.
    std::string path;     // the WAV dropped
};

// Gives null until WM_CREATE has stored the record; messages that reach the window before that
// must cope without it.
SnapSoundPanel *PanelOf(HWND hwnd)
{
    return (SnapSoundPanel *)GetWindowLongPtrA(hwnd, WND_LONG_OFFSET(0));
}

SnapDrag *DragOf(HWND hwnd)
{
    return (SnapDrag *)GetWindowLongPtrA(hwnd, WND_LONG_OFFSET(0));
}

// Looks the value up afresh at each call, so a repaint or a transfer goes by what the settings
// hold at that moment.
std::string CurrentValue(SnapSoundPanel *p)
{
    return ReadSoundValue(p->currentSound.c_str());
}

// ---- the menu window -------------------------------------------------------------

void MenuOnPaint(HWND hwnd, SnapSoundPanel *p)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    const std::string value = CurrentValue(p);
    const std::string title = SoundFileNameOf(value.c_str());
    HFONT old = p->menuFont ? (HFONT)SelectObject(dc, p->menuFont) : nullptr;
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(255, 255, 255));
    SetTextAlign(dc, TA_CENTER | TA_TOP);
    // The skin part is drawn before the text of its row, since it covers the row's full width and
    // height.
    for (int row = 0; row < 4; row++) {
        const int top = row * kMenuRowHeight;
        DrawSnapSkin(p, dc, p->popMenuBitmap, 0, top, kMenuWidth, kMenuRowHeight, 0, 0);
        const char *text = row == 0 ? title.c_str() : kMenuItems[row - 1];
        TextOutA(dc, 52, top + 5, text, (int)std::strlen(text));
    }
    // Frames the hovered row with four filled strips. For item 2, top is 48: the strips cover y 48
    // to 50 and 70 to 72, joined by one at each side. Item 0 means no command is hovered and draws
    // no frame.
    if (p->hoveredItem >= 1 && p->hoveredItem <= 3) {
        HBRUSH white = (HBRUSH)GetStockObject(WHITE_BRUSH);
        const int top = p->hoveredItem * kMenuRowHeight;
        RECT edges[4] = {{0, top, 106, top + 2}, {0, top + 22, 106, top + 24}, {0, top, 2, top + 24},
                         {103, top, 106, top + 24}};
        for (const RECT &r : edges)
            FillRect(dc, &r, white);
    }
    if (old)
        SelectObject(dc, old);
    EndPaint(hwnd, &ps);
}

void MenuOnMouseMove(HWND hwnd, SnapSoundPanel *p, LPARAM lParam)
{
    const int item = SoundMenuItemAt((short)HIWORD(lParam));
    // Mouse moves within one row stop here, so the menu is repainted only when the highlight
    // changes.
    if (item == p->hoveredItem)
        return;
    p->hoveredItem = item;
    // The title row is left out because hovering never changes it: the area runs from y 24 to 96.
    // No erase is asked for, as the paint covers these rows itself.
    RECT items = {0, kMenuRowHeight, kMenuWidth, 4 * kMenuRowHeight};
    InvalidateRect(hwnd, &items, FALSE);
}

void MenuOnButtonUp(SnapSoundPanel *p, LPARAM lParam)
{
    // The command comes from where the button is released, not from hoveredItem. Each call runs a
    // modal dialog and returns when that has ended.
    switch (SoundMenuItemAt((short)HIWORD(lParam))) {
    case 1: RunSnapTransfer(p); break;
    case 2: RunSoundRename(p); break;
    case 3: RunSoundRemove(p); break;
    }
}

// ---- Rename ----------------------------------------------------------------------

struct RenameContext {
    SnapSoundPanel *panel;
    // A copy of the key, so the rename still refers to the sound it began with if the panel's
    // currentSound changes while the dialog is open.
    std::string oldKey;
};

// The new name is refused, as an empty one is, when another sound has it:
// rewriting would leave one key for two sounds and lose one of them.
bool NameTakenByAnother(const char *name, const std::string &oldKey)
{
    // Names are compared without regard to case, but the sound's own key does not count as a
    // clash. Changing "bell" to "Bell" therefore passes, while "bell" to "CHIME" is refused if
    // "chime" exists.
    for (const std::string &key : ReadSoundKeys())
        if (lstrcmpiA(key.c_str(), name) == 0 && lstrcmpiA(key.c_str(), oldKey.c_str()) != 0)
            return true;
    return false;
}

void RenameOnOk(HWND hwnd, RenameContext *c)
{
    char name[SOUND_ID_CAP];
    GetDlgItemTextA(hwnd, IDC_RENAME_NEW, name, sizeof(name));
    // A refused name leaves the dialog open with the text in place, so the user can correct it.
    if (!IsStorableSoundId(name) || NameTakenByAnother(name, c->oldKey)) {
        MessageBeep(MB_ICONEXCLAMATION);
        return;
    }
    // The keys are rewritten before the refresh, so that the list is refreshed from the new names.
    RenameSoundKey(c->oldKey.c_str(), name);
    RefreshSoundList(0);
    EndDialog(hwnd, 1);
}

INT_PTR CALLBACK RenameDlgProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    RenameContext *c = (RenameContext *)GetWindowLongPtrA(hwnd, DWLP_USER);
    switch (msg) {
    case WM_INITDIALOG:
        SetWindowLongPtrA(hwnd, DWLP_USER, lParam);
        c = (RenameContext *)lParam;
        SetDlgItemTextA(hwnd, IDC_RENAME_OLD, c->oldKey.c_str());
        // One less than the buffer in RenameOnOk, which leaves room for the terminating null.
        SendDlgItemMessageA(hwnd, IDC_RENAME_NEW, EM_LIMITTEXT, SOUND_ID_CAP - 1, 0);
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK: RenameOnOk(hwnd, c); return TRUE;
        case IDCANCEL: EndDialog(hwnd, 0); return TRUE;
        }
        break;
    }
    return FALSE;
}

// ---- Remove ----------------------------------------------------------------------

INT_PTR CALLBACK RemoveDlgProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // This dialog only asks; the deletion is done by RunSoundRemove when the result is 1. The key
    // in lParam is needed just for building the text.
    switch (msg) {
    case WM_INITDIALOG: {
        std::string text = "Are you sure you want to remove the sound ";
        text += (const char *)lParam;
        text += " from your Mirvak sound list?";
        SetDlgItemTextA(hwnd, IDC_REMOVE_TEXT, text.c_str());
        return TRUE;
    }
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK: EndDialog(hwnd, 1); return TRUE;
        case IDCANCEL: EndDialog(hwnd, 0); return TRUE;
        }
        break;
    }
    return FALSE;
}

// ---- SnapTransfer ----------------------------------------------------------------

void DestroyDragWindows(SnapDrag *d)
{
    // May run several times for one drag: from the loop, Cancel, WM_DESTROY and RunSnapTransfer.
    // Handles are set to null once released, so a later call skips them. It also clears up after a
    // creation that stopped halfway.
    for (HWND *w : {&d->icon, &d->label})
        if (*w) {
            DestroyWindow(*w);
            *w = nullptr;
        }
    if (d->labelFont) {
        DeleteObject(d->labelFont);
        d->labelFont = nullptr;
    }
    // The windows have to be gone first, because Windows refuses to unregister a class that still
    // has one.
    UnregisterClassA(kDropClass, AppInstance);
    UnregisterClassA(kLabelClass, AppInstance);
}

void MoveDragWindows(SnapDrag *d, int x, int y)
{
    SetWindowPos(d->icon, HWND_TOPMOST, x, y, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
    // The label keeps the place CreateDragWindows gave it: directly right of the icon and 8 pixels
    // lower.
    SetWindowPos(d->label, HWND_TOPMOST, x + kIconSize, y + 8, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
}

// Posts the drop to the target, which takes the block over.
void DropOnTarget(SnapDrag *d, HWND target, POINT screen)
{
    POINT client = screen;
    ScreenToClient(target, &client);
    // The target itself is asked whether the point lies in its client area; the answer goes into
    // the block.
    const bool nonClient = SendMessageA(target, WM_NCHITTEST, 0, MAKELPARAM(screen.x, screen.y)) != HTCLIENT;
    const size_t size = DropFilesBlockSize(d->path.c_str());
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
    // Allocation and locking are checked together: a null pointer means either failed, and a block
    // that was allocated but not locked is freed below.
    uint8_t *bytes = block ? (uint8_t *)GlobalLock(block) : nullptr;
    if (!bytes) {
        if (block)
            GlobalFree(block);
        MessageBoxA(d->icon, "Insufficient memory to drop file.", "DragDrop Failure", MB_OK | MB_ICONSTOP);
        return;
    }
    BuildDropFilesBlock(bytes, size, client.x, client.y, nonClient, d->path.c_str());
    GlobalUnlock(block);
    // After a successful post the block belongs to the receiver and must not be touched here. If
    // the post fails nobody else has the handle, so it is freed.
    if (!PostMessageA(target, WM_DROPFILES, (WPARAM)block, 0))
        GlobalFree(block);
}

// Follows the cursor while the left button is held; no other message is
// handled meanwhile.
void RunDragLoop(SnapDrag *d, POINT press)
{
    HCURSOR dropCursor = LoadCursorA(AppInstance, MAKEINTRESOURCEA(IDC_CURSOR_DROP));
    HCURSOR noDropCursor = LoadCursorA(AppInstance, MAKEINTRESOURCEA(IDC_CURSOR_NO_DROP));
    RECT start;
    GetWindowRect(d->icon, &start);
    POINT last = press;
    HWND target = nullptr;
    // Ends on release of the button, and also when the icon loses the capture to another window.
    while ((GetAsyncKeyState(VK_LBUTTON) & 0x8000) && GetCapture() == d->icon) {
        POINT at;
        GetCursorPos(&at);
        if (at.x != last.x || at.y != last.y) {
            last = at;
            // Keeps the icon at the same offset from the cursor as at the press. With the icon at
            // (300, 200), the press at (310, 215) and the cursor now at (350, 260), it moves to
            // (340, 245).
            MoveDragWindows(d, start.left + at.x - press.x, start.top + at.y - press.y);
            // Posted and paint messages are not fetched during this loop, so the main window is
            // told to repaint at once; otherwise the moving icon could leave traces on it.
            if (MainWindow)
                RedrawWindow(MainWindow, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
        }
        // Finds the window beneath because both drag windows answer WM_NCHITTEST with
        // HTTRANSPARENT during the drag.
        HWND under = WindowFromPoint(at);
        target = IsSnapTransferTarget(under) ? under : nullptr;
        SetCursor(target ? dropCursor : noDropCursor);
        // Pauses between polls so that the loop does not keep a processor busy.
        Sleep(15);
    }
    ReleaseCapture();
    ShowSnapSoundWindows();
    // The target is determined again rather than taken from the last poll: the cursor may have
    // moved during the pause, and the panel's windows have been brought back since.
    POINT at;
    GetCursorPos(&at);
    HWND under = WindowFromPoint(at);
    target = IsSnapTransferTarget(under) ? under : nullptr;
    // Cleared only after the last hit test, which still needs the icon to be transparent.
    d->dragging = false;
    if (target)
        DropOnTarget(d, target, at);
    DestroyDragWindows(d);
    for (HCURSOR c : {dropCursor, noDropCursor})
        if (c)
            DestroyCursor(c);
}

void IconOnButtonDown(HWND hwnd, SnapDrag *d)
{
    if (d->dragging)
        return;
    d->dragging = true;
    // The dialog and the panel get out of the way first, so that chat panes behind them can be
    // reached by the drag.
    ShowWindow(d->dialog, SW_HIDE);
    HideSnapSoundWindows();
    // Posted, not sent: the dialog's message loop gets it after this handler returns, so the modal
    // call, and with it the record on its caller's stack, lasts through the drag.
    PostMessageA(d->dialog, WM_COMMAND, IDOK, 0);
    POINT press;
    GetCursorPos(&press);
    SetCapture(hwnd);
    RunDragLoop(d, press);
}

void IconOnPaint(HWND hwnd)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    HICON icon = LoadIconA(AppInstance, MAKEINTRESOURCEA(IDI_WAV_DRAG));
    if (icon)
        DrawIcon(dc, 0, 0, icon);
    EndPaint(hwnd, &ps);
}

void LabelOnPaint(HWND hwnd, SnapDrag *d)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT r;
    GetClientRect(hwnd, &r);
    HBRUSH back = CreateSolidBrush(SnapColor(245, 255, 184));
    FillRect(dc, &r, back);
    DeleteObject(back);
    // The old font is selected back before EndPaint, because a font still selected into a device
    // context cannot be deleted later by DestroyDragWindows.
    HFONT old = d->labelFont ? (HFONT)SelectObject(dc, d->labelFont) : nullptr;
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0, 0, 0));
    TextOutA(dc, 3, 1, d->fileName.c_str(), (int)d->fileName.size());
    if (old)
        SelectObject(dc, old);
    EndPaint(hwnd, &ps);
}

LRESULT CALLBACK DragIconWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (StoreCreateParam(hwnd, msg, lParam))
        return 0;
    SnapDrag *d = DragOf(hwnd);
    switch (msg) {
    case WM_PAINT: IconOnPaint(hwnd); return 0;
    case WM_NCHITTEST:
        // While dragged, the icon is not what lies under the cursor.
        if (d && d->dragging)
            return HTTRANSPARENT;
        // Makes the whole icon client area, so a press arrives as WM_LBUTTONDOWN and starts the
        // drag.
        return HTCLIENT;
    case WM_SETCURSOR:
        // Applies only before the drag; during it RunDragLoop sets the drop or no-drop cursor
        // itself.
        if (d && !d->dragging) {
            SetCursor(LoadCursorA(AppInstance, MAKEINTRESOURCEA(IDC_CURSOR_ARROW_SKIN)));
            return TRUE;
        }
        break;
    case WM_LBUTTONDOWN:
        if (d)
            IconOnButtonDown(hwnd, d);
        return 0;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

LRESULT CALLBACK DragLabelWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (StoreCreateParam(hwnd, msg, lParam))
        return 0;
    SnapDrag *d = DragOf(hwnd);
    switch (msg) {
    case WM_PAINT:
        if (d) {
            LabelOnPaint(hwnd, d);
            return 0;
        }
        break;
    case WM_NCHITTEST:
        // Lets the label be passed over in hit tests at all times, unlike the icon, which must be
        // clickable before the drag.
        return HTTRANSPARENT;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

bool CreateDragWindows(HWND dialog, SnapDrag *d)
{
    // A false result may leave a class, a window or the font behind; the caller is expected to
    // call DestroyDragWindows.
    HICON icon = LoadIconA(AppInstance, MAKEINTRESOURCEA(IDI_SNAPSOUND));
    if (!RegisterWindowClass(kDropClass, DragIconWndProc, 0, 1, icon, nullptr) ||
        !RegisterWindowClass(kLabelClass, DragLabelWndProc, 0, 1, icon, (HBRUSH)(COLOR_WINDOW + 1)))
        return false;
    RECT r;
    GetWindowRect(dialog, &r);
    // The offsets count from the dialog's outer corner, frame included. A dialog at (200, 100)
    // puts the icon at (251, 244) and the label at (283, 252). The record passed last is stored by
    // each window at WM_CREATE.
    d->icon = CreateWindowExA(WS_EX_TOPMOST, kDropClass, kDragTitle, WS_POPUP | WS_VISIBLE, r.left + 51, r.top + 144,
                              kIconSize, kIconSize, dialog, nullptr, AppInstance, d);
    d->labelFont = CreateFontA(10, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "MS Sans Serif");
    d->label = CreateWindowExA(WS_EX_TOPMOST, kLabelClass, kDragTitle, WS_POPUP | WS_VISIBLE,
                               r.left + 51 + kIconSize, r.top + 144 + 8, kLabelWidth, kLabelHeight, dialog, nullptr,
                               AppInstance, d);
    return d->icon && d->label;
}

INT_PTR CALLBACK SnapTransferDlgProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    SnapDrag *d = (SnapDrag *)GetWindowLongPtrA(hwnd, DWLP_USER);
    switch (msg) {
    case WM_INITDIALOG:
        SetWindowLongPtrA(hwnd, DWLP_USER, lParam);
        d = (SnapDrag *)lParam;
        d->dialog = hwnd;
        if (!CreateDragWindows(hwnd, d)) {
            DestroyDragWindows(d);
            EndDialog(hwnd, 0);
        }
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        // Posted by IconOnButtonDown. The drag windows are not touched here, as RunDragLoop
        // disposes of them.
        case IDOK: EndDialog(hwnd, 1); return TRUE;
        case IDCANCEL:
            DestroyDragWindows(d);
            EndDialog(hwnd, 0);
            return TRUE;
        }
        break;
    case WM_DESTROY:
        // The dialog may end by other ways than its button: its drag
        // windows and their classes go with it.
        if (d && !d->dragging)
            DestroyDragWindows(d);
        break;
    }
    return FALSE;
}

} // namespace

// Cuts after the last backslash: "C:\snd\bell.wav" gives "bell.wav". A value without one is
// returned unchanged, an empty one too.
std::string SoundFileNameOf(const char *value)
{
    const char *slash = std::strrchr(value, '\\');
    return slash ? slash + 1 : value;
}

std::string SoundFilePath(const char *value)
{
    // A backslash marks a value that already carries its directory; a bare name lies in the sounds
    // directory. ChooseSoundValue in the installation writes both forms.
    if (std::strchr(value, '\\'))
        return value;
    char path[MAX_PATH];
    JoinSoundPath(path, sizeof(path), Settings ? Settings->SoundsDir : "", value);
    return path;
}

BOOL IsSnapTransferTarget(HWND window)
{
    // Accepts a window only if it belongs to this process and takes dropped files, and is not
    // LocalWindow. Only the window itself is tested, not its parents.
    if (!window || window == LocalWindow)
        return FALSE;
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process != GetCurrentProcessId())
        return FALSE;
    return (GetWindowLongPtrA(window, GWL_EXSTYLE) & WS_EX_ACCEPTFILES) != 0;
}

void RenameSoundKey(const char *oldKey, const char *newKey)
{
    std::vector<SoundEntry> entries;
    for (std::string &key : ReadSoundKeys()) {
        // The value must be read before the next line moves the key away.
        std::string value = ReadSoundValue(key.c_str());
        entries.push_back({std::move(key), std::move(value)});
    }
    // Everything from the renamed key on is deleted and written again, so that the new key can
    // keep its place instead of landing at the end. With keys a, b, c and b renamed, at is 1: b
    // and c are deleted, then the tail is written in order. From the deletion to the rewrite the
    // values exist only in memory.
    size_t at = 0;
    while (at < entries.size() && entries[at].key != oldKey)
        at++;
    std::vector<SoundEntry> tail = RenamedTail(entries, at, newKey);
    for (size_t i = at; i < entries.size(); i++)
        DeleteSoundKey(entries[i].key.c_str());
    for (const SoundEntry &e : tail)
        WriteSoundValue(e.key.c_str(), e.value.c_str());
}

void RemoveSound(const char *key)
{
    DeleteSoundKey(key);
    // The count is stored separately from the keys and has to follow them: 12 becomes 11. The list
    // is refreshed after both have changed.
    WriteSoundCount(ReadSoundCount() - 1);
    RefreshSoundList(1);
}

void RunSoundRename(SnapSoundPanel *p)
{
    HideSoundMenu(p);
    // The dialog's result is not needed, because RenameOnOk has already rewritten the keys by the
    // time it closes.
    RenameContext context = {p, p->currentSound};
    DialogBoxParamA(AppInstance, MAKEINTRESOURCEA(IDD_SOUND_RENAME), p->hidden, RenameDlgProc, (LPARAM)&context);
}

void RunSoundRemove(SnapSoundPanel *p)
{
    HideSoundMenu(p);
    // Copied because the dialog handles messages while open, and opening the menu on another row
    // would overwrite currentSound.
    const std::string key = p->currentSound;
    if (DialogBoxParamA(AppInstance, MAKEINTRESOURCEA(IDD_SOUND_REMOVE), p->hidden, RemoveDlgProc,
                        (LPARAM)key.c_str()) == 1)
        RemoveSound(key.c_str());
}

void RunSnapTransfer(SnapSoundPanel *p)
{
    HideSoundMenu(p);
    // Starts with null handles, which DestroyDragWindows relies on. The record must outlive the
    // drag windows, since they hold its address.
    SnapDrag drag = {};
    drag.panel = p;
    const std::string value = CurrentValue(p);
    drag.fileName = SoundFileNameOf(value.c_str());
    drag.path = SoundFilePath(value.c_str());
    DialogBoxParamA(AppInstance, MAKEINTRESOURCEA(IDD_SNAP_TRANSFER), p->hidden, SnapTransferDlgProc, (LPARAM)&drag);
    // A last sweep for the case that the dialog ended, or never opened, without its own clean-up;
    // after a finished drag the handles are already null.
    DestroyDragWindows(&drag);
}

void OpenSoundMenu(SnapSoundPanel *p, int listIndex, POINT screen)
{
    // Rows count from 1. With five names, 1 to 5 are accepted and 5 reads names[4]; 0 or 6 leaves
    // the menu as it was.
    if (listIndex < 1 || listIndex > (int)p->names.size())
        return;
    // Set before the window is shown, as painting takes the title from it.
    p->currentSound = p->names[listIndex - 1];
    p->hoveredItem = 0;
    RECT desk;
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &desk, 0);
    int left, top;
    PlaceSoundMenu(screen.x, screen.y, desk.right, desk.bottom, &left, &top);
    SetWindowPos(p->menu, HWND_TOP, left, top, kMenuWidth, 4 * kMenuRowHeight, SWP_SHOWWINDOW);
    // The one menu window serves every row, so it is repainted in full even if it was already
    // visible for another sound.
    InvalidateRect(p->menu, nullptr, TRUE);
    UpdateWindow(p->menu);
    SetFocus(p->menu);
    p->menuShown = true;
}

void HideSoundMenu(SnapSoundPanel *p)
{
    if (p->menu && IsWindowVisible(p->menu))
        ShowWindow(p->menu, SW_HIDE);
    // currentSound is left alone: the commands hide the menu first and read it afterwards.
    p->menuShown = false;
}

LRESULT CALLBACK SoundMenuWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Still null during WM_CREATE, which StoreCreateParam handles next; messages that come even
    // earlier go to the default procedure.
    SnapSoundPanel *p = PanelOf(hwnd);
    if (StoreCreateParam(hwnd, msg, lParam))
        return 0;
    if (!p)
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    switch (msg) {
    case WM_PAINT: MenuOnPaint(hwnd, p); return 0;
    // Reports the background as erased, since MenuOnPaint covers it with the skin; erasing first
    // would flicker.
    case WM_ERASEBKGND: return 1;
    case WM_MOUSEMOVE: MenuOnMouseMove(hwnd, p, lParam); return 0;
    case WM_LBUTTONUP: MenuOnButtonUp(p, lParam); return 0;
    // The menu takes the focus when it opens, so keystrokes arrive here and are dropped.
    case WM_KEYDOWN:
    case WM_CHAR:
        return 0;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}
