// The transfer records in-process: the busy rule of a send started while a
// transfer runs, the preparation of a received file under a hostile name
// or over an old file that cannot be replaced, where a whole file goes
// when its name cannot be taken, the matching of in-band refusals, the
// progress pop-up's percentage and buttons, and the removal of what a
// killed receive left behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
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
#include "shell_records.h"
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

// A directory and everything in it.
void RemoveTree(const std::string &dir)
{
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA((dir + "\\*").c_str(), &found);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            std::string path = dir + "\\" + found.cFileName;
            if (!std::strcmp(found.cFileName, ".") || !std::strcmp(found.cFileName, ".."))
                continue;
            SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveTree(path);
            else
                DeleteFileA(path.c_str());
        } while (FindNextFileA(find, &found));
        FindClose(find);
    }
    RemoveDirectoryA(dir.c_str());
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
        // A run cut short may have left one of a process of the same id.
        RemoveTree(dir);
        CreateDirectoryA(dir, nullptr);
        lstrcpyA(Settings->DownloadDir, dir);
        CancelCommands = 0;
        ForgetRecordedPartials();
        WSADATA data;
        ASSERT_EQ(0, WSAStartup(MAKEWORD(1, 1), &data));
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
        RemoveTree(dir);
        ForgetRecordedPartials();
        WSACleanup();
        Settings = nullptr;
        FreeGlobalMem(&settings);
    }

    // The partial files recorded in the main settings file.
    static std::vector<std::string> RecordedPartials()
    {
        std::vector<char> keys(4096);
        GetPrivateProfileStringA("PARTIAL_FILES", nullptr, "", keys.data(), (DWORD)keys.size(), MainIniFile());
        std::vector<std::string> paths;
        for (const char *key = keys.data(); *key; key += std::strlen(key) + 1) {
            char path[MAX_PATH] = "";
            GetPrivateProfileStringA("PARTIAL_FILES", key, "", path, sizeof(path), MainIniFile());
            paths.push_back(path);
        }
        return paths;
    }
    static void ForgetRecordedPartials()
    {
        WritePrivateProfileStringA("PARTIAL_FILES", nullptr, nullptr, MainIniFile());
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

    std::string ReadFile(const std::string &path) const
    {
        HANDLE f = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        if (f == INVALID_HANDLE_VALUE)
            return "<none>";
        char text[256];
        DWORD got = 0;
        ::ReadFile(f, text, sizeof(text), &got, nullptr);
        CloseHandle(f);
        return std::string(text, got);
    }

    // A worker window for the prepared receive.
    HWND ReceiveWorker()
    {
        return CreateWindowExA(0, "MirvakReceive", "", WS_OVERLAPPEDWINDOW, 0, 0, 10, 10, nullptr, nullptr,
                               AppInstance, nullptr);
    }

    // The prepared receive reads exactly its announced content from a
    // connection: its read notification ends the receive.
    void ReceiveWhole(HWND worker, const std::string &content)
    {
        SOCKET listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in at = {};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int size = sizeof(at);
        ASSERT_EQ(0, bind(listener, (sockaddr *)&at, sizeof(at)));
        ASSERT_EQ(0, listen(listener, 1));
        ASSERT_EQ(0, getsockname(listener, (sockaddr *)&at, &size));
        SOCKET sender = socket(AF_INET, SOCK_STREAM, 0);
        ASSERT_EQ(0, connect(sender, (sockaddr *)&at, sizeof(at)));
        SOCKET data = accept(listener, nullptr, nullptr);
        closesocket(listener);
        ASSERT_NE(INVALID_SOCKET, data);
        ASSERT_EQ((int)content.size(), send(sender, content.data(), (int)content.size(), 0));
        FileTransfer->socket = data;
        FileTransfer->size = (uint32_t)content.size();
        FileTransfer->state = XFER_MOVING;
        SendMessageA(worker, UM_SOCKETEVENT, (WPARAM)data, FD_READ);
        closesocket(sender);
    }

    // Runs the messages until the window is gone, or the deadline.
    static bool Gone(HWND window)
    {
        DWORD start = GetTickCount();
        MSG m;
        while (IsWindow(window) && GetTickCount() - start < StretchedMs(10000)) {
            while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE))
                DispatchMessageA(&m);
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        }
        return !IsWindow(window);
    }

    HWND owner = nullptr;
    SettingsBlock *settings = nullptr;
    char dir[MAX_PATH] = "";
    // The record of partial files is in the main settings file, which the
    // tests of other processes write too.
    MainSettingsFileLock lock;
};

// Opens the file as another program that does not let it be deleted would.
HANDLE HoldOpen(const std::string &path)
{
    return CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

// The text with each placeholder replaced by its value.
std::string Filled(std::string text, std::initializer_list<std::pair<const char *, std::string>> values)
{
    for (const auto &v : values)
        for (size_t at; (at = text.find(v.first)) != std::string::npos;)
            text.replace(at, std::strlen(v.first), v.second);
    return text;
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
    enum Old { FOLDER, READ_ONLY, READ_ONLY_DURING_QUESTION, HELD_OPEN, PLAIN };
    struct Case {
        Old old;
        bool asked, ready;
    } cases[] = {
        {FOLDER, false, false},
        {READ_ONLY, false, false},
        // The question is modal: what the answer agreed to is looked at again.
        {READ_ONLY_DURING_QUESTION, true, false},
        // Another program holding it open does not refuse it: the user is
        // asked, and the hold may be over by the time the data is.
        {HELD_OPEN, true, true},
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
            if (c.old == READ_ONLY_DURING_QUESTION)
                SetFileAttributesA(old.c_str(), FILE_ATTRIBUTE_READONLY);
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
        EXPECT_TRUE(RecordedPartials().empty()) << "nothing is left for a clean-up";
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
    // The connect-back is under way when the file is made read-only.
    SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_NE(INVALID_SOCKET, s);
    FileTransfer->socket = s;
    FileTransfer->state = XFER_CONNECTING;
    SetFileAttributesA(InDir("old.txt").c_str(), FILE_ATTRIBUTE_READONLY);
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
    ConnectionList = nullptr;
    WSACleanup();
}

TEST_F(Transfers, APartialFileIsNamedAsOursAndOnlyTheOnesRecordedAreRemovedLater)
{
    TransferRequest request = Named("plain.bin");
    ASSERT_EQ(1, PrepareReceiveFile(&request, INVALID_SOCKET, nullptr));
    const std::string running = FileTransfer->partial;
    const char *partial = std::strrchr(running.c_str(), '\\');
    ASSERT_NE(nullptr, partial);
    EXPECT_TRUE(IsPartialFileName(partial + 1)) << partial;
    EXPECT_EQ(0u, FileTransfer->replaceAgreed) << "nothing was there to replace";
    EXPECT_EQ(std::vector<std::string>{running}, RecordedPartials());

    // Leftovers of receives that were killed, here and in a directory that
    // was the download directory before; files under partial names that no
    // receive recorded (a whole file kept under one among them) and the
    // user's own files stay.
    const std::string before = InDir("before");
    ASSERT_TRUE(CreateDirectoryA(before.c_str(), nullptr));
    const std::string leftovers[] = {InDir("~mvk-00000001.partial"), before + "\\~MVK-ABCDEF12.PARTIAL",
                                     InDir("~mvk00000003.p")};
    for (const std::string &path : leftovers) {
        WriteFile(path.substr(std::strlen(dir) + 1).c_str(), "left");
        RecordPartial(path.c_str());
    }
    const char *others[] = {"~mvk-0badf00d.partial", "~mvk0badf00d.p",       "~mvk-0000001.partial",
                            "~mvk-00000001.partial.txt", "mvk1A2B.tmp", "notes.partial", "x~mvk-00000001.partial"};
    for (const char *name : others)
        WriteFile(name, "mine");
    // Entries that do not name a partial file of their own key are dropped
    // without touching the file they name; one whose file another program
    // holds stays for the next start.
    WritePrivateProfileStringA("PARTIAL_FILES", "notes.partial", InDir("notes.partial").c_str(), MainIniFile());
    WritePrivateProfileStringA("PARTIAL_FILES", "~mvk-00000002.partial", InDir("mvk1A2B.tmp").c_str(),
                               MainIniFile());
    const std::string held = InDir("~mvk-00000004.partial");
    WriteFile("~mvk-00000004.partial", "held");
    RecordPartial(held.c_str());
    HANDLE holder = HoldOpen(held);

    RemoveTransferLeftovers();
    std::vector<std::string> expected = {partial + 1, "before", "~mvk-00000004.partial"};
    expected.insert(expected.end(), std::begin(others), std::end(others));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, Listing());
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(leftovers[1].c_str()));
    std::vector<std::string> recorded = RecordedPartials();
    std::sort(recorded.begin(), recorded.end());
    EXPECT_EQ((std::vector<std::string>{held, running}), recorded) << "the running receive's own stays recorded";

    CloseHandle(holder);
    RemoveTransferLeftovers();
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(held.c_str()));
    ReleaseTransfer(&FileTransfer);
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(running.c_str()));
    EXPECT_TRUE(RecordedPartials().empty());
}

TEST_F(Transfers, ADirectoryTooLongForThePartialNameStillTakesAFileThatFits)
{
    MakeStatusLine();
    struct Case {
        size_t length;    // of the download directory
        size_t partial;   // of the partial file's name; 0: refused
    } cases[] = {
        {200, PARTIAL_NAME_LENGTH},
        {237, PARTIAL_NAME_LENGTH},
        {238, PARTIAL_SHORT_NAME_LENGTH},
        {244, PARTIAL_SHORT_NAME_LENGTH},
        // Room for the name, none for a partial file that no announced
        // name can equal.
        {245, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.length);
        // Made of folders of at most 100 characters below the test's own.
        std::string down = dir;
        while (size_t room = c.length - down.size()) {
            // A backslash and at least one character each, so never leave 1.
            size_t part = room - 1 > 100 ? (room - 101 == 1 ? 99 : 100) : room - 1;
            down += "\\" + std::string(part, 'd');
            ASSERT_TRUE(CreateDirectoryA(down.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS) << down;
        }
        ASSERT_EQ(c.length, down.size());
        lstrcpyA(Settings->DownloadDir, down.c_str());
        TransferRequest request = Named("a.txt");
        LastStatus.clear();
        int ready = PrepareReceiveFile(&request, INVALID_SOCKET, nullptr);
        if (!c.partial) {
            EXPECT_EQ(0, ready);
            EXPECT_EQ("Error opening file.  Transfer cancelled.", LastStatus);
            EXPECT_EQ(nullptr, FileTransfer);
            continue;
        }
        ASSERT_EQ(1, ready);
        EXPECT_EQ(down + "\\a.txt", FileTransfer->target);
        const char *name = std::strrchr(FileTransfer->partial, '\\') + 1;
        EXPECT_EQ(c.partial, std::strlen(name)) << name;
        EXPECT_TRUE(IsPartialFileName(name)) << name;
        EXPECT_EQ(std::vector<std::string>{FileTransfer->partial}, RecordedPartials());
        ReleaseTransfer(&FileTransfer);
        EXPECT_TRUE(RecordedPartials().empty());
    }
}

TEST_F(Transfers, AWholeFileThatCannotTakeItsNameIsKeptWhereNoCleanUpRemovesIt)
{
    MakeStatusLine();
    // What stands in the way of the rename that ends the receive.
    enum Way { NOTHING, SCANNER_FOR_A_MOMENT, SCANNER_THROUGHOUT, NAME_AND_99_MORE_TAKEN, DIRECTORY_CHANGED };
    struct Case {
        Way way;
        const char *kept; // where the file ends: a name in the directory, nullptr for the partial file
        const char *status;
    } cases[] = {
        {NOTHING, "notes.txt", "File transfer complete."},
        // A virus scanner or an indexer opens the new file for a moment
        // without letting it be renamed: the rename is tried again.
        {SCANNER_FOR_A_MOMENT, "notes.txt", "File transfer complete."},
        {SCANNER_THROUGHOUT, nullptr,
         "File transfer complete, but the file could not be saved as {dir}\\notes.txt.  It was kept as {kept}."},
        {NAME_AND_99_MORE_TAKEN, "notes (100).txt",
         "File transfer complete, but {dir}\\notes.txt was created meanwhile.  The file was kept as {kept}."},
        // The download directory was changed during the receive: the file
        // stays beside its partial file.
        {DIRECTORY_CHANGED, "notes (1).txt",
         "File transfer complete, but {dir}\\notes.txt was created meanwhile.  The file was kept as {kept}."},
    };
    const std::string content = "the whole of it";
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.way));
        TransferRequest request = Named("notes.txt");
        ASSERT_EQ(1, PrepareReceiveFile(&request, INVALID_SOCKET, nullptr));
        const std::string partial = FileTransfer->partial;
        HWND worker = ReceiveWorker();
        ASSERT_EQ(worker, FileTransfer->window);
        HANDLE scanner = INVALID_HANDLE_VALUE;
        if (c.way == SCANNER_FOR_A_MOMENT || c.way == SCANNER_THROUGHOUT) {
            // The scanner opened the file while it was written.
            CloseHandle(FileTransfer->file);
            FileTransfer->file = CreateFileA(partial.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                             nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
            scanner = HoldOpen(partial);
            ASSERT_NE(INVALID_HANDLE_VALUE, scanner);
        }
        if (c.way == NAME_AND_99_MORE_TAKEN) {
            WriteFile("notes.txt", "mine");
            for (int n = 1; n <= 99; n++)
                WriteFile(("notes (" + std::to_string(n) + ").txt").c_str(), "mine");
        }
        if (c.way == DIRECTORY_CHANGED) {
            WriteFile("notes.txt", "mine");
            lstrcpyA(Settings->DownloadDir, "C:\\nowhere-else");
        }
        LastStatus.clear();
        ReceiveWhole(worker, content);
        if (c.way == SCANNER_FOR_A_MOMENT)
            CloseHandle(scanner);
        ASSERT_TRUE(Gone(worker));
        if (c.way == SCANNER_THROUGHOUT)
            CloseHandle(scanner);
        lstrcpyA(Settings->DownloadDir, dir);

        const std::string kept = c.kept ? InDir(c.kept) : partial;
        EXPECT_EQ(Filled(c.status, {{"{dir}", dir}, {"{kept}", kept}}), LastStatus);
        EXPECT_EQ(content, ReadFile(kept));
        // Nothing is recorded as partial any more, so the next start's
        // clean-up leaves the whole file alone.
        EXPECT_TRUE(RecordedPartials().empty());
        RemoveTransferLeftovers();
        EXPECT_EQ(content, ReadFile(kept)) << "the clean-up took the whole file";
        if (c.way == NAME_AND_99_MORE_TAKEN || c.way == DIRECTORY_CHANGED) {
            EXPECT_EQ("mine", ReadFile(InDir("notes.txt"))) << "the file under the name is as it was";
        }
        for (const std::string &name : Listing())
            DeleteFileA(InDir(name.c_str()).c_str());
    }
}

TEST_F(Transfers, AnOldFileIsReplacedOnlyAsTheUserAgreedToReplaceIt)
{
    MakeStatusLine();
    // What becomes of the old file between the question and the end of the
    // receive.
    enum Meanwhile { UNTOUCHED, EDITED, SAVED_ANEW, DELETED, HELD_FOR_A_MOMENT, HELD_THROUGHOUT };
    struct Case {
        Meanwhile what;
        const char *status; // {old} is the old file's path, {kept} where the new one went
        const char *old;    // what is then under the old file's name
    } cases[] = {
        {UNTOUCHED, "File transfer complete.", "new"},
        // The user edits the old file, or saves another under its name,
        // after agreeing to replace it: that is not what was agreed to.
        {EDITED, "File transfer complete, but {old} was changed meanwhile.  The file was kept as {kept}.", "edited"},
        {SAVED_ANEW, "File transfer complete, but {old} was changed meanwhile.  The file was kept as {kept}.",
         "saved anew"},
        {DELETED, "File transfer complete.", "new"},
        // A log viewer holds it open without letting it be deleted: asked
        // as ever, and replaced once the viewer lets go...
        {HELD_FOR_A_MOMENT, "File transfer complete.", "new"},
        // ...or the new one is kept beside it.
        {HELD_THROUGHOUT, "File transfer complete, but {old} is in use by another program.  The file was kept as {kept}.",
         "old"},
    };
    const std::string old = InDir("old.txt"), kept = InDir("old (1).txt");
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.what));
        WriteFile("old.txt", "old");
        HANDLE held = INVALID_HANDLE_VALUE;
        if (c.what == HELD_FOR_A_MOMENT || c.what == HELD_THROUGHOUT)
            held = HoldOpen(old);
        bool asked = false;
        DialogDriver driver({[&](HWND box) {
            asked = DialogDriver::BoxText(box).find("This file already exists.") != std::string::npos;
            DialogDriver::Press(box, IDYES);
            return true;
        }});
        TransferRequest request = Named("old.txt");
        ASSERT_EQ(1, PrepareReceiveFile(&request, INVALID_SOCKET, nullptr));
        EXPECT_TRUE(asked);
        HWND worker = ReceiveWorker();
        ASSERT_EQ(worker, FileTransfer->window);
        if (c.what == EDITED) {
            // In place, as an editor that writes over the file does.
            HANDLE f = CreateFileA(old.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                   nullptr);
            DWORD written = 0;
            ::WriteFile(f, "edited", 6, &written, nullptr);
            CloseHandle(f);
        }
        if (c.what == SAVED_ANEW || c.what == DELETED)
            DeleteFileA(old.c_str());
        if (c.what == SAVED_ANEW)
            WriteFile("old.txt", "saved anew");
        LastStatus.clear();
        ReceiveWhole(worker, "new");
        if (c.what == HELD_FOR_A_MOMENT)
            CloseHandle(held);
        ASSERT_TRUE(Gone(worker));
        if (c.what == HELD_THROUGHOUT)
            CloseHandle(held);

        EXPECT_EQ(Filled(c.status, {{"{old}", old}, {"{kept}", kept}}), LastStatus);
        if (std::strstr(c.status, "{kept}")) {
            EXPECT_EQ("new", ReadFile(kept));
        } else {
            EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(kept.c_str()));
        }
        EXPECT_EQ(c.old, ReadFile(old));
        EXPECT_TRUE(RecordedPartials().empty());
        for (const std::string &name : Listing())
            DeleteFileA(InDir(name.c_str()).c_str());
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
