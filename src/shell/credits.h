// The credits dialog, opened from the About box, and its scrolling page.
#pragma once

#include <windows.h>

// Runs the credits dialog.
void ShowCredits(HWND owner);

INT_PTR CALLBACK CreditsDlgProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// The page's size and the part of it the scroller shows.
enum : int {
    CREDITS_PAGE_WIDTH = 390,
    CREDITS_PAGE_HEIGHT = 610,
    CREDITS_VIEW_HEIGHT = 200,
    CREDITS_MAX_SCROLL = CREDITS_PAGE_HEIGHT - CREDITS_VIEW_HEIGHT,
};
