// The settings files.
#include "base/settings.h"

#include <wincrypt.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/base_res.h"
#include "base/core/placement.h"
#include "base/core/settings_core.h"
#include "base/core/shared.h"
#include "base/globals.h"
#include "base/helpers.h"
#include "base/user.h"

int KeepPassword;
int LocalDirect;
int ChatRequestMode = 1;
int FileRequestMode = 1;
int CruiseRequestMode = 1;
int VoiceRequestMode = 1;
uint32_t LocalBufferSize = kDefaultBufferBytes;
uint32_t RemoteBufferSize = kDefaultBufferBytes;
int ConnectTimeout = kDefaultConnectTimeout;
int VoiceConfig = 1;
int VoiceDuplex;
int VoiceThreshold = 6;
int VoiceSpeedMsg;
int SoundPlay = 1;
int SoundGender;
int AnswerMachineOn;
int RuntimeFlags;
int VornRegister;
int BrowserIndex;
int ConfAutoConnect = 1;
int DisplayFollow = 1;
int UseRemoteColors = 1;
int UseConfColors = 1;
int Stretchable = 1;
int AllowMacroSpeak = 1;
int ProfileState;

namespace {

const char kSection[] = "Mirvak";
const char kOldSection[] = "Mirvak1.0";
const char kUsersSection[] = "USERS";
const char kIniName[] = "MIRVAK.INI";

// Placement defaults of the main window.
const int kDefaultWidth = 340;
const int kDefaultHeight = 240;

// The program's directory: where the executable lies.  Computed once, so
// that the file dialogs, which move the current directory, cannot move it.
const char *ProgramDirectory()
{
    static char dir[MAX_PATH];
    static bool known;
    if (!known) {
        char path[MAX_PATH];
        DWORD n = GetModuleFileNameA(nullptr, path, sizeof(path));
        if (n == 0 || n >= sizeof(path))
            path[0] = 0;
        DirectoryOfPath(dir, sizeof(dir), path);
        if (!dir[0] && !GetCurrentDirectoryA(sizeof(dir), dir))
            dir[0] = 0;
        known = true;
    }
    return dir;
}

void DigitText(char text[2], int value)
{
    text[0] = (char)('0' + (value < 0 ? 0 : value > 9 ? 9 : value));
    text[1] = 0;
}

void WriteDigit(const char *file, const char *key, int value)
{
    char text[2];
    DigitText(text, value);
    WritePrivateProfileStringA(kSection, key, text, file);
}

void WriteDigit(SettingWrites &file, const char *key, int value)
{
    char text[2];
    DigitText(text, value);
    WriteSettingText(file, key, text);
}

// The file the profile functions mean by a name: a bare file name lies in
// the Windows directory, any other name is a path.
bool ProfilePath(const char *file, char *path, size_t cap)
{
    if (std::strpbrk(file, "\\/:")) {
        CopyText(path, cap, file);
        return true;
    }
    char windows[MAX_PATH];
    UINT n = GetWindowsDirectoryA(windows, sizeof(windows));
    if (n == 0 || n >= sizeof(windows))
        return false;
    JoinPath(path, cap, windows, file);
    return true;
}

// A function of kernel32 that older systems lack, or none.
FARPROC KernelFunction(const char *name)
{
    HMODULE kernel = GetModuleHandleA("kernel32.dll");
    return kernel ? GetProcAddress(kernel, name) : nullptr;
}

// Whether the handle's file is reached at the full path once every link on
// the way is followed.  Systems before Vista cannot say, and have no
// symbolic links to files: there, yes.
bool EndsAtPath(HANDLE file, const char *full)
{
    typedef DWORD(WINAPI * FinalPathFn)(HANDLE, LPSTR, DWORD, DWORD);
    static const FinalPathFn finalPath = (FinalPathFn)(void *)KernelFunction("GetFinalPathNameByHandleA");
    if (!finalPath)
        return true;
    char got[MAX_PATH + 8];
    DWORD n = finalPath(file, got, sizeof(got), 0 /* normalized, with its drive letter */);
    if (n == 0 || n >= sizeof(got))
        return false;
    // "\\?\C:\dir\file" or "\\?\UNC\server\share\file".
    char final[MAX_PATH + 8];
    if (std::strncmp(got, "\\\\?\\UNC\\", 8) == 0)
        std::snprintf(final, sizeof(final), "\\\\%s", got + 8);
    else
        CopyText(final, sizeof(final), std::strncmp(got, "\\\\?\\", 4) == 0 ? got + 4 : got);
    return lstrcmpiA(final, full) == 0;
}

// Whether no other name leads to the handle's file.  The standard
// information holds the count alone where the system has the call; the
// whole information, which older systems give instead, costs Wine
// milliseconds to gather.
bool OneLink(HANDLE file)
{
    // Its class and record, which the headers give only to programs that
    // need Vista.
    const int kStandardInfo = 1;
    struct StandardInfo {
        LARGE_INTEGER allocationSize;
        LARGE_INTEGER endOfFile;
        DWORD numberOfLinks;
        BOOLEAN deletePending;
        BOOLEAN directory;
    };
    typedef BOOL(WINAPI * InfoExFn)(HANDLE, int, LPVOID, DWORD);
    static const InfoExFn infoEx = (InfoExFn)(void *)KernelFunction("GetFileInformationByHandleEx");
    if (infoEx) {
        StandardInfo standard;
        return infoEx(file, kStandardInfo, &standard, sizeof(standard)) && standard.numberOfLinks == 1;
    }
    BY_HANDLE_FILE_INFORMATION info;
    return GetFileInformationByHandle(file, &info) && info.nNumberOfLinks == 1;
}

// path + ending, when the whole fits a path.
bool SideName(char (&side)[MAX_PATH], const char *path, const char *ending)
{
    return std::snprintf(side, sizeof(side), "%s%s", path, ending) < (int)sizeof(side);
}

// The names a whole write puts beside the file: the new text, and the old
// file while the replace puts the new one in its place.
bool SideNames(const char *path, char (&temp)[MAX_PATH], char (&backup)[MAX_PATH])
{
    return SideName(temp, path, ".new") && SideName(backup, path, ".replaced");
}

// A replace that a power cut or a crash stopped between its two renames
// left no file under the name, the old one under the backup name and the
// new one, whole, beside it: one of them goes back under the name before
// the file is read.
void RecoverReplacedFile(const char *path)
{
    char temp[MAX_PATH], backup[MAX_PATH];
    if (!SideNames(path, temp, backup) || GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES ||
        GetLastError() != ERROR_FILE_NOT_FOUND)
        return;
    DWORD attributes = GetFileAttributesA(backup);
    if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        SettleFailedReplace(path, temp, backup);
}

// How a settings file may take a save's keys in one write.
enum class WholeWrite {
    Replace, // a plain file: a whole new one may take its place
    Create,  // no file yet: the new one is put under its name
    KeyByKey // the profile functions write it in place
};

// How the file may take the keys, and, unless key by key, its whole text
// (empty for a file still to be made).  A whole new file may take the
// place of a plain file, there already, that no link leads to, without
// anything changing but its text.  Replacing a symbolic link puts a plain
// file in its place and leaves its target with the old settings; the other
// names of a hard link keep them too; a hidden or system file would lose
// that where the system's replace does not carry attributes over (Wine's
// does not).  The profile functions write such files in place, through the
// link.  Wine shows a Unix symbolic link as a plain file with one link:
// only the path that its handle ends at tells it.
WholeWrite ReadForWholeWrite(const char *path, std::string *text)
{
    text->clear();
    RecoverReplacedFile(path);
    const DWORD kept = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT |
                       FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return GetLastError() == ERROR_FILE_NOT_FOUND ? WholeWrite::Create : WholeWrite::KeyByKey;
    if (attributes & kept)
        return WholeWrite::KeyByKey;
    HANDLE h = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return WholeWrite::KeyByKey;
    char full[MAX_PATH];
    DWORD n = GetFullPathNameA(path, sizeof(full), full, nullptr);
    DWORD high = 0;
    DWORD size = GetFileSize(h, &high);
    bool ok = n > 0 && n < sizeof(full) && OneLink(h) && EndsAtPath(h, full) && size != INVALID_FILE_SIZE &&
              high == 0 && size < 16 * 1024 * 1024;
    if (ok && size) {
        text->resize(size);
        DWORD got = 0;
        ok = ReadFile(h, &(*text)[0], size, &got, nullptr) && got == size;
    }
    CloseHandle(h);
    return ok ? WholeWrite::Replace : WholeWrite::KeyByKey;
}

// The text as a new file, on the disk before the call returns: a rename
// that the disk records before the data would leave the name on a file of
// zeros after a power cut.
bool WriteDurably(const char *path, const std::string &text)
{
    HANDLE h = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    DWORD put = 0;
    bool ok = WriteFile(h, text.data(), (DWORD)text.size(), &put, nullptr) && put == text.size() &&
              FlushFileBuffers(h);
    return CloseHandle(h) && ok;
}

// Writes the text beside the file and puts it in the file's place, so a
// reader finds either the old file or the whole new one.  The system's
// replace keeps what the user set on the old file (its security,
// encryption, compression, creation time, short name).
bool ReplaceWholeFile(const char *path, WholeWrite how, const std::string &text)
{
    char temp[MAX_PATH], backup[MAX_PATH];
    if (!SideNames(path, temp, backup))
        return false;
    if (!WriteDurably(temp, text)) {
        DeleteFileA(temp);
        return false;
    }
    if (how == WholeWrite::Create) {
        // Without replacing: a file that came meanwhile is not ours to drop.
        if (MoveFileExA(temp, path, MOVEFILE_WRITE_THROUGH))
            return true;
        DeleteFileA(temp);
        return false;
    }
    if (ReplaceFileA(path, temp, backup, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)) {
        DeleteFileA(backup);
        return true;
    }
    return SettleFailedReplace(path, temp, backup);
}

// Reads of the keys of the table of settings keys, with its defaults.
long ReadKeyNumber(const char *file, const char *key)
{
    return ReadSettingNumber(file, key, SettingDefaultNumber(key));
}

void ReadKeyText(const char *file, const char *key, char *dst, int cap)
{
    ReadSettingText(file, key, SettingDefaultText(key), dst, cap);
}

long ReadDigit(const char *file, const char *key)
{
    return ClampSetting(ReadKeyNumber(file, key), 0, 9);
}

void LoadChatFont(const char *file)
{
    char text[20];
    ReadKeyText(file, "FONT_COLOR", text, sizeof(text));
    ChatFontColor = (COLORREF)std::strtoul(text, nullptr, 10);
    LOGFONTA &f = ChatLogFont;
    std::memset(&f, 0, sizeof(f));
    f.lfHeight = ClampSetting(ReadKeyNumber(file, "FONT_HEIGHT"), -500, 500);
    f.lfWeight = ClampSetting(ReadKeyNumber(file, "FONT_WEIGHT"), 0, 1000);
    f.lfItalic = (BYTE)ReadDigit(file, "FONT_ITALIC");
    f.lfUnderline = (BYTE)ReadDigit(file, "FONT_UNDER");
    f.lfStrikeOut = (BYTE)ReadDigit(file, "FONT_STRIKE");
    f.lfCharSet = (BYTE)ClampSetting(ReadKeyNumber(file, "FONT_SET"), 0, 255);
    f.lfOutPrecision = (BYTE)ClampSetting(ReadKeyNumber(file, "FONT_OUT"), 0, 255);
    f.lfClipPrecision = (BYTE)ClampSetting(ReadKeyNumber(file, "FONT_CLIP"), 0, 255);
    f.lfQuality = (BYTE)ClampSetting(ReadKeyNumber(file, "FONT_QUAL"), 0, 255);
    f.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
    ReadKeyText(file, "FONT_NAME", f.lfFaceName, 32);
}

void LoadIdentity(const char *file)
{
    char name[200];
    ReadKeyText(file, "LOCALNAME", name, sizeof(name));
    SplitLocalName(name, LocalUser->user, sizeof(LocalUser->user), LocalUser->host, sizeof(LocalUser->host));
    ReadPasswordSetting(file, LocalUser->password);
    KeepPassword = LocalUser->password[0] ? 1 : 0;
}

void LoadProfile(const char *file)
{
    ReadKeyText(file, "PROFILE_CITY", LocalUser->city, 50);
    ReadKeyText(file, "PROFILE_STATE", LocalUser->state, 50);
    ReadKeyText(file, "PROFILE_COUNTRY", LocalUser->country, 50);
    ReadKeyText(file, "PROFILE_OCCUPATION", LocalUser->occupation, 50);
    ReadSettingLines(file, "PROFILE_COMMENT", SettingDefaultText("PROFILE_COMMENT"), LocalUser->comment, 255);
    LocalUser->age = (uint8_t)ClampSetting(ReadKeyNumber(file, "PROFILE_AGE"), 0, 255);
    LocalUser->gender = (uint8_t)ClampSetting(ReadKeyNumber(file, "PROFILE_GENDER"), 0, 2);
    ProfileState = (LocalUser->city[0] || LocalUser->state[0] || LocalUser->country[0] ||
                    LocalUser->occupation[0] || LocalUser->comment[0] || LocalUser->age || LocalUser->gender)
                       ? 1
                       : 0;
}

void CopyOldKey(const char *file, const char *key)
{
    char value[260];
    GetPrivateProfileStringA(kOldSection, key, "", value, sizeof(value), file);
    if (value[0])
        WritePrivateProfileStringA(kSection, key, value, file);
}

void WritePlacement(const char *file, const char *key, HWND hwnd)
{
    WINDOWPLACEMENT wp;
    wp.length = sizeof(wp);
    if (!GetWindowPlacement(hwnd, &wp))
        return;
    const RECT &r = wp.rcNormalPosition;
    char text[64];
    FormatPlacement(text, sizeof(text), {r.left, r.top, r.right - r.left, r.bottom - r.top}, (int)wp.showCmd);
    WritePrivateProfileStringA(kSection, key, text, file);
}

} // namespace

const char *MainIniFile()
{
    return kIniName;
}

long ReadSettingNumber(const char *file, const char *key, long dflt)
{
    char text[24];
    char fallback[24];
    std::snprintf(fallback, sizeof(fallback), "%ld", dflt);
    GetPrivateProfileStringA(kSection, key, fallback, text, sizeof(text), file);
    char *end = nullptr;
    long value = std::strtol(text, &end, 10);
    return end == text ? dflt : value;
}

void WriteSettingNumber(const char *file, const char *key, long value)
{
    char text[24];
    std::snprintf(text, sizeof(text), "%ld", value);
    WritePrivateProfileStringA(kSection, key, text, file);
}

void ReadSettingText(const char *file, const char *key, const char *dflt, char *dst, int cap)
{
    GetPrivateProfileStringA(kSection, key, dflt, dst, (DWORD)cap, file);
}

void WriteSettingText(const char *file, const char *key, const char *value)
{
    WritePrivateProfileStringA(kSection, key, value, file);
}

// The most a stored text of n characters takes: the marker, and two
// characters for each of its own.
static size_t StoredLinesCap(size_t n)
{
    return std::strlen(kLinesMarker) + 2 * n + 1;
}

void ReadSettingLines(const char *file, const char *key, const char *dflt, char *dst, int cap)
{
    if (cap <= 0)
        return;
    std::vector<char> stored(StoredLinesCap((size_t)cap));
    GetPrivateProfileStringA(kSection, key, dflt, stored.data(), (DWORD)stored.size(), file);
    LoadLines(stored.data(), dst, (size_t)cap);
}

// The stored form of a text broken into lines.
static std::string StoredLines(const char *value)
{
    std::vector<char> stored(StoredLinesCap(value ? std::strlen(value) : 0));
    StoreLines(value, stored.data(), stored.size());
    return stored.data();
}

void WriteSettingLines(const char *file, const char *key, const char *value)
{
    WritePrivateProfileStringA(kSection, key, StoredLines(value).c_str(), file);
}

void WriteSettingLines(SettingWrites &file, const char *key, const char *value)
{
    WriteSettingText(file, key, StoredLines(value).c_str());
}

void WriteSettingText(SettingWrites &file, const char *key, const char *value)
{
    file.keys.push_back({key, value ? value : ""});
}

void WriteSettingNumber(SettingWrites &file, const char *key, long value)
{
    char text[24];
    std::snprintf(text, sizeof(text), "%ld", value);
    WriteSettingText(file, key, text);
}

bool SettleFailedReplace(const char *path, const char *replacement, const char *backup)
{
    if (GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES) {
        DeleteFileA(replacement);
        return false;
    }
    if (MoveFileExA(replacement, path, MOVEFILE_WRITE_THROUGH)) {
        DeleteFileA(backup);
        return true;
    }
    if (MoveFileExA(backup, path, MOVEFILE_WRITE_THROUGH))
        DeleteFileA(replacement);
    return false;
}

void CommitSettingWrites(const SettingWrites &file)
{
    if (file.keys.empty())
        return;
    // The profile functions write each key through at once, but may keep
    // what they read: the copy of the file they may hold goes before the
    // file is replaced, so that no later read is answered from it.  (Once
    // replaced, dropping it would cost them a read of the new file.)
    WritePrivateProfileStringA(nullptr, nullptr, nullptr, file.file);
    char path[MAX_PATH];
    std::string text;
    WholeWrite how = ProfilePath(file.file, path, sizeof(path)) ? ReadForWholeWrite(path, &text)
                                                                  : WholeWrite::KeyByKey;
    bool done = how != WholeWrite::KeyByKey && IsSingleByteProfileText(text);
    if (done && SetProfileKeys(&text, kSection, file.keys.data(), file.keys.size()))
        done = ReplaceWholeFile(path, how, text);
    if (done)
        return;
    for (const ProfileKeyValue &k : file.keys)
        WritePrivateProfileStringA(kSection, k.key.c_str(), k.value.c_str(), file.file);
}

void ReadPasswordSetting(const char *file, char *password)
{
    password[0] = 0;
    char text[kPasswordTextCap];
    uint8_t blob[kMaxProtectedBlob];
    GetPrivateProfileStringA(kSection, "LOCALPASS", "", text, sizeof(text), file);
    size_t len = 0;
    switch (ClassifyPasswordText(text, blob, sizeof(blob), &len)) {
    case PasswordText::Plain:
        CopyText(password, kPasswordCap, text);
        // An earlier version's clear text is replaced by the protected form
        // as soon as it has been read.
        WritePasswordSetting(file, password);
        break;
    case PasswordText::Protected: {
        DATA_BLOB in = {(DWORD)len, blob};
        DATA_BLOB out = {0, nullptr};
        if (CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) {
            size_t n = out.cbData < kPasswordCap - 1 ? out.cbData : kPasswordCap - 1;
            std::memcpy(password, out.pbData, n);
            password[n] = 0;
            SecureZeroMemory(out.pbData, out.cbData);
            LocalFree(out.pbData);
        }
        break;
    }
    case PasswordText::Empty:
    case PasswordText::Malformed:
        break;
    }
    SecureZeroMemory(text, sizeof(text));
}

BOOL WritePasswordSetting(const char *file, const char *password)
{
    if (!password || !password[0]) {
        WritePrivateProfileStringA(kSection, "LOCALPASS", nullptr, file);
        return TRUE;
    }
    char plain[kPasswordCap];
    CopyText(plain, sizeof(plain), password);
    DATA_BLOB in = {(DWORD)std::strlen(plain), (BYTE *)plain};
    DATA_BLOB out = {0, nullptr};
    BOOL ok = CryptProtectData(&in, L"Mirvak", nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out);
    SecureZeroMemory(plain, sizeof(plain));
    if (!ok)
        return FALSE;
    char text[kPasswordTextCap];
    ok = FormatProtectedPassword(text, sizeof(text), out.pbData, out.cbData);
    LocalFree(out.pbData);
    if (ok)
        WritePrivateProfileStringA(kSection, "LOCALPASS", text, file);
    return ok;
}

// The settings file of an added user: its [USERS] directory and the file
// name.  False when the user has no entry, or one too long for a path: a
// directory cut to fit would be another directory, whose file the program
// would then read and write without a word.
static bool UserDirectoryFile(const char *address, char *path)
{
    path[0] = 0;
    char dir[1024];
    DWORD n = GetPrivateProfileStringA(kUsersSection, address, "", dir, sizeof(dir), MainIniFile());
    if (!dir[0] || n >= sizeof(dir) - 1)
        return false;
    return JoinPathWhole(path, MAX_PATH, dir, kIniName);
}

// Resolves IniPath from the address it holds (or nothing) into the file of
// that user.
void ResolveCurrentUserFile()
{
    char path[MAX_PATH] = "";
    if (!Settings->IniPath[0] || !UserDirectoryFile(Settings->IniPath, path))
        CopyText(path, sizeof(path), kIniName);
    CopyText(Settings->IniPath, sizeof(Settings->IniPath), path);
    RecoverSettingsFile(path);
}

void RecoverSettingsFile(const char *file)
{
    char path[MAX_PATH];
    if (ProfilePath(file, path, sizeof(path)))
        RecoverReplacedFile(path);
}

void GetUserIniPath(char *result, const char *user, const char *host)
{
    char address[260];
    std::snprintf(address, sizeof(address), "%s@%s", user ? user : "", host ? host : "");
    char mainName[200];
    GetPrivateProfileStringA(kSection, "LOCALNAME", "", mainName, sizeof(mainName), MainIniFile());
    if (lstrcmpiA(mainName, address) == 0 || !UserDirectoryFile(address, result))
        CopyText(result, MAX_PATH, kIniName);
}

void UpgradeSettings()
{
    const char *file = MainIniFile();
    char name[260];
    GetPrivateProfileStringA(kOldSection, "LOCALNAME", "", name, sizeof(name), file);
    if (name[0]) {
        WritePrivateProfileStringA(kSection, "LOCALNAME", name, file);
        char password[kPasswordCap];
        GetPrivateProfileStringA(kOldSection, "LOCALPASS", "", password, sizeof(password), file);
        if (password[0] && WritePasswordSetting(file, password)) {
            // The old section must not keep the password in clear once it is
            // stored protected.
            WritePrivateProfileStringA(kOldSection, "LOCALPASS", nullptr, file);
        }
        SecureZeroMemory(password, sizeof(password));
        static const char *const kCarried[] = {"LOCAL_DIRECT", "CHAT_REQUEST", "FILE_REQUEST",
                                               "CRUISE_REQUEST", "LOCAL_ROWS", "REMOTE_ROWS",
                                               "ALERTWAV", "BROWSE_DIR", "DOWNLOAD_DIR", "WINDOW"};
        for (const char *key : kCarried)
            CopyOldKey(file, key);
    }
    WritePrivateProfileStringA(kSection, "Version", kVersionText, file);
}

void RestoreWindowPlacement(HWND hwnd)
{
    char text[25];
    GetPrivateProfileStringA(kSection, "WINDOW", "", text, sizeof(text), Settings->IniPath);
    if (!text[0])
        return;
    WindowPlacementText p;
    if (ParsePlacement(text, &p)) {
        MoveWindow(hwnd, (int)p.left, (int)p.top, (int)p.width, (int)p.height, TRUE);
        return;
    }
    WritePrivateProfileStringA(kSection, "WINDOW", "", Settings->IniPath);
    SetWindowPos(hwnd, nullptr, 0, 0, kDefaultWidth, kDefaultHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void SaveMainWindowPlacement(HWND hwnd)
{
    WritePlacement(Settings->IniPath, "WINDOW", hwnd);
}

void SaveVoiceSpeedMsg(HWND hwnd)
{
    (void)hwnd;
    WriteDigit(Settings->IniPath, "VOICE_SPEED_MSG", VoiceSpeedMsg);
}

void ReadUserSettings(const char *file)
{
    LoadChatFont(file);
    LoadIdentity(file);

    ChatRequestMode = (int)ReadDigit(file, "CHAT_REQUEST");
    FileRequestMode = (int)ReadDigit(file, "FILE_REQUEST");
    CruiseRequestMode = (int)ReadDigit(file, "CRUISE_REQUEST");
    VoiceRequestMode = (int)ReadDigit(file, "VOICE_REQUEST");

    ReadKeyText(file, "ALERTWAV", Settings->AlertWave, sizeof(Settings->AlertWave));
    char direct[10];
    ReadKeyText(file, "LOCAL_DIRECT", direct, sizeof(direct));
    LocalDirect = LocalDirectFromText(direct) ? 1 : 0;
    ReadKeyText(file, "BROWSE_DIR", Settings->BrowserPath, sizeof(Settings->BrowserPath));

    GetProfileStringA("Quennet", "MirvakInstallDir", ProgramDirectory(), Settings->InstallDir,
                      sizeof(Settings->InstallDir));
    ReadSettingText(file, "DOWNLOAD_DIR", Settings->InstallDir, Settings->DownloadDir, sizeof(Settings->DownloadDir));
    ReadSettingText(file, "SOUNDS_DIR", Settings->InstallDir, Settings->SoundsDir, sizeof(Settings->SoundsDir));
    ReadSettingText(file, "BOOK_DIR", Settings->InstallDir, Settings->BookDir, sizeof(Settings->BookDir));

    ConnectTimeout = ConnectTimeoutFromSetting(ReadKeyNumber(file, "TIMEOUT"));
    VoiceConfig = VoiceConfigFromSetting(ReadKeyNumber(file, "VOICE_CONFIG"));
    SoundPlay = (int)ReadDigit(file, "SOUND_PLAY");
    if (AnswerMessage)
        ReadSettingLines(file, "ANSWER_MSG", SettingDefaultText("ANSWER_MSG"), AnswerMessage, 256);
    VoiceSpeedMsg = (int)ReadDigit(file, "VOICE_SPEED_MSG");
    ReadKeyText(file, "VORN_SERVER", Settings->VornServer, sizeof(Settings->VornServer));
    VornRegister = (int)ReadDigit(file, "VORN_REG");
    SoundGender = (int)ReadDigit(file, "SOUND_GNDR");

    BrowserIndex = (int)ReadDigit(file, "BROWSE_CUR");
    CopyText(Settings->BrowserService, sizeof(Settings->BrowserService), BrowserServiceName(BrowserIndex));

    ReadKeyText(file, "NAME_HANDLE", LocalUser->handle, sizeof(LocalUser->handle));
    ReadKeyText(file, "HOMEPAGE", LocalUser->homePage, sizeof(LocalUser->homePage));
    ReadKeyText(file, "SELF_PICT", LocalUser->picture, sizeof(LocalUser->picture));
    ConfAutoConnect = (int)ReadDigit(file, "CONF_AUTO_CONNECT");
    DisplayFollow = (int)ReadDigit(file, "DISPLAY_FOLLOW");
    if (ConferenceMessage)
        ReadKeyText(file, "CONFERENCE_MSG", ConferenceMessage, 256);
    ReadKeyText(file, "LOCAL_SERVER", Settings->VeldServer, sizeof(Settings->VeldServer));

    AnswerMachineOn = (int)ReadDigit(file, "ANSR_STATE");

    LoadProfile(file);

    RuntimeFlags = (int)ClampSetting(ReadKeyNumber(file, "RUNTIME_FLAGS"), 0, 0x7FFFFFFF);
    UseRemoteColors = (int)ReadDigit(file, "USE_RMT_COLORS");
    Stretchable = (int)ReadDigit(file, "STRETCHABLE");
    UseConfColors = (int)ReadDigit(file, "USE_CONF_COLORS");
    VoiceDuplex = ReadKeyNumber(file, "VOICE_DUPLEX") == 1 ? 1 : 0;
    VoiceThreshold = (int)ClampSetting(ReadKeyNumber(file, "VOICE_THRESHOLD"), 0, 127);
    AllowMacroSpeak = (int)ReadDigit(file, "ALLOW_MACRO_SPEAK");
}

uint32_t ReadBufferSetting(const char *file, const char *key)
{
    return BufferBytesFromKb(ReadKeyNumber(file, key));
}

long ReadSettingKeyNumber(const char *file, const char *key)
{
    return ReadKeyNumber(file, key);
}

long ReadSettingKeyDigit(const char *file, const char *key)
{
    return ReadDigit(file, key);
}

void SaveSettings(HWND hwnd)
{
    (void)hwnd;
    SettingWrites file = {Settings->IniPath, {}};
    CollectSavedSettings(file);
    CommitSettingWrites(file);
}

void CollectSavedSettings(SettingWrites &file)
{
    // Before the identity is first given there is no name to keep: "@"
    // alone would come back as a user of that name.
    if (LocalUser->user[0] || LocalUser->host[0]) {
        char name[260];
        std::snprintf(name, sizeof(name), "%s@%s", LocalUser->user, LocalUser->host);
        WriteSettingText(file, "LOCALNAME", name);
    }
    WriteDigit(file, "CHAT_REQUEST", ChatRequestMode);
    WriteDigit(file, "FILE_REQUEST", FileRequestMode);
    WriteDigit(file, "CRUISE_REQUEST", CruiseRequestMode);
    WriteDigit(file, "VOICE_REQUEST", VoiceRequestMode);
    WriteSettingNumber(file, "LOCAL_ROWS", BufferKbFromBytes(LocalBufferSize));
    WriteSettingNumber(file, "REMOTE_ROWS", BufferKbFromBytes(RemoteBufferSize));
    WriteSettingText(file, "ALERTWAV", Settings->AlertWave);
    WriteSettingText(file, "BROWSE_DIR", Settings->BrowserPath);
    WriteSettingText(file, "DOWNLOAD_DIR", Settings->DownloadDir);
    WriteSettingText(file, "SOUNDS_DIR", Settings->SoundsDir);
    WriteSettingText(file, "BOOK_DIR", Settings->BookDir);
    WriteSettingNumber(file, "FONT_COLOR", (long)ChatFontColor);
    WriteSettingText(file, "FONT_NAME", ChatLogFont.lfFaceName);
    WriteSettingNumber(file, "FONT_HEIGHT", ChatLogFont.lfHeight);
    WriteSettingNumber(file, "FONT_WEIGHT", ChatLogFont.lfWeight);
    WriteDigit(file, "FONT_ITALIC", ChatLogFont.lfItalic ? 1 : 0);
    WriteDigit(file, "FONT_UNDER", ChatLogFont.lfUnderline ? 1 : 0);
    WriteDigit(file, "FONT_STRIKE", ChatLogFont.lfStrikeOut ? 1 : 0);
    WriteSettingNumber(file, "FONT_SET", ChatLogFont.lfCharSet);
    WriteSettingNumber(file, "FONT_OUT", ChatLogFont.lfOutPrecision);
    WriteSettingNumber(file, "FONT_CLIP", ChatLogFont.lfClipPrecision);
    WriteSettingNumber(file, "FONT_QUAL", ChatLogFont.lfQuality);
    WriteDigit(file, "VOICE_CONFIG", VoiceConfig);
    WriteDigit(file, "SOUND_PLAY", SoundPlay);
    if (AnswerMessage)
        WriteSettingLines(file, "ANSWER_MSG", AnswerMessage);
    WriteSettingText(file, "VORN_SERVER", Settings->VornServer);
    WriteDigit(file, "VORN_REG", VornRegister);
    WriteDigit(file, "SOUND_GNDR", SoundGender);
    WriteDigit(file, "BROWSE_CUR", BrowserIndex);
    WriteSettingText(file, "NAME_HANDLE", LocalUser->handle);
    WriteSettingText(file, "HOMEPAGE", LocalUser->homePage);
    WriteSettingText(file, "SELF_PICT", LocalUser->picture);
    WriteDigit(file, "CONF_AUTO_CONNECT", ConfAutoConnect);
    WriteDigit(file, "DISPLAY_FOLLOW", DisplayFollow);
    if (ConferenceMessage)
        WriteSettingText(file, "CONFERENCE_MSG", ConferenceMessage);
    WriteSettingText(file, "LOCAL_SERVER", Settings->VeldServer);
    WriteDigit(file, "USE_RMT_COLORS", UseRemoteColors);
    WriteDigit(file, "STRETCHABLE", Stretchable);
    WriteDigit(file, "USE_CONF_COLORS", UseConfColors);
    WriteDigit(file, "VOICE_DUPLEX", (VoiceDuplex & 1) ? 1 : 0);
}
