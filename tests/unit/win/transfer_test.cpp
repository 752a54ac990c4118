// The transfer records in-process: the busy rule of a send started while a
// transfer runs, the preparation of a received file under a hostile name,
// the matching of in-band refusals, and the progress pop-up's percentage
// and buttons.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/globals.h"
#include "base/helpers.h"
#include "base/messages.h"
#include "base/settings.h"
#include "chat/connection.h"
#include "shell/classes.h"
#include "shell/mainwnd.h"
#include "test_deadline.h"
#include "transfer/transfer_work.h"

namespace {

const char kOwnerClass[] = "TransferTestOwner";
int CancelCommands;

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
        char path[MAX_PATH];
        for (const char *name : {"x.txt", "plain.bin"}) {
            wsprintfA(path, "%s\\%s", dir, name);
            DeleteFileA(path);
        }
        RemoveDirectoryA(dir);
        Settings = nullptr;
        FreeGlobalMem(&settings);
    }

    HWND owner = nullptr;
    SettingsBlock *settings = nullptr;
    char dir[MAX_PATH] = "";
};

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

} // namespace
