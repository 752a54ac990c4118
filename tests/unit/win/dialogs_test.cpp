/*
 * Runs the program's real modal dialogs and checks what they show, what they leave in the global
 * settings and what reaches the INI file. In most tests a DialogDriver is built first, because the
 * call that opens the dialog blocks in its own message loop, and the driver's timer runs the steps
 * from inside that loop. A step returns false until its window is up, records control values into
 * locals of the test, and ends by posting a button press; the checks follow once the call has
 * returned. SettingsDialogs points the settings at a directory of the test's own and restores the
 * globals it saved, and PartyConnections adds a connection list on top of it.
 */
#include "base/base_res.h"
#include "base/choosers.h"
#include "base/core/settings_core.h"
#include "base/core/shared.h"
#include "base/globals.h"
#include "base/help.h"
#include "base/helpers.h"
#include "base/settings.h"
#include "chat/chat_res.h"
#include "chat/chat_stream_res.h"
#include "chat/connection.h"
#include "chat/pick_party.h"
#include "chat/remote_answer.h"
#include "dialog_driver.h"
#include "shell/classes.h"
#include "shell/credits.h"
#include "shell/dialogs_res.h"
#include "shell/mainwnd.h"
#include "shell/setup_dialogs.h"
#include "shell_records.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Binary mode keeps the "\r\n" line ends as they are on disk, which the address book checks
// compare. A file that can't be opened reads as an empty string.
std::string ReadFile(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

std::string Key(const std::string &file, const char *key)
{
    char text[512];
    GetPrivateProfileStringA("Mirvak", key, "<none>", text, sizeof(text), file.c_str());
    return text;
}

// A single-line edit notifies its dialog before this call returns, so a step can read the dialog's
// reaction straight afterwards. The result is always true and says nothing about whether the
// control exists.
bool SetText(HWND dlg, int id, const char *text)
{
    SetDlgItemTextA(dlg, id, text);
    return true;
}

// The settings dialogs with the current user's file in a directory of the
// test's own.
class SettingsDialogs : public ShellRecords {
protected:
    void SetUp() override
    {
        ShellRecords::SetUp();
        // The directory name ends in the process id, so test processes running side by side don't
        // share an INI file. The file itself is not created here; FileWritten() relies on that.
        dir = MakeTestDirectory("mirvak-dialogs-");
        file = dir + "\\MIRVAK.INI";
        CopyText(Settings->IniPath, sizeof(Settings->IniPath), file.c_str());
        CopyText(Settings->BookDir, sizeof(Settings->BookDir), dir.c_str());
        CopyText(LocalUser->user, sizeof(LocalUser->user), "me");
        CopyText(LocalUser->host, sizeof(LocalUser->host), "here.test");
        // The answering machine tests treat this buffer as 256 bytes, so a message has at most 255
        // characters and its NUL.
        AnswerMessage = (char *)AllocGlobalMem(256);
        // TearDown reads these back by index, so both lists must keep the same order: a mode added
        // in the middle here shifts each later index there.
        saved = {ChatRequestMode, FileRequestMode, CruiseRequestMode, VoiceRequestMode, UseRemoteColors,
                 Stretchable, VornRegister, RuntimeFlags};
        savedLocal = LocalBufferSize;
        savedRemote = RemoteBufferSize;
    }
    void TearDown() override
    {
        ChatRequestMode = saved[0], FileRequestMode = saved[1], CruiseRequestMode = saved[2];
        VoiceRequestMode = saved[3], UseRemoteColors = saved[4], Stretchable = saved[5];
        VornRegister = saved[6], RuntimeFlags = saved[7];
        LocalBufferSize = savedLocal;
        RemoteBufferSize = savedRemote;
        FreeGlobalMem(&AnswerMessage);
        // RemoveDirectoryA fails on a directory that still has files in it, so the INI file and
        // the address book go first. Deleting one that was never written just fails without harm.
        DeleteFileA(file.c_str());
        DeleteFileA((dir + "\\MIRBOOK.DAT").c_str());
        RemoveDirectoryA(dir.c_str());
        ShellRecords::TearDown();
    }
    // Tests for the file's existence alone. Since SetUp leaves it absent, true means that the code
    // under test has saved something.
    bool FileWritten() const { return GetFileAttributesA(file.c_str()) != INVALID_FILE_ATTRIBUTES; }

    std::string dir, file;
    std::vector<int> saved;
    uint32_t savedLocal = 0, savedRemote = 0;
};

TEST_F(SettingsDialogs, RuntimeShowsTheSettingsAndOkKeepsDigitsAndClampsBufferSizes)
{
    // The values start out different from what the step will choose, so that an OK that copied
    // nothing would fail the checks. Here 1 is the prompt button and 2 the refuse button.
    ChatRequestMode = 2, FileRequestMode = 1, CruiseRequestMode = 1, VoiceRequestMode = 2;
    LocalBufferSize = 16 * 1024, RemoteBufferSize = 8192, UseRemoteColors = 1;
    std::string shownLocal, afterTyping;
    bool chatRefuse = false, voiceRefuse = false, filePrompt = false, colors = false;
    DialogDriver driver({
        [&](HWND d) {
            if (!HasTitle(d, "Runtime Configuration"))
                return false;
            chatRefuse = IsDlgButtonChecked(d, IDC_CHAT_REFUSE) == BST_CHECKED;
            voiceRefuse = IsDlgButtonChecked(d, IDC_VOICE_REFUSE) == BST_CHECKED;
            filePrompt = IsDlgButtonChecked(d, IDC_FILE_PROMPT) == BST_CHECKED;
            colors = IsDlgButtonChecked(d, IDC_USE_COLORS) == BST_CHECKED;
            shownLocal = DialogDriver::Text(d, IDC_LOCAL_BUFFER);
            // The text is read back in the same step, before OK, so the cut at the letter must
            // come from the dialog's handling of the change and not from its reading of the number
            // at the end.
            SetText(d, IDC_LOCAL_BUFFER, "12a");
            afterTyping = DialogDriver::Text(d, IDC_LOCAL_BUFFER);
            SetText(d, IDC_REMOTE_BUFFER, "100");
            CheckRadioButton(d, IDC_CHAT_PROMPT, IDC_CHAT_REFUSE, IDC_CHAT_PROMPT);
            CheckRadioButton(d, IDC_FILE_PROMPT, IDC_FILE_REFUSE, IDC_FILE_REFUSE);
            CheckDlgButton(d, IDC_USE_COLORS, BST_UNCHECKED);
            // Press only posts the command. The step returns and is counted as done before the
            // dialog closes, which is what makes finished() true after the call.
            DialogDriver::Press(d, IDOK);
            return true;
        },
    });
    EditRuntimeSettings(window);
    // ASSERT rather than EXPECT: if the driver ran out of ticks and cancelled the dialog, the
    // values below would say nothing.
    ASSERT_TRUE(driver.finished());
    EXPECT_TRUE(chatRefuse && voiceRefuse && filePrompt && colors);
    EXPECT_EQ("16", shownLocal);
    EXPECT_EQ("12", afterTyping); // cut at the letter
    EXPECT_EQ(1, ChatRequestMode);
    EXPECT_EQ(2, FileRequestMode);
    EXPECT_EQ(12u * 1024, LocalBufferSize);
    // The field is in kilobytes: 100 would be 102400 bytes, and the clamp gives 64512, which is 63
    // * 1024. The file keeps kilobytes as well, hence "63" for REMOTE_ROWS below.
    EXPECT_EQ(64512u, RemoteBufferSize); // 100 KB is more than a buffer may be
    EXPECT_EQ(0, UseRemoteColors);
    EXPECT_EQ("1", Key(file, "CHAT_REQUEST"));
    EXPECT_EQ("2", Key(file, "FILE_REQUEST"));
    EXPECT_EQ("12", Key(file, "LOCAL_ROWS"));
    EXPECT_EQ("63", Key(file, "REMOTE_ROWS"));
    EXPECT_EQ("0", Key(file, "USE_RMT_COLORS"));
}

TEST_F(SettingsDialogs, RuntimeZeroBufferIsTheDefaultAndCancelWritesNothing)
{
    // The step changes a field and a radio button before cancelling, so the checks show that edits
    // stay in the controls until OK.
    DialogDriver cancel({[&](HWND d) {
        if (!HasTitle(d, "Runtime Configuration"))
            return false;
        SetText(d, IDC_LOCAL_BUFFER, "40");
        CheckRadioButton(d, IDC_CHAT_PROMPT, IDC_CHAT_REFUSE, IDC_CHAT_REFUSE);
        DialogDriver::Press(d, IDCANCEL);
        return true;
    }});
    ChatRequestMode = 1;
    LocalBufferSize = 8192;
    EditRuntimeSettings(window);
    ASSERT_TRUE(cancel.finished());
    EXPECT_FALSE(FileWritten());
    EXPECT_EQ(1, ChatRequestMode);
    EXPECT_EQ(8192u, LocalBufferSize);

    // The first driver is still alive, but the constructor makes this one current, so the ticks of
    // both timers now go to it. That works because the first has finished its steps; two
    // unfinished drivers could not share the thread.
    DialogDriver zero({[&](HWND d) {
        if (!HasTitle(d, "Runtime Configuration"))
            return false;
        SetText(d, IDC_LOCAL_BUFFER, "0");
        DialogDriver::Press(d, IDOK);
        return true;
    }});
    // Starts at 4096 so that the 8192 expected afterwards can only be the default put in for 0,
    // not the value left over from the cancelled dialog.
    LocalBufferSize = 4096;
    EditRuntimeSettings(window);
    EXPECT_EQ(8192u, LocalBufferSize);
}

// The Runtime dialog stays open beneath Video Setup. Its title is checked again in the last step,
// so that step waits until Video Setup has closed before it cancels.
TEST_F(SettingsDialogs, VideoSetupWritesStretchableAtOnceEvenWhenRuntimeIsCancelled)
{
    Stretchable = 1;
    bool shownUnchecked = false;
    DialogDriver driver({
        [&](HWND d) {
            if (!HasTitle(d, "Runtime Configuration"))
                return false;
            DialogDriver::Press(d, IDC_VIDEO);
            return true;
        },
        [&](HWND d) {
            if (!HasTitle(d, "Video Setup"))
                return false;
            // The box is the reverse of the setting: Stretchable 1 shows it unchecked, and
            // checking it stores 0.
            shownUnchecked = IsDlgButtonChecked(d, IDC_NO_ADVANCED_GRAPHICS) == BST_UNCHECKED;
            CheckDlgButton(d, IDC_NO_ADVANCED_GRAPHICS, BST_CHECKED);
            DialogDriver::Press(d, IDOK);
            return true;
        },
        [&](HWND d) {
            if (!HasTitle(d, "Runtime Configuration"))
                return false;
            DialogDriver::Press(d, IDCANCEL);
            return true;
        },
    });
    EditRuntimeSettings(window);
    ASSERT_TRUE(driver.finished());
    EXPECT_TRUE(shownUnchecked);
    EXPECT_EQ(0, Stretchable);
    EXPECT_EQ("0", Key(file, "STRETCHABLE"));
    EXPECT_EQ("<none>", Key(file, "CHAT_REQUEST")); // nothing else was saved
}

TEST_F(SettingsDialogs, FilesAndAnswerMessageCopyTheirEditsOnOk)
{
    CopyText(Settings->DownloadDir, sizeof(Settings->DownloadDir), "C:\\down");
    CopyText(Settings->AlertWave, sizeof(Settings->AlertWave), "LOON.WAV");
    std::string shown;
    DialogDriver files({[&](HWND d) {
        if (!HasTitle(d, "Files and Directories"))
            return false;
        // Both fields go into one string with a bar between them, so a single comparison below
        // checks that each field shows its own setting.
        shown = DialogDriver::Text(d, IDC_DOWNLOAD_DIR) + "|" + DialogDriver::Text(d, IDC_ALERT_WAVE);
        SetText(d, IDC_DOWNLOAD_DIR, "C:\\incoming");
        SetText(d, IDC_ALERT_WAVE, "C:\\ring.wav");
        SetText(d, IDC_BOOK_DIR, "C:\\books");
        SetText(d, IDC_SOUNDS_DIR, "C:\\sounds");
        DialogDriver::Press(d, IDOK);
        return true;
    }});
    EditFileDirs(window);
    ASSERT_TRUE(files.finished());
    EXPECT_EQ("C:\\down|LOON.WAV", shown);
    EXPECT_STREQ("C:\\incoming", Settings->DownloadDir);
    EXPECT_EQ("C:\\incoming", Key(file, "DOWNLOAD_DIR"));
    EXPECT_EQ("C:\\ring.wav", Key(file, "ALERTWAV"));
    EXPECT_EQ("C:\\books", Key(file, "BOOK_DIR"));
    EXPECT_EQ("C:\\sounds", Key(file, "SOUNDS_DIR"));

    // 256 is the size SetUp allocated; sizeof would give the size of the pointer.
    CopyText(AnswerMessage, 256, "Out to lunch.");
    DialogDriver answer({[&](HWND d) {
        if (!HasTitle(d, "Answering Machine Message"))
            return false;
        shown = DialogDriver::Text(d, IDC_ANSWER_MESSAGE);
        // The edit holds at most 255 characters, as the buffer does.
        SetText(d, IDC_ANSWER_MESSAGE, std::string(300, 'z').c_str());
        // Selects the whole text, so that the replacement below leaves "Back at two." alone and
        // none of the long run of z stays behind it.
        SendDlgItemMessageA(d, IDC_ANSWER_MESSAGE, EM_SETSEL, 0, -1);
        SendDlgItemMessageA(d, IDC_ANSWER_MESSAGE, EM_REPLACESEL, FALSE, (LPARAM) "Back at two.");
        DialogDriver::Press(d, IDOK);
        return true;
    }});
    EditAnswerMessage(window);
    ASSERT_TRUE(answer.finished());
    EXPECT_EQ("Out to lunch.", shown);
    EXPECT_STREQ("Back at two.", AnswerMessage);
    EXPECT_EQ("Back at two.", Key(file, "ANSWER_MSG"));
}

// The box is checked while a URL is present and the URL is then emptied, so at OK a grayed box may
// still carry its check mark. The stored value must be 0 all the same.
TEST_F(SettingsDialogs, VornRegisterFollowsTheUrlAndAnEmptyUrlStoresNoRegistration)
{
    CopyText(Settings->VornServer, sizeof(Settings->VornServer), "");
    // Starts at 1 so that the 0 expected below must have been stored by OK.
    VornRegister = 1;
    bool grayedEmpty = false, enabledTyped = false, grayedAgain = false;
    DialogDriver driver({[&](HWND d) {
        if (!HasTitle(d, "Vorn Host Configuration"))
            return false;
        HWND box = GetDlgItem(d, IDC_VORN_REGISTER);
        grayedEmpty = !IsWindowEnabled(box);
        SetText(d, IDC_VORN_URL, "http://vorn.test/");
        enabledTyped = IsWindowEnabled(box) != FALSE;
        CheckDlgButton(d, IDC_VORN_REGISTER, BST_CHECKED);
        SetText(d, IDC_VORN_URL, "");
        grayedAgain = !IsWindowEnabled(box);
        DialogDriver::Press(d, IDOK);
        return true;
    }});
    EditVornHost(window);
    ASSERT_TRUE(driver.finished());
    EXPECT_TRUE(grayedEmpty && enabledTyped && grayedAgain);
    EXPECT_EQ(0, VornRegister);
    EXPECT_EQ("0", Key(file, "VORN_REG"));
    EXPECT_EQ("", Key(file, "VORN_SERVER"));
}

// Two runs of the same notice: a plain OK must leave the flags and the file alone, and OK with the
// box checked must add its bit.
TEST_F(SettingsDialogs, WhitePagesNoticeSetsItsBitOnlyWhenAsked)
{
    RuntimeFlags = 1;
    DialogDriver plain({[&](HWND d) {
        if (!HasTitle(d, "Mirvak WhitePages"))
            return false;
        DialogDriver::Press(d, IDOK);
        return true;
    }});
    ShowWhitePagesNotice(window);
    ASSERT_TRUE(plain.finished());
    EXPECT_EQ(1, RuntimeFlags);
    EXPECT_FALSE(FileWritten());

    DialogDriver quiet({[&](HWND d) {
        if (!HasTitle(d, "Mirvak WhitePages"))
            return false;
        CheckDlgButton(d, IDC_WHITE_PAGES_QUIET, BST_CHECKED);
        DialogDriver::Press(d, IDOK);
        return true;
    }});
    ShowWhitePagesNotice(window);
    // The notice adds bit 2 and keeps what was there: 1 | 2 is 3. An assignment in place of the OR
    // would give 2 and fail here.
    EXPECT_EQ(3, RuntimeFlags);
    EXPECT_EQ("3", Key(file, "RUNTIME_FLAGS"));
    EXPECT_EQ("<none>", Key(file, "CHAT_REQUEST"));
}

// Three steps, since the information box opens over the About dialog: press the button, answer the
// box, then close the dialog once it is on top again.
TEST_F(SettingsDialogs, AboutShowsVersionAddressAndWinsockInfo)
{
    std::string version, address, info;
    DialogDriver driver({
        [&](HWND d) {
            if (!HasTitle(d, "About Mirvak"))
                return false;
            version = DialogDriver::Text(d, IDC_ABOUT_VERSION);
            address = DialogDriver::Text(d, IDC_ABOUT_ADDRESS);
            DialogDriver::Press(d, IDC_ABOUT_INFO);
            return true;
        },
        [&](HWND d) {
            // Until the box is up, the active window may still be the About dialog, and its
            // longest static is read instead. The search for the heading rejects that, and the
            // next try overwrites info.
            info = DialogDriver::BoxText(d);
            if (info.find("Winsock information") == std::string::npos)
                return false;
            DialogDriver::Press(d, IDOK);
            return true;
        },
        [&](HWND d) {
            if (!HasTitle(d, "About Mirvak"))
                return false;
            DialogDriver::Press(d, IDOK);
            return true;
        },
    });
    ShowAboutDialog(window);
    ASSERT_TRUE(driver.finished());
    EXPECT_EQ(kVersionText, version);
    uint32_t local = GetLocalIpAddress();
    // The expected text depends on the machine: with a local address it is the dotted form of that
    // address, and with 0 it is the row of question marks.
    if (local) {
        struct in_addr a;
        a.s_addr = local;
        EXPECT_EQ(inet_ntoa(a), address);
    } else {
        EXPECT_EQ("?.?.?.?", address);
    }
    WSADATA data;
    // Asks Winsock for its description and status again, to compare with the text the box showed.
    // The strings lie in this local structure, so they can still be read after WSACleanup.
    ASSERT_EQ(0, WSAStartup(MAKEWORD(1, 1), &data));
    WSACleanup();
    EXPECT_EQ(std::string("Winsock information -\r\n") + data.szDescription + "\r\n" + data.szSystemStatus, info);
}

TEST_F(SettingsDialogs, RemoteAnswerShowsThePeerAndTheMessageCutToTheirFields)
{
    ConnectionRecord *peer = (ConnectionRecord *)AllocGlobalMem(sizeof(ConnectionRecord));
    ASSERT_NE(nullptr, peer);
    CopyText(peer->user, sizeof(peer->user), "bob");
    CopyText(peer->host, sizeof(peer->host), "far.host");
    std::string from, text;
    // Builds the driver in place in the caller's variable. DialogDriver can't be copied and stores
    // its own address when constructed, so this depends on the returned object being the very one
    // the caller names.
    auto answer = [&](int button) {
        // The button is captured by value because the parameter is gone by the time the timer runs
        // the step; the strings outlive the driver and are captured by reference.
        return DialogDriver({[&, button](HWND d) {
            if (!HasTitle(d, "Remote Answering Machine Message"))
                return false;
            from = DialogDriver::Text(d, IDC_REMOTE_ANSWER_FROM);
            text = DialogDriver::Text(d, IDC_REMOTE_ANSWER_TEXT);
            DialogDriver::Press(d, button);
            return true;
        }});
    };
    {
        // The inner block ends this driver before the next is built, and with it its timer.
        DialogDriver d = answer(IDOK);
        // OK gives 1, and Cancel in the second run gives 0.
        EXPECT_EQ(1, ShowRemoteAnswerMsg(window, "Gone fishing.", peer));
    }
    EXPECT_EQ("bob@far.host", from);
    EXPECT_EQ("Gone fishing.", text);
    // Fields the peer filled to the brim, without their NULs.
    std::memset(peer->user, 'u', sizeof(peer->user));
    std::memset(peer->host, 'h', sizeof(peer->host));
    // Longer than the field can show: of the 400 characters, 255 must remain.
    std::string longMessage(400, 'm');
    {
        DialogDriver d = answer(IDCANCEL);
        EXPECT_EQ(0, ShowRemoteAnswerMsg(window, longMessage.c_str(), peer));
    }
    // Each name loses its last byte to make room for a NUL, so an unterminated user field must not
    // run on into whatever follows it in the record.
    EXPECT_EQ(std::string(sizeof(peer->user) - 1, 'u') + "@" + std::string(sizeof(peer->host) - 1, 'h'), from);
    EXPECT_EQ(std::string(255, 'm'), text);
    FreeGlobalMem(&peer);
}

// The help hook: F1 in a dialog reaches the dialog, F1 in a menu the main
// window, everything else passes.
TEST_F(SettingsDialogs, HelpHookPostsToTheDialogOrTheMainWindow)
{
    HelpHookMsg = RegisterWindowMessageA("HelpHookMessage");
    ASSERT_NE(0u, HelpHookMsg);
    // A modeless dialog, so no message loop of its own runs and no driver is needed. What the hook
    // posts stays in the thread's queue until the test takes it out.
    HWND dlg = CreateDialogParamA(AppInstance, MAKEINTRESOURCEA(IDD_ANSWER_MESSAGE), window, AnswerMsgDlgProc, 0);
    ASSERT_NE(nullptr, dlg);
    HWND edit = GetDlgItem(dlg, IDC_ANSWER_MESSAGE);
    MSG m = {};
    MSG got;
    struct Case {
        int code;
        HWND hwnd;
        WPARAM key;
        LRESULT result;
        HWND target; // where HelpHookMsg must arrive, or none
        WPARAM wParam;
    } cases[] = {
        {MSGF_DIALOGBOX, edit, VK_F1, 1, dlg, MSGF_DIALOGBOX},
        {MSGF_DIALOGBOX, dlg, VK_F1, 1, dlg, MSGF_DIALOGBOX},
        {MSGF_DIALOGBOX, edit, VK_F2, 0, nullptr, 0},
        {MSGF_MENU, window, VK_F1, 0, window, 2},
    };
    HWND savedMain = MainWindow;
    // The hook's menu case posts to MainWindow, so the fixture's window stands in for it during
    // the loop and the old handle is put back afterwards.
    MainWindow = window;
    for (const Case &c : cases) {
        // Empties the queue of earlier help messages, so that a message found after the call
        // belongs to this case.
        while (PeekMessageA(&got, nullptr, HelpHookMsg, HelpHookMsg, PM_REMOVE)) {
        }
        m.hwnd = c.hwnd;
        m.message = WM_KEYDOWN;
        m.wParam = c.key;
        EXPECT_EQ(c.result, HelpMessageFilterHook(c.code, 0, (LPARAM)&m)) << c.code << " " << c.key;
        bool posted = PeekMessageA(&got, nullptr, HelpHookMsg, HelpHookMsg, PM_REMOVE) != FALSE;
        EXPECT_EQ(c.target != nullptr, posted);
        if (posted && c.target) {
            EXPECT_EQ(c.target, got.hwnd);
            EXPECT_EQ(c.wParam, got.wParam);
        }
    }
    MainWindow = savedMain;
    DestroyWindow(dlg);
    HelpHookMsg = 0;
}

TEST_F(SettingsDialogs, CreditsScrollClampedToThePage)
{
    // Comes before ShowCredits because no window of a class can be created until the class is
    // registered.
    RegisterCreditsScrollerClass();
    std::vector<int> positions;
    bool hasScroller = false;
    DialogDriver driver({[&](HWND d) {
        if (!HasTitle(d, "Mirvak is brought to you by:"))
            return false;
        HWND s = FindWindowExA(d, nullptr, "MVCreditsScroller", nullptr);
        hasScroller = s && IsWindowVisible(s);
        if (s) {
            const int codes[] = {SB_PAGEDOWN, SB_LINEDOWN, SB_PAGEDOWN, SB_PAGEDOWN, SB_PAGEDOWN,
                                 SB_PAGEDOWN, SB_LINEUP,   SB_PAGEUP,   SB_PAGEUP,   SB_PAGEUP,
                                 SB_PAGEUP,   SB_LINEUP};
            for (int code : codes) {
                // Sent, not posted, so the scroller has dealt with the command when its position
                // is read on the next line.
                SendMessageA(s, WM_VSCROLL, MAKEWPARAM(code, 0), 0);
                positions.push_back(GetScrollPos(s, SB_VERT));
            }
            // For a thumb message the high word carries the position, so this asks for 250
            // directly.
            SendMessageA(s, WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, 250), 0);
            positions.push_back(GetScrollPos(s, SB_VERT));
        }
        DialogDriver::Press(d, IDCANCEL);
        return true;
    }});
    ShowCredits(window);
    ASSERT_TRUE(driver.finished());
    EXPECT_TRUE(hasScroller);
    EXPECT_EQ((std::vector<int>{100, 120, 220, 320, 410, 410, 390, 290, 190, 90, 0, 0, 250}), positions);
}

// Connections linked into the list as the chat code links them, each with
// a window of its own.
class PartyConnections : public SettingsDialogs {
protected:
    void SetUp() override
    {
        SettingsDialogs::SetUp();
        // The list is set aside and emptied, so the tests see exactly ann, bob and cat, in that
        // order.
        savedList = ConnectionList;
        savedCount = ConnectionCount;
        ConnectionList = nullptr;
        ConnectionCount = 0;
        for (const char *name : {"ann", "bob", "cat"})
            Link(Make(name, "far.host"));
    }
    void TearDown() override
    {
        // Unlink moves the head on each time, so the loop ends with an empty list. Records taken
        // out but not freed are in loose and go next; only then does the saved list come back.
        while (ConnectionList)
            Unlink(ConnectionList, true);
        for (ConnectionRecord *r : loose)
            Free(r);
        ConnectionList = savedList;
        ConnectionCount = savedCount;
        SettingsDialogs::TearDown();
    }
    // Gives a record that is not yet linked. It has no socket, but it does have a real hidden
    // window, which the tests use to tell one connection from another in the same block of memory.
    ConnectionRecord *Make(const char *user, const char *host)
    {
        ConnectionRecord *r = (ConnectionRecord *)AllocGlobalMem(sizeof(ConnectionRecord));
        CopyText(r->user, sizeof(r->user), user);
        CopyText(r->host, sizeof(r->host), host);
        r->socket = INVALID_SOCKET;
        r->window = CreateWindowA("STATIC", user, WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, AppInstance, nullptr);
        return r;
    }
    // Appends at the end, so list order is the order of the calls. The record's next must be null
    // on entry, since it is not set here; Unlink clears it, which lets a record be linked again.
    void Link(ConnectionRecord *r)
    {
        // Points at the pointer that will hold the new record, either the list head or the last
        // record's next, so an empty list needs no case of its own.
        ConnectionRecord **tail = &ConnectionList;
        ConnectionRecord *prev = nullptr;
        while (*tail) {
            prev = *tail;
            tail = &(*tail)->next;
        }
        r->prev = prev;
        *tail = r;
        ConnectionCount++;
    }
    // Takes a record out and either frees it or hands it to loose, which TearDown frees. The count
    // drops only if the record was found in the list.
    void Unlink(ConnectionRecord *r, bool free)
    {
        for (ConnectionRecord **p = &ConnectionList; *p; p = &(*p)->next)
            if (*p == r) {
                *p = r->next;
                if (r->next)
                    r->next->prev = r->prev;
                ConnectionCount--;
                break;
            }
        r->next = r->prev = nullptr;
        if (free)
            Free(r);
        else
            loose.push_back(r);
    }
    // The window goes first, while the record still holds its handle. FreeGlobalMem gets the
    // address of this parameter, so the caller's own pointer is not cleared and must not be used
    // again.
    void Free(ConnectionRecord *r)
    {
        if (r->window)
            DestroyWindow(r->window);
        FreeGlobalMem(&r);
    }
    // Counts from 0 and gives null past the end. Positions shift when a record is unlinked, so a
    // test that needs a certain record later keeps its pointer.
    ConnectionRecord *At(int n)
    {
        ConnectionRecord *c = ConnectionList;
        while (c && n--)
            c = c->next;
        return c;
    }
    // Runs PickParty choosing the list entry with that text; meanwhile
    // runs the change, as the chat code would while the dialog is open.
    ConnectionRecord *Pick(int offerAll, const char *entry, std::function<void()> meanwhile,
                           std::vector<std::string> *shown = nullptr)
    {
        DialogDriver driver({[&](HWND d) {
            if (!HasTitle(d, "Pick a Party"))
                return false;
            HWND list = GetDlgItem(d, IDC_PARTY_LIST);
            int n = (int)SendMessageA(list, LB_GETCOUNT, 0, 0);
            for (int i = 0; i < n && shown; i++) {
                char text[256];
                SendMessageA(list, LB_GETTEXT, i, (LPARAM)text);
                shown->push_back(text);
            }
            // With nothing selected the list box answers LB_ERR, so the entry reads "selected -1".
            if (shown)
                shown->push_back("selected " + std::to_string(SendMessageA(list, LB_GETCURSEL, 0, 0)));
            // Selects the first entry that begins with the text, searching the whole list because
            // of the -1.
            if (entry)
                SendMessageA(list, LB_SELECTSTRING, (WPARAM)-1, (LPARAM)entry);
            // Runs after the choice is made and before OK is handled, the moment when a connection
            // may vanish under an open dialog.
            if (meanwhile)
                meanwhile();
            DialogDriver::Press(d, IDOK);
            return true;
        }});
        ConnectionRecord *r = PickParty(window, offerAll);
        // EXPECT, since an ASSERT returns without a value and can't be used in a function that
        // returns one.
        EXPECT_TRUE(driver.finished());
        return r;
    }

    ConnectionRecord *savedList = nullptr;
    uint16_t savedCount = 0;
    std::vector<ConnectionRecord *> loose;
};

TEST_F(PartyConnections, AllIsOfferedFirstAndPreselected)
{
    std::vector<std::string> shown;
    EXPECT_EQ(PICK_PARTY_ALL, Pick(1, nullptr, nullptr, &shown));
    EXPECT_EQ((std::vector<std::string>{"All", "ann@far.host", "bob@far.host", "cat@far.host", "selected 0"}),
              shown);
    shown.clear();
    // Without All nothing is preselected: OK alone chooses nobody.
    EXPECT_EQ(nullptr, Pick(0, nullptr, nullptr, &shown));
    EXPECT_EQ("selected -1", shown.back());
}

TEST_F(PartyConnections, TheChoiceIsTheConnectionPickedNeverANeighbour)
{
    // Fetched before the list changes: once ann is gone, At(1) is cat and no longer bob.
    ConnectionRecord *bob = At(1), *cat = At(2);
    // A connection before the chosen one closes: the choice keeps its peer.
    EXPECT_EQ(cat, Pick(1, "cat@far.host", [&] { Unlink(At(0), true); }));
    // The chosen one closes: nothing, rather than whoever took its place.
    EXPECT_EQ(nullptr, Pick(0, "bob@far.host", [&] { Unlink(bob, true); }));
    EXPECT_EQ(cat, At(0));
    // Its block given to a new connection of another window is not it.
    Link(Make("dan", "far.host"));
    ConnectionRecord *dan = At(1);
    // The record keeps its address and its name, and only its window differs. A comparison by
    // pointer or by text would accept it; the expected null means the window counts as well.
    EXPECT_EQ(nullptr, Pick(0, "dan@far.host", [&] {
        Unlink(dan, false);
        DestroyWindow(dan->window);
        dan->window = CreateWindowA("STATIC", "eve", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, AppInstance, nullptr);
        Link(dan);
        // Unlink put the record into loose, but it is back in the list now. Left in both, it would
        // be freed twice in TearDown.
        loose.pop_back();
    }));
}

TEST_F(PartyConnections, AddConnectionsWritesLookupLinesAndRefusesMalformedAddresses)
{
    // A tab separates the address from the name and a line end closes the entry, so neither may
    // stay in the name. Each becomes one space, which gives two between "the" and "Great".
    CopyText(At(0)->handle, sizeof(At(0)->handle), "Ann\tthe\r\nGreat");
    CopyText(At(2)->host, sizeof(At(2)->host), "far,host"); // would split the line
    // All of them: each in list order, the malformed one left out.
    DialogDriver all({[&](HWND d) {
        if (!HasTitle(d, "Pick a Party"))
            return false;
        DialogDriver::Press(d, IDOK);
        return true;
    }});
    AddConnectionsToBook(window);
    ASSERT_TRUE(all.finished());
    // Bob has no handle, so his line ends after the L without a tab. The order is that of the
    // list.
    EXPECT_EQ("ann@far.host,L\tAnn the  Great\r\nbob@far.host,L\r\n", ReadFile(dir + "\\MIRBOOK.DAT"));

    // One connection: its line, without asking.
    while (ConnectionList->next)
        Unlink(ConnectionList->next, true);
    // Removed so that the next read shows what the second call alone wrote.
    DeleteFileA((dir + "\\MIRBOOK.DAT").c_str());
    // The driver above is still alive but has no steps left, so a dialog opened here would get
    // nothing but its late cancel, and the line would be missing.
    AddConnectionsToBook(window);
    EXPECT_EQ("ann@far.host,L\tAnn the  Great\r\n", ReadFile(dir + "\\MIRBOOK.DAT"));
}

} // namespace

namespace {

TEST_F(SettingsDialogs, DirectoryPickerGivesTheOpenedDirectoryWithItsBackslash)
{
    std::string sub = dir + "\\picked";
    CreateDirectoryA(sub.c_str(), nullptr);
    // The picker must leave the process's current directory as it found it; this copy is compared
    // at the end.
    char before[MAX_PATH];
    GetCurrentDirectoryA(sizeof(before), before);
    std::string title;
    DialogDriver driver({[&](HWND d) {
        char text[256];
        GetWindowTextA(d, text, sizeof(text));
        // Kept outside the step so that a failed assertion can print the title last seen.
        title = text;
        if (title != "Browse for Directory")
            return false;
        DialogDriver::Press(d, IDOK);
        return true;
    }});
    char result[MAX_PATH] = "";
    BOOL chosen = BrowseForDirectory(window, sub.c_str(), result);
    // Done before the assertion, which leaves the test when it fails; a directory left here would
    // keep TearDown from removing its parent.
    RemoveDirectoryA(sub.c_str());
    ASSERT_TRUE(driver.finished()) << title;
    EXPECT_TRUE(chosen);
    // The path went in without a backslash and must come back with one. Letter case is ignored, as
    // Windows paths don't depend on it.
    EXPECT_EQ(0, lstrcmpiA((sub + "\\").c_str(), result)) << result;
    char after[MAX_PATH];
    GetCurrentDirectoryA(sizeof(after), after);
    EXPECT_STREQ(before, after);
}

TEST(FileDialogFilter, EveryMarkBecomesANul)
{
    char filter[] = "Sounds (*.wav)|*.wav|";
    ReplaceCharWithNul(filter);
    // Compared as memory, since a string comparison would stop at the first NUL. The size includes
    // the array's own NUL, so the text ends in two, the list end that the file dialogs look for.
    EXPECT_EQ(0, std::memcmp(filter, "Sounds (*.wav)\0*.wav\0", sizeof(filter)));
    // With no mark to replace, the function must stop at the NUL at once.
    char empty[] = "";
    ReplaceCharWithNul(empty);
    EXPECT_STREQ("", empty);
}

} // namespace
