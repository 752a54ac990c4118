// Sound effects: sending them to the chat peers, playing them here, the
// received SOND records, the alert for incoming requests, and the Sound
// Options and Sound Add dialogs.
#include "media/sounds.h"

#include <mmsystem.h>

#include <cstring>

#include "base/base_res.h"
#include "base/choosers.h"
#include "base/core/shared.h"
#include "base/core/users_core.h"
#include "base/globals.h"
#include "base/help.h"
#include "base/helpers.h"
#include "base/messages.h"
#include "base/settings.h"
#include "base/toolbar.h"
#include "chat/connection.h"
#include "chat/inband.h"
#include "media/core/sound_core.h"
#include "media/macros.h"
#include "media/sounds_res.h"
#include "media/speech_control.h"
#include "voice/voice.h"

HWND SnapSoundWindow;
int SnapSoundShown;

namespace {

const char kSoundsSection[] = "SOUNDS";
// The most that the [SOUNDS] key list is read to: every key of 1000
// sounds (the most SOUND_COUNT counts) with a name of up to 63 characters.
const size_t kMaxSoundKeyList = 64 * 1024;

// The sounds that ship with the program: a sound directory that lacks one
// still plays it, from the copy kept in the program.
struct ShippedSound {
    const char *file;
    int resource;
};
const ShippedSound kShippedSounds[] = {
    {"APPLAUSE.WAV", IDW_APPLAUSE}, {"BOO.WAV", IDW_BOO},     {"BYE.WAV", IDW_BYE},
    {"BYE_F.WAV", IDW_BYE_F},       {"COOL.WAV", IDW_COOL},   {"COOL_F.WAV", IDW_COOL_F},
    {"HI.WAV", IDW_HI},             {"HI_F.WAV", IDW_HI_F},   {"LAUGH.WAV", IDW_LAUGH},
    {"SIGH.WAV", IDW_SIGH},         {"STILLTHR.WAV", IDW_STILLTHR}, {"CHATREQ.WAV", IDW_CHATREQ},
    {"LOON.WAV", IDW_LOON},
};

BOOL HasWaveOutput()
{
    return waveOutGetNumDevs() != 0;
}

const void *ShippedSoundData(const char *path)
{
    const char *base = SoundValueBaseName(path);
    for (const ShippedSound &s : kShippedSounds) {
        if (lstrcmpiA(base, s.file) != 0)
            continue;
        HRSRC found = FindResourceA(AppInstance, MAKEINTRESOURCEA(s.resource), "WAVE");
        HGLOBAL loaded = found ? LoadResource(AppInstance, found) : nullptr;
        return loaded ? LockResource(loaded) : nullptr;
    }
    return nullptr;
}

// sndPlaySound on the path; a shipped sound missing from the disk plays
// from the program's own copy.
void PlayWavePath(const char *path, UINT flags)
{
    if (GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES) {
        if (const void *data = ShippedSoundData(path)) {
            sndPlaySoundA((LPCSTR)data, flags | SND_MEMORY);
            return;
        }
    }
    sndPlaySoundA(path, flags);
}

BOOL EffectsSilenced()
{
    return !SoundPlay || VoiceCall || SpeechIsSpeaking();
}

// No connection marked: every connection is a target.
BOOL AnySoundTarget()
{
    for (ConnectionRecord *c = ConnectionList; c; c = c->next)
        if (c->soundTarget)
            return TRUE;
    return FALSE;
}

void QueueToTargets(int kind, int index, const char *name)
{
    const BOOL marked = AnySoundTarget();
    for (ConnectionRecord *c = ConnectionList; c; c = c->next)
        if (!marked || c->soundTarget)
            QueueSoundRecord(c, kind, index, name);
}

const char *IniFile()
{
    return Settings ? Settings->IniPath : "MIRVAK.INI";
}

// ---- Sound Options ---------------------------------------------------------------

BOOL SoundOptionsOnInitDialog(HWND hwnd)
{
    CheckDlgButton(hwnd, IDC_SOUND_PLAY, SoundPlay ? BST_CHECKED : BST_UNCHECKED);
    CheckRadioButton(hwnd, IDC_SOUND_MALE, IDC_SOUND_FEMALE, SoundGender ? IDC_SOUND_FEMALE : IDC_SOUND_MALE);
    return TRUE;
}

void SoundOptionsOnOk(HWND hwnd)
{
    SoundGender = IsDlgButtonChecked(hwnd, IDC_SOUND_MALE) == BST_CHECKED ? 0 : 1;
    SoundPlay = IsDlgButtonChecked(hwnd, IDC_SOUND_PLAY) == BST_CHECKED ? 1 : 0;
    EndDialog(hwnd, 1);
    SaveSettings(MainWindow);
}

INT_PTR CALLBACK SoundOptionsDlgProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    (void)lParam;
    if (PressHelpOnHook(hwnd, msg))
        return TRUE;
    switch (msg) {
    case WM_INITDIALOG:
        return SoundOptionsOnInitDialog(hwnd);
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK: SoundOptionsOnOk(hwnd); return TRUE;
        case IDCANCEL: EndDialog(hwnd, 0); return TRUE;
        case IDC_SOUND_HELP: ShowHelp(hwnd, HELP_CONTEXT, HELP_CONTEXT_SOUND_OPTIONS); return TRUE;
        }
        break;
    }
    return FALSE;
}

// ---- Sound Add ------------------------------------------------------------------

BOOL SoundAddOnInitDialog(HWND hwnd)
{
    SendDlgItemMessageA(hwnd, IDC_SOUND_ADD_ID, EM_LIMITTEXT, SOUND_ID_CAP, 0);
    SendDlgItemMessageA(hwnd, IDC_SOUND_ADD_PATH, EM_LIMITTEXT, SOUND_VALUE_CAP, 0);
    return TRUE;
}

void SoundAddOnBrowse(HWND hwnd)
{
    char path[MAX_PATH];
    BrowseForFile(hwnd, path, IDS_TITLE_SOUND_FILE, IDS_FILTER_SOUNDS, IDS_EXT_WAV);
    // A cancelled choice leaves the path empty, and so does the field.
    if (IsWindow(hwnd))
        SetDlgItemTextA(hwnd, IDC_SOUND_ADD_PATH, path);
}

void SoundAddOnOk(HWND hwnd)
{
    char id[SOUND_ID_CAP];
    char path[SOUND_VALUE_CAP];
    GetDlgItemTextA(hwnd, IDC_SOUND_ADD_ID, id, sizeof(id));
    GetDlgItemTextA(hwnd, IDC_SOUND_ADD_PATH, path, sizeof(path));
    if (!id[0] || !path[0]) {
        EndDialog(hwnd, 0);
        return;
    }
    if (!IsStorableSoundId(id)) {
        MessageBeep(MB_ICONEXCLAMATION);
        return;
    }
    WriteSoundValue(id, path);
    WriteSoundCount(ReadSoundCount() + 1);
    RefreshSoundList(1);
    EndDialog(hwnd, 1);
}

INT_PTR CALLBACK SoundAddDlgProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    (void)lParam;
    if (PressHelpOnHook(hwnd, msg))
        return TRUE;
    switch (msg) {
    case WM_INITDIALOG:
        return SoundAddOnInitDialog(hwnd);
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK: SoundAddOnOk(hwnd); return TRUE;
        case IDCANCEL: EndDialog(hwnd, 0); return TRUE;
        case IDC_SOUND_ADD_BROWSE: SoundAddOnBrowse(hwnd); return TRUE;
        case IDC_SOUND_HELP: ShowHelp(hwnd, HELP_CONTEXT, HELP_CONTEXT_SOUND_ADD); return TRUE;
        }
        break;
    }
    return FALSE;
}

} // namespace

// ---- [SOUNDS] ------------------------------------------------------------------------

int ReadSoundCount()
{
    long count = ReadSettingNumber(IniFile(), "SOUND_COUNT", 0);
    // A hostile or broken file must not size a huge buffer.
    if (count < 0)
        return 0;
    return count > 1000 ? 1000 : (int)count;
}

void WriteSoundCount(int count)
{
    WriteSettingNumber(IniFile(), "SOUND_COUNT", count < 0 ? 0 : count);
}

namespace {

// Every key of [SOUNDS], read into size bytes at first: the buffer grows
// until the whole list fits, within a bound no real section comes near.
std::vector<std::string> ReadSoundKeyList(size_t size)
{
    for (;;) {
        std::vector<char> buffer(size + 2, 0);
        DWORD n = GetPrivateProfileStringA(kSoundsSection, nullptr, "", buffer.data(), (DWORD)size, IniFile());
        bool cut = size >= 2 && n >= size - 2;
        if (!cut)
            return SplitKeyList(buffer.data(), size);
        if (size >= kMaxSoundKeyList) {
            std::vector<std::string> keys = SplitKeyList(buffer.data(), size);
            if (!keys.empty())
                keys.pop_back(); // the cut one
            return keys;
        }
        size *= 2;
    }
}

} // namespace

std::vector<std::string> ReadSoundKeys(int extraKeys)
{
    // SOUND_COUNT x 30 bytes is where the reading starts, not where it
    // stops: Sound IDs may be longer than 29 characters, and a key cut at the
    // buffer's end names no sound, so nothing would play and peers would get
    // an empty name.
    size_t size = size_t(ReadSoundCount() + extraKeys) * SOUND_KEY_SLOT;
    return size ? ReadSoundKeyList(size) : std::vector<std::string>();
}

int CountAllSoundKeys()
{
    return (int)ReadSoundKeyList(4096).size();
}

std::string ReadSoundValue(const char *key)
{
    char value[SOUND_VALUE_CAP] = {};
    GetPrivateProfileStringA(kSoundsSection, key, "", value, sizeof(value), IniFile());
    return value;
}

void WriteSoundValue(const char *key, const char *value)
{
    WritePrivateProfileStringA(kSoundsSection, key, value, IniFile());
}

void DeleteSoundKey(const char *key)
{
    WritePrivateProfileStringA(kSoundsSection, key, nullptr, IniFile());
}

// ---- sending and playing -----------------------------------------------------------

void QueueSoundRecord(ConnectionRecord *record, int kind, int index, const char *name)
{
    uint8_t bytes[SOUND_RECORD_SIZE];
    BuildSoundRecord(bytes, (uint16_t)kind, (uint8_t)index, (uint8_t)(SoundGender == 1 ? 1 : 0), name);
    QueueInband(record, bytes, sizeof(bytes));
}

void SendBuiltinSound(HWND owner, int code)
{
    (void)owner;
    const int index = code - SOUND_CODE_BUILTIN;
    if (index < 0 || index >= BUILTIN_SOUND_COUNT)
        return;
    QueueToTargets(SOUND_KIND_BUILTIN, index, nullptr);
    const uint8_t body[2] = {(uint8_t)index, (uint8_t)(SoundGender == 1 ? 1 : 0)};
    PlaySoundEffect(SOUND_KIND_BUILTIN, body);
}

void SendUserSound(HWND owner, int code)
{
    (void)owner;
    const int n = code - SOUND_CODE_USER;
    std::vector<std::string> keys = ReadSoundKeys();
    if (n < 0 || (size_t)n >= keys.size())
        return;
    std::string value = ReadSoundValue(keys[n].c_str());
    QueueToTargets(SOUND_KIND_USER, 0, SoundValueBaseName(value.c_str()));
    PlaySoundEffect(SOUND_KIND_USER, value.c_str());
}

void PlaySoundEffect(int kind, const void *body)
{
    if (EffectsSilenced() || !Settings || !body)
        return;
    char path[MAX_PATH];
    if (!SoundEffectPath(path, sizeof(path), kind, (const uint8_t *)body, (const char *)body, Settings->SoundsDir,
                         Settings->AlertWave))
        return;
    if (HasWaveOutput())
        PlayWavePath(path, SND_ASYNC);
    else
        MessageBeep(MB_ICONHAND);
}

void HandleSoundRecord(const uint8_t *data, uint32_t length, ConnectionRecord *record)
{
    ReceivedSound sound;
    if (!ParseSoundRecord(data, length, &sound))
        return;
    if (record && record->bar)
        SendMessageA(record->bar, UM_TB_FLASH, 2, 0);
    if (sound.kind == SOUND_KIND_BUILTIN) {
        const uint8_t body[2] = {sound.index, sound.gender};
        PlaySoundEffect(SOUND_KIND_BUILTIN, body);
    } else if (sound.kind == SOUND_KIND_USER) {
        // Only a WAV file's name, and never a device's, is looked for in
        // the sound directory.
        if (IsPlayablePeerSoundName(sound.name))
            PlaySoundEffect(SOUND_KIND_USER, sound.name);
    }
}

void PlayAlertWave(int mode)
{
    if (!HasWaveOutput() || VoiceCall || SpeechIsSpeaking() || !Settings) {
        MessageBeep(MB_ICONHAND);
        return;
    }
    if (mode != 1) {
        PlayWavePath(Settings->AlertWave, SND_ASYNC);
        return;
    }
    PlayWavePath(Settings->AlertWave, SND_SYNC);
    char path[MAX_PATH];
    JoinSoundPath(path, sizeof(path), Settings->SoundsDir, "CHATREQ.WAV");
    PlayWavePath(path, SND_ASYNC);
}

// ---- the two dialogs -----------------------------------------------------------------

void EditSoundOptions(HWND owner)
{
    DialogBoxParamA(AppInstance, MAKEINTRESOURCEA(IDD_SOUND_OPTIONS), owner, SoundOptionsDlgProc, 0);
}

void AddSound(HWND owner)
{
    DialogBoxParamA(AppInstance, MAKEINTRESOURCEA(IDD_SOUND_ADD), owner, SoundAddDlgProc, 0);
}
