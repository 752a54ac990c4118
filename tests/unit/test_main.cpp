// Test entry for every unit-test executable that runs under Wine.
// An unhandled exception must end the process with a failing code: left to
// Wine, a crash may start a debugger or exit 0 and count as a pass.
#include <windows.h>
#include <cstdio>
#include <gtest/gtest.h>

static LONG WINAPI FailOnUnhandledException(EXCEPTION_POINTERS *info)
{
    DWORD code = info && info->ExceptionRecord ? info->ExceptionRecord->ExceptionCode : 0;
    std::fprintf(stderr, "unhandled exception 0x%08lx: test run failed\n", (unsigned long)code);
    std::fflush(stderr);
    TerminateProcess(GetCurrentProcess(), 3);
    return EXCEPTION_EXECUTE_HANDLER;
}

int main(int argc, char **argv)
{
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    SetUnhandledExceptionFilter(FailOnUnhandledException);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
