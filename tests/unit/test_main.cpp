// Test entry for every unit-test executable that runs under Wine.
// An unhandled exception must end the process with a failing code: left to
// Wine, a crash may start a debugger or exit 0 and count as a pass.
//
// A test that hangs is ended by a watchdog before CTest's time-out (per
// test) kills the process: CTest would throw away everything the test
// printed, so the watchdog says which windows the process has up (a box
// nobody answers is the usual cause) and ends it with a failing code while
// its output can still be shown.
#include <windows.h>
#include <cstdio>
#include <gtest/gtest.h>

namespace {

// Below CTest's per-test time-out of 180 s.
constexpr DWORD kWatchdogMs = 170 * 1000;

// When the test now running started; a run of many tests in one process
// gives each its own time.
volatile LONG TestStartTick;

class TestClock : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo &) override
    {
        InterlockedExchange(&TestStartTick, (LONG)GetTickCount());
    }
};

LONG WINAPI FailOnUnhandledException(EXCEPTION_POINTERS *info)
{
    DWORD code = info && info->ExceptionRecord ? info->ExceptionRecord->ExceptionCode : 0;
    std::fprintf(stderr, "unhandled exception 0x%08lx: test run failed\n", (unsigned long)code);
    std::fflush(stderr);
    TerminateProcess(GetCurrentProcess(), 3);
    return EXCEPTION_EXECUTE_HANDLER;
}

void PrintWindow(HWND w, int depth)
{
    char cls[64] = "", text[160] = "";
    GetClassNameA(w, cls, sizeof(cls));
    GetWindowTextA(w, text, sizeof(text));
    std::fprintf(stderr, "%*s%p %s \"%s\"%s%s\n", depth * 2, "", (void *)w, cls, text,
                 IsWindowVisible(w) ? " visible" : "", IsWindowEnabled(w) ? "" : " disabled");
}

BOOL CALLBACK PrintChild(HWND w, LPARAM)
{
    if (GetParent(w) && IsWindowVisible(w))
        PrintWindow(w, 2);
    return TRUE;
}

BOOL CALLBACK PrintOwnWindow(HWND w, LPARAM)
{
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    if (pid != GetCurrentProcessId())
        return TRUE;
    PrintWindow(w, 1);
    // A box's or dialog's texts tell what it waits for.
    char cls[16] = "";
    GetClassNameA(w, cls, sizeof(cls));
    if (lstrcmpA(cls, "#32770") == 0)
        EnumChildWindows(w, PrintChild, 0);
    return TRUE;
}

DWORD WINAPI Watchdog(LPVOID)
{
    while (GetTickCount() - (DWORD)TestStartTick < kWatchdogMs)
        Sleep(1000);
    const testing::TestInfo *test = testing::UnitTest::GetInstance()->current_test_info();
    std::fflush(stdout);
    std::fprintf(stderr, "\nwatchdog: %s.%s still running after %lu s; the process's windows:\n",
                 test ? test->test_suite_name() : "?", test ? test->name() : "?",
                 (unsigned long)(kWatchdogMs / 1000));
    EnumWindows(PrintOwnWindow, 0);
    std::fflush(stderr);
    TerminateProcess(GetCurrentProcess(), 4);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    SetUnhandledExceptionFilter(FailOnUnhandledException);
    // Unbuffered, so what a test printed before a hang is in the output.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    testing::InitGoogleTest(&argc, argv);
    TestStartTick = (LONG)GetTickCount();
    testing::UnitTest::GetInstance()->listeners().Append(new TestClock);
    if (HANDLE dog = CreateThread(nullptr, 0, Watchdog, nullptr, 0, nullptr))
        CloseHandle(dog);
    return RUN_ALL_TESTS();
}
