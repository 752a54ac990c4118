#include "base/classes.h"
#include "base/core/colors.h"
#include "base/core/settings_core.h"
#include "base/core/shared.h"
#include "base/globals.h"
#include "base/helpers.h"
#include "base/settings.h"
#include "base/user.h"
#include "chat/connection_state.h"
#include "chat/typing.h"
#include "shell/apply_settings.h"
#include "shell/mainwnd.h"
#include "shell/tick.h"
#include "shell_records.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace {

std::string ReadWholeFile(const std::string &path)
{
    std::string text;
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f)
        return text;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof(buf), f)) > 0)
        text.append(buf, n);
    std::fclose(f);
    return text;
}

std::string Read(const std::string &file, const char *section, const char *key)
{
    char buf[2048];
    GetPrivateProfileStringA(section, key, "\x01missing", buf, sizeof(buf), file.c_str());
    return buf;
}

void Write(const std::string &file, const char *section, const char *key, const char *value)
{
    WritePrivateProfileStringA(section, key, value, file.c_str());
}

// The settings files of one test: the main MIRVAK.INI of the prefix's
// Windows directory (removed before and after) and a private directory for
// an added user's file.
class SettingsFiles : public ShellRecords {
protected:
    void SetUp() override
    {
        ShellRecords::SetUp();
        char windows[MAX_PATH];
        GetWindowsDirectoryA(windows, sizeof(windows));
        mainFile = std::string(windows) + "\\MIRVAK.INI";
        char temp[MAX_PATH];
        GetTempPathA(sizeof(temp), temp);
        userDir = std::string(temp) + "mirvak-settings-test-" + std::to_string(GetCurrentProcessId());
        CreateDirectoryA(userDir.c_str(), nullptr);
        userFile = userDir + "\\MIRVAK.INI";
        RemoveFiles();
    }
    void TearDown() override
    {
        if (ChatFont) {
            DeleteObject(ChatFont);
            ChatFont = nullptr;
        }
        RemoveFiles();
        RemoveDirectoryA(userDir.c_str());
        ShellRecords::TearDown();
    }
    void RemoveFiles()
    {
        // Flush the system's cached copy before the file goes.
        WritePrivateProfileStringA(nullptr, nullptr, nullptr, "MIRVAK.INI");
        for (const std::string &f : {mainFile, userFile, mainFile + ".new", mainFile + ".replaced"})
            DeleteFileA(f.c_str());
    }
    RECT WindowRect()
    {
        RECT r;
        GetWindowRect(window, &r);
        return r;
    }

    MainSettingsFileLock lock;
    std::string mainFile, userDir, userFile;
};

TEST_F(SettingsFiles, PasswordIsStoredProtectedAndReadBack)
{
    const char *file = userFile.c_str();
    ASSERT_TRUE(WritePasswordSetting(file, "secret7"));
    std::string stored = Read(userFile, "Mirvak", "LOCALPASS");
    EXPECT_EQ(0u, stored.find(kProtectedPasswordMarker)) << stored;
    EXPECT_EQ(std::string::npos, ReadWholeFile(userFile).find("secret7"));
    char password[8] = "x";
    ReadPasswordSetting(file, password);
    EXPECT_STREQ("secret7", password);

    // An empty password leaves no key behind.
    ASSERT_TRUE(WritePasswordSetting(file, ""));
    EXPECT_EQ("\x01missing", Read(userFile, "Mirvak", "LOCALPASS"));
    ReadPasswordSetting(file, password);
    EXPECT_STREQ("", password);
}

TEST_F(SettingsFiles, PlainPasswordIsAcceptedAndRewrittenProtected)
{
    Write(userFile, "Mirvak", "LOCALPASS", "oldpass");
    char password[8];
    ReadPasswordSetting(userFile.c_str(), password);
    EXPECT_STREQ("oldpass", password);
    EXPECT_EQ(std::string::npos, ReadWholeFile(userFile).find("oldpass"));
    ReadPasswordSetting(userFile.c_str(), password);
    EXPECT_STREQ("oldpass", password);
}

TEST_F(SettingsFiles, UndecryptableOrMalformedBlobIsNoPassword)
{
    std::string marker = kProtectedPasswordMarker;
    for (std::string bad : {marker + "00112233445566778899", marker + "XYZ", marker})
    {
        Write(userFile, "Mirvak", "LOCALPASS", bad.c_str());
        char password[8] = "junk";
        ReadPasswordSetting(userFile.c_str(), password);
        EXPECT_STREQ("", password) << bad;
    }
}

TEST_F(SettingsFiles, UpgradeCarriesTheOldSectionOverOnce)
{
    Write(mainFile, "Mirvak1.0", "LOCALNAME", "ann@old.host");
    Write(mainFile, "Mirvak1.0", "LOCALPASS", "annpass");
    Write(mainFile, "Mirvak1.0", "LOCAL_ROWS", "16");
    Write(mainFile, "Mirvak1.0", "WINDOW", "1 2 300 200 1");
    Write(mainFile, "Mirvak1.0", "ALERTWAV", "");
    UpgradeSettings();
    EXPECT_EQ("ann@old.host", Read(mainFile, "Mirvak", "LOCALNAME"));
    EXPECT_EQ("16", Read(mainFile, "Mirvak", "LOCAL_ROWS"));
    EXPECT_EQ("1 2 300 200 1", Read(mainFile, "Mirvak", "WINDOW"));
    EXPECT_EQ("\x01missing", Read(mainFile, "Mirvak", "ALERTWAV")); // empty values are not copied
    EXPECT_EQ(kVersionText, Read(mainFile, "Mirvak", "Version"));
    // The password is carried protected and the clear copy is gone.
    EXPECT_EQ(std::string::npos, ReadWholeFile(mainFile).find("annpass"));
    char password[8];
    ReadPasswordSetting(mainFile.c_str(), password);
    EXPECT_STREQ("annpass", password);
}

TEST_F(SettingsFiles, UpgradeWithoutOldNameOnlyStampsTheVersion)
{
    Write(mainFile, "Mirvak1.0", "LOCAL_ROWS", "16");
    UpgradeSettings();
    EXPECT_EQ("\x01missing", Read(mainFile, "Mirvak", "LOCAL_ROWS"));
    EXPECT_EQ(kVersionText, Read(mainFile, "Mirvak", "Version"));
}

TEST_F(SettingsFiles, UserIniPathFollowsTheMainFile)
{
    Write(mainFile, "Mirvak", "LOCALNAME", "main@host");
    Write(mainFile, "USERS", "main@host", "C:\\elsewhere");
    Write(mainFile, "USERS", "bob@host", "C:\\users\\bob");
    Write(mainFile, "USERS", "eve@host", "C:\\users\\eve\\");
    char path[MAX_PATH];
    GetUserIniPath(path, "main", "host");
    EXPECT_STREQ("MIRVAK.INI", path);
    GetUserIniPath(path, "bob", "host");
    EXPECT_STREQ("C:\\users\\bob\\MIRVAK.INI", path);
    GetUserIniPath(path, "eve", "host");
    EXPECT_STREQ("C:\\users\\eve\\MIRVAK.INI", path);
    GetUserIniPath(path, "nobody", "host");
    EXPECT_STREQ("MIRVAK.INI", path);
}

TEST_F(SettingsFiles, LoadClampsNumbersAndAppliesDefaults)
{
    Write(mainFile, "Mirvak", "LOCALNAME", "nohost");
    Write(mainFile, "Mirvak", "LOCAL_ROWS", "-3");
    Write(mainFile, "Mirvak", "REMOTE_ROWS", "64");
    Write(mainFile, "Mirvak", "TIMEOUT", "0");
    Write(mainFile, "Mirvak", "VOICE_CONFIG", "2");
    Write(mainFile, "Mirvak", "VOICE_THRESHOLD", "500");
    Write(mainFile, "Mirvak", "LOCAL_DIRECT", "false");
    Write(mainFile, "Mirvak", "BROWSE_CUR", "7");
    Write(mainFile, "Mirvak", "PROFILE_AGE", "999");
    CopyText(LocalUser->user, sizeof(LocalUser->user), "kept");
    // A file dialog may have moved the current directory: the program's own
    // directory must not follow it.
    char before[MAX_PATH];
    GetCurrentDirectoryA(sizeof(before), before);
    SetCurrentDirectoryA(userDir.c_str());
    LoadSettings(window);
    SetCurrentDirectoryA(before);

    EXPECT_STREQ("MIRVAK.INI", Settings->IniPath);
    EXPECT_STREQ("kept", LocalUser->user); // no "@": the name is left alone
    EXPECT_EQ(8192u, LocalBufferSize);
    EXPECT_EQ(64512u, RemoteBufferSize);
    EXPECT_EQ(45, ConnectTimeout);
    EXPECT_EQ(1, VoiceConfig);
    EXPECT_EQ(127, VoiceThreshold);
    EXPECT_EQ(1, LocalDirect);
    EXPECT_EQ(7, BrowserIndex);
    EXPECT_STREQ("NETSCAPE", Settings->BrowserService);
    EXPECT_EQ(255, LocalUser->age);
    EXPECT_EQ(1, ProfileState);
    EXPECT_STREQ("LOON.WAV", Settings->AlertWave);
    EXPECT_STREQ("NETSCAPE.EXE", Settings->BrowserPath);
    EXPECT_STREQ("Courier", ChatLogFont.lfFaceName);
    EXPECT_EQ(-15, ChatLogFont.lfHeight);
    EXPECT_EQ(FIXED_PITCH | FF_MODERN, ChatLogFont.lfPitchAndFamily);
    EXPECT_NE(nullptr, ChatFont);
    EXPECT_GT(ChatLineHeight, 0);
    EXPECT_GT(ChatCharWidth, 0);
    EXPECT_EQ(1, ChatRequestMode);

    char exe[MAX_PATH];
    GetModuleFileNameA(nullptr, exe, sizeof(exe));
    *std::strrchr(exe, '\\') = 0;
    EXPECT_STREQ(exe, Settings->InstallDir);
    EXPECT_STREQ(exe, Settings->DownloadDir);
    EXPECT_STREQ(exe, Settings->BookDir);
    EXPECT_STREQ(exe, Settings->SoundsDir);
}

TEST_F(SettingsFiles, AddedUserRunsFromItsOwnFile)
{
    Write(mainFile, "USERS", "bob@far.host", userDir.c_str());
    Write(userFile, "Mirvak", "LOCALNAME", "bob@far.host");
    Write(userFile, "Mirvak", "NAME_HANDLE", "Bobby");
    Write(userFile, "Mirvak", "WINDOW", "10 20 500 400 1");
    CopyText(Settings->IniPath, sizeof(Settings->IniPath), "bob@far.host");
    LoadSettings(window);
    EXPECT_EQ(userFile, Settings->IniPath);
    EXPECT_STREQ("bob", LocalUser->user);
    EXPECT_STREQ("far.host", LocalUser->host);
    EXPECT_STREQ("Bobby", LocalUser->handle);
    RECT r = WindowRect();
    EXPECT_EQ(10, r.left);
    EXPECT_EQ(20, r.top);
    EXPECT_EQ(500, r.right - r.left);
    EXPECT_EQ(400, r.bottom - r.top);

    // What is saved goes to that user's file, not the main one.
    LocalUser->handle[0] = 0;
    CopyText(LocalUser->handle, sizeof(LocalUser->handle), "Robert");
    SaveSettings(window);
    EXPECT_EQ("Robert", Read(userFile, "Mirvak", "NAME_HANDLE"));
    EXPECT_EQ("\x01missing", Read(mainFile, "Mirvak", "NAME_HANDLE"));
    EXPECT_EQ("8", Read(userFile, "Mirvak", "LOCAL_ROWS"));
}

TEST_F(SettingsFiles, LoadingLeavesTheDownloadDirectoryAloneAndLeftoversGoOnceTheWindowIsUp)
{
    // A receive killed in the middle left its partial file, recorded, in
    // this download directory and in the one before; beside it a file
    // under a partial name that no receive recorded.
    const std::string down = userDir + "\\down", before = userDir + "\\before";
    CreateDirectoryA(down.c_str(), nullptr);
    CreateDirectoryA(before.c_str(), nullptr);
    const std::string left[] = {down + "\\~mvk-00000001.partial", before + "\\~mvk-00000002.partial"};
    const std::string unrecorded = down + "\\~mvk-0badf00d.partial";
    for (const std::string &path : {left[0], left[1], unrecorded}) {
        FILE *f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(nullptr, f) << path;
        std::fclose(f);
    }
    for (const std::string &path : left)
        Write(mainFile, "PARTIAL_FILES", std::strrchr(path.c_str(), '\\') + 1, path.c_str());
    Write(mainFile, "Mirvak", "DOWNLOAD_DIR", down.c_str());
    auto exists = [](const std::string &path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; };

    // Start-up and a user switch load the settings without looking into
    // any directory: a share that cannot be reached holds nothing up.
    LoadSettings(window);
    EXPECT_EQ(down, Settings->DownloadDir);
    EXPECT_TRUE(exists(left[0]) && exists(left[1]) && exists(unrecorded));
    // The main window's one-shot timer, once the window is up.
    MainOnTimer(window, LEFTOVERS_TIMER);
    EXPECT_FALSE(exists(left[0]));
    EXPECT_FALSE(exists(left[1]));
    EXPECT_TRUE(exists(unrecorded)) << "what no receive recorded stays";
    for (const std::string &path : left)
        EXPECT_EQ("\x01missing", Read(mainFile, "PARTIAL_FILES", std::strrchr(path.c_str(), '\\') + 1));

    DeleteFileA(unrecorded.c_str());
    RemoveDirectoryA(down.c_str());
    RemoveDirectoryA(before.c_str());
}

TEST_F(SettingsFiles, UnknownUserFallsBackToTheMainFile)
{
    CopyText(Settings->IniPath, sizeof(Settings->IniPath), "stranger@host");
    LoadSettings(window);
    EXPECT_STREQ("MIRVAK.INI", Settings->IniPath);
}

TEST_F(SettingsFiles, AUserSwitchKeepsEachUsersTextColour)
{
    Write(mainFile, "USERS", "bob@far.host", userDir.c_str());
    Write(userFile, "Mirvak", "LAST_COLORS", "78");
    CopyText(Settings->IniPath, sizeof(Settings->IniPath), "MIRVAK.INI");
    LoadSettings(window);
    RegisterWindowClass("MirvakLocal", LocalWndProc, 0, 0, nullptr, (HBRUSH)GetStockObject(WHITE_BRUSH));
    HWND pane = CreateWindowExA(0, "MirvakLocal", "", WS_CHILD, 0, 0, 200, 100, window,
                                (HMENU)(INT_PTR)ID_LOCAL_PANE, AppInstance, nullptr);
    ASSERT_NE(nullptr, pane);
    EXPECT_EQ(START_TEXT_COLOR, GetLocalPaneColor());

    // Each user picks a colour during the session and finds it again after
    // the other user's turn.
    SetLocalPaneColor(0x1C);
    SwitchLocalUser(window, "bob@far.host");
    EXPECT_EQ(userFile, Settings->IniPath);
    EXPECT_EQ(78, GetLocalPaneColor());
    SetLocalPaneColor(0x2D);
    SwitchLocalUser(window, "ann@old.host"); // not in [USERS]: the main file's user
    EXPECT_STREQ("MIRVAK.INI", Settings->IniPath);
    EXPECT_EQ(0x1C, GetLocalPaneColor());
    SwitchLocalUser(window, "bob@far.host");
    EXPECT_EQ(0x2D, GetLocalPaneColor());
    DestroyWindow(pane);
    EXPECT_EQ("28", Read(mainFile, "Mirvak", "LAST_COLORS"));
    EXPECT_EQ("45", Read(userFile, "Mirvak", "LAST_COLORS"));
}

TEST_F(SettingsFiles, MalformedPlacementIsErasedAndTheWindowGetsTheDefaultSize)
{
    Write(mainFile, "Mirvak", "WINDOW", "10 20 500 400");
    LoadSettings(window);
    EXPECT_EQ("", Read(mainFile, "Mirvak", "WINDOW"));
    RECT r = WindowRect();
    EXPECT_EQ(50, r.left); // stays where it was
    EXPECT_EQ(340, r.right - r.left);
    EXPECT_EQ(240, r.bottom - r.top);

    // The placement is written back in the same five-field form.
    MoveWindow(window, 30, 40, 420, 310, FALSE);
    SaveMainWindowPlacement(window);
    EXPECT_EQ("30 40 420 310 1", Read(mainFile, "Mirvak", "WINDOW"));
}

// The old way of saving: each key through the profile functions, each
// write rewriting the file.
void WriteKeyByKey(const SettingWrites &w)
{
    for (const ProfileKeyValue &k : w.keys)
        WritePrivateProfileStringA("Mirvak", k.key.c_str(), k.value.c_str(), w.file);
}

// The file with these bytes, or none.
void PutBytes(const std::string &path, const std::string *bytes)
{
    WritePrivateProfileStringA(nullptr, nullptr, nullptr, path.c_str());
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileA(path.c_str());
    if (!bytes)
        return;
    FILE *f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(nullptr, f);
    std::fwrite(bytes->data(), 1, bytes->size(), f);
    std::fclose(f);
}

void PutFile(const std::string &path, const char *text)
{
    const std::string bytes = text ? text : "";
    PutBytes(path, text ? &bytes : nullptr);
}

// A file as Notepad saves it as "Unicode": UTF-16, little end first, behind
// its byte-order mark; the text is ASCII here.
std::string Utf16WithMark(const std::string &text)
{
    std::string out = "\xFF\xFE";
    for (char c : text)
        out += std::string(1, c) + '\0';
    return out;
}

std::string Utf8WithMark(const std::string &text)
{
    return "\xEF\xBB\xBF" + text;
}

std::string AsIs(const std::string &text)
{
    return text;
}

// The [Mirvak] headers of the file, whatever its encoding, in any case.
int MirvakSections(const std::string &file)
{
    std::string text;
    bool wide = file.compare(0, 2, "\xFF\xFE") == 0;
    for (size_t i = wide ? 2 : 0; i < file.size(); i += wide ? 2 : 1)
        text += (char)std::tolower((unsigned char)file[i]);
    int n = 0;
    for (size_t at = 0; (at = text.find("[mirvak]", at)) != std::string::npos; at++)
        n++;
    return n;
}

std::string FileAfterSave(const std::string &path)
{
    WritePrivateProfileStringA(nullptr, nullptr, nullptr, path.c_str());
    return ReadWholeFile(path);
}

TEST_F(SettingsFiles, SaveLeavesTheFileTheProfileFunctionsLeaveKeyByKey)
{
    const char *const files[] = {
        nullptr,
        "",
        "[Mirvak]\r\nLOCALNAME=ann@old.host\r\nLOCALPASS=secret\r\nNAME_HANDLE=Ann\r\nRUNTIME_FLAGS=1\r\n",
        // Other sections and comments around and inside, keys spelled in
        // another case, keys the save does not own, no line end at the end.
        "; settings of ann\r\n[USERS]\r\nbob@far.host=C:\\users\\bob\r\n[mirvak]\r\nlocalname=ann@old.host\r\n"
        "; the user's own note\r\nLAST_COLORS=30\r\nFont_Name=Arial\r\nCHAT_REQUEST=1\r\nT2S_PITCH=5\r\n"
        "[SOUNDS]\r\n; chimes\r\nChime=C:\\mirvak\\chime.wav\r\n[MACROS]\r\nF1=hello\r\n[PICTURES]\r\n"
        "bob@far.host=C:\\mirvak\\bob.jpg",
        // The section last, only part of the keys.
        "[CONFERENCES]\r\nconf@host=1\r\n[Mirvak]\r\nVOICE_DUPLEX=1\r\nSOUND_PLAY=0\r\n",
    };
    struct Values {
        const char *name;
        void (*apply)();
    };
    const Values values[] = {
        {"as loaded", [] {}},
        {"changed",
         [] {
             CopyText(LocalUser->handle, sizeof(LocalUser->handle), "  Ann B");
             CopyText(LocalUser->homePage, sizeof(LocalUser->homePage), "http://ann.example/");
             CopyText(Settings->AlertWave, sizeof(Settings->AlertWave), "C:\\snd\\ding.wav");
             CopyText(Settings->VeldServer, sizeof(Settings->VeldServer), "veld.example");
             CopyText(ChatLogFont.lfFaceName, sizeof(ChatLogFont.lfFaceName), "Courier New");
             ChatLogFont.lfHeight = -20;
             ChatLogFont.lfItalic = 1;
             ChatRequestMode = 2;
             LocalBufferSize = 16384;
             VoiceDuplex = 3;
             CopyText(AnswerMessage, 256, "gone fishing; back at five");
             CopyText(ConferenceMessage, 256, "");
         }},
    };
    // Each file also as saved in Notepad as "Unicode" and as UTF-8 with a
    // byte-order mark: the profile functions read and write those in their
    // encoding (Wine too), and a save must leave them so.
    const struct {
        const char *name;
        std::string (*encode)(const std::string &);
    } encodings[] = {{"", AsIs}, {" as UTF-16", Utf16WithMark}, {" as UTF-8", Utf8WithMark}};
    char answer[256] = "", conference[256] = "welcome";
    AnswerMessage = answer;
    ConferenceMessage = conference;
    const std::string a = userDir + "\\a.ini", b = userDir + "\\b.ini", c = userDir + "\\c.ini";
    for (const Values &v : values) {
        v.apply();
        for (const char *file : files) {
            for (const auto &e : encodings) {
                if (!file && e.encode != AsIs)
                    continue;
                const std::string bytes = file ? e.encode(file) : "";
                const std::string *start = file ? &bytes : nullptr;
                const std::string what = std::string(v.name) + " over " + (file ? file : "no file") + e.name;
                SettingWrites keyByKey = {a.c_str(), {}};
                CollectSavedSettings(keyByKey);
                SettingWrites atOnce = keyByKey;
                atOnce.file = b.c_str();
                PutBytes(a, start);
                PutBytes(b, start);
                WriteKeyByKey(keyByKey);
                CommitSettingWrites(atOnce);
                std::string expected = FileAfterSave(a);
                EXPECT_EQ(expected, FileAfterSave(b)) << what;
                for (const char *side : {".new", ".replaced"})
                    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA((b + side).c_str())) << side;
                // SaveSettings itself writes just that.
                PutBytes(c, start);
                CopyText(Settings->IniPath, sizeof(Settings->IniPath), c.c_str());
                SaveSettings(window);
                EXPECT_EQ(expected, FileAfterSave(c)) << what;
                // A second save of the same values leaves the file as it is.
                SaveSettings(window);
                EXPECT_EQ(expected, FileAfterSave(c)) << what << " saved again";
                // What was saved is what the profile functions read, from the
                // one [Mirvak] of a file still in its encoding.
                std::string saved = FileAfterSave(c);
                EXPECT_EQ(1, MirvakSections(saved)) << what;
                if (file) {
                    EXPECT_EQ(0u, saved.find(e.encode(""))) << what;
                }
                EXPECT_EQ(Settings->AlertWave, Read(c, "Mirvak", "ALERTWAV")) << what;
                EXPECT_EQ(ChatLogFont.lfFaceName, Read(c, "Mirvak", "FONT_NAME")) << what;
                EXPECT_EQ(std::to_string(ChatRequestMode), Read(c, "Mirvak", "CHAT_REQUEST")) << what;
                char back[256];
                ReadSettingLines(c.c_str(), "ANSWER_MSG", "", back, sizeof(back));
                EXPECT_STREQ(answer, back) << what;
            }
        }
    }
    AnswerMessage = nullptr;
    ConferenceMessage = nullptr;
    for (const std::string &f : {a, b, c})
        PutFile(f, nullptr);
}

TEST_F(SettingsFiles, SaveKeepsEveryLineItDoesNotWrite)
{
    // Blank lines and padded keys, which the save has no reason to touch.
    const char *start = "[Other]\r\n  padded key  =  value  \r\n\r\n[Mirvak]\r\nNAME_HANDLE = old\r\n\r\n\r\n"
                        "[Last]\nx=y\n";
    const std::string f = userDir + "\\keep.ini";
    PutFile(f, start);
    CopyText(LocalUser->handle, sizeof(LocalUser->handle), "new");
    SettingWrites w = {f.c_str(), {}};
    WriteSettingText(w, "NAME_HANDLE", LocalUser->handle);
    WriteSettingNumber(w, "LOCAL_ROWS", 8);
    CommitSettingWrites(w);
    EXPECT_EQ("[Other]\r\n  padded key  =  value  \r\n\r\n[Mirvak]\r\nNAME_HANDLE=new\r\nLOCAL_ROWS=8\r\n\r\n\r\n"
              "[Last]\nx=y\n",
              FileAfterSave(f));
    EXPECT_EQ("new", Read(f, "Mirvak", "NAME_HANDLE"));
    PutFile(f, nullptr);
    // A bare file name is the file of that name in the Windows directory.
    PutFile(mainFile, start);
    w.file = "MIRVAK.INI";
    CommitSettingWrites(w);
    EXPECT_EQ("[Other]\r\n  padded key  =  value  \r\n\r\n[Mirvak]\r\nNAME_HANDLE=new\r\nLOCAL_ROWS=8\r\n\r\n\r\n"
              "[Last]\nx=y\n",
              FileAfterSave(mainFile));
}

TEST_F(SettingsFiles, TextsOfSeveralLinesReadBackAndOlderPlainOnesReadAsWritten)
{
    // As an earlier version, or the user, wrote them: backslashes only.
    Write(mainFile, "Mirvak", "ANSWER_MSG", "Files are in \\\\srv\\new");
    Write(mainFile, "Mirvak", "PROFILE_COMMENT", "C:\\new\\ and \\r\\n");
    char answer[256] = "stale";
    AnswerMessage = answer;
    LoadSettings(window);
    EXPECT_STREQ("Files are in \\\\srv\\new", answer);
    EXPECT_STREQ("C:\\new\\ and \\r\\n", LocalUser->comment);
    SaveSettings(window);
    EXPECT_EQ("Files are in \\\\srv\\new", Read(mainFile, "Mirvak", "ANSWER_MSG"));

    // Line breaks go escaped behind the marker, one line of the file, and
    // come back whole; so does a text that the marker follows behind blanks
    // the profile functions drop.
    const char *const texts[] = {"Back at two.\r\nFiles in \\\\srv\\new", "MVLINES:\\n", "\r\n\r\n",
                                 " MVLINES:C:\\new", "\t MVLINES:\\n"};
    for (const char *text : texts) {
        CopyText(answer, sizeof(answer), text);
        SaveSettings(window);
        std::string stored = Read(mainFile, "Mirvak", "ANSWER_MSG");
        EXPECT_EQ(0u, stored.find(kLinesMarker)) << stored;
        EXPECT_EQ(std::string::npos, stored.find_first_of("\r\n")) << stored;
        answer[0] = 0;
        LoadSettings(window);
        EXPECT_STREQ(text, answer);
        // Key by key through the profile functions, as the profile comment
        // is written.
        WriteSettingLines(mainFile.c_str(), "PROFILE_COMMENT", text);
        char comment[256];
        ReadSettingLines(mainFile.c_str(), "PROFILE_COMMENT", "", comment, sizeof(comment));
        EXPECT_STREQ(text, comment);
    }
    AnswerMessage = nullptr;
}

TEST_F(SettingsFiles, SaveWithoutAnIdentityWritesNoName)
{
    CopyText(Settings->IniPath, sizeof(Settings->IniPath), "MIRVAK.INI");
    SaveSettings(window);
    EXPECT_EQ("\x01missing", Read(mainFile, "Mirvak", "LOCALNAME"));
    EXPECT_EQ(std::to_string(ChatRequestMode), Read(mainFile, "Mirvak", "CHAT_REQUEST")); // the rest is saved
    CopyText(LocalUser->user, sizeof(LocalUser->user), "ann");
    CopyText(LocalUser->host, sizeof(LocalUser->host), "old.host");
    SaveSettings(window);
    EXPECT_EQ("ann@old.host", Read(mainFile, "Mirvak", "LOCALNAME"));
}

// The file's text, or nothing when there is no file.
std::string Held(const std::string &path)
{
    return GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES ? "(none)" : ReadWholeFile(path);
}

TEST_F(SettingsFiles, AReplaceStoppedHalfWayLeavesAWholeFileUnderTheName)
{
    // Where the system's replace may have left the two files when it
    // failed, and where they must be afterwards.
    const std::string path = userDir + "\\half.ini", temp = path + ".new", backup = path + ".replaced";
    const char *const kOld = "[Mirvak]\r\nNAME_HANDLE=old\r\n", *const kNew = "[Mirvak]\r\nNAME_HANDLE=new\r\n";
    const struct {
        const char *what;
        const char *path, *temp, *backup; // before: the text under each name, or none
        bool replaced;
        const char *after;
    } cases[] = {
        {"nothing moved", kOld, kNew, nullptr, false, kOld},
        {"the old file gone to the backup name", nullptr, kNew, kOld, true, kNew},
        {"the old file aside, the new one gone", nullptr, nullptr, kOld, false, kOld},
        {"a file already under the backup name is left alone", kOld, kNew, "earlier", false, kOld},
    };
    for (const auto &c : cases) {
        PutFile(path, c.path);
        PutFile(temp, c.temp);
        PutFile(backup, c.backup);
        EXPECT_EQ(c.replaced, SettleFailedReplace(path.c_str(), temp.c_str(), backup.c_str())) << c.what;
        EXPECT_EQ(c.after, Held(path)) << c.what;
        EXPECT_EQ("(none)", Held(temp)) << c.what;
        EXPECT_EQ(c.path && c.backup ? c.backup : "(none)", Held(backup)) << c.what;
    }

    // A replace that a power cut stopped between its two renames: the
    // next save starts from the whole new file, and so does the next load.
    PutFile(path, nullptr);
    PutFile(temp, kNew);
    PutFile(backup, kOld);
    SettingWrites w = {path.c_str(), {}};
    WriteSettingNumber(w, "LOCAL_ROWS", 16);
    CommitSettingWrites(w);
    EXPECT_EQ("new", Read(path, "Mirvak", "NAME_HANDLE"));
    EXPECT_EQ("16", Read(path, "Mirvak", "LOCAL_ROWS"));
    EXPECT_EQ("(none)", Held(temp));
    EXPECT_EQ("(none)", Held(backup));
    PutFile(mainFile + ".new", kNew);
    PutFile(mainFile + ".replaced", kOld);
    LoadSettings(window);
    EXPECT_STREQ("new", LocalUser->handle);
    EXPECT_EQ("(none)", Held(mainFile + ".replaced"));

    // A replace that cannot put the old file aside leaves it where it is,
    // and the save writes its keys into it.
    PutFile(path, kOld);
    ASSERT_TRUE(CreateDirectoryA(backup.c_str(), nullptr));
    WriteSettingText(w, "NAME_HANDLE", "newer");
    CommitSettingWrites(w);
    EXPECT_EQ("newer", Read(path, "Mirvak", "NAME_HANDLE"));
    EXPECT_EQ("16", Read(path, "Mirvak", "LOCAL_ROWS"));
    EXPECT_EQ("(none)", Held(temp));
    EXPECT_TRUE(RemoveDirectoryA(backup.c_str()));
    PutFile(path, nullptr);
}

TEST_F(SettingsFiles, SaveWritesThroughAHardLinkAndLeavesAHiddenFileHidden)
{
    // The save's one write replaces a plain file by a new one; a file that
    // other names lead to, or that is hidden, is written in place.
    const std::string target = userDir + "\\target.ini", link = userDir + "\\link.ini";
    const std::string hidden = userDir + "\\hidden.ini";
    PutFile(target, "[Mirvak]\r\nNAME_HANDLE=old\r\n");
    ASSERT_TRUE(CreateHardLinkA(link.c_str(), target.c_str(), nullptr));
    PutFile(hidden, "[Mirvak]\r\nNAME_HANDLE=old\r\n");
    ASSERT_TRUE(SetFileAttributesA(hidden.c_str(), FILE_ATTRIBUTE_HIDDEN));
    ASSERT_NE(0u, GetFileAttributesA(hidden.c_str()) & FILE_ATTRIBUTE_HIDDEN);
    for (const std::string *file : {&link, &hidden}) {
        SettingWrites w = {file->c_str(), {}};
        WriteSettingText(w, "NAME_HANDLE", "new");
        WriteSettingNumber(w, "LOCAL_ROWS", 16);
        CommitSettingWrites(w);
        EXPECT_EQ("new", Read(*file, "Mirvak", "NAME_HANDLE")) << *file;
        EXPECT_EQ("16", Read(*file, "Mirvak", "LOCAL_ROWS")) << *file;
    }
    EXPECT_EQ("new", Read(target, "Mirvak", "NAME_HANDLE"));
    EXPECT_EQ(FileAfterSave(link), FileAfterSave(target));
    HANDLE h = CreateFileA(target.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           0, nullptr);
    BY_HANDLE_FILE_INFORMATION info = {};
    EXPECT_TRUE(GetFileInformationByHandle(h, &info));
    CloseHandle(h);
    EXPECT_EQ(2u, info.nNumberOfLinks);
    EXPECT_NE(0u, GetFileAttributesA(hidden.c_str()) & FILE_ATTRIBUTE_HIDDEN);
    for (const std::string *file : {&link, &target, &hidden})
        PutFile(*file, nullptr);
}

} // namespace
