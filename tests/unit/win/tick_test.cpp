#include "base/core/settings_core.h"
#include "base/globals.h"
#include "base/helpers.h"
#include "base/network.h"
#include "base/request_lists.h"
#include "base/settings.h"
#include "base/tick_steps.h"
#include "base/user.h"
#include "chat/command_port.h"
#include "chat/connection.h"
#include "directory/identity.h"
#include "shell/mainwnd.h"
#include "shell/tick.h"
#include "shell_records.h"

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace {

// A request dialog counted down by ticks that the test injects: the dialog
// procedure runs one tick per posted message, so the count is exact and
// nothing waits for a real second.
const UINT kInjectTick = WM_APP + 1;
const int kMaxTicks = 200;

struct TickRun {
    PendingDialog *entry;
    int ticks;           // ticks run until the dialog ended
    PendingDialog *other; // a second entry, counted down meanwhile
};

INT_PTR CALLBACK TickDialogProc(HWND dialog, UINT msg, WPARAM, LPARAM lParam)
{
    TickRun *run = (TickRun *)GetWindowLongPtrA(dialog, DWLP_USER);
    switch (msg) {
    case WM_INITDIALOG:
        SetWindowLongPtrA(dialog, DWLP_USER, lParam);
        ((TickRun *)lParam)->entry->dialog = dialog;
        PostMessageA(dialog, kInjectTick, 0, 0);
        return TRUE;
    case kInjectTick:
        if (!run)
            return TRUE;
        run->ticks++;
        CountDownRequestDialogs();
        if (run->ticks < kMaxTicks)
            PostMessageA(dialog, kInjectTick, 0, 0);
        else
            EndDialog(dialog, 99); // never declined: give up
        return TRUE;
    }
    return FALSE;
}

// An empty modal dialog template (aligned as the system requires).
struct EmptyTemplate {
    DLGTEMPLATE t;
    WORD menu, cls, title;
};

INT_PTR RunRequestDialog(TickRun *run)
{
    alignas(4) EmptyTemplate tpl = {};
    tpl.t.style = WS_POPUP | WS_CAPTION;
    tpl.t.cx = 50;
    tpl.t.cy = 20;
    return DialogBoxIndirectParamA(GetModuleHandleA(nullptr), &tpl.t, nullptr, TickDialogProc, (LPARAM)run);
}

class Tick : public ShellRecords {
protected:
    void TearDown() override
    {
        while (PendingRequestList)
            FreePendingRequest(PendingRequestList, 1, 1);
        CloseRefusedSockets();
        ShellRecords::TearDown();
    }
};

TEST_F(Tick, RequestDialogsAreDeclinedOnTheTickOfTheirTimeOut)
{
    struct Case {
        PendingDialog **list;
        uint32_t kind;
        uint16_t timeout;
    } cases[] = {
        {&ChatRequestList, PENDING_CHAT, CHAT_REQUEST_TICKS},
        {&CruiseRequestList, PENDING_OTHER, OTHER_REQUEST_TICKS},
        {&FileRequestList, PENDING_OTHER, OTHER_REQUEST_TICKS},
        {&VoiceRequestList, PENDING_OTHER, OTHER_REQUEST_TICKS},
        {&PrivateRequestList, PENDING_OTHER, OTHER_REQUEST_TICKS},
    };
    for (const Case &c : cases) {
        TickRun run = {};
        run.entry = AddPendingDialog(c.list, c.kind, c.timeout, nullptr, INVALID_SOCKET);
        ASSERT_NE(nullptr, run.entry);
        EXPECT_EQ(0, RunRequestDialog(&run)) << "declined as the user's No";
        EXPECT_EQ(c.timeout, run.ticks);
        EXPECT_EQ(1, CountPendingDialogs(*c.list)); // the owner removes it
        RemovePendingDialog(c.list, &run.entry);
        EXPECT_EQ(nullptr, run.entry);
        EXPECT_EQ(0, CountPendingDialogs(*c.list));
    }
}

TEST_F(Tick, AnEntryWithoutItsDialogYetIsCountedButEndsNothing)
{
    // The outer request's entry keeps counting while another dialog is up.
    PendingDialog *outer = AddPendingDialog(&ChatRequestList, PENDING_CHAT, 50, nullptr, INVALID_SOCKET);
    TickRun run = {};
    run.entry = AddPendingDialog(&ChatRequestList, PENDING_CHAT, CHAT_REQUEST_TICKS, nullptr, INVALID_SOCKET);
    EXPECT_EQ(0, RunRequestDialog(&run));
    EXPECT_EQ(45, run.ticks);
    EXPECT_EQ(5, outer->countdown);
    RemovePendingDialog(&ChatRequestList, &run.entry);
    RemovePendingDialog(&ChatRequestList, &outer);
    EXPECT_EQ(nullptr, ChatRequestList);
}

SOCKET NewSocket()
{
    return socket(AF_INET, SOCK_STREAM, 0);
}

bool IsOpen(SOCKET s)
{
    int type = 0, len = sizeof(type);
    return getsockopt(s, SOL_SOCKET, SO_TYPE, (char *)&type, &len) == 0;
}

TEST_F(Tick, UnfinishedCommandPortRequestsAreDroppedAfter45Ticks)
{
    PendingRequest *entry = (PendingRequest *)AllocGlobalMem(sizeof(PendingRequest));
    entry->socket = NewSocket();
    entry->body = (uint8_t *)AllocGlobalMem(16);
    SOCKET s = entry->socket;
    PendingRequestList = entry;
    for (int tick = 1; tick <= 45; tick++)
        MainOnTimer(window, 1);
    ASSERT_EQ(entry, PendingRequestList);
    EXPECT_TRUE(IsOpen(s));
    MainOnTimer(window, 1);
    EXPECT_EQ(nullptr, PendingRequestList);
    EXPECT_FALSE(IsOpen(s));
}

TEST_F(Tick, RefusedCallersAreClosedAfterTheirGraceAndTheListIsCapped)
{
    SOCKET first = NewSocket();
    LingerRefusedSocket(first);
    for (int tick = 1; tick <= kRefusedGraceTicks; tick++)
        MainOnTimer(window, 1);
    EXPECT_TRUE(IsOpen(first));
    MainOnTimer(window, 1);
    EXPECT_FALSE(IsOpen(first));
    EXPECT_EQ(0, RefusedSocketCount());

    std::vector<SOCKET> many;
    for (int i = 0; i < kMaxRefusedSockets + 1; i++) {
        many.push_back(NewSocket());
        LingerRefusedSocket(many.back());
    }
    EXPECT_EQ(kMaxRefusedSockets, RefusedSocketCount());
    EXPECT_FALSE(IsOpen(many[0])); // the oldest made room
    EXPECT_TRUE(IsOpen(many.back()));
    EXPECT_TRUE(ForgetRefusedSocket(many.back()));
    EXPECT_FALSE(ForgetRefusedSocket(many.back()));
    closesocket(many.back());
}

TEST_F(Tick, ALostCommandSocketIsOpenedAgainOnThe31stTick)
{
    // Only when the port is free here: a failure would show its box.
    SOCKET probe = INVALID_SOCKET;
    if (CreateBoundSocket(&probe, SOCK_STREAM, htonl(INADDR_ANY), htons(COMMAND_PORT)))
        GTEST_SKIP() << "port " << COMMAND_PORT << " is in use";
    closesocket(probe);

    // As after the system closed it: no socket, but start-up is over.
    CommandSocket = INVALID_SOCKET;
    CommandPortWanted = true;
    for (int tick = 1; tick <= 30; tick++)
        MainOnTimer(window, 1);
    EXPECT_EQ(INVALID_SOCKET, CommandSocket);
    MainOnTimer(window, 1);
    EXPECT_NE(INVALID_SOCKET, CommandSocket);
    int listening = 0, len = sizeof(listening);
    EXPECT_EQ(0, getsockopt(CommandSocket, SOL_SOCKET, SO_ACCEPTCONN, (char *)&listening, &len));
    EXPECT_NE(0, listening);

    // Once shutdown has begun the check does nothing.
    CommandPortWanted = false;
    HardCloseSocketVar(&CommandSocket);
    for (int tick = 1; tick <= 62; tick++)
        MainOnTimer(window, 1);
    EXPECT_EQ(INVALID_SOCKET, CommandSocket);
}

// What the steps a test registers saw: each second, which step ran, with
// which window and timer id, and how far the request dialogs had been
// counted down by then.  The steps stay registered for the rest of the
// process, so they record only while a test looks.
struct StepSeen {
    int step;
    HWND window;
    UINT_PTR timerId;
    uint16_t countdown;
};
std::vector<StepSeen> *Seen;
PendingDialog *SeenEntry;

void RecordStep(int step, HWND window, UINT_PTR timerId)
{
    if (Seen)
        Seen->push_back({step, window, timerId, SeenEntry ? SeenEntry->countdown : (uint16_t)0});
}
void FirstStep(HWND window, UINT_PTR timerId) { RecordStep(1, window, timerId); }
void SecondStep(HWND window, UINT_PTR timerId) { RecordStep(2, window, timerId); }

TEST_F(Tick, RegisteredStepsRunEachSecondInTheirOrderAfterTheRequestDialogs)
{
    RegisterTickStep(FirstStep);
    RegisterTickStep(SecondStep);
    RegisterTickStep(FirstStep); // a second registration changes nothing
    RegisterTickStep(nullptr);
    std::vector<StepSeen> seen;
    Seen = &seen;
    SeenEntry = AddPendingDialog(&ChatRequestList, PENDING_CHAT, 10, nullptr, INVALID_SOCKET);
    MainOnTimer(window, 7);
    MainOnTimer(window, 7);
    Seen = nullptr;
    RemovePendingDialog(&ChatRequestList, &SeenEntry);
    ASSERT_EQ(4u, seen.size());
    const int steps[] = {1, 2, 1, 2};
    const uint16_t counted[] = {9, 9, 8, 8};
    for (size_t i = 0; i < seen.size(); i++) {
        EXPECT_EQ(steps[i], seen[i].step) << i;
        EXPECT_EQ(window, seen[i].window) << i;
        EXPECT_EQ(7u, seen[i].timerId) << i;
        EXPECT_EQ(counted[i], seen[i].countdown) << i;
    }
}

// Every worker window that counts time itself gets one posted tick a
// second with the main timer's id, the subsystems taking their turns in
// their order: the chat connections, then the registration workers.
TEST_F(Tick, WorkersGetOneTickASecondInTheSubsystemsOrder)
{
    HWND chat = CreateWindowA("STATIC", "", 0, 0, 0, 1, 1, nullptr, nullptr, AppInstance, nullptr);
    HWND global = CreateWindowA("STATIC", "", 0, 0, 0, 1, 1, nullptr, nullptr, AppInstance, nullptr);
    HWND local = CreateWindowA("STATIC", "", 0, 0, 0, 1, 1, nullptr, nullptr, AppInstance, nullptr);
    ConnectionRecord *record = (ConnectionRecord *)AllocGlobalMem(sizeof(ConnectionRecord));
    ASSERT_NE(nullptr, record);
    record->window = chat;
    ConnectionList = record;
    RegWindowNode globalNode = {nullptr, nullptr, global}, localNode = {nullptr, nullptr, local};
    RegWindowList = &globalNode;
    RegLclWindowList = &localNode;
    MainOnTimer(window, 7);
    MainOnTimer(window, 7);
    ConnectionList = nullptr;
    RegWindowList = RegLclWindowList = nullptr;
    std::vector<HWND> ticked;
    MSG m;
    while (PeekMessageA(&m, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE))
        if (m.wParam == 7)
            ticked.push_back(m.hwnd);
    EXPECT_EQ((std::vector<HWND>{chat, global, local, chat, global, local}), ticked);
    FreeGlobalMem(&record);
    for (HWND w : {chat, global, local})
        DestroyWindow(w);
}

} // namespace
