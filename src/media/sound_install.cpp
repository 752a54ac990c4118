// Sound installation: a received WAV file becomes a user sound under a
// Sound ID that the user enters.
#include <windows.h>

#include <string>
#include <vector>

#include "base/core/shared.h"
#include "base/core/users_core.h"
#include "base/globals.h"
#include "base/settings.h"
#include "media/core/sound_core.h"
#include "media/sounds.h"
#include "media/sounds_res.h"

namespace {

// The one offer that runs; a file received meanwhile is not offered.
bool OfferRunning;

struct InstallContext {
    std::string fullPath; // the received file in the download directory
    std::string baseName;
    std::string soundId;
    std::string soundsDir;
};

int AskYesNo(HWND owner, const std::string &question)
{
    return MessageBoxA(owner, question.c_str(), "Yes or No?", MB_YESNO | MB_ICONQUESTION);
}

// ---- the two dialogs ---------------------------------------------------------------

void InstallOnInitDialog(HWND hwnd, InstallContext *c)
{
    std::string text = "To do so just enter the Mirvak Sound ID for the file " + c->baseName + ".";
    SetDlgItemTextA(hwnd, IDC_INSTALL_TEXT, text.c_str());
    SendDlgItemMessageA(hwnd, IDC_INSTALL_ID, EM_LIMITTEXT, INSTALL_ID_CAP - 1, 0);
}

void InstallOnInstall(HWND hwnd, InstallContext *c)
{
    char id[INSTALL_ID_CAP];
    GetDlgItemTextA(hwnd, IDC_INSTALL_ID, id, sizeof(id));
    if (!IsStorableSoundId(id)) {
        MessageBeep(MB_ICONEXCLAMATION);
        return;
    }
    c->soundId = id;
    EndDialog(hwnd, 1);
}

INT_PTR CALLBACK InstallDlgProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    InstallContext *c = (InstallContext *)GetWindowLongPtrA(hwnd, DWLP_USER);
    switch (msg) {
    case WM_INITDIALOG:
        SetWindowLongPtrA(hwnd, DWLP_USER, lParam);
        InstallOnInitDialog(hwnd, (InstallContext *)lParam);
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDC_INSTALL_PLAY: PlaySoundEffect(SOUND_KIND_USER, c->fullPath.c_str()); return TRUE;
        case IDC_INSTALL_NOW: InstallOnInstall(hwnd, c); return TRUE;
        case IDC_INSTALL_SKIP:
        case IDCANCEL: EndDialog(hwnd, 0); return TRUE;
        }
        break;
    }
    return FALSE;
}

INT_PTR CALLBACK InstalledDlgProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    (void)wParam;
    switch (msg) {
    case WM_INITDIALOG:
        SetDlgItemTextA(hwnd, IDC_INSTALL_TEXT, (const char *)lParam);
        return TRUE;
    case WM_COMMAND:
        EndDialog(hwnd, 1);
        return TRUE;
    }
    return FALSE;
}

// ---- the steps -----------------------------------------------------------------------

// Where the file is to be found: the value written, or empty when the
// installation stops.
std::string ChooseSoundValue(HWND owner, const InstallContext &c)
{
    char inSounds[MAX_PATH];
    JoinSoundPath(inSounds, sizeof(inSounds), c.soundsDir.c_str(), c.baseName.c_str());
    if (GetFileAttributesA(inSounds) != INVALID_FILE_ATTRIBUTES)
        return c.baseName;
    if (AskYesNo(owner, "Do you want to move the file " + c.baseName + " to your Mirvak sounds directory?") != IDYES)
        return c.fullPath;
    if (!MoveFileA(c.fullPath.c_str(), inSounds))
        return std::string();
    return c.baseName;
}

// The first clash with the present entries is asked about; true when the
// installation may go on.
bool SettleClashes(HWND owner, const InstallContext &c, const std::string &value)
{
    std::vector<SoundEntry> entries;
    for (std::string &key : ReadSoundKeys(1)) {
        std::string v = ReadSoundValue(key.c_str());
        entries.push_back({std::move(key), std::move(v)});
    }
    const SoundClash clash = FindSoundClash(entries, c.soundId.c_str(), value.c_str());
    if (clash.kind == CLASH_NONE)
        return true;
    const SoundEntry &e = entries[clash.entry];
    std::string question;
    if (clash.kind == CLASH_SAME_ID)
        question = "A sound with the ID " + e.key + " is already installed for the file " + e.value +
                   ".\n\nDo you want to reassign this sound ID to " + value + "?";
    else
        question = "A sound with the fileName " + e.value + " is already installed with the ID " + e.key +
                   ".\n\nDo you want to rename this sound to " + c.soundId + "?";
    if (AskYesNo(owner, question) != IDYES)
        return false;
    DeleteSoundKey(e.key.c_str());
    return true;
}

void RunOffer(HWND mainWindow, const char *name)
{
    InstallContext c;
    c.soundsDir = Settings->SoundsDir;
    char full[MAX_PATH];
    JoinSoundPath(full, sizeof(full), Settings->DownloadDir, name);
    c.fullPath = full;
    c.baseName = SoundValueBaseName(name);
    if (DialogBoxParamA(AppInstance, MAKEINTRESOURCEA(IDD_SOUND_INSTALL), mainWindow, InstallDlgProc, (LPARAM)&c) !=
        1)
        return;
    const std::string value = ChooseSoundValue(mainWindow, c);
    if (value.empty() || !SettleClashes(mainWindow, c, value))
        return;
    WriteSoundValue(c.soundId.c_str(), value.c_str());
    const std::string done =
        "The soundFile " + c.baseName + " was installed to Mirvak with the ID " + c.soundId + ".";
    DialogBoxParamA(AppInstance, MAKEINTRESOURCEA(IDD_SOUND_INSTALLED), mainWindow, InstalledDlgProc,
                    (LPARAM)done.c_str());
    // SOUND_COUNT follows what the section really holds, also when it was
    // wrong before: count the keys with room to spare.
    WriteSoundCount(CountAllSoundKeys());
    RefreshSoundList(1);
}

} // namespace

void OfferSoundInstall(const char *name, HWND mainWindow)
{
    if (OfferRunning || !name || !Settings)
        return;
    // A name from the transfer is a base name already; keep it one.
    char base[MAX_PATH];
    CopyText(base, sizeof(base), PeerSoundBaseName(name));
    if (!IsWavName(base))
        return;
    OfferRunning = true;
    RunOffer(mainWindow, base);
    OfferRunning = false;
}
