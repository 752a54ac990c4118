// The transfer records in-process: the busy rule of a send started while a
// transfer runs, the preparation of a received file under a hostile name
// or over an old file that cannot be replaced, the matching of in-band
// refusals, the progress pop-up's percentage and buttons, and the removal
// of what a killed receive left behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "base/globals.h"
#include "base/helpers.h"
#include "base/messages.h"
#include "base/settings.h"
#include "chat/connection.h"
#include "chat/core/cmdport.h"
#include "chat/core/nack_reasons.h"
#include "chat/core/stream.h"
#include "dialog_driver.h"
#include "shell/classes.h"
#include "shell/mainwnd.h"
#include "test_deadline.h"
#include "transfer/transfer_work.h"

namespace {

const char kOwnerClass[] = "TransferTestOwner";
const char kStatusClass[] = "TransferTestStatus";
int CancelCommands;
std::string LastStatus;

LRESULT CALLBACK StatusProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == UM_STATUSTEXT) {
        LastStatus = (const char *)lParam;
        return 0;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

LRESULT CALLBACK OwnerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_COMMAND && LOWORD(wParam) == 51)
        CancelCommands++;
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

void RegisterOnce(const char *name, WNDPROC proc)
{
    WNDCLASSEXA info;
    ZeroMemory(&info, sizeof(info));
    info.cbSize = sizeof(info);
    if (!GetClassInfoExA(GetModuleHandleA(nullptr), name, &info))
        RegisterWindowClass(name, proc, 0, 0, nullptr, (HBRUSH)GetStockObject(WHITE_BRUSH));
}

class Transfers : public testing::Test {
protected:
    void SetUp() override
    {
        AppInstance = GetModuleHandleA(nullptr);
        if (!ResStringRing)
            ResStringRing = (char *)AllocGlobalMem(RES_STRING_SLOTS * RES_STRING_SLOT_SIZE);
        RegisterOnce(kOwnerClass, OwnerProc);
        RegisterOnce(kStatusClass, StatusProc);
        RegisterOnce("MirvakTransmit", TransmitWndProc);
        RegisterOnce("MirvakReceive", ReceiveWndProc);
        WNDCLASSEXA info;
        ZeroMemory(&info, sizeof(info));
        info.cbSize = sizeof(info);
        if (!GetClassInfoExA(AppInstance, "MVFileXfer", &info)) {
            ASSERT_TRUE(RegisterFileXferClass());
        }
        owner = CreateWindowExA(0, kOwnerClass, "", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr, AppInstance,
                                nullptr);
        ASSERT_NE(nullptr, owner);
        MainWindow = nullptr;
        StatusWindow = nullptr;
        MainToolbar = nullptr;
        ConnectionList = nullptr;
        settings = (SettingsBlock *)AllocGlobalMem(sizeof(SettingsBlock));
        ASSERT_NE(nullptr, settings);
        Settings = settings;
        char temp[MAX_PATH];
        GetTempPathA(sizeof(temp), temp);
        wsprintfA(dir, "%smvxfer%lu", temp, GetCurrentProcessId());
        CreateDirectoryA(dir, nullptr);
        lstrcpyA(Settings->DownloadDir, dir);
        CancelCommands = 0;
    }

    void TearDown() override
    {
        CloseFileXferWindow();
        if (FileTransfer && FileTransfer->window)
            DestroyWindow(FileTransfer->window);
        ReleaseTransfer(&FileTransfer);
        DestroyWindow(owner);
        if (StatusWindow)
            DestroyWindow(StatusWindow);
        StatusWindow = nullptr;
        // Whatever a test left in its directory goes with it.
        char path[MAX_PATH];
        wsprintfA(path, "%s\\*", dir);
        WIN32_FIND_DATAA found;
        HANDLE find = FindFirstFileA(path, &found);
        if (find != INVALID_HANDLE_VALUE) {
            do {
                wsprintfA(path, "%s\\%s", dir, found.cFileName);
                SetFileAttributesA(path, FILE_ATTRIBUTE_NORMAL);
                if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                    RemoveDirectoryA(path);
                else
                    DeleteFileA(path);
            } while (FindNextFileA(find, &found));
            FindClose(find);
        }
        RemoveDirectoryA(dir);
        Settings = nullptr;
        FreeGlobalMem(&settings);
    }

    // A status line that keeps the last text it was given.
    void MakeStatusLine()
    {
        LastStatus.clear();
        StatusWindow = CreateWindowExA(0, kStatusClass, "", WS_OVERLAPPEDWINDOW, 0, 0, 100, 20, nullptr, nullptr,
                                       AppInstance, nullptr);
        ASSERT_NE(nullptr, StatusWindow);
    }

    std::string InDir(const char *name) const { return std::string(dir) + "\\" + name; }

    // The names in the test's directory.
    std::vector<std::string> Listing() const
    {
        std::vector<std::string> names;
        WIN32_FIND_DATAA found;
        HANDLE find = FindFirstFileA(InDir("*").c_str(), &found);
        if (find == INVALID_HANDLE_VALUE)
            return names;
        do {
            if (std::strcmp(found.cFileName, ".") && std::strcmp(found.cFileName, ".."))
                names.push_back(found.cFileName);
        } while (FindNextFileA(find, &found));
        FindClose(find);
        std::sort(names.begin(), names.end());
        return names;
    }

    void WriteFile(const char *name, const char *content)
    {
        HANDLE f = CreateFileA(InDir(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                               nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, f) << name;
        DWORD written = 0;
        ::WriteFile(f, content, (DWORD)std::strlen(content), &written, nullptr);
        CloseHandle(f);
    }

    HWND owner = nullptr;
    SettingsBlock *settings = nullptr;
    char dir[MAX_PATH] = "";
};

// Opens the file as another program that does not let it be deleted would.
HANDLE HoldOpen(const std::string &path)
{
    return CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

TransferRequest Named(const char *name)
{
    TransferRequest r = {};
    r.id = 0x01020304;
    r.size = 10;
    lstrcpynA(r.name, name, sizeof(r.name));
    r.flags = TRANSFER_KIND_FILE;
    return r;
}

TEST_F(Transfers, ASendStartedWhileATransferRunsChangesNothing)
{
    FileTransfer = AllocTransferRecord();
    ASSERT_NE(nullptr, FileTransfer);
    TransferRecord *running = FileTransfer;
    running->window = owner;
    running->state = XFER_MOVING;
    char *path = (char *)AllocGlobalMem(MAX_PATH);
    lstrcpyA(path, "C:\\dropped.txt");
    EXPECT_EQ(nullptr, CreateTransferWindow(owner, "MirvakTransmit", path));
    EXPECT_EQ(running, FileTransfer);
    EXPECT_EQ(uint32_t(XFER_MOVING), running->state);
    EXPECT_TRUE(IsWindow(owner));
    EXPECT_EQ(nullptr, FindWindowA("MirvakTransmit", nullptr));
}

TEST_F(Transfers, ReceivedNamesStayInTheDownloadDirectory)
{
    struct Case {
        const char *announced;
        const char *created; // nullptr: refused, no record left
    } cases[] = {
        {"..\\x.txt", "x.txt"},
        {"C:/plain.bin", "plain.bin"},
        {"CON", nullptr},
        {"..", nullptr},
        {"", nullptr},
    };
    for (const Case &c : cases) {
        TransferRequest request = Named(c.announced);
        int ready = PrepareReceiveFile(&request, INVALID_SOCKET, nullptr);
        if (!c.created) {
            EXPECT_EQ(0, ready) << c.announced;
            EXPECT_EQ(nullptr, FileTransfer) << "a refusal leaves no record: " << c.announced;
            continue;
        }
        ASSERT_EQ(1, ready) << c.announced;
        EXPECT_STREQ(c.created, FileTransfer->path);
        EXPECT_EQ(uint32_t(XFER_RECEIVING), FileTransfer->direction);
        EXPECT_EQ(10u, FileTransfer->size);
        char path[MAX_PATH];
        wsprintfA(path, "%s\\%s", dir, c.created);
        EXPECT_STREQ(path, FileTransfer->target);
        // The data goes into a temporary file beside it; the file itself
        // appears only when the whole of it has arrived.
        char partial[MAX_PATH];
        lstrcpyA(partial, FileTransfer->partial);
        EXPECT_EQ(0, _strnicmp(partial, dir, lstrlenA(dir))) << partial;
        EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(partial)) << partial;
        EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(path)) << path;
        // Released before it completed: nothing is left behind.
        ReleaseTransfer(&FileTransfer);
        EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(partial)) << partial;
        EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(path)) << path;
    }
}

TEST_F(Transfers, AnOldFileThatCannotBeReplacedIsRefusedBeforeAnyDataMoves)
{
    MakeStatusLine();
    enum Old { FOLDER, READ_ONLY, HELD_OPEN, HELD_DURING_QUESTION, PLAIN };
    struct Case {
        Old old;
        bool asked, ready;
    } cases[] = {
        {FOLDER, false, false},
        {READ_ONLY, false, false},
        {HELD_OPEN, false, false},
        // The question is modal: what the answer agreed to is looked at again.
        {HELD_DURING_QUESTION, true, false},
        {PLAIN, true, true},
    };
    const std::string old = InDir("old.txt");
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.old));
        HANDLE held = INVALID_HANDLE_VALUE;
        if (c.old == FOLDER) {
            ASSERT_TRUE(CreateDirectoryA(old.c_str(), nullptr));
        } else {
            WriteFile("old.txt", "the user's own");
            if (c.old == READ_ONLY)
                SetFileAttributesA(old.c_str(), FILE_ATTRIBUTE_READONLY);
            if (c.old == HELD_OPEN)
                held = HoldOpen(old);
        }
        const std::vector<std::string> before = Listing();
        bool asked = false;
        DialogDriver driver({[&](HWND box) {
            asked = DialogDriver::BoxText(box).find("This file already exists.") != std::string::npos;
            if (c.old == HELD_DURING_QUESTION)
                held = HoldOpen(old);
            DialogDriver::Press(box, IDYES);
            return true;
        }});
        TransferRequest request = Named("old.txt");
        LastStatus.clear();
        int ready = PrepareReceiveFile(&request, INVALID_SOCKET, nullptr);
        EXPECT_EQ(c.asked, asked);
        if (c.ready) {
            ASSERT_EQ(1, ready);
            EXPECT_EQ(1u, FileTransfer->replaceAgreed);
            ReleaseTransfer(&FileTransfer);
        } else {
            EXPECT_EQ(0, ready);
            EXPECT_EQ(nullptr, FileTransfer);
            EXPECT_EQ("Error opening file.  Transfer cancelled.", LastStatus);
        }
        EXPECT_EQ(before, Listing()) << "nothing was made, the old file is as it was";
        if (held != INVALID_HANDLE_VALUE)
            CloseHandle(held);
        SetFileAttributesA(old.c_str(), FILE_ATTRIBUTE_NORMAL);
        if (c.old == FOLDER)
            RemoveDirectoryA(old.c_str());
        else
            DeleteFileA(old.c_str());
    }
}

TEST_F(Transfers, AStreamReceiveLooksAtTheOldFileAgainBeforeItsPort)
{
    MakeStatusLine();
    WSADATA data;
    ASSERT_EQ(0, WSAStartup(MAKEWORD(1, 1), &data));
    ConnectionRecord peer = {};
    std::vector<char> queue(SEND_QUEUE_CAPACITY);
    peer.sendQueue = queue.data();
    peer.sendCapacity = SEND_QUEUE_CAPACITY;
    peer.socket = INVALID_SOCKET;
    peer.window = owner;
    ConnectionList = &peer;
    WriteFile("old.txt", "the user's own");
    DialogDriver driver({[](HWND box) {
        DialogDriver::Press(box, IDYES);
        return true;
    }});
    TransferRequest request = Named("old.txt");
    ASSERT_EQ(1, PrepareReceiveFile(&request, INVALID_SOCKET, &peer));
    HWND worker = CreateWindowExA(0, "MirvakReceive", "", WS_OVERLAPPEDWINDOW, 0, 0, 10, 10, nullptr, nullptr,
                                  AppInstance, nullptr);
    ASSERT_EQ(worker, FileTransfer->window);
    // The connect-back is under way when another program opens the file.
    SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_NE(INVALID_SOCKET, s);
    FileTransfer->socket = s;
    FileTransfer->state = XFER_CONNECTING;
    HANDLE held = HoldOpen(InDir("old.txt"));
    SendMessageA(worker, UM_SOCKETEVENT, (WPARAM)s, FD_CONNECT);
    EXPECT_FALSE(IsWindow(worker));
    EXPECT_EQ(nullptr, FileTransfer);
    EXPECT_EQ("Error opening file.  Transfer cancelled.", LastStatus);
    uint8_t nack[NACK_REPLY_SIZE];
    BuildNackReply(nack, request.id, NACK_FILE_CANNOT_START);
    std::vector<uint8_t> expected = {STREAM_ESCAPE, ESCAPE_RECORD};
    expected.insert(expected.end(), nack, nack + sizeof(nack));
    EXPECT_EQ(expected, std::vector<uint8_t>(queue.begin(), queue.begin() + peer.sendUsed)) << "refused in the stream";
    EXPECT_EQ(std::vector<std::string>{"old.txt"}, Listing());
    CloseHandle(held);
    ConnectionList = nullptr;
    WSACleanup();
}

TEST_F(Transfers, APartialFileIsNamedAsOursAndOnlyOursAreRemovedLater)
{
    TransferRequest request = Named("plain.bin");
    ASSERT_EQ(1, PrepareReceiveFile(&request, INVALID_SOCKET, nullptr));
    const char *partial = std::strrchr(FileTransfer->partial, '\\');
    ASSERT_NE(nullptr, partial);
    EXPECT_TRUE(IsPartialFileName(partial + 1)) << partial;
    EXPECT_EQ(0u, FileTransfer->replaceAgreed) << "nothing was there to replace";

    // Leftovers of receives that were killed, beside files that are not
    // ours; the running receive's own file is held open and stays.
    const char *leftovers[] = {"~mvk-00000001.partial", "~MVK-ABCDEF12.PARTIAL"};
    const char *others[] = {"~mvk-0000001.partial", "~mvk-00000001.partial.txt", "mvk1A2B.tmp", "notes.partial",
                            "x~mvk-00000001.partial"};
    for (const char *name : leftovers)
        WriteFile(name, "left");
    for (const char *name : others)
        WriteFile(name, "mine");
    ASSERT_TRUE(CreateDirectoryA(InDir("~mvk-00000002.partial").c_str(), nullptr));
    RemoveTransferLeftovers(dir);
    std::vector<std::string> expected = {partial + 1, "~mvk-00000002.partial"};
    expected.insert(expected.end(), std::begin(others), std::end(others));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, Listing());
    // No directory named: nothing is searched.
    RemoveTransferLeftovers("");
    RemoveTransferLeftovers(nullptr);
    ReleaseTransfer(&FileTransfer);
}

TEST_F(Transfers, InBandRefusalsAreTakenOnlyFromTheRequestsConnection)
{
    ConnectionRecord mine = {}, other = {};
    FileTransfer = AllocTransferRecord();
    FileTransfer->direction = XFER_SENDING;
    FileTransfer->state = XFER_WAITING;
    FileTransfer->id = 0x55;
    FileTransfer->connection = &mine;
    FileTransfer->window = owner;
    EXPECT_FALSE(HandleTransferReply(&other, true, 0x55, 6)) << "another connection";
    EXPECT_FALSE(HandleTransferReply(&mine, true, 0x56, 6)) << "another id";
    EXPECT_FALSE(HandleTransferReply(&mine, false, 0x55, 0)) << "acceptance comes as a connect-back";
    EXPECT_NE(nullptr, FileTransfer);
    FileTransfer->window = nullptr;
    // The right one is taken and ends the send (its window is destroyed).
    HWND worker = CreateWindowExA(0, kOwnerClass, "", 0, 0, 0, 1, 1, nullptr, nullptr, AppInstance, nullptr);
    FileTransfer->window = worker;
    EXPECT_TRUE(HandleTransferReply(&mine, true, 0x55, 7));
    EXPECT_FALSE(IsWindow(worker));
}

TEST_F(Transfers, PopUpShowsThePercentageAndCancelsOnlyFromItsButton)
{
    FileTransfer = AllocTransferRecord();
    ASSERT_NE(nullptr, FileTransfer);
    HWND popup = OpenFileXferWindow(owner, 1, "someone-with-a-long-address@host.example", "a-very-long-file-name.txt",
                                    1000);
    ASSERT_NE(nullptr, popup);
    EXPECT_EQ(popup, FileXferWindow());
    FileTransfer->done = 333;
    SendMessageA(popup, UM_XFERPROGRESS, 0, (LPARAM)&FileTransfer->done);
    // The progress is drawn by a posted paint, which takes its turn behind
    // the messages already waiting.
    MSG m;
    while (PeekMessageA(&m, popup, 0, 0, PM_REMOVE))
        DispatchMessageA(&m);
    char title[128] = "";
    GetWindowTextA(popup, title, sizeof(title));
    EXPECT_STREQ("Mirvak - File Transfer - 33%", title);

    // A stale pointer (another counter) is not read.
    uint32_t stale = 1000;
    SendMessageA(popup, UM_XFERPROGRESS, 0, (LPARAM)&stale);
    GetWindowTextA(popup, title, sizeof(title));
    EXPECT_STREQ("Mirvak - File Transfer - 33%", title);

    // Pressed on the body, released over CANCEL: only a move.
    SendMessageA(popup, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(100, 115));
    SendMessageA(popup, WM_LBUTTONUP, 0, MAKELPARAM(180, 170));
    EXPECT_EQ(0, CancelCommands);
    // Pressed on HIDE (nothing), released over CANCEL: cancels.
    SendMessageA(popup, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(30, 170));
    SendMessageA(popup, WM_LBUTTONUP, 0, MAKELPARAM(180, 170));
    EXPECT_EQ(1, CancelCommands);

    // HIDE minimises; the restore brings it back.
    SendMessageA(popup, WM_LBUTTONUP, 0, MAKELPARAM(40, 170));
    EXPECT_TRUE(IsIconic(popup));
    EXPECT_EQ(1, CancelCommands);
    SendMessageA(popup, WM_SYSCOMMAND, SC_RESTORE, 0);
    EXPECT_FALSE(IsIconic(popup));

    CloseFileXferWindow();
    EXPECT_FALSE(IsWindow(popup));
    EXPECT_EQ(nullptr, FileXferWindow());
}

TEST_F(Transfers, AProgressHeldBackByTheThrottleIsShownByItsTimer)
{
    TransferRequest request = Named("plain.bin");
    request.size = 1000;
    ASSERT_EQ(1, PrepareReceiveFile(&request, INVALID_SOCKET, nullptr));
    HWND worker = CreateWindowExA(0, "MirvakReceive", "", WS_OVERLAPPEDWINDOW, 0, 0, 10, 10, nullptr, nullptr,
                                  AppInstance, nullptr);
    ASSERT_NE(nullptr, worker);
    ASSERT_EQ(worker, FileTransfer->window);
    HWND popup = OpenFileXferWindow(worker, 0, "someone@host", "plain.bin", 1000);
    ASSERT_NE(nullptr, popup);
    auto title = [&] {
        char text[128] = "";
        GetWindowTextA(popup, text, sizeof(text));
        return std::string(text);
    };
    // Runs the messages until the pop-up's title reads so, or the deadline.
    auto shows = [&](const char *expected) {
        DWORD start = GetTickCount();
        MSG m;
        while (title() != expected && GetTickCount() - start < StretchedMs(2000)) {
            while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE))
                DispatchMessageA(&m);
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        }
        return title();
    };
    FileTransfer->done = 100;
    ReportProgress(FileTransfer, false);
    EXPECT_EQ("Mirvak - File Transfer - 10%", shows("Mirvak - File Transfer - 10%"));
    // Within the throttle's time: held back, and then the data stalls.
    FileTransfer->done = 500;
    FileTransfer->lastProgress = GetTickCount();
    ReportProgress(FileTransfer, false);
    EXPECT_EQ("Mirvak - File Transfer - 50%", shows("Mirvak - File Transfer - 50%")) << "the pop-up stayed behind";
    DestroyWindow(worker);
    EXPECT_EQ(nullptr, FileTransfer);
    EXPECT_FALSE(IsWindow(popup));
}

// The folder this test program runs from, as its ANSI name gives it.
std::string OwnFolder()
{
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, path, sizeof(path));
    std::string folder(path, n < sizeof(path) ? n : 0);
    return folder.substr(0, folder.find_last_of('\\'));
}

std::string Lower(std::string text)
{
    CharLowerBuffA(&text[0], (DWORD)text.size());
    return text;
}

// The same folder of drive C by another name: under Wine, through the
// drive that maps the Unix root (empty elsewhere).
std::string ThroughRootDrive(const std::string &folder)
{
    char prefix[MAX_PATH];
    DWORD n = GetEnvironmentVariableA("WINEPREFIX", prefix, sizeof(prefix));
    if (n == 0 || n >= sizeof(prefix) || prefix[0] != '/' || _strnicmp(folder.c_str(), "C:\\", 3) != 0)
        return std::string();
    std::string out = std::string("Z:") + prefix + "/drive_c/" + folder.substr(3);
    for (char &c : out)
        if (c == '/')
            c = '\\';
    return GetFileAttributesA(out.c_str()) == INVALID_FILE_ATTRIBUTES ? std::string() : out;
}

TEST_F(Transfers, ALibraryOrProgramIsNeverReceivedIntoAFolderCodeIsTakenFrom)
{
    MakeStatusLine();
    char system[MAX_PATH], windows[MAX_PATH];
    GetSystemDirectoryA(system, sizeof(system));
    GetWindowsDirectoryA(windows, sizeof(windows));
    const std::string own = OwnFolder(), root = ThroughRootDrive(dir);
    lstrcpyA(Settings->InstallDir, dir);
    struct Case {
        std::string folder;
        const char *name;
        bool refused;
    } cases[] = {
        {own, "FBVSPCH.DLL", true},
        {Lower(own) + "\\", "x.Exe", true},
        {own + "\\sub\\..", "run.bat. .", true},
        {dir, "MIRVAK.HLP", true}, // the install folder: its help file
        {system, "a.ocx", true},
        {windows, "a.scr", true},
        {root, "b.cmd", true},
        {dir, "FBVSPCH.DLL.txt", false},
        {own, "notes.txt", false},
    };
    for (const Case &c : cases) {
        if (c.folder.empty())
            continue; // no second name for the folder here
        SCOPED_TRACE(c.folder + " " + c.name);
        lstrcpynA(Settings->DownloadDir, c.folder.c_str(), sizeof(Settings->DownloadDir));
        bool asked = false;
        DialogDriver driver({[&](HWND box) {
            asked = true;
            DialogDriver::Press(box, IDYES);
            return true;
        }});
        TransferRequest request = Named(c.name);
        LastStatus.clear();
        int ready = PrepareReceiveFile(&request, INVALID_SOCKET, nullptr);
        if (c.refused) {
            EXPECT_EQ(0, ready);
            EXPECT_EQ(nullptr, FileTransfer);
            char base[XFER_NAME_FIELD];
            ReceivedBaseName(c.name, base, sizeof(base));
            EXPECT_EQ(std::string("Transfer of ") + base +
                          " refused: a file that could run as code is not received where Mirvak loads its code.",
                      LastStatus);
        } else {
            ASSERT_EQ(1, ready);
            ReleaseTransfer(&FileTransfer);
        }
        EXPECT_FALSE(asked) << "nothing of that name was there to replace";
    }
}

} // namespace
