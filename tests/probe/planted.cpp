// A stand-in for a file someone left where the program must never take
// code from: the current directory or a folder on the PATH.  Built twice,
// as a library and as a program; either one, once run, leaves a file
// named after itself with ".ran" behind, so that a test sees it ran.
#include <windows.h>

namespace {

void LeaveMark(HMODULE self)
{
    char path[MAX_PATH + 8];
    DWORD n = GetModuleFileNameA(self, path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH)
        return;
    lstrcatA(path, ".ran");
    HANDLE f = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f != INVALID_HANDLE_VALUE)
        CloseHandle(f);
}

} // namespace

#ifdef PLANTED_LIBRARY
BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH)
        LeaveMark(instance);
    return TRUE;
}
#else
int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    LeaveMark(nullptr);
    return 0;
}
#endif
