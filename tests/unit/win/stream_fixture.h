// A small world for the chat stream's tests: chat connections whose windows
// are plain windows with the record in long 0 and a peer pane, linked in
// ConnectionList with empty send queues, and a main window that collects
// what is posted to it.  Nothing goes on the wire: the tests read the send
// queues, which hold exactly what the flush would send.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/core/colors.h"
#include "base/globals.h"
#include "base/helpers.h"
#include "base/messages.h"
#include "base/settings.h"
#include "base/user.h"
#include "chat/connection.h"
#include "chat/core/stream.h"
#include "chat/inband.h"
#include "chat/private_chat.h"
#include "chat/text_pane.h"
#include "shell/classes.h"
#include "shell/mainwnd.h"

namespace stream_test {

inline const char kChatClass[] = "StreamTestChat";
inline const char kMainClass[] = "StreamTestMain";

inline void RegisterOnce(const char *name, WNDPROC proc, int longs)
{
    WNDCLASSEXA info;
    ZeroMemory(&info, sizeof(info));
    info.cbSize = sizeof(info);
    if (!GetClassInfoExA(GetModuleHandleA(nullptr), name, &info))
        RegisterWindowClass(name, proc, 0, longs, nullptr, (HBRUSH)GetStockObject(WHITE_BRUSH));
}

// The bytes of a framed record, as the queue holds it.
inline std::vector<uint8_t> Framed(const uint8_t *record, size_t size)
{
    std::vector<uint8_t> v = {STREAM_ESCAPE, ESCAPE_RECORD};
    v.insert(v.end(), record, record + size);
    return v;
}

class StreamWorld : public testing::Test {
protected:
    void SetUp() override
    {
        AppInstance = GetModuleHandleA(nullptr);
        // The texts of boxes come from the string table.
        if (!ResStringRing)
            ResStringRing = (char *)AllocGlobalMem(RES_STRING_SLOTS * RES_STRING_SLOT_SIZE);
        ChatCharWidth = 8;
        ChatLineHeight = 15;
        RegisterOnce("MirvakRmtTxt", RmtTxtWndProc, 1);
        RegisterOnce(kChatClass, DefWindowProcA, 1);
        RegisterOnce(kMainClass, DefWindowProcA, 0);
        MainWindow = CreateWindowExA(0, kMainClass, "", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr, nullptr,
                                     AppInstance, nullptr);
        ASSERT_NE(nullptr, MainWindow);
        StatusWindow = nullptr;
        MainToolbar = nullptr;
        settings = (SettingsBlock *)AllocGlobalMem(sizeof(SettingsBlock));
        user = (UserRecord *)AllocGlobalMem(sizeof(UserRecord));
        ASSERT_TRUE(settings && user);
        Settings = settings;
        LocalUser = user;
        lstrcpyA(user->handle, "Tester");
        ConnectionList = nullptr;
        ConnectionCount = 0;
        AnswerMachineOn = 0;
        PrivateChatState = PRIVATE_NONE;
        PrivateChatPeer = nullptr;
        PrivateChatId = 0;
    }

    void TearDown() override
    {
        while (!records.empty()) {
            ConnectionRecord *r = records.back();
            records.pop_back();
            if (r->window)
                DestroyWindow(r->window);
            TextRecord *t = (TextRecord *)r->text;
            FreeTextRecord(&t);
            FreeGlobalMem(&r->sendQueue);
            FreeGlobalMem(&r->homePage);
            FreeGlobalMem(&r);
        }
        ConnectionList = nullptr;
        ConnectionCount = 0;
        PrivateChatPeer = nullptr;
        PrivateChatState = PRIVATE_NONE;
        DestroyWindow(MainWindow);
        MainWindow = nullptr;
        Settings = nullptr;
        LocalUser = nullptr;
        FreeGlobalMem(&settings);
        FreeGlobalMem(&user);
        DrainAll();
    }

    // A connected record at the tail of ConnectionList.
    ConnectionRecord *AddConnection(const char *userName, const char *host, uint32_t address,
                                    uint32_t version = 3005, uint32_t state = 32)
    {
        ConnectionRecord *r = (ConnectionRecord *)AllocGlobalMem(sizeof(ConnectionRecord));
        EXPECT_NE(nullptr, r);
        r->socket = INVALID_SOCKET;
        r->state = state;
        r->version = version;
        r->peerAddress = address;
        r->id = htonl(0x1000 + (uint32_t)records.size());
        lstrcpyA(r->user, userName);
        lstrcpyA(r->host, host);
        r->sendQueue = (char *)AllocGlobalMem(SEND_QUEUE_CAPACITY);
        r->sendCapacity = SEND_QUEUE_CAPACITY;
        r->text = AllocTextRecord(4096, START_TEXT_COLOR);
        r->window = CreateWindowExA(0, kChatClass, "", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, nullptr,
                                    AppInstance, nullptr);
        SetWindowLongPtrA(r->window, WND_LONG_OFFSET(0), (LONG_PTR)r);
        r->pane = CreatePeerPane(r->window, r);
        ConnectionRecord **tail = &ConnectionList;
        while (*tail) {
            r->prev = *tail;
            tail = &(*tail)->next;
        }
        *tail = r;
        ConnectionCount++;
        records.push_back(r);
        return r;
    }

    // Takes the record out of ConnectionList as its closing would.
    void Unlink(ConnectionRecord *r)
    {
        for (ConnectionRecord **p = &ConnectionList; *p; p = &(*p)->next)
            if (*p == r) {
                *p = r->next;
                ConnectionCount--;
                return;
            }
    }

    static std::vector<uint8_t> Queue(const ConnectionRecord *r)
    {
        const uint8_t *q = (const uint8_t *)r->sendQueue;
        return std::vector<uint8_t>(q, q + r->sendUsed);
    }

    // Removes and counts the window's waiting messages of one kind.
    static int Take(HWND window, UINT msg, std::vector<MSG> *taken = nullptr)
    {
        int n = 0;
        MSG m;
        while (n < 100 && PeekMessageA(&m, window, msg, msg, PM_REMOVE)) {
            if (taken)
                taken->push_back(m);
            n++;
        }
        return n;
    }

    // Frees the blocks of posted connection requests and drops the rest.
    static void DrainAll()
    {
        MSG m;
        for (int i = 0; i < 1000 && PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE); i++)
            if (m.message == UM_CONNECTREQUEST || m.message == UM_STARTCONFERENCE) {
                void *block = (void *)m.lParam;
                FreeGlobalMem(&block);
            }
    }

    // Hands one record to the dispatcher as the chat window would.
    BOOL Dispatch(ConnectionRecord *r, const uint8_t *record, size_t size)
    {
        return DispatchInbandRecord(r->window, r, record, (uint32_t)size);
    }

    std::vector<ConnectionRecord *> records;
    SettingsBlock *settings = nullptr;
    UserRecord *user = nullptr;
};

// Ends the first dialog or message box of this thread that shows up while
// a modal loop runs: the tests answer the questions the code asks.
struct DialogAnswer {
    int control; // a button to check first, or 0
    int command; // the command sent to the dialog
    int seen;
};
inline DialogAnswer *PendingAnswer;

inline BOOL CALLBACK AnswerEnum(HWND window, LPARAM)
{
    char cls[16];
    GetClassNameA(window, cls, sizeof(cls));
    if (lstrcmpA(cls, "#32770") != 0 || !IsWindowVisible(window))
        return TRUE;
    DialogAnswer *a = PendingAnswer;
    if (a->control)
        CheckDlgButton(window, a->control, BST_CHECKED);
    a->seen++;
    PostMessageA(window, WM_COMMAND, a->command, 0);
    return FALSE;
}

inline void CALLBACK AnswerTimer(HWND, UINT, UINT_PTR, DWORD)
{
    if (PendingAnswer && !PendingAnswer->seen)
        EnumThreadWindows(GetCurrentThreadId(), AnswerEnum, 0);
}

// Arms the answer for the next modal loop; the timer stays until disarmed.
class ScopedAnswer {
public:
    ScopedAnswer(int control, int command) : answer_{control, command, 0}
    {
        PendingAnswer = &answer_;
        timer_ = SetTimer(nullptr, 0, 50, AnswerTimer);
    }
    ~ScopedAnswer()
    {
        KillTimer(nullptr, timer_);
        PendingAnswer = nullptr;
    }
    int seen() const { return answer_.seen; }

private:
    DialogAnswer answer_;
    UINT_PTR timer_;
};

} // namespace stream_test
