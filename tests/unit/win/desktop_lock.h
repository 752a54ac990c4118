// The mouse cursor, its clip rectangle and the input queue belong to the
// whole desktop, which every test process of a run shares: tests that move
// the cursor, clip it or read it back take this lock so that no other test
// moves it under them.
#pragma once

#include <windows.h>

class DesktopInputLock {
public:
    DesktopInputLock() : mutex_(CreateMutexA(nullptr, FALSE, "MirvakTestDesktopInput"))
    {
        // However long the other holders take: going on without the lock
        // would make both tests fail at random.  CTest's time limit ends a
        // test that waits too long.
        if (mutex_)
            WaitForSingleObject(mutex_, INFINITE);
    }
    ~DesktopInputLock()
    {
        if (mutex_) {
            // A test that left the cursor clipped must not trap the next one.
            ClipCursor(nullptr);
            ReleaseMutex(mutex_);
            CloseHandle(mutex_);
        }
    }
    DesktopInputLock(const DesktopInputLock &) = delete;
    DesktopInputLock &operator=(const DesktopInputLock &) = delete;

private:
    HANDLE mutex_;
};
