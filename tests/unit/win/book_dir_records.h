// The shell's records with a private directory of this test process as the
// program and book directory, where the request log, the call-blocking
// book and the address book land.  The files are removed afterwards.
#pragma once

#include <string>

#include "base/core/shared.h"
#include "shell_records.h"

class BookDirRecords : public ShellRecords {
protected:
    void SetUp() override
    {
        ShellRecords::SetUp();
        char temp[MAX_PATH];
        GetTempPathA(sizeof(temp), temp);
        dir = std::string(temp) + "mirvak-book-dir-test-" + std::to_string(GetCurrentProcessId());
        CreateDirectoryA(dir.c_str(), nullptr);
        CopyText(Settings->InstallDir, sizeof(Settings->InstallDir), dir.c_str());
        CopyText(Settings->BookDir, sizeof(Settings->BookDir), dir.c_str());
    }
    void TearDown() override
    {
        for (const char *name : {"MIRBLOCK.DAT", "MIRVAK.LOG", "MIRBOOK.DAT"})
            DeleteFileA(Path(name).c_str());
        RemoveDirectoryA(dir.c_str());
        ShellRecords::TearDown();
    }

    std::string Path(const char *name) const { return dir + "\\" + name; }

    std::string dir;
};
