// Whether a received file would become code the program runs: the folders
// the program loads libraries or starts programs from, held against the
// download folder.
#include <windows.h>

#include <string>

#include "base/globals.h"
#include "base/helpers.h"
#include "base/settings.h"
#include "transfer/core/transfer_wire.h"
#include "transfer/transfer_work.h"

namespace {

// A folder as SameFolderPath takes it: its full path with long names, in
// UTF-8 (a name outside the code page stays whole) and in upper case
// beyond A to Z as well, as the file system compares names.  Empty when
// it has none.
std::string ComparablePath(const std::wstring &folder)
{
    DWORD n = folder.empty() ? 0 : GetFullPathNameW(folder.c_str(), 0, nullptr, nullptr);
    if (n == 0)
        return std::string();
    std::wstring full(n, L'\0');
    n = GetFullPathNameW(folder.c_str(), n, &full[0], nullptr);
    if (n == 0 || n >= full.size())
        return std::string();
    full.resize(n);
    // Short names (PROGRA~1) become the long ones; a folder that does not
    // exist keeps its full path.
    DWORD m = GetLongPathNameW(full.c_str(), nullptr, 0);
    if (m > 0) {
        std::wstring longer(m, L'\0');
        m = GetLongPathNameW(full.c_str(), &longer[0], m);
        if (m > 0 && m < longer.size()) {
            longer.resize(m);
            full.swap(longer);
        }
    }
    CharUpperBuffW(&full[0], (DWORD)full.size());
    int bytes = WideCharToMultiByte(CP_UTF8, 0, full.c_str(), (int)full.size(), nullptr, 0, nullptr, nullptr);
    std::string out((size_t)(bytes > 0 ? bytes : 0), '\0');
    if (bytes > 0)
        WideCharToMultiByte(CP_UTF8, 0, full.c_str(), (int)full.size(), &out[0], bytes, nullptr, nullptr);
    return out;
}

// The folder's place on its volume, which also sees through links,
// substituted drives and the other names one folder may go by; false when
// it cannot be opened.
bool FolderIdentity(const std::wstring &folder, BY_HANDLE_FILE_INFORMATION *info)
{
    HANDLE h = CreateFileW(folder.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    bool known = GetFileInformationByHandle(h, info) != 0;
    CloseHandle(h);
    return known;
}

bool SameFolder(const std::wstring &a, const std::wstring &b)
{
    if (a.empty() || b.empty())
        return false;
    if (SameFolderPath(ComparablePath(a).c_str(), ComparablePath(b).c_str()))
        return true;
    BY_HANDLE_FILE_INFORMATION x, y;
    return FolderIdentity(a, &x) && FolderIdentity(b, &y) && x.dwVolumeSerialNumber == y.dwVolumeSerialNumber &&
           x.nFileIndexHigh == y.nFileIndexHigh && x.nFileIndexLow == y.nFileIndexLow;
}

// The folders the program takes code from: its own (the speech engine,
// the low-rate codec and any library the loader looks for beside the
// program), the install folder (the help file, whose macros run), the
// system folder (the engines an installer put there, the system's
// libraries, Notepad, Write and Character Map) and the Windows folder
// (where those programs may lie instead).
bool IsCodeFolder(const std::wstring &folder)
{
    const std::wstring code[] = {ProgramFolderW(), WideFromAnsi(Settings->InstallDir), SystemFolderW(), WindowsFolderW()};
    for (const std::wstring &c : code)
        if (SameFolder(folder, c))
            return true;
    return false;
}

} // namespace

bool ReceivedNameWouldRun(const char *base)
{
    return Settings && IsCodeFileName(base) && IsCodeFolder(WideFromAnsi(Settings->DownloadDir));
}
