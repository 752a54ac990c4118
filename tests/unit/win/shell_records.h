// What the shell's unit tests share: the records start-up makes before the
// main window exists, WinSock, and a plain top-level window that stands in
// for the main window (laying its children out on WM_SIZE, as the main
// window does).
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include "base/globals.h"
#include "base/helpers.h"
#include "base/settings.h"
#include "base/user.h"
#include "shell/mainwnd.h"

// Tests run in parallel processes of one Wine prefix, which share the
// main settings file of its Windows directory: a test that writes that
// file holds this lock (a named mutex) for its whole run.
class MainSettingsFileLock {
public:
    MainSettingsFileLock() : mutex_(CreateMutexA(nullptr, FALSE, "MirvakTestMainSettingsFile"))
    {
        // However long the other holders take (see DesktopInputLock).
        if (mutex_)
            WaitForSingleObject(mutex_, INFINITE);
    }
    ~MainSettingsFileLock()
    {
        if (mutex_) {
            ReleaseMutex(mutex_);
            CloseHandle(mutex_);
        }
    }
    MainSettingsFileLock(const MainSettingsFileLock &) = delete;
    MainSettingsFileLock &operator=(const MainSettingsFileLock &) = delete;

private:
    HANDLE mutex_;
};

inline LRESULT CALLBACK ShellTestWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_SIZE) {
        LayoutMainWindow(hwnd);
        return 0;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

class ShellRecords : public testing::Test {
protected:
    void SetUp() override
    {
        AppInstance = GetModuleHandleA(nullptr);
        ResStringRing = (char *)AllocGlobalMem(RES_STRING_SLOTS * RES_STRING_SLOT_SIZE);
        Settings = (SettingsBlock *)AllocGlobalMem(sizeof(SettingsBlock));
        LocalUser = (UserRecord *)AllocGlobalMem(sizeof(UserRecord));
        ASSERT_TRUE(ResStringRing && Settings && LocalUser);
        WSADATA data;
        ASSERT_EQ(0, WSAStartup(MAKEWORD(1, 1), &data));
        WNDCLASSA wc = {};
        wc.lpfnWndProc = ShellTestWindowProc;
        wc.hInstance = AppInstance;
        wc.lpszClassName = "ShellTestWindow";
        RegisterClassA(&wc);
        window = CreateWindowA("ShellTestWindow", "", WS_OVERLAPPEDWINDOW, 50, 60, 300, 200, nullptr, nullptr,
                               AppInstance, nullptr);
        ASSERT_NE(nullptr, window);
    }
    void TearDown() override
    {
        DestroyWindow(window);
        WSACleanup();
        FreeGlobalMem(&LocalUser);
        FreeGlobalMem(&Settings);
        FreeGlobalMem(&ResStringRing);
    }

    HWND window = nullptr;
};
