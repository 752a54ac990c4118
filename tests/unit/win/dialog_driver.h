// Drives a modal dialog of the code under test from inside its own message
// loop: a thread timer runs the steps one after another, each on the
// dialog (or message box) that is active at that moment.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

// A step returns false to be tried again at the next tick (the window it
// expects is not up yet).
using DialogStep = std::function<bool(HWND)>;

class DialogDriver {
public:
    explicit DialogDriver(std::vector<DialogStep> steps) : steps_(std::move(steps))
    {
        current_ = this;
        timer_ = SetTimer(nullptr, 0, 20, Tick);
    }
    ~DialogDriver()
    {
        if (timer_)
            KillTimer(nullptr, timer_);
        current_ = nullptr;
    }
    DialogDriver(const DialogDriver &) = delete;
    DialogDriver &operator=(const DialogDriver &) = delete;

    bool finished() const { return next_ == steps_.size(); }

    // The enabled dialog or message box of this thread: the one on top.
    static HWND ActiveDialog()
    {
        // The active window is the one on top; enumeration order is not
        // z-order, and a box owned by another window leaves the dialog
        // beneath it enabled too.
        HWND active = GetActiveWindow();
        if (active && IsDialogWindow(active))
            return active;
        HWND found = nullptr;
        EnumThreadWindows(GetCurrentThreadId(), FindEnabledDialog, (LPARAM)&found);
        return found;
    }

    static std::string Text(HWND dlg, int id)
    {
        char text[1024];
        GetDlgItemTextA(dlg, id, text, sizeof(text));
        return text;
    }

    // The message box's text: its longest static.
    static std::string BoxText(HWND box)
    {
        std::string best;
        for (HWND c = GetWindow(box, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
            char cls[16], text[1024];
            GetClassNameA(c, cls, sizeof(cls));
            GetWindowTextA(c, text, sizeof(text));
            if (lstrcmpiA(cls, "Static") == 0 && std::string(text).size() > best.size())
                best = text;
        }
        return best;
    }

    // Presses a button the way a click does, without running what it opens
    // inside the step.
    static void Press(HWND dlg, int id)
    {
        PostMessageA(dlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)GetDlgItem(dlg, id));
    }

private:
    static bool IsDialogWindow(HWND w)
    {
        char cls[16];
        GetClassNameA(w, cls, sizeof(cls));
        return lstrcmpA(cls, "#32770") == 0 && IsWindowVisible(w) && IsWindowEnabled(w);
    }

    static BOOL CALLBACK FindEnabledDialog(HWND w, LPARAM p)
    {
        if (IsDialogWindow(w)) {
            *(HWND *)p = w;
            return FALSE;
        }
        return TRUE;
    }

    static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD)
    {
        DialogDriver *d = current_;
        if (!d || d->busy_)
            return;
        d->busy_ = true;
        if (++d->ticks_ > kMaxTicks) {
            // Never hang the test run: end whatever is open.
            HWND dlg = ActiveDialog();
            if (dlg)
                PostMessageA(dlg, WM_COMMAND, IDCANCEL, 0);
        } else if (d->next_ < d->steps_.size()) {
            HWND dlg = ActiveDialog();
            if (dlg && d->steps_[d->next_](dlg))
                d->next_++;
        }
        d->busy_ = false;
    }

    static constexpr int kMaxTicks = 400; // 8 s
    static inline DialogDriver *current_ = nullptr;
    std::vector<DialogStep> steps_;
    size_t next_ = 0;
    int ticks_ = 0;
    bool busy_ = false;
    UINT_PTR timer_ = 0;
};

// A step that waits for the dialog of that title.
inline bool HasTitle(HWND dlg, const char *title)
{
    char text[256];
    GetWindowTextA(dlg, text, sizeof(text));
    return lstrcmpA(text, title) == 0;
}

// A directory of this test process's own in the temporary directory.
inline std::string MakeTestDirectory(const char *prefix)
{
    char temp[MAX_PATH];
    GetTempPathA(sizeof(temp), temp);
    std::string dir = std::string(temp) + prefix + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(dir.c_str(), nullptr);
    return dir;
}
