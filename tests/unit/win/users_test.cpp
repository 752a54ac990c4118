/*
 * Drives the Add User dialog and the user list helpers against the real main settings file, with
 * the default user and the [USERS] section swapped for known values. The fixture saves both
 * entries, seeds one default user and one listed user, and restores them after each test. A
 * scripted DialogDriver has to exist before AddLocalUser is called, since it presses the buttons
 * while that call runs. Results are then read back through the profile API, the file system and a
 * throwaway combo box.
 */
#include "base/core/settings_core.h"
#include "base/core/shared.h"
#include "base/globals.h"
#include "base/helpers.h"
#include "base/settings.h"
#include "base/users.h"
#include "dialog_driver.h"
#include "directory/add_user.h"
#include "directory/identity_res.h"
#include "shell/dialogs_res.h"
#include "shell_records.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

std::string MainKey(const char *section, const char *key)
{
    char text[512];
    GetPrivateProfileStringA(section, key, "<none>", text, sizeof(text), MainIniFile());
    return text;
}

bool IsDirectory(const std::string &path)
{
    DWORD a = GetFileAttributesA(path.c_str());
    // INVALID_FILE_ATTRIBUTES has all bits set, the directory bit included, so without the first
    // test a missing path would count as a directory.
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

std::string CurrentDirectory()
{
    char dir[MAX_PATH];
    GetCurrentDirectoryA(sizeof(dir), dir);
    return dir;
}

// The main settings file's default user and [USERS] as each test needs
// them, put back afterwards.
class LocalUserFiles : public ShellRecords {
protected:
    void SetUp() override
    {
        ShellRecords::SetUp();
        root = MakeTestDirectory("mirvak-users-");
        CopyText(Settings->InstallDir, sizeof(Settings->InstallDir), root.c_str());
        GetPrivateProfileStringA("Mirvak", "LOCALNAME", "", savedName, sizeof(savedName), MainIniFile());
        savedUsers.resize(10000);
        DWORD n = GetPrivateProfileSectionA("USERS", savedUsers.data(), (DWORD)savedUsers.size(), MainIniFile());
        // The returned count leaves out the section's final null; the one extra byte keeps it, as
        // the write in TearDown needs a doubly terminated list. An absent section gives n = 0 and
        // a size of 1.
        savedUsers.resize(n + 1);
        // A null key removes the whole section, so ann is the only listed user when a test starts.
        WritePrivateProfileStringA("USERS", nullptr, nullptr, MainIniFile());
        WritePrivateProfileStringA("Mirvak", "LOCALNAME", "me@here.test", MainIniFile());
        WritePrivateProfileStringA("USERS", "ann@x.test", "C:\\nowhere\\ann\\", MainIniFile());
    }
    void TearDown() override
    {
        // The section goes first, so that entries a test added do not outlive it even when there
        // was nothing saved to write back.
        WritePrivateProfileStringA("USERS", nullptr, nullptr, MainIniFile());
        if (savedUsers.size() > 1)
            WritePrivateProfileSectionA("USERS", savedUsers.data(), MainIniFile());
        // A null value deletes the key, so a name that was missing or empty before ends up
        // missing, not stored as empty.
        WritePrivateProfileStringA("Mirvak", "LOCALNAME", savedName[0] ? savedName : nullptr, MainIniFile());
        // RemoveDirectoryA takes only empty directories: the settings file goes before its
        // directory, and the reverse order removes children before their parents, with root last.
        for (auto it = made.rbegin(); it != made.rend(); ++it) {
            DeleteFileA((*it + "\\MIRVAK.INI").c_str());
            RemoveDirectoryA(it->c_str());
        }
        RemoveDirectoryA(root.c_str());
        ShellRecords::TearDown();
    }

    // One Add User dialog, OK pressed with each address and directory in
    // turn; the box that answers each is read and closed (the dialog must
    // stay open for the next), then the dialog is cancelled.
    std::vector<std::string> Refusals(const std::vector<std::pair<std::string, std::string>> &typed, int *result)
    {
        std::vector<std::string> boxes;
        std::vector<DialogStep> steps;
        for (const auto &t : typed) {
            // The steps capture by reference; typed, boxes and the steps' strings all outlive the
            // AddLocalUser call during which they run.
            steps.push_back([&](HWND d) {
                if (!HasTitle(d, "Add User Information"))
                    return false;
                SetDlgItemTextA(d, IDC_USER_ADDRESS, t.first.c_str());
                SetDlgItemTextA(d, IDC_USER_DIR, t.second.c_str());
                DialogDriver::Press(d, IDOK);
                return true;
            });
            // Any window with another title is taken for the answering box. Ten typed pairs thus
            // make 21 steps, the last being the cancel.
            steps.push_back([&](HWND d) {
                if (HasTitle(d, "Add User Information"))
                    return false;
                boxes.push_back(DialogDriver::BoxText(d));
                DialogDriver::Press(d, IDOK);
                return true;
            });
        }
        steps.push_back([&](HWND d) {
            if (!HasTitle(d, "Add User Information"))
                return false;
            DialogDriver::Press(d, IDCANCEL);
            return true;
        });
        DialogDriver driver(steps);
        *result = AddLocalUser(window);
        EXPECT_TRUE(driver.finished());
        return boxes;
    }

    std::vector<std::string> ComboEntries()
    {
        // Without CBS_SORT the box does not reorder its strings, so the tests can check the order
        // in which they were filled in.
        HWND combo = CreateWindowA("COMBOBOX", "", WS_POPUP | CBS_DROPDOWN, 0, 0, 100, 100, window, nullptr,
                                   AppInstance, nullptr);
        FillUserCombo(combo);
        std::vector<std::string> entries;
        int n = (int)SendMessageA(combo, CB_GETCOUNT, 0, 0);
        // A failed count is CB_ERR (-1), which gives no entries.
        for (int i = 0; i < n && i < 50; i++) {
            char text[256];
            SendMessageA(combo, CB_GETLBTEXT, i, (LPARAM)text);
            entries.push_back(text);
        }
        DestroyWindow(combo);
        return entries;
    }

    // As a member it lives from before SetUp until after TearDown, so it spans both the change and
    // the restoring of the file.
    MainSettingsFileLock lock;
    std::string root;
    char savedName[200] = "";
    std::vector<char> savedUsers;
    // Directories to remove, parents listed before their children.
    std::vector<std::string> made;
};

TEST_F(LocalUserFiles, RefusalsShowTheirTextsAndWriteNothing)
{
    std::string existing = root + "\\has-file";
    CreateDirectoryA(existing.c_str(), nullptr);
    made.push_back(existing);
    WritePrivateProfileStringA("Mirvak", "LOCALNAME", "someone@else", (existing + "\\MIRVAK.INI").c_str());
    // 253 characters: within MAX_PATH (260) alone, but 264 once "\MIRVAK.INI" is added.
    std::string tooLong = "C:\\" + std::string(250, 'd');
    // The two IDS_USER_EXISTS rows differ from the seeded listed user and default user only in
    // letter case, so both comparisons must ignore it. The directory rows use a valid new address,
    // leaving the directory as the only reason to refuse.
    struct Case {
        const char *address;
        std::string dir;
        UINT text;
    } cases[] = {
        {"@far.host", root + "\\bob", IDS_BAD_ADDRESS},
        {"bob@", root + "\\bob", IDS_BAD_ADDRESS},
        {"bob", root + "\\bob", IDS_BAD_ADDRESS},
        {"bob=1@far.host", root + "\\bob", IDS_BAD_ADDRESS},
        {"ANN@X.test", root + "\\bob", IDS_USER_EXISTS},
        {"Me@Here.Test", root + "\\bob", IDS_USER_EXISTS},
        {"bob@far.host", "\\MIRVAK\\ZOLK", IDS_BAD_USER_DIR},
        {"bob@far.host", tooLong, IDS_BAD_USER_DIR},
        {"bob@far.host", existing, IDS_USER_FILE_EXISTS},
        {"bob@far.host", "Q:\\no\\such\\drive", IDS_USER_DIR_FAILED},
    };
    std::vector<std::pair<std::string, std::string>> typed;
    std::vector<std::string> want;
    for (const Case &c : cases) {
        typed.emplace_back(c.address, c.dir);
        want.push_back(LoadResString(c.text));
    }
    // Starts at -1 so that the 0 expected below must come from the cancelled dialog.
    int result = -1;
    EXPECT_EQ(want, Refusals(typed, &result));
    EXPECT_EQ(0, result);
    EXPECT_EQ("<none>", MainKey("USERS", "bob@far.host"));
    EXPECT_FALSE(IsDirectory(root + "\\bob"));
}

TEST_F(LocalUserFiles, NewUserGetsItsDirectoryLevelByLevelItsFileAndItsPlaceInTheCombo)
{
    std::string dir = root + "\\deep\\er\\bob";
    // Listed before anything is created, so TearDown also clears up a run that stopped halfway;
    // removing a level that was never made merely fails.
    made = {root + "\\deep", root + "\\deep\\er", dir};
    std::string before = CurrentDirectory();
    DialogDriver driver({[&](HWND d) {
        if (!HasTitle(d, "Add User Information"))
            return false;
        SetDlgItemTextA(d, IDC_USER_ADDRESS, "bob@far.host");
        SetDlgItemTextA(d, IDC_USER_DIR, dir.c_str());
        DialogDriver::Press(d, IDOK);
        return true;
    }});
    EXPECT_EQ(1, AddLocalUser(window));
    ASSERT_TRUE(driver.finished());
    EXPECT_EQ(before, CurrentDirectory());
    EXPECT_TRUE(IsDirectory(dir));
    // The directory was typed without a trailing backslash but is stored with one.
    EXPECT_EQ(dir + "\\", MainKey("USERS", "bob@far.host"));
    char name[200];
    GetPrivateProfileStringA("Mirvak", "LOCALNAME", "", name, sizeof(name), (dir + "\\MIRVAK.INI").c_str());
    EXPECT_STREQ("bob@far.host", name);
    // The default user comes first although it is not in [USERS], then the listed users with the
    // new one last.
    EXPECT_EQ((std::vector<std::string>{"me@here.test", "ann@x.test", "bob@far.host"}), ComboEntries());
    EXPECT_EQ(1, HaveUserList());
    char path[MAX_PATH];
    GetUserIniPath(path, "bob", "far.host");
    EXPECT_EQ(dir + "\\MIRVAK.INI", std::string(path));
}

TEST_F(LocalUserFiles, ComboListsAnEmptyDefaultAndNoUsersMeansNoList)
{
    WritePrivateProfileStringA("USERS", nullptr, nullptr, MainIniFile());
    WritePrivateProfileStringA("Mirvak", "LOCALNAME", nullptr, MainIniFile());
    // A missing default name still takes one entry, an empty string, so the combo is not empty
    // even when HaveUserList reports 0.
    EXPECT_EQ((std::vector<std::string>{""}), ComboEntries());
    EXPECT_EQ(0, HaveUserList());
}

TEST_F(LocalUserFiles, UsersEntryStaysWhenTheUsersOwnFileCannotBeWritten)
{
    // A return of 0 does not mean that nothing was written: the main file's entry is made and
    // stays, as the next check shows.
    EXPECT_EQ(0, WriteUserEntry("cat@far.host", "Q:\\no\\such\\drive\\"));
    EXPECT_EQ("Q:\\no\\such\\drive\\", MainKey("USERS", "cat@far.host"));
}

} // namespace
