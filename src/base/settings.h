// The settings store: the current user's paths and server addresses, the
// switches and numbers read from [Mirvak], the window placement, and the
// stored form of the directory-server password.  The store reads, clamps
// and writes; what a new value changes in open windows is the shell's to
// apply (shell/apply_settings.h).
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

#include "base/core/profile_text.h"

// Every field is a NUL-terminated text of fixed capacity; every copy into a
// field is cut to its capacity less one.
struct SettingsBlock {
    char AlertWave[260];      // WAV played for incoming requests (ALERTWAV)
    char DownloadDir[260];    // received files (DOWNLOAD_DIR)
    char BrowserPath[260];    // the web browser's program (BROWSE_DIR)
    char InstallDir[260];     // the program directory; never saved
    char BookDir[260];        // address book and call-blocking book (BOOK_DIR)
    char SoundsDir[260];      // sound files (SOUNDS_DIR)
    char BrowserService[260]; // DDE service of the selected browser
    char EchoedUrl[255];      // the last URL the browser echoed
    char PendingUrl[260];     // the URL to open next in the browser
    char VeldServer[150];     // local directory server (LOCAL_SERVER)
    char VornServer[200];     // user-group host URL (VORN_SERVER)
    // The current user's settings file: "MIRVAK.INI" for the default user,
    // a full path for an added one.  Between the /L switch and the first
    // LoadSettings it holds that user's address instead.
    char IniPath[260];
};

// The holders of the [Mirvak] keys that LoadSettings reads.
extern int KeepPassword;       // a password is stored (LOCALPASS non-empty)
extern int LocalDirect;        // LOCAL_DIRECT
extern int ChatRequestMode;    // 1 prompt, 2 refuse
extern int FileRequestMode;
extern int CruiseRequestMode;
extern int VoiceRequestMode;
extern uint32_t LocalBufferSize;  // bytes
extern uint32_t RemoteBufferSize; // bytes
extern int ConnectTimeout;     // seconds
extern int VoiceConfig;        // 1 low resolution, 3 high
extern int VoiceDuplex;        // bit 0: half duplex
extern int VoiceThreshold;     // 0-127
extern int VoiceSpeedMsg;      // 2: do not show the line-speed notice again
extern int SoundPlay;
extern int SoundGender;        // 0 male, 1 female
extern int AnswerMachineOn;    // ANSR_STATE
extern int RuntimeFlags;       // bit 0 profile prompt shown, bit 1 white pages notice off
extern int VornRegister;
extern int BrowserIndex;       // BROWSE_CUR, kept as read
extern int ConfAutoConnect;
extern int DisplayFollow;
extern int UseRemoteColors;
extern int UseConfColors;
extern int Stretchable;
extern int AllowMacroSpeak;
extern int ProfileState;       // 1 when any profile key is set

// The main settings file, "MIRVAK.INI" (the bare name: the system resolves
// it in the Windows directory).
const char *MainIniFile();

// Carries the previous version's settings over on the first run of this
// version.
void UpgradeSettings();
// Resolves IniPath into the current user's file: the address it holds (or
// nothing) becomes that user's file from [USERS], else the main file.
void ResolveCurrentUserFile();
// Puts the file back under its name when a save's replace of it was cut
// off half-way (by a power cut or a crash), before anything reads it.
void RecoverSettingsFile(const char *file);
// Reads the [Mirvak] keys of the file that LoadSettings takes into Settings,
// LocalUser and the setting globals, each clamped to its range.  It leaves
// alone what takes effect only when applied: the window placement, the
// local pane's colour, the buffer sizes and the always-on-top switch.
void ReadUserSettings(const char *file);
// A buffer size key (LOCAL_ROWS, REMOTE_ROWS) in bytes, clamped.
uint32_t ReadBufferSetting(const char *file, const char *key);
// A key of the settings table with the table's default, as a number and as
// one digit 0-9.
long ReadSettingKeyNumber(const char *file, const char *key);
long ReadSettingKeyDigit(const char *file, const char *key);
// Writes the keys that SaveSettings owns into the current user's file.
void SaveSettings(HWND mainWindow);
// Key writes of [Mirvak] collected in order, to go to the file in one
// write instead of one rewrite of the file per key.
struct SettingWrites {
    const char *file;
    std::vector<ProfileKeyValue> keys;
};
void WriteSettingText(SettingWrites &file, const char *key, const char *value);
void WriteSettingNumber(SettingWrites &file, const char *key, long value);
void WriteSettingLines(SettingWrites &file, const char *key, const char *value);
// The keys SaveSettings writes, with their values, in its order.
void CollectSavedSettings(SettingWrites &file);
// Writes the collected keys into the file, leaving it as the system's
// profile functions would leave it after writing them one by one.  The
// file is replaced only by a complete new one, on the disk before it takes
// the old one's place, with what the user set on the old one; when that
// cannot be done, the keys go through the profile functions.
void CommitSettingWrites(const SettingWrites &file);
// After ReplaceFile of path by replacement, with that backup name, failed:
// puts a whole file back under path.  How far the replace came (the old
// file may have gone to the backup name, the new one may have taken the old
// one's attributes) is read from the names, not from the error.  True when
// the new file took the name; false when the old one is, or is again, in
// its place.  A file is deleted only once the other is in place.
bool SettleFailedReplace(const char *path, const char *replacement, const char *backup);
// WINDOW of the current user's file applied to the main window.
void RestoreWindowPlacement(HWND mainWindow);
// The main window's placement alone, into the current user's file.
void SaveMainWindowPlacement(HWND mainWindow);
void SaveVoiceSpeedMsg(HWND mainWindow);
// The settings file of the local user user@host (260 characters).
void GetUserIniPath(char *result, const char *user, const char *host);

// The only way to read and write LOCALPASS.  The password is stored
// protected for the current Windows user; a plain value of an earlier
// version is accepted and rewritten protected; a value that cannot be
// unprotected reads as no password.  password holds 8 characters.
void ReadPasswordSetting(const char *file, char *password);
// An empty password deletes the key.  Returns FALSE when the password could
// not be protected (nothing is then written in clear).
BOOL WritePasswordSetting(const char *file, const char *password);

// Small readers and writers of [Mirvak] keys, shared with the dialogs.
long ReadSettingNumber(const char *file, const char *key, long dflt);
void WriteSettingNumber(const char *file, const char *key, long value);
void ReadSettingText(const char *file, const char *key, const char *dflt, char *dst, int cap);
void WriteSettingText(const char *file, const char *key, const char *value);
// A text the user may break into lines (the answering message, the profile
// comment): a text with line breaks is stored escaped behind a marker, so
// that it stays one value of the settings file and reads back whole; any
// other value, as earlier versions wrote them all, reads as it stands
// (StoreLines, LoadLines).  cap is the text's, not the stored value's.
void ReadSettingLines(const char *file, const char *key, const char *dflt, char *dst, int cap);
void WriteSettingLines(const char *file, const char *key, const char *value);
