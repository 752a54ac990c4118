// Browser control in-process: what a mirvak: link posts to the main window,
// the Browser Selection dialog, and the launch failures with the Locate
// dialog.  The DDE conversations themselves run end to end against the
// scripted browser.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/core/settings_core.h"
#include "browser/browser.h"
#include "browser/browser_res.h"
#include "browser/dde_control.h"
#include "browser/launch.h"
#include "dialog_driver.h"
#include "stream_fixture.h"
#include "test_deadline.h"

#include <dlgs.h>

using namespace stream_test;

namespace {

// Puts the browser globals in a known state on top of the base fixture: no DDE instance and the
// first browser chosen. Tests that want something else set it themselves.
class Browser : public StreamWorld {
protected:
    void SetUp() override
    {
        StreamWorld::SetUp();
        DdeInstance = 0;
        BrowserIndex = 0;
        // The string ring is allocated only when none is there, and ownRing remembers it, so that
        // TearDown frees just what was allocated here and leaves a ring owned by others alone.
        if (!ResStringRing) {
            ResStringRing = (char *)AllocGlobalMem(RES_STRING_SLOTS * RES_STRING_SLOT_SIZE);
            ownRing = true;
        }
    }
    void TearDown() override
    {
        if (ownRing)
            FreeGlobalMem(&ResStringRing);
        StreamWorld::TearDown();
    }
    bool ownRing = false;
    // The one message waiting for the main window, if any, with its block.
    static bool TakeMain(UINT *msg, WPARAM *wParam, LPARAM *lParam)
    {
        MSG m;
        // The range covers both messages a link can post, so one call finds either. The block in
        // lParam then belongs to the test, which has to free it according to the message.
        if (!PeekMessageA(&m, MainWindow, UM_CONNECTREQUEST, UM_STARTCONFERENCE, PM_REMOVE))
            return false;
        *msg = m.message;
        *wParam = m.wParam;
        *lParam = m.lParam;
        return true;
    }
};

// A call link posts a ConnectRequest record; a conference link posts a plain string with 2 in
// wParam. The prefix is matched without regard to case, and anything without it posts nothing.
TEST_F(Browser, LinksCallAddressesOrJoinConferencesAndOthersAreIgnored)
{
    struct Case {
        const char *url;
        uint16_t connections;
        UINT msg; // 0: nothing posted
        WPARAM wParam;
        std::string address;
    };
    // Static, because the table keeps only a pointer to its text. The 300 characters after the
    // prefix arrive as 199: a long address is cut, not refused.
    static const std::string longLink = "mirvak:" + std::string(300, 'a');
    const Case cases[] = {
        {"mirvak:joe@example.com", 0, UM_CONNECTREQUEST, 0, "joe@example.com"},
        {"Mirvak:joe@example.com", 5, UM_CONNECTREQUEST, 0, "joe@example.com"},
        {"mirvak:conference:talk@example.com", 0, UM_STARTCONFERENCE, 2, "talk@example.com"},
        // With every connection in use a call is dropped; a join is not a
        // chat connection and still goes.
        {"mirvak:joe@example.com", MaxConnections, 0, 0, ""},
        {"mirvak:conference:talk@example.com", MaxConnections, UM_STARTCONFERENCE, 2, "talk@example.com"},
        {"http://example.com/", 0, 0, 0, ""},
        {"", 0, 0, 0, ""},
        {longLink.c_str(), 0, UM_CONNECTREQUEST, 0, std::string(199, 'a')},
    };
    for (const Case &c : cases) {
        ConnectionCount = c.connections;
        FollowMirvakLink(MainWindow, c.url);
        // The count is put back before any check, so that the pretended connections do not last
        // into later cases or the tear-down.
        ConnectionCount = 0;
        UINT msg = 0;
        WPARAM wParam = 0;
        LPARAM lParam = 0;
        bool posted = TakeMain(&msg, &wParam, &lParam);
        // msg 0 in the table stands for nothing posted, which makes this comparison cover both
        // outcomes. Without a message there is no block to look at or free.
        EXPECT_EQ(c.msg != 0, posted) << c.url;
        if (!posted)
            continue;
        EXPECT_EQ(c.msg, msg) << c.url;
        EXPECT_EQ(c.wParam, wParam) << c.url;
        if (msg == UM_CONNECTREQUEST) {
            ConnectRequest *request = (ConnectRequest *)lParam;
            EXPECT_EQ(c.address, request->address) << c.url;
            // A link carries no subject, so the pointer is null and only the address and the
            // record are freed below.
            EXPECT_EQ(nullptr, request->subject);
            EXPECT_EQ(0u, request->direct);
            EXPECT_EQ(0u, request->join);
            FreeGlobalMem(&request->address);
            FreeGlobalMem(&request);
        } else {
            // Here lParam is the address itself and not a record; reading it as a ConnectRequest
            // would take its characters for pointers.
            char *block = (char *)lParam;
            EXPECT_EQ(c.address, block) << c.url;
            FreeGlobalMem(&block);
        }
    }
}

// SetUp left DdeInstance at 0. Opening a URL then returns 0 and leaves no wait behind, and asking
// for the current URL gives an empty string.
TEST_F(Browser, WithoutDdeEveryBrowserActionOnlyReports)
{
    lstrcpyA(Settings->PendingUrl, "http://example.com/");
    EXPECT_EQ(0, OpenBrowserUrl(MainWindow, 1, 1));
    EXPECT_EQ(0, BrowserWaitLeader);
    EXPECT_EQ(0, BrowserWaitFollower);
    // Filled beforehand, so that the empty result shows the buffer was written and not just left
    // as it was.
    char url[260] = "stale";
    GetBrowserUrl(url);
    EXPECT_STREQ("", url);
}

std::string ListText(HWND d, int i)
{
    // Zeroed, so a row that does not exist gives "": LB_GETTEXT writes nothing on an error.
    char text[64] = {};
    SendDlgItemMessageA(d, IDC_BROWSER_LIST, LB_GETTEXT, (WPARAM)i, (LPARAM)text);
    return text;
}

void Choose(HWND d, int index)
{
    // LB_SETCURSEL does not notify the parent. The LBN_SELCHANGE that follows is what makes the
    // dialog show the file of the new row.
    SendDlgItemMessageA(d, IDC_BROWSER_LIST, LB_SETCURSEL, (WPARAM)index, 0);
    SendMessageA(d, WM_COMMAND, MAKEWPARAM(IDC_BROWSER_LIST, LBN_SELCHANGE),
                 (LPARAM)GetDlgItem(d, IDC_BROWSER_LIST));
}

// The stored path belongs to the browser chosen now, so row 0 shows C:\Net\netscape.exe both at
// the start and on coming back to it, while rows 1 and 3 show their default file names. OK then
// stores index, service and path of row 3 together.
TEST_F(Browser, SelectionShowsEachBrowsersFileAndOkTakesTheChoice)
{
    lstrcpyA(Settings->BrowserPath, "C:\\Net\\netscape.exe");
    lstrcpyA(Settings->BrowserService, "NETSCAPE");
    std::vector<std::string> names, shown;
    // LB_ERR is -1, so -2 tells a step that never ran from a list without a selection.
    int initial = -2;
    // The driver has to exist before the dialog opens, since DialogBoxParamA returns only when the
    // dialog ends. A step that returns false has not found its dialog yet and is tried again.
    DialogDriver driver({[&](HWND d) {
        if (!HasTitle(d, "Browser Selection"))
            return false;
        for (int i = 0; i < 4; i++)
            names.push_back(ListText(d, i));
        initial = (int)SendDlgItemMessageA(d, IDC_BROWSER_LIST, LB_GETCURSEL, 0, 0);
        shown.push_back(DialogDriver::Text(d, IDC_BROWSER_PATH));
        Choose(d, 1);
        shown.push_back(DialogDriver::Text(d, IDC_BROWSER_PATH));
        Choose(d, 0);
        shown.push_back(DialogDriver::Text(d, IDC_BROWSER_PATH));
        Choose(d, 3);
        shown.push_back(DialogDriver::Text(d, IDC_BROWSER_PATH));
        DialogDriver::Press(d, IDOK);
        return true;
    }});
    INT_PTR result = DialogBoxParamA(AppInstance, MAKEINTRESOURCEA(IDD_BROWSER_SELECT), MainWindow, BrowserSelDlgProc, 0);
    ASSERT_TRUE(driver.finished());
    EXPECT_EQ(1, result);
    EXPECT_EQ((std::vector<std::string>{"Netscape Navigator", "Internet Explorer", "Softerm Browser",
                                         "Attachmate Emissary"}),
              names);
    EXPECT_EQ(0, initial);
    EXPECT_EQ((std::vector<std::string>{"C:\\Net\\netscape.exe", "IEXPLORE.EXE", "C:\\Net\\netscape.exe",
                                         "EMISSARY.EXE"}),
              shown);
    EXPECT_EQ(3, BrowserIndex);
    EXPECT_STREQ("Emissary", Settings->BrowserService);
    EXPECT_STREQ("EMISSARY.EXE", Settings->BrowserPath);
}

// The list has rows 0 to 3, so index 7 selects none of them. Cancel leaves even this odd index and
// path as they were.
TEST_F(Browser, SelectionWithAnIndexOutOfRangeSelectsNothingAndCancelKeepsAll)
{
    BrowserIndex = 7;
    lstrcpyA(Settings->BrowserPath, "C:\\odd\\web.exe");
    int initial = -2;
    DialogDriver driver({[&](HWND d) {
        if (!HasTitle(d, "Browser Selection"))
            return false;
        initial = (int)SendDlgItemMessageA(d, IDC_BROWSER_LIST, LB_GETCURSEL, 0, 0);
        // A choice is made first, so that Cancel has something to discard.
        Choose(d, 2);
        DialogDriver::Press(d, IDCANCEL);
        return true;
    }});
    INT_PTR result = DialogBoxParamA(AppInstance, MAKEINTRESOURCEA(IDD_BROWSER_SELECT), MainWindow, BrowserSelDlgProc, 0);
    ASSERT_TRUE(driver.finished());
    EXPECT_EQ(0, result);
    EXPECT_EQ(LB_ERR, initial);
    EXPECT_EQ(7, BrowserIndex);
    EXPECT_STREQ("C:\\odd\\web.exe", Settings->BrowserPath);
}

// The name is judged by its form before any look at the disk: the .COM name gets this message and
// not the question about browsing for a missing program.
TEST_F(Browser, InvalidProgramNamesAreRefusedWithoutStartingAnything)
{
    lstrcpyA(Settings->BrowserPath, "C:\\Net\\NETSCAPE.COM");
    std::string box;
    DialogDriver driver({[&](HWND d) {
        box = DialogDriver::BoxText(d);
        DialogDriver::Press(d, IDOK);
        return true;
    }});
    EXPECT_EQ(0, LaunchBrowser(MainWindow));
    ASSERT_TRUE(driver.finished());
    EXPECT_EQ("'C:\\Net\\NETSCAPE.COM' is not a valid application name.", box);
}

// A missing program: the question, then the Locate dialog, whose OK
// follows whether the typed name is in the directory shown.
TEST_F(Browser, MissingProgramOffersTheLocateDialog)
{
    std::string dir = MakeTestDirectory("mvkloc");
    std::string present = dir + "\\present.exe";
    // An empty file is enough, as it is only looked for and never started.
    HANDLE f = CreateFileA(present.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, f);
    CloseHandle(f);
    char cwd[MAX_PATH];
    GetCurrentDirectoryA(sizeof(cwd), cwd);
    // The name typed later has no directory, so the process moves to where present.exe lies. The
    // old directory is restored before the clean-up, because a current directory cannot be
    // removed.
    SetCurrentDirectoryA(dir.c_str());
    lstrcpyA(Settings->BrowserPath, (dir + "\\gone\\NETSCAPE.EXE").c_str());

    std::string question, presetStatus, typedStatus, lastBox, presetName;
    // Both start as the opposite of what is expected, so a step that did not run fails the checks.
    BOOL presetOk = TRUE, typedOk = FALSE;
    DialogDriver driver({
        [&](HWND d) {
            question = DialogDriver::BoxText(d);
            DialogDriver::Press(d, IDYES);
            return true;
        },
        [&](HWND d) {
            // The title can be there before the status line has been filled, so the step waits for
            // both.
            if (!HasTitle(d, "Browse for Application") || DialogDriver::Text(d, IDC_LOCATE_STATUS).empty())
                return false;
            presetName = DialogDriver::Text(d, edt1);
            presetStatus = DialogDriver::Text(d, IDC_LOCATE_STATUS);
            presetOk = IsWindowEnabled(GetDlgItem(d, IDOK));
            // Changing the text makes the dialog look for the new name. The next step waits for
            // "(found)" and does not assume the status has changed already.
            SetDlgItemTextA(d, edt1, "present.exe");
            return true;
        },
        [&](HWND d) {
            if (DialogDriver::Text(d, IDC_LOCATE_STATUS) != "(found)")
                return false;
            typedStatus = DialogDriver::Text(d, IDC_LOCATE_STATUS);
            typedOk = IsWindowEnabled(GetDlgItem(d, IDOK));
            DialogDriver::Press(d, IDCANCEL);
            return true;
        },
        [&](HWND d) {
            lastBox = DialogDriver::BoxText(d);
            DialogDriver::Press(d, IDOK);
            return true;
        },
    });
    // The call returns only after all four steps: the question, the preset name, the typed name
    // and the closing message. The clean-up follows at once, ahead of the ASSERT that could leave
    // the test.
    EXPECT_EQ(0, LaunchBrowser(MainWindow));
    SetCurrentDirectoryA(cwd);
    DeleteFileA(present.c_str());
    RemoveDirectoryA(dir.c_str());
    ASSERT_TRUE(driver.finished());
    EXPECT_EQ("The application could not be found.  Do you want to browse for it?", question);
    EXPECT_EQ("NETSCAPE.EXE", presetName);
    EXPECT_EQ("(not found)", presetStatus);
    EXPECT_FALSE(presetOk);
    EXPECT_EQ("(found)", typedStatus);
    EXPECT_TRUE(typedOk);
    // Cancelled: not found, and nothing stored.
    EXPECT_EQ("'" + dir + "\\gone\\NETSCAPE.EXE' could not be found.", lastBox);
    EXPECT_EQ(dir + "\\gone\\NETSCAPE.EXE", std::string(Settings->BrowserPath));
}

// Ends in a backslash, so that a program name can be appended directly.
const char kAppPaths[] = "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\";

// Sets the default value of the program's App Paths key, or with a null value only removes the
// key. The old key is deleted first in both cases, so nothing of an earlier case remains. Writing
// under HKEY_LOCAL_MACHINE needs administrator rights; without them the ASSERT fails.
void Register(HKEY root, const std::string &name, const char *value, DWORD type)
{
    std::string key = kAppPaths + name;
    RegDeleteKeyA(root, key.c_str());
    if (!value)
        return;
    HKEY k;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(root, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr));
    // A null value name means the key's default value. The size counts the terminating zero, as
    // registry strings require.
    RegSetValueExA(k, nullptr, 0, type, (const BYTE *)value, (DWORD)std::strlen(value) + 1);
    RegCloseKey(k);
}

bool Exists(const std::string &path)
{
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// A browser named without its directory is started as the system
// registered it, the user's own registration first; it is never found by
// a search, where in practice only a planted copy lies.
TEST_F(Browser, ABareProgramNameStartsOnlyTheProgramTheSystemRegisteredForIt)
{
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, sizeof(self));
    // The program to copy is expected in the "planted" directory next to the test's own
    // executable.
    std::string planted = self;
    planted = planted.substr(0, planted.find_last_of('\\')) + "\\planted\\planted.exe";
    ASSERT_TRUE(Exists(planted)) << "build the planted program";
    const std::string dir = MakeTestDirectory("mvkapp");
    // The process id makes the name one that no installed program has registered, so the test
    // neither meets nor deletes a real entry.
    const std::string name = "MVKWEB" + std::to_string(GetCurrentProcessId()) + ".EXE";
    // A copy that runs leaves a file with its own path plus ".ran". The copies differ only in
    // name, so that file tells which one was started.
    for (const char *copy : {"user.exe", "machine.exe"}) {
        ASSERT_TRUE(CopyFileA(planted.c_str(), (dir + "\\" + copy).c_str(), FALSE));
        DeleteFileA((dir + "\\" + copy + ".ran").c_str()); // a killed run's
    }
    DeleteFileA((dir + "\\" + name + ".ran").c_str());
    // The bare name's own copy lies in the current directory.
    ASSERT_TRUE(CopyFileA(planted.c_str(), (dir + "\\" + name).c_str(), FALSE));
    char cwd[MAX_PATH];
    GetCurrentDirectoryA(sizeof(cwd), cwd);
    SetCurrentDirectoryA(dir.c_str());
    SetEnvironmentVariableA("MVKAPPDIR", dir.c_str());
    // The user's path is registered in quotes and the machine's without, so both forms are
    // covered.
    const std::string user = "\"" + dir + "\\user.exe\"", machine = dir + "\\machine.exe";

    // The rows go down the order of choice: the user's entry wins over the machine's, the
    // machine's is used when the user has none, and its %MVKAPPDIR% is expanded. A user entry of
    // just "user.exe" falls through to the machine's, and with neither the launch fails.
    struct Case {
        const char *user;
        const char *machine;
        DWORD machineType;
        const char *started; // nullptr: nothing starts, the question comes
    } cases[] = {
        {user.c_str(), machine.c_str(), REG_SZ, "user.exe"},
        {nullptr, "%MVKAPPDIR%\\machine.exe", REG_EXPAND_SZ, "machine.exe"},
        // A registration that names no full path counts as none.
        {"user.exe", machine.c_str(), REG_SZ, "machine.exe"},
        {nullptr, nullptr, REG_SZ, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.started ? c.started : "none");
        // Both roots are written for each case; a null value clears what the previous case
        // registered there.
        Register(HKEY_CURRENT_USER, name, c.user, REG_SZ);
        Register(HKEY_LOCAL_MACHINE, name, c.machine, c.machineType);
        lstrcpyA(Settings->BrowserPath, name.c_str());
        if (c.started) {
            EXPECT_EQ(1, LaunchBrowser(MainWindow));
            const std::string mark = dir + "\\" + c.started + ".ran";
            DWORD until = GetTickCount() + StretchedMs(10000);
            // The program runs on its own after LaunchBrowser returns, so its mark is polled for.
            // The signed difference keeps the limit right when the tick count wraps: with until at
            // 5 and the clock at 0xFFFFFFFB, 10 ms are left.
            while (!Exists(mark) && (LONG)(until - GetTickCount()) > 0)
                Sleep(20);
            EXPECT_TRUE(Exists(mark));
            // Two rows expect machine.exe, so a mark left here would let the later one pass
            // without a start.
            DeleteFileA(mark.c_str());
            continue;
        }
        std::string question, box;
        // Answering No skips the Locate dialog, so only the closing message follows the question.
        DialogDriver driver({[&](HWND d) {
                                 question = DialogDriver::BoxText(d);
                                 DialogDriver::Press(d, IDNO);
                                 return true;
                             },
                             [&](HWND d) {
                                 box = DialogDriver::BoxText(d);
                                 DialogDriver::Press(d, IDOK);
                                 return true;
                             }});
        EXPECT_EQ(0, LaunchBrowser(MainWindow));
        EXPECT_TRUE(driver.finished());
        EXPECT_EQ("The application could not be found.  Do you want to browse for it?", question);
        EXPECT_EQ("'" + name + "' could not be found.", box);
    }
    EXPECT_FALSE(Exists(dir + "\\" + name + ".ran")) << "the copy in the current directory ran";
    // Null values remove both keys, so that the test's name does not stay registered on the
    // machine.
    Register(HKEY_CURRENT_USER, name, nullptr, REG_SZ);
    Register(HKEY_LOCAL_MACHINE, name, nullptr, REG_SZ);
    SetCurrentDirectoryA(cwd);
    for (const std::string &file : {dir + "\\user.exe", dir + "\\machine.exe", dir + "\\" + name})
        DeleteFileA(file.c_str());
    RemoveDirectoryA(dir.c_str());
}

} // namespace
