// The conference window in-process: its children and layout by mode, the
// saved placement, the input line, the relayed tick with the keep-alive and
// the connection time-outs, the join-request dialog's countdown, a host's
// read that shrinks as the conference grows, reads that wait for the
// thread's timers under a flood and are taken up a few at a time, oldest
// first, and all before an arrival or a close, Hear All, the removal of a
// private target and the panes' names and colours.
#include <winsock2.h>
#include <windows.h>

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "base/core/shared.h"
#include "base/globals.h"
#include "base/helpers.h"
#include "base/messages.h"
#include "base/settings.h"
#include "base/user.h"
#include "chat/connection.h"
#include "chat/core/cmdport.h"
#include "chat/text_pane.h"
#include "chat/typing.h"
#include "conference/conference_list.h"
#include "conference/conference_record.h"
#include "conference/conference_ui.h"
#include "conference/core/conf_rules.h"
#include "conference/core/conf_wire.h"
#include "loopback.h"
#include "shell/classes.h"
#include "shell/mainwnd.h"
#include "shell/statusbar.h"
#include "shell_records.h"
#include "test_deadline.h"

namespace {

const char kIni[] = "confwin_test.ini";

std::string TextOf(HWND w)
{
    char buf[512] = "";
    GetWindowTextA(w, buf, sizeof(buf));
    return buf;
}

std::string PaneContent(TextRecord *t)
{
    char buf[2048] = "";
    TextPaneContent(t, buf, sizeof(buf));
    std::string s = buf;
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
        s.pop_back();
    return s;
}

void Pump()
{
    MSG m;
    for (int i = 0; i < 1000 && PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE); i++) {
        TranslateMessage(&m);
        DispatchMessageA(&m);
    }
}

class ConfWindow : public ShellRecords {
protected:
    void SetUp() override
    {
        ShellRecords::SetUp();
        MainWindow = window;
        RegisterWindowClass("MirvakConference", ConferenceWndProc, CS_HREDRAW | CS_VREDRAW, 1, nullptr,
                            (HBRUSH)GetStockObject(WHITE_BRUSH));
        RegisterWindowClass("MirvakConfMod", ConfModWndProc, CS_HREDRAW | CS_VREDRAW, 1, nullptr,
                            (HBRUSH)GetStockObject(WHITE_BRUSH));
        RegisterWindowClass("MirvakConfAud", ConfAudWndProc, CS_HREDRAW | CS_VREDRAW, 1, nullptr,
                            (HBRUSH)GetStockObject(WHITE_BRUSH));
        RegisterWindowClass("MirvakStatus", StatusWndProc, 0, 2, nullptr, (HBRUSH)(COLOR_WINDOW + 1));
        RegisterConfControllerClasses();
        LoadStatusBarResources();
        ChatCharWidth = 8;
        ChatLineHeight = 15;
        RemoteBufferSize = 4096;
        ConnectTimeout = 45;
        ConfAutoConnect = 1;
        char dir[MAX_PATH];
        GetTempPathA(sizeof(dir), dir);
        // One file per test process: ctest runs the tests side by side.
        wsprintfA(Settings->IniPath, "%s%lu%s", dir, GetCurrentProcessId(), kIni);
        DeleteFileA(Settings->IniPath);
        CopyText(LocalUser->user, sizeof(LocalUser->user), "alice");
        CopyText(LocalUser->host, sizeof(LocalUser->host), "a.example");
        CopyText(LocalUser->handle, sizeof(LocalUser->handle), "Alice");
        ConferenceList = nullptr;
        DisplayConference = nullptr;
    }
    void TearDown() override
    {
        while (ConferenceList)
            DestroyWindow(ConferenceList->window);
        Pump();
        if (LocalTextRecord)
            FreeTextRecord(&LocalTextRecord);
        DeleteFileA(Settings->IniPath);
        ShellRecords::TearDown();
    }

    ConferenceRecord *Open(int mode, const char *user = "alice", const char *host = "a.example",
                           const char *handle = "Alice")
    {
        PeerAddress a = {};
        CopyText(a.user, sizeof(a.user), user);
        CopyText(a.host, sizeof(a.host), host);
        CopyText(a.handle, sizeof(a.handle), handle);
        a.address = htonl(0x7F000001);
        EXPECT_EQ(1, OpenConferenceWindow(mode, &a));
        ConferenceRecord *r = ConferenceList;
        while (r && r->next)
            r = r->next;
        return r;
    }

    // A member admitted as the host admits one, without a socket.
    ConfConnectionRecord *AddMember(ConferenceRecord *r, const char *address, uint32_t ip, const char *handle = "")
    {
        ConfJoinRequest req = {};
        req.requestId = ip;
        req.version = 3005;
        CopyText(req.confUser, sizeof(req.confUser), r->confUser);
        CopyText(req.address, sizeof(req.address), address);
        CopyText(req.handle, sizeof(req.handle), handle);
        uint8_t raw[CONF_JOIN_SIZE];
        BuildConfJoinRequest(req, raw);
        sockaddr_in peer = {};
        peer.sin_addr.s_addr = ip;
        EXPECT_EQ(1, AddConfConnection(r->window, raw, &peer, INVALID_SOCKET));
        ConfConnectionRecord *c = r->connections;
        while (c && c->next)
            c = c->next;
        c->state = CONF_STATE_CONNECTED;
        // Admitted: the others were told of it, and will be when it leaves.
        c->announced = 1;
        return c;
    }

    // A window joined to the host l.example, connected without a socket:
    // the test feeds the host's packets.
    ConfConnectionRecord *OpenJoined(ConferenceRecord **joined)
    {
        ConferenceRecord *r = *joined = Open(2, "lounge", "l.example", "");
        MSG start;
        EXPECT_TRUE(PeekMessageA(&start, r->window, UM_STARTCONFERENCE, UM_STARTCONFERENCE, PM_REMOVE));
        PeerAddress *address = (PeerAddress *)start.lParam;
        FreeGlobalMem(&address);
        EXPECT_TRUE(StartConfJoin(r->window, "l.example", htonl(0xC0000263), "lounge"));
        ConfConnectionRecord *host = r->connections;
        if (host)
            host->state = CONF_STATE_CONNECTED;
        return host;
    }

    void Tick(ConferenceRecord *r, int n)
    {
        for (int i = 0; i < n; i++)
            SendMessageA(r->window, WM_TIMER, 1, 0);
    }

    // A hosted conference with two members, the first of them on the
    // host's end of a loopback pair (its member end in *member), the other
    // without a socket, so that what is relayed to it stays in its queue.
    ConferenceRecord *OneOnAPairOneNot(ConfConnectionRecord **paired, ConfConnectionRecord **other, SOCKET *member);
};

TEST_F(ConfWindow, ChildrenFollowTheModeAndTheLayoutTable)
{
    struct Case {
        int mode;
        bool hangup, display, moderator;
    } cases[] = {{1, true, true, true}, {4, true, false, false}, {2, false, false, true}};
    for (const Case &c : cases) {
        ConferenceRecord *r = Open(c.mode);
        ASSERT_NE(nullptr, r);
        EXPECT_EQ("Mirvak [Conference] - Alice", TextOf(r->window));
        EXPECT_EQ(c.hangup, r->hangupButton != nullptr) << c.mode;
        EXPECT_EQ(c.hangup, r->visitorsButton != nullptr) << c.mode;
        EXPECT_EQ(c.display, r->displayButton != nullptr) << c.mode;
        EXPECT_EQ(c.moderator, r->moderatorPane != nullptr) << c.mode;
        ASSERT_TRUE(r->input && r->controllerButton && r->visitorsPane && r->statusBar);
        EXPECT_EQ(ID_CONF_VISITORS_PANE, GetDlgCtrlID(r->visitorsPane));

        RECT want = {0, 0, 800, 600};
        AdjustWindowRect(&want, WS_OVERLAPPEDWINDOW, FALSE);
        SetWindowPos(r->window, nullptr, 0, 0, want.right - want.left, want.bottom - want.top,
                     SWP_NOMOVE | SWP_NOZORDER);
        RECT client;
        GetClientRect(r->window, &client);
        const int w = client.right, h = client.bottom;
        RECT sb;
        GetClientRect(r->statusBar, &sb);
        const int a = h - sb.bottom - 100;
        auto at = [&](HWND child) {
            RECT rc;
            GetWindowRect(child, &rc);
            MapWindowPoints(HWND_DESKTOP, r->window, (POINT *)&rc, 2);
            return rc;
        };
        RECT send = at(r->sendButton);
        EXPECT_EQ(w - 155, send.left);
        EXPECT_EQ(4, send.top);
        EXPECT_EQ(50, send.right - send.left);
        RECT input = at(r->input);
        EXPECT_EQ(w - 165, input.right - input.left);
        RECT aud = at(r->visitorsPane);
        if (c.moderator) {
            RECT mod = at(r->moderatorPane);
            EXPECT_EQ(100, mod.top) << c.mode;
            EXPECT_EQ(a / 3, mod.bottom - mod.top) << c.mode;
            EXPECT_EQ(100 + a / 3, aud.top) << c.mode;
            EXPECT_EQ(a - a / 3, aud.bottom - aud.top) << c.mode;
        } else {
            EXPECT_EQ(100, aud.top) << c.mode;
            EXPECT_EQ(a, aud.bottom - aud.top) << c.mode;
        }
        DestroyWindow(r->window);
        Pump();
    }
    EXPECT_EQ(nullptr, ConferenceList);
    EXPECT_EQ(nullptr, ConfControllerFrame()) << "the last window takes the controller with it";
}

TEST_F(ConfWindow, PlacementNeedsAllFiveFields)
{
    WritePrivateProfileStringA("Mirvak", "CONF_WINDOW", "10 20 300 200", Settings->IniPath);
    ConferenceRecord *r = Open(1);
    RECT rc;
    GetWindowRect(r->window, &rc);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN) / 2, rc.right - rc.left);
    char value[32] = "x";
    GetPrivateProfileStringA("Mirvak", "CONF_WINDOW", "missing", value, sizeof(value), Settings->IniPath);
    EXPECT_STREQ("", value) << "an invalid value is cleared";
    DestroyWindow(r->window);

    WritePrivateProfileStringA("Mirvak", "CONF_WINDOW", "10 20 300 200 1", Settings->IniPath);
    r = Open(1);
    GetWindowRect(r->window, &rc);
    EXPECT_EQ(10, rc.left);
    EXPECT_EQ(20, rc.top);
    EXPECT_EQ(300, rc.right - rc.left);
    EXPECT_EQ(200, rc.bottom - rc.top);
}

TEST_F(ConfWindow, InputLineSendsTheTextBeforeTheFirstBreakAndNothingWhenEmpty)
{
    ConferenceRecord *r = Open(1);
    Pump();
    // Enter on an empty line: nothing is sent and the line stays empty.
    SendMessageA(r->input, WM_CHAR, '\r', 1);
    MSG m;
    EXPECT_FALSE(PeekMessageA(&m, r->window, UM_CONFSENDLINE, UM_CONFSENDLINE, PM_REMOVE));
    EXPECT_EQ("", TextOf(r->input));
    // Text that arrives in one piece, as a macro's does: the part before
    // the break goes, the rest is dropped with the line.
    SendMessageA(r->input, EM_REPLACESEL, FALSE, (LPARAM) "hello\r\nand the rest");
    ASSERT_TRUE(PeekMessageA(&m, r->window, UM_CONFSENDLINE, UM_CONFSENDLINE, PM_REMOVE));
    char *block = (char *)m.lParam;
    EXPECT_STREQ("hello", block);
    FreeGlobalMem(&block);
    EXPECT_EQ("", TextOf(r->input));
    // Typing without a break sends nothing yet.
    for (char ch : std::string("typing"))
        SendMessageA(r->input, WM_CHAR, (WPARAM)(uint8_t)ch, 1);
    EXPECT_FALSE(PeekMessageA(&m, r->window, UM_CONFSENDLINE, UM_CONFSENDLINE, PM_REMOVE));
    EXPECT_EQ("typing", TextOf(r->input));
}

TEST_F(ConfWindow, SilentConnectionsAreQueriedThenDroppedOnePerTick)
{
    ConferenceRecord *r = Open(1);
    ConfConnectionRecord *c[3] = {AddMember(r, "b@b.example", htonl(0x0A000002)),
                                  AddMember(r, "c@c.example", htonl(0x0A000003)),
                                  AddMember(r, "d@d.example", htonl(0x0A000004))};
    Tick(r, 150);
    for (ConfConnectionRecord *x : c)
        EXPECT_EQ(0u, x->queued);
    Tick(r, 1);
    for (ConfConnectionRecord *x : c) {
        ASSERT_EQ(8u, x->queued);
        EXPECT_EQ(0, std::memcmp(x->sendQueue, "QCON", 4));
        EXPECT_TRUE(x->state & CONF_STATE_QUERY_OUT);
    }
    // One answers: any byte clears its query.
    uint8_t answer[8];
    BuildConfHeader("QAFR", answer);
    for (uint8_t b : answer)
        CollectConfPacket(r->window, b, c[1]);
    Tick(r, 150);
    EXPECT_EQ(3, r->connectionCount);
    Tick(r, 1);
    EXPECT_EQ(2, r->connectionCount);
    EXPECT_EQ("Timeout waiting for Mirvak at remote host b.example to respond.", TextOf(r->statusBar));
    Tick(r, 1);
    EXPECT_EQ(1, r->connectionCount);
    EXPECT_EQ(c[1], r->connections) << "the one that answered stays";
}

TEST_F(ConfWindow, AJoinThatNeverConnectsTimesOutAndTheWindowStays)
{
    ConferenceRecord *r = Open(2, "lounge", "l.example", "");
    // The window's own start of the join waits in its queue: run it.
    MSG m;
    ASSERT_TRUE(PeekMessageA(&m, r->window, UM_STARTCONFERENCE, UM_STARTCONFERENCE, PM_REMOVE));
    PeerAddress *address = (PeerAddress *)m.lParam;
    FreeGlobalMem(&address);
    ASSERT_EQ(1, StartConfJoin(r->window, "l.example", htonl(0xC0000263), "lounge"));
    ASSERT_NE(nullptr, r->connections);
    EXPECT_EQ(CONF_STATE_CONNECTING, r->connections->state);
    Tick(r, 45);
    EXPECT_NE(nullptr, r->connections);
    Tick(r, 1);
    EXPECT_EQ(nullptr, r->connections);
    EXPECT_EQ("Timeout waiting for connection to remote host l.example.", TextOf(r->statusBar));
    EXPECT_EQ("Moderator (Disconnected)", TextOf(r->moderatorPane));
    EXPECT_TRUE(IsWindow(r->window));
}

TEST_F(ConfWindow, AnUnansweredJoinDialogEndsAsNoAndLeavesNoEntry)
{
    ConferenceRecord *r = Open(1);
    ConfJoinRequest req = {};
    CopyText(req.confUser, sizeof(req.confUser), "alice");
    CopyText(req.address, sizeof(req.address), "zed@z.example");
    uint8_t raw[CONF_JOIN_SIZE];
    BuildConfJoinRequest(req, raw);
    // The dialog's own loop delivers the ticks that are waiting.
    for (int i = 0; i < 50; i++)
        PostMessageA(r->window, WM_TIMER, 1, 0);
    EXPECT_EQ(0, AskConferenceJoin(r->window, raw, INVALID_SOCKET));
    EXPECT_EQ(nullptr, r->joinDialogs);
}

TEST_F(ConfWindow, HearAllMarksEveryPersonAndTheButtonFollows)
{
    ConferenceRecord *r = Open(4);
    AddMember(r, "b@b.example", htonl(0x0A000002));
    AddMember(r, "c@c.example", htonl(0x0A000003));
    SendMessageA(r->window, WM_COMMAND, MAKEWPARAM(0, BN_CLICKED), (LPARAM)r->hearButton);
    for (ConfPersonEntry *p = r->persons; p; p = p->next)
        EXPECT_TRUE(p->flags & PERSON_HEAR);
    EXPECT_EQ("Hear Off", TextOf(r->hearButton));
    ConfConnectionRecord *later = AddMember(r, "d@d.example", htonl(0x0A000004));
    EXPECT_TRUE(later->person->flags & PERSON_HEAR) << "a newcomer is heard while Hear All is on";
    SendMessageA(r->window, WM_COMMAND, MAKEWPARAM(0, BN_CLICKED), (LPARAM)r->hearButton);
    for (ConfPersonEntry *p = r->persons; p; p = p->next)
        EXPECT_FALSE(p->flags & PERSON_HEAR);
    EXPECT_EQ("Hear All", TextOf(r->hearButton));
}

TEST_F(ConfWindow, ThePrivateTargetLeavingEndsPrivateModeSafely)
{
    ConferenceRecord *r = Open(1);
    ConfConnectionRecord *b = AddMember(r, "b@b.example", htonl(0x0A000002), "Bee");
    ConfConnectionRecord *c = AddMember(r, "nohandle", htonl(0x0A000003));
    EXPECT_STREQ("Bee", b->person->displayName);
    EXPECT_STREQ("nohandle", c->user);
    EXPECT_STREQ("nohandle", c->host);
    EXPECT_STREQ("nohandle@nohandle", c->person->displayName);
    b->person->flags = PERSON_PRIVATE;
    r->privateTarget = b;
    RemoveConfConnection(r->window, b);
    EXPECT_EQ(nullptr, r->privateTarget);
    EXPECT_EQ("Conference mode has changed due to closure of connection to Private or Select individual.",
              TextOf(r->statusBar));
    // The others were told: a CRMV waits in the remaining member's queue.
    ASSERT_EQ(CONF_MEMBER_SIZE, c->queued);
    EXPECT_EQ(0, std::memcmp(c->sendQueue, "CRMV", 4));
    // A line of the host now goes to everyone.
    char *line = (char *)AllocGlobalMem(1024);
    lstrcpyA(line, "to all");
    SendMessageA(r->window, UM_CONFSENDLINE, 0, (LPARAM)line);
    EXPECT_EQ(0, std::memcmp(c->sendQueue + CONF_MEMBER_SIZE, "CDAT", 4));
}

TEST_F(ConfWindow, PanesNameTheSpeakerAndKeepTheirBaseColour)
{
    const uint8_t red = 0x09;
    LocalTextRecord = AllocTextRecord(1024, red);
    ASSERT_NE(nullptr, LocalTextRecord);
    ConferenceRecord *r = Open(4, "alice", "a.example", "Fourteen_chars");
    EXPECT_EQ(red, TextBaseColor(&r->visitorsText));
    SendMessageA(r->window, WM_COMMAND, MAKEWPARAM(0, BN_CLICKED), (LPARAM)r->eraseButton);
    EXPECT_EQ(red, TextBaseColor(&r->visitorsText)) << "erasing keeps the colour it started in";
    char *line = (char *)AllocGlobalMem(1024);
    lstrcpyA(line, "hello");
    SendMessageA(r->window, UM_CONFSENDLINE, 0, (LPARAM)line);
    Pump();
    EXPECT_EQ("Fourteen_c> hello", PaneContent(&r->visitorsText));
    PostConfLine(r->visitorsPane, 0x0C, "Bob> a\bb", 8);
    Pump();
    EXPECT_EQ("Fourteen_c> hello\r\nBob> a\bb", PaneContent(&r->visitorsText));
    SendMessageA(r->window, WM_COMMAND, MAKEWPARAM(0, BN_CLICKED), (LPARAM)r->eraseButton);
    EXPECT_EQ("", PaneContent(&r->visitorsText));
    EXPECT_EQ(r->visitorsText.colour, TextBaseColor(&r->visitorsText));
}

} // namespace

namespace {

void Feed(ConferenceRecord *r, ConfConnectionRecord *c, const uint8_t *p, size_t n)
{
    for (size_t i = 0; i < n; i++)
        CollectConfPacket(r->window, p[i], c);
}

TEST_F(ConfWindow, AJoinedWindowTakesTheHostsAnnouncementsWithinLimits)
{
    ConferenceRecord *r;
    ConfConnectionRecord *host = OpenJoined(&r);
    ASSERT_NE(nullptr, host);

    uint8_t info[CONF_HOST_INFO_SIZE];
    ConfIdentityFields me = {0, "Lounge", "lounge", "l.example", 0x0C};
    BuildConfHostInfo(true, me, 3005, info);
    Feed(r, host, info, sizeof(info));
    EXPECT_EQ(nullptr, r->moderatorPane) << "an unmoderated host takes the Moderator pane away";
    EXPECT_TRUE(r->mode & CONF_HOST_IS_UNMODERATED);
    ASSERT_NE(nullptr, r->persons);
    EXPECT_EQ(host, r->persons->record) << "the host is listed first";
    EXPECT_EQ(0x0C, host->colour);
    EXPECT_EQ("Mirvak [Conference] - Lounge", TextOf(r->window));

    // A host that announces more members than a conference can hold is
    // not followed past that number.
    for (uint32_t i = 0; i < 80; i++) {
        uint8_t add[CONF_MEMBER_SIZE];
        ConfIdentityFields m = {htonl(0x0A000100 + i), "", "m", "m.example", 3};
        BuildConfMember("CADD", m, add);
        Feed(r, host, add, sizeof(add));
    }
    int members = 0;
    for (ConfMemberRecord *m = r->members; m; m = m->next)
        members++;
    EXPECT_EQ((int)CONF_MAX_CONNECTIONS, members);
    EXPECT_EQ(3, r->members->colour);

    // A member leaves; a line of a member no longer listed is dropped.
    uint8_t rmv[CONF_MEMBER_SIZE];
    ConfIdentityFields gone = {htonl(0x0A000100), "", "m", "m.example", 0};
    BuildConfMember("CRMV", gone, rmv);
    Feed(r, host, rmv, sizeof(rmv));
    EXPECT_EQ(htonl(0x0A000101), r->members->memberId);
    uint8_t line[64];
    size_t n = BuildConfLine("CDAT", htonl(0x0A000100), "ghost", 5, line, sizeof(line));
    Feed(r, host, line, n);
    n = BuildConfLine("CDAT", 0, "from the host", 13, line, sizeof(line));
    Feed(r, host, line, n);
    Pump();
    EXPECT_EQ("Lounge> from the host", PaneContent(&r->visitorsText));
}

TEST_F(ConfWindow, TheLogKeepsTheModeratorsNameThatThePaneLeavesOut)
{
    ConferenceRecord *r = Open(1, "alice", "a.example", "");
    char path[MAX_PATH];
    GetTempPathA(sizeof(path), path);
    wsprintfA(path + lstrlenA(path), "confwin_test_%lu.log", GetCurrentProcessId());
    r->logFile = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, r->logFile);
    char *line = (char *)AllocGlobalMem(1024);
    lstrcpyA(line, "order please");
    SendMessageA(r->window, UM_CONFSENDLINE, 0, (LPARAM)line);
    Pump();
    PostConfLine(r->visitorsPane, 2, "Bob> hi", 7);
    Pump();
    EXPECT_EQ("order please", PaneContent(&r->moderatorText));
    CloseConfLog(r->window);
    EXPECT_EQ(nullptr, r->logFile);
    char text[256] = "";
    HANDLE f = CreateFileA(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    DWORD got = 0;
    ReadFile(f, text, sizeof(text) - 1, &got, nullptr);
    CloseHandle(f);
    DeleteFileA(path);
    EXPECT_STREQ("alice@a.ex> order please\r\nBob> hi\r\n", text);
}

} // namespace

namespace {

// A joining connection whose socket is one end of a loopback pair, the
// request already sent: the test plays the host on the other end.
struct JoinPair {
    SOCKET host = INVALID_SOCKET;
    ConfConnectionRecord *c = nullptr;
};

JoinPair PairJoin(ConferenceRecord *r)
{
    JoinPair p;
    MSG start;
    if (PeekMessageA(&start, r->window, UM_STARTCONFERENCE, UM_STARTCONFERENCE, PM_REMOVE)) {
        PeerAddress *address = (PeerAddress *)start.lParam;
        FreeGlobalMem(&address);
    }
    if (!StartConfJoin(r->window, "h.example", htonl(0x7F000001), "lounge"))
        return p;
    p.c = r->connections;
    HardCloseSocketVar(&p.c->socket);
    SOCKET member = LoopbackPair(&p.host);
    p.c->socket = member;
    p.c->state = CONF_STATE_JOIN_SENT;
    WSAAsyncSelect(member, r->window, UM_SOCKETEVENT, FD_READ);
    return p;
}

bool PumpUntil(bool (*done)(ConferenceRecord *), ConferenceRecord *r)
{
    for (DWORD start = GetTickCount(); GetTickCount() - start < StretchedMs(2000);) {
        Pump();
        if (done(r))
            return true;
        Sleep(10);
    }
    return false;
}

TEST_F(ConfWindow, RefusalsOfTheHostAreNamedOnTheStatusLine)
{
    struct Case {
        uint32_t reason;
        const char *status;
    } cases[] = {
        {12, "Requested user is not logged into Mirvak at remote host h.example."},
        {22, "Maximum usage reached for conference lounge@h.example."},
        {25, "Requested conference server at remote host h.example is not running."},
        {24, "Requested user at remote host h.example unable to add you to Mirvak conference."},
        {23, "lounge@h.example Mirvak Conference did not answer."},
    };
    for (const Case &k : cases) {
        ConferenceRecord *r = Open(2, "lounge", "h.example", "");
        JoinPair p = PairJoin(r);
        ASSERT_NE(nullptr, p.c);
        uint8_t nack[12];
        BuildNackReply(nack, p.c->requestId, k.reason);
        // The reply in two pieces: the reader waits for the rest.
        send(p.host, (const char *)nack, 7, 0);
        Pump();
        Sleep(50);
        send(p.host, (const char *)nack + 7, 5, 0);
        EXPECT_TRUE(PumpUntil([](ConferenceRecord *x) { return x->connections == nullptr; }, r)) << k.reason;
        EXPECT_EQ(k.status, TextOf(r->statusBar));
        closesocket(p.host);
        DestroyWindow(r->window);
        Pump();
    }
}

TEST_F(ConfWindow, AReplyWithAnotherIdIsBadAndTheJoinWaitsForItsTimeout)
{
    ConferenceRecord *r = Open(2, "lounge", "h.example", "");
    JoinPair p = PairJoin(r);
    ASSERT_NE(nullptr, p.c);
    uint8_t port[10];
    BuildPortReply(port, p.c->requestId ^ 1, 0);
    send(p.host, (const char *)port, sizeof(port), 0);
    EXPECT_TRUE(PumpUntil([](ConferenceRecord *x) {
        char text[128] = "";
        GetWindowTextA(x->statusBar, text, sizeof(text));
        return std::strcmp(text, "Bad CONF port packet received.") == 0;
    }, r));
    ASSERT_EQ(p.c, r->connections);
    EXPECT_EQ(CONF_STATE_JOIN_SENT, p.c->state);
    Tick(r, 46);
    EXPECT_EQ(nullptr, r->connections);
    EXPECT_EQ("Timeout waiting for Mirvak at remote host h.example to respond.", TextOf(r->statusBar));
    closesocket(p.host);
}

} // namespace

namespace {

TEST_F(ConfWindow, AFullQueueMissesTheWholeLineAndNeverHalfOfIt)
{
    ConferenceRecord *r = Open(1);
    ConfConnectionRecord *c = AddMember(r, "b@b.example", htonl(0x0A000002));
    const std::string longest(1023, 'x');
    struct Case {
        uint32_t queuedBefore;
        bool taken;
    } cases[] = {{CONF_HOST_LINE_ROOM - 1038, true}, {CONF_HOST_LINE_ROOM - 1037, false}, {0, true}};
    for (const Case &k : cases) {
        c->queued = k.queuedBefore;
        ConfHostSend(r->window, longest.c_str(), (uint32_t)longest.size(), nullptr, nullptr, 0);
        EXPECT_EQ(k.queuedBefore + (k.taken ? 1035u : 0u), c->queued) << k.queuedBefore;
        if (k.taken) {
            const uint8_t *p = c->sendQueue + k.queuedBefore;
            EXPECT_EQ(0, std::memcmp(p, "CDAT", 4));
            EXPECT_EQ(1035u, (uint32_t)p[4] | (uint32_t)p[5] << 8);
        }
    }
    MSG m;
    int kicks = 0;
    while (PeekMessageA(&m, r->window, UM_SOCKETEVENT, UM_SOCKETEVENT, PM_REMOVE))
        kicks++;
    EXPECT_EQ(0, kicks) << "a connection without a socket is never kicked";
}

TEST_F(ConfWindow, OneWriteKickWaitsPerSocketNotPerWindow)
{
    ConferenceRecord *r = Open(1);
    ConfConnectionRecord *a = AddMember(r, "a@a.example", htonl(0x0A000002));
    ConfConnectionRecord *b = AddMember(r, "b@b.example", htonl(0x0A000003));
    a->socket = socket(AF_INET, SOCK_STREAM, 0);
    b->socket = socket(AF_INET, SOCK_STREAM, 0);
    uint8_t query[CONF_HEADER_SIZE];
    BuildConfHeader("QCON", query);
    QueueConfPacket(r->window, a, query, sizeof(query));
    QueueConfPacket(r->window, a, query, sizeof(query));
    QueueConfPacket(r->window, b, query, sizeof(query));
    std::vector<SOCKET> kicked;
    MSG m;
    while (kicked.size() < 10 && PeekMessageA(&m, r->window, UM_SOCKETEVENT, UM_SOCKETEVENT, PM_REMOVE)) {
        EXPECT_EQ(FD_WRITE, WSAGETSELECTEVENT(m.lParam));
        kicked.push_back((SOCKET)m.wParam);
    }
    ASSERT_EQ(2u, kicked.size()) << "a's second packet rides on its first kick; b gets its own";
    EXPECT_EQ(a->socket, kicked[0]);
    EXPECT_EQ(b->socket, kicked[1]);
}

// A member connection whose socket is the host's end of a loopback pair;
// the test reads as the member on the other end.
SOCKET PairMember(ConferenceRecord *r, ConfConnectionRecord *c, int memberReceiveBuffer = 0)
{
    SOCKET member = LoopbackPair(&c->socket, memberReceiveBuffer);
    WSAAsyncSelect(c->socket, r->window, UM_SOCKETEVENT, FD_READ | FD_WRITE | FD_CLOSE);
    // The first write notification says the socket can take data.
    Pump();
    return member;
}

// As PairMember, with a kilobyte of buffer at either end: a member that
// reads slowly soon leaves the host's queue holding what it has not read.
SOCKET SlowPairMember(ConferenceRecord *r, ConfConnectionRecord *c)
{
    SOCKET member = PairMember(r, c, 1024);
    int small = 1024;
    setsockopt(c->socket, SOL_SOCKET, SO_SNDBUF, (const char *)&small, sizeof(small));
    return member;
}

// What a member reads within the deadline, until it has want bytes.
std::string ReadAsMember(SOCKET member, size_t want)
{
    std::string got;
    u_long nonBlocking = 1;
    ioctlsocket(member, FIONBIO, &nonBlocking);
    for (DWORD start = GetTickCount(); got.size() < want && GetTickCount() - start < StretchedMs(5000);) {
        Pump();
        char buf[4096];
        int n = recv(member, buf, sizeof(buf), 0);
        if (n > 0)
            got.append(buf, (size_t)n);
        else
            Sleep(5);
    }
    return got;
}

ConferenceRecord *ConfWindow::OneOnAPairOneNot(ConfConnectionRecord **paired, ConfConnectionRecord **other,
                                               SOCKET *member)
{
    ConferenceRecord *r = Open(1);
    *paired = AddMember(r, "s@s.example", htonl(0x0A000002));
    *other = AddMember(r, "o@o.example", htonl(0x0A000003));
    *member = PairMember(r, *paired);
    return r;
}

// Pumps messages until done() holds or the deadline passes.
template <typename Done> bool PumpUntilDone(Done done)
{
    for (DWORD start = GetTickCount(); !done() && GetTickCount() - start < StretchedMs(5000);)
        Pump();
    return done();
}

TEST_F(ConfWindow, ARelayWritesEachMemberOnceAndPostsNoMessage)
{
    ConferenceRecord *r = Open(1);
    ConfConnectionRecord *a = AddMember(r, "a@a.example", htonl(0x0A000002));
    ConfConnectionRecord *b = AddMember(r, "b@b.example", htonl(0x0A000003));
    SOCKET ma = PairMember(r, a), mb = PairMember(r, b);
    ConfHostSend(r->window, "to all", 6, nullptr, nullptr, 0);
    EXPECT_EQ(0u, a->queued) << "sent at once";
    EXPECT_EQ(0u, b->queued);
    MSG m;
    EXPECT_FALSE(PeekMessageA(&m, r->window, UM_SOCKETEVENT, UM_SOCKETEVENT, PM_NOREMOVE))
        << "no write notification of our own per member";
    uint8_t expected[CONF_LINE_HEADER + 6];
    BuildConfLine("CDAT", 0, "to all", 6, expected, sizeof(expected));
    for (SOCKET member : {ma, mb})
        EXPECT_EQ(std::string((const char *)expected, sizeof(expected)), ReadAsMember(member, sizeof(expected)));
    closesocket(ma);
    closesocket(mb);
}

TEST_F(ConfWindow, AQueueThatWouldBlockGoesOnAtTheWriteNotificationInOrder)
{
    ConferenceRecord *r = Open(1);
    ConfConnectionRecord *c = AddMember(r, "s@s.example", htonl(0x0A000002));
    SOCKET member = SlowPairMember(r, c);
    // Lines until the socket takes no more and the queue holds the rest
    // (far below the room for lines: none is dropped).
    std::string expected;
    for (int i = 0; i < 5000 && !(c->state & CONF_STATE_WRITE_BLOCKED); i++) {
        std::string text(1000, (char)('a' + i % 26));
        uint8_t line[CONF_LINE_HEADER + 1000];
        ASSERT_EQ(sizeof(line), BuildConfLine("CDAT", 0, text.data(), 1000, line, sizeof(line)));
        ConfHostSend(r->window, text.data(), 1000, nullptr, nullptr, 0);
        expected.append((const char *)line, sizeof(line));
    }
    ASSERT_TRUE(c->state & CONF_STATE_WRITE_BLOCKED);
    ASSERT_NE(0u, c->queued);
    // The member reads; the write notifications carry the queue out whole.
    std::string got = ReadAsMember(member, expected.size());
    EXPECT_EQ(expected.size(), got.size());
    EXPECT_TRUE(got == expected) << "the lines arrive whole and in order";
    EXPECT_EQ(0u, c->queued);
    EXPECT_FALSE(c->state & CONF_STATE_WRITE_BLOCKED);
    closesocket(member);
}

} // namespace

namespace {

struct QueuedPacket {
    std::string word;
    uint32_t length;
    uint32_t id; // as it travels
    std::string text;
};

std::vector<QueuedPacket> QueuedPackets(const ConfConnectionRecord *c)
{
    std::vector<QueuedPacket> out;
    uint32_t at = 0;
    while (at + CONF_HEADER_SIZE <= c->queued) {
        const uint8_t *p = c->sendQueue + at;
        QueuedPacket q;
        q.word.assign((const char *)p, 4);
        q.length = (uint32_t)p[4] | (uint32_t)p[5] << 8 | (uint32_t)p[6] << 16 | (uint32_t)p[7] << 24;
        if (q.length < CONF_HEADER_SIZE || at + q.length > c->queued)
            break;
        q.id = 0;
        if (q.length >= 12)
            std::memcpy(&q.id, p + 8, 4);
        if (q.word == "CWEL" || q.word == "CDAT")
            q.text.assign((const char *)p + 12, q.length - 12);
        out.push_back(q);
        at += q.length;
    }
    EXPECT_EQ(c->queued, at) << "the queue holds whole packets only";
    return out;
}

// The words of the whole packets a member reads within the deadline, until
// one is want.
std::vector<std::string> ReadWordsUntil(SOCKET member, const char *want)
{
    std::vector<std::string> words;
    std::string got;
    u_long nonBlocking = 1;
    ioctlsocket(member, FIONBIO, &nonBlocking);
    for (DWORD start = GetTickCount(); GetTickCount() - start < StretchedMs(5000);) {
        Pump();
        char buf[4096];
        int n = recv(member, buf, sizeof(buf), 0);
        if (n <= 0) {
            Sleep(5);
            continue;
        }
        got.append(buf, (size_t)n);
        while (got.size() >= CONF_HEADER_SIZE) {
            uint32_t length;
            std::memcpy(&length, got.data() + 4, 4);
            if (length < CONF_HEADER_SIZE || got.size() < length)
                break;
            words.push_back(got.substr(0, 4));
            got.erase(0, length);
            if (words.back() == want)
                return words;
        }
    }
    return words;
}

TEST_F(ConfWindow, AKeepAliveQueryReachesAMemberThatReadsSlowlyAndItStays)
{
    ConferenceRecord *r = Open(1);
    ConfConnectionRecord *c = AddMember(r, "s@s.example", htonl(0x0A000002));
    SOCKET member = SlowPairMember(r, c);
    // Others talk until the member's socket takes no more and its line
    // room is full to the byte: it has read none of it yet.
    const std::string text(1000, 'x');
    for (int i = 0; i < 5000 && !(c->state & CONF_STATE_WRITE_BLOCKED); i++)
        ConfHostSend(r->window, text.data(), 1000, nullptr, nullptr, 0);
    ASSERT_TRUE(c->state & CONF_STATE_WRITE_BLOCKED);
    for (uint32_t left; (left = CONF_HOST_LINE_ROOM - 3 - c->queued) >= CONF_LINE_HEADER;)
        ConfHostSend(r->window, text.data(), left - CONF_LINE_HEADER > 1000 ? 500 : left - CONF_LINE_HEADER, nullptr,
                     nullptr, 0);
    ASSERT_EQ(CONF_HOST_LINE_ROOM - 3, c->queued);
    // It has said nothing for 150 seconds: the query goes.
    Tick(r, 151);
    ASSERT_TRUE(c->state & CONF_STATE_QUERY_OUT);
    // It reads, slowly but whole, and finds the query behind the lines.
    std::vector<std::string> words = ReadWordsUntil(member, "QCON");
    ASSERT_FALSE(words.empty());
    EXPECT_EQ("QCON", words.back()) << words.size() << " packets read, no query among them";
    EXPECT_EQ(std::vector<std::string>(words.size() - 1, "CDAT"),
              std::vector<std::string>(words.begin(), words.end() - 1));
    // Its answer clears the query, and it stays a member.
    uint8_t answer[CONF_HEADER_SIZE];
    BuildConfHeader("QAFR", answer);
    send(member, (const char *)answer, sizeof(answer), 0);
    EXPECT_TRUE(PumpUntilDone([&] { return !(c->state & CONF_STATE_QUERY_OUT); }));
    Tick(r, 151);
    EXPECT_EQ(1, r->connectionCount);
    EXPECT_EQ(c, r->connections);
    closesocket(member);
}

TEST_F(ConfWindow, AFailedSendRemovesTheMemberAtItsWriteNotificationOnly)
{
    ConfConnectionRecord *c, *other;
    SOCKET member;
    ConferenceRecord *r = OneOnAPairOneNot(&c, &other, &member);
    shutdown(c->socket, SD_SEND);
    ConfHostSend(r->window, "lost", 4, nullptr, nullptr, 0);
    EXPECT_TRUE(c->state & CONF_STATE_SEND_FAILED);
    EXPECT_EQ(2, r->connectionCount) << "not removed under the writer that walks the connections";
    ASSERT_TRUE(PumpUntilDone([&] { return r->connectionCount == 1; }));
    EXPECT_EQ(other, r->connections);
    EXPECT_EQ(0u, TextOf(r->statusBar).find("Cannot send data to remote host s.example, error 10058: "))
        << TextOf(r->statusBar);
    EXPECT_NE(std::string::npos, TextOf(r->statusBar).find("Connection closed."));
    closesocket(member);
}

TEST_F(ConfWindow, BytesLeftByAHandlersOwnLoopAreTakenFirstAndTheSocketStillRead)
{
    ConfConnectionRecord *c, *other;
    SOCKET member;
    ConferenceRecord *r = OneOnAPairOneNot(&c, &other, &member);
    // A handler's loop took the first half of a line, and the rest of what
    // that read brought waits in the connection.
    uint8_t first[64], second[64];
    size_t n1 = BuildConfLine("CDAT", 0, "first", 5, first, sizeof(first));
    size_t n2 = BuildConfLine("CDAT", 0, "second", 6, second, sizeof(second));
    for (size_t i = 0; i < 6; i++)
        CollectConfPacket(r->window, first[i], c);
    std::memcpy(c->received, first + 6, n1 - 6);
    c->receivedAt = 0;
    c->receivedCount = (uint32_t)(n1 - 6);
    send(member, (const char *)second, (int)n2, 0);
    PumpUntilDone([&] { return other->queued >= n1 + n2; });
    std::vector<std::string> texts;
    for (const QueuedPacket &q : QueuedPackets(other))
        texts.push_back(q.text);
    EXPECT_EQ((std::vector<std::string>{"first", "second"}), texts);
    closesocket(member);
}

TEST_F(ConfWindow, ANewcomerToAFullConferenceIsToldOfEveryMemberAndWelcomed)
{
    ConferenceRecord *r = Open(1);
    const std::string welcome(CONF_WELCOME_MAX, 'w');
    CopyText(r->welcome, sizeof(r->welcome), welcome.c_str());
    for (uint32_t i = 0; i < CONF_MAX_CONNECTIONS - 1; i++)
        AddMember(r, "m@m.example", htonl(0x0A000100 + i));
    ConfConnectionRecord *newcomer = AddMember(r, "late@l.example", htonl(0x0A0001FF));
    SendConfHostInfo(r->window, newcomer);
    SendConfMemberAdded(r->window, newcomer);
    SendConfWelcome(r->window, newcomer);

    std::vector<QueuedPacket> got = QueuedPackets(newcomer);
    ASSERT_EQ(1 + (CONF_MAX_CONNECTIONS - 1) + 1, got.size());
    EXPECT_EQ("MINF", got[0].word);
    for (uint32_t i = 0; i < CONF_MAX_CONNECTIONS - 1; i++) {
        EXPECT_EQ("CADD", got[1 + i].word) << i;
        EXPECT_EQ(htonl(0x0A000100 + i), got[1 + i].id) << i;
    }
    EXPECT_EQ("CWEL", got.back().word);
    EXPECT_EQ(0u, got.back().id);
    EXPECT_EQ(welcome, got.back().text);
    // Every other member hears of the newcomer once and is not welcomed.
    for (ConfConnectionRecord *c = r->connections; c != newcomer; c = c->next) {
        std::vector<QueuedPacket> theirs = QueuedPackets(c);
        ASSERT_FALSE(theirs.empty());
        EXPECT_EQ("CADD", theirs.back().word);
        EXPECT_EQ(newcomer->memberId, theirs.back().id);
        for (const QueuedPacket &q : theirs)
            EXPECT_NE("CWEL", q.word);
    }
}

TEST_F(ConfWindow, AMemberThatCannotTakeAPacketItMustNotMissIsRemovedNotMisled)
{
    ConferenceRecord *r = Open(1);
    ConfConnectionRecord *slow = AddMember(r, "slow@s.example", htonl(0x0A000002), "Slow");
    ConfConnectionRecord *other = AddMember(r, "ok@o.example", htonl(0x0A000003), "Ok");
    const std::string longest(CONF_MAX_LINE, 'x');

    // Lines stop at their room and are dropped whole: the member stays.
    while (slow->queued + 1035 + 2 < CONF_HOST_LINE_ROOM)
        ConfHostSend(r->window, longest.c_str(), (uint32_t)longest.size(), nullptr, nullptr, 0);
    uint32_t full = slow->queued;
    ConfHostSend(r->window, longest.c_str(), (uint32_t)longest.size(), nullptr, nullptr, 0);
    EXPECT_EQ(full, slow->queued);

    // Colour changes still get through above the lines (so the lost lines
    // did not count against the member)...
    ConfSendColor(r->window, 0x0A, other);
    EXPECT_EQ(full + CONF_COLOR_SIZE, slow->queued);
    // ...until one finds no room: the member is not left with a wrong
    // picture, and nothing more goes to it.  (The host's own change: a
    // second one of the same member would take the waiting one's place.)
    slow->queued = CONF_HOST_QUEUE_SIZE - CONF_COLOR_SIZE - 2;
    ConfSendColor(r->window, 0x0B, nullptr);
    uint32_t stuck = slow->queued;
    slow->queued = 0;
    ConfHostSend(r->window, "later", 5, nullptr, nullptr, 0);
    EXPECT_EQ(0u, slow->queued) << "the stream behind a lost packet is of no use";
    slow->queued = stuck;

    other->queued = 0;
    FlushConfQueue(r->window, slow);
    ASSERT_EQ(1u, r->connectionCount);
    EXPECT_EQ(other, r->connections);
    EXPECT_EQ("Remote host s.example fell behind the conference.  Connection closed.", TextOf(r->statusBar));
    std::vector<QueuedPacket> told = QueuedPackets(other);
    ASSERT_EQ(1u, told.size());
    EXPECT_EQ("CRMV", told[0].word);
    EXPECT_EQ(htonl(0x0A000002), told[0].id);
}

} // namespace

namespace {

// A request to join the conference r hosts, from address.
void BuildJoinTo(const ConferenceRecord *r, const char *address, uint32_t requestId, uint8_t raw[CONF_JOIN_SIZE])
{
    ConfJoinRequest req = {};
    req.requestId = htonl(requestId);
    req.version = 3005;
    CopyText(req.confUser, sizeof(req.confUser), r->confUser);
    CopyText(req.address, sizeof(req.address), address);
    BuildConfJoinRequest(req, raw);
}

TEST_F(ConfWindow, AJoinWhosePeerCannotBeReadIsRefusedAndNeverTakesTheHostsId)
{
    ConferenceRecord *r = Open(1);
    ConfConnectionRecord *member = AddMember(r, "b@b.example", htonl(0x0A000002));
    uint8_t raw[CONF_JOIN_SIZE];
    BuildJoinTo(r, "c@c.example", 77, raw);
    // A socket that was never connected has no peer address to read.
    SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_NE(INVALID_SOCKET, s);
    EXPECT_EQ(1, AcceptConferenceJoin(window, s, raw, sizeof(raw)));
    EXPECT_EQ(1u, r->connectionCount);
    EXPECT_EQ(member, r->connections);
    EXPECT_EQ(0u, member->queued) << "no member came or went";
    EXPECT_EQ(0u, r->visitorCount);
}

} // namespace

namespace {

uint8_t QueuedColour(const ConfConnectionRecord *c, size_t index)
{
    uint32_t at = 0;
    for (size_t i = 0; i < index; i++)
        at += (uint32_t)c->sendQueue[at + 4] | (uint32_t)c->sendQueue[at + 5] << 8;
    return c->sendQueue[at + 12];
}

TEST_F(ConfWindow, AMembersColourFloodLeavesOneWaitingChangeAndRepeatsNoneAtAll)
{
    ConferenceRecord *r = Open(1);
    ConfConnectionRecord *flooder = AddMember(r, "f@f.example", htonl(0x0A000002), "F");
    ConfConnectionRecord *reader = AddMember(r, "r@r.example", htonl(0x0A000003), "R");
    ConfConnectionRecord *slow = AddMember(r, "s@s.example", htonl(0x0A000004), "S");
    // The reader takes each change as it is relayed (its queue goes out);
    // the slow member reads nothing, so what is queued for it waits.
    int relayed = 0;
    auto change = [&](uint8_t colour) {
        uint8_t packet[CONF_COLOR_SIZE];
        BuildConfColor(0, colour, packet);
        Feed(r, flooder, packet, sizeof(packet));
        relayed += (int)QueuedPackets(reader).size();
        reader->queued = 0;
    };
    for (int i = 0; i < 500; i++)
        change(5);
    EXPECT_EQ(1, relayed) << "a repeat of the colour the others know is not relayed";
    for (int i = 0; i < 500; i++)
        change((uint8_t)(1 + i % 2));
    change(7);
    EXPECT_EQ(502, relayed) << "every real change is";
    EXPECT_EQ(7, flooder->colour);

    std::vector<QueuedPacket> waiting = QueuedPackets(slow);
    ASSERT_EQ(1u, waiting.size()) << "the waiting change takes each new colour";
    EXPECT_EQ("CCLR", waiting[0].word);
    EXPECT_EQ(flooder->memberId, waiting[0].id);
    EXPECT_EQ(7, QueuedColour(slow, 0));
    EXPECT_FALSE(slow->state & CONF_STATE_FELL_BEHIND);
}

TEST_F(ConfWindow, ALeavingMemberTheOthersHaveNotReadOfLeavesNothingInTheirQueues)
{
    struct Case {
        const char *what;
        bool announced;
        bool announcementWentOut;
        std::vector<std::string> left; // in the member's queue afterwards
    } cases[] = {
        {"its arrival still waits", true, false, {}},
        {"its arrival went out", true, true, {"CRMV"}},
        {"its admission failed before anyone was told", false, false, {}},
    };
    for (const Case &k : cases) {
        ConferenceRecord *r = Open(1);
        ConfConnectionRecord *stays = AddMember(r, "s@s.example", htonl(0x0A000002), "Stays");
        ConfConnectionRecord *comes = AddMember(r, "c@c.example", htonl(0x0A000003), "Comes");
        comes->announced = 0;
        if (k.announced)
            SendConfMemberAdded(r->window, comes);
        if (k.announcementWentOut)
            stays->queued = 0;
        RemoveConfConnection(r->window, comes);
        std::vector<std::string> words;
        for (const QueuedPacket &q : QueuedPackets(stays))
            words.push_back(q.word);
        EXPECT_EQ(k.left, words) << k.what;
        DestroyWindow(r->window);
        Pump();
    }
}

// Ann leaves before Meg has read that she came: her announcement is taken
// back from Meg's queue, and with it her colour change, but not one that
// Bob behind the same address may have sent.
TEST_F(ConfWindow, ATakenBackArrivalLeavesTheColourChangeOfAnotherMemberBehindItsAddress)
{
    struct Case {
        bool bobThere;
        std::vector<std::string> left; // in Meg's queue
    } cases[] = {{true, {"CCLR"}}, {false, {}}};
    for (const Case &k : cases) {
        ConferenceRecord *r = Open(1);
        ConfConnectionRecord *meg = AddMember(r, "meg@m.example", htonl(0x0A000002), "Meg");
        if (k.bobThere)
            AddMember(r, "bob@nat.example", htonl(0x0A000009), "Bob");
        // Meg has read of Bob long since: only Ann's arrival waits for her.
        ConfConnectionRecord *ann = AddMember(r, "ann@nat.example", htonl(0x0A000009), "Ann");
        ASSERT_EQ(0u, meg->queued);
        SendConfMemberAdded(r->window, ann);
        uint8_t change[CONF_COLOR_SIZE];
        BuildConfColor(0, 5, change);
        Feed(r, k.bobThere ? ann->prev : ann, change, sizeof(change));
        RemoveConfConnection(r->window, ann);
        std::vector<std::string> words;
        for (const QueuedPacket &q : QueuedPackets(meg)) {
            words.push_back(q.word);
            EXPECT_EQ(htonl(0x0A000009), q.id);
        }
        EXPECT_EQ(k.left, words) << (k.bobThere ? "Bob is there" : "Ann alone");
        DestroyWindow(r->window);
        Pump();
    }
}

TEST_F(ConfWindow, NamesFromPeersAreKeptWithoutLineBreaks)
{
    // Hosting: the joiner's handle, user and host, and what the others are
    // told of it.
    ConferenceRecord *r = Open(1);
    ConfConnectionRecord *other = AddMember(r, "o@o.example", htonl(0x0A000002), "Other");
    ConfConnectionRecord *c = AddMember(r, "u\rx@h\ny", htonl(0x0A000003), "Ok\r\nx");
    EXPECT_STREQ("Ok  x", c->handle);
    EXPECT_STREQ("u x", c->user);
    EXPECT_STREQ("h y", c->host);
    EXPECT_STREQ("Ok  x", c->person->displayName);
    SendConfMemberAdded(r->window, c);
    ASSERT_EQ((uint32_t)CONF_MEMBER_SIZE, other->queued);
    ConfMemberFields told;
    ReadConfMember(other->sendQueue, CONF_MEMBER_SIZE, &told);
    EXPECT_STREQ("Ok  x", told.handle);

    // Joined: the host's handle and the members it announces.
    ConferenceRecord *j;
    ConfConnectionRecord *host = OpenJoined(&j);
    ASSERT_NE(nullptr, host);
    uint8_t info[CONF_HOST_INFO_SIZE];
    BuildConfHostInfo(true, {0, "Lo\r\nunge", "lounge", "l.example", 0}, 3005, info);
    Feed(j, host, info, sizeof(info));
    uint8_t add[CONF_MEMBER_SIZE];
    BuildConfMember("CADD", {htonl(0x0A000100), "", "da\nve", "d\r.example", 3}, add);
    Feed(j, host, add, sizeof(add));
    EXPECT_STREQ("Lo  unge", host->handle);
    EXPECT_EQ("Mirvak [Conference] - Lo  unge", TextOf(j->window));
    ASSERT_NE(nullptr, j->members);
    EXPECT_STREQ("da ve", j->members->user);
    EXPECT_STREQ("d .example", j->members->host);
    ASSERT_NE(nullptr, j->members->person);
    EXPECT_STREQ("da ve@d .example", j->members->person->displayName);
    EXPECT_STREQ("Lo  unge", j->persons->displayName);
}

// The blocks that lines carry to a pane, and the handles to tell whether
// they were freed.
std::vector<HGLOBAL> PostLines(HWND to, UINT msg, int count)
{
    std::vector<HGLOBAL> handles;
    for (int i = 0; i < count; i++) {
        char *block = (char *)AllocGlobalMem(32);
        lstrcpyA(block, "waiting line");
        handles.push_back(GlobalHandle(block));
        PostMessageA(to, msg, msg == UM_CONFSENDLINE ? 0 : 2, (LPARAM)block);
    }
    return handles;
}

bool AllFreed(const std::vector<HGLOBAL> &handles)
{
    for (HGLOBAL h : handles)
        if (GlobalFlags(h) != GMEM_INVALID_HANDLE)
            return false;
    return true;
}

TEST_F(ConfWindow, LinesStillPostedToAPaneThatGoesFirstAreFreed)
{
    // An unmoderated host's MINF takes the Moderator pane away.
    ConferenceRecord *j;
    ConfConnectionRecord *host = OpenJoined(&j);
    ASSERT_NE(nullptr, host);
    std::vector<HGLOBAL> shown = PostLines(j->moderatorPane, UM_CONFSHOWLINE, 3);
    std::vector<HGLOBAL> own = PostLines(j->moderatorPane, UM_CONFOWNLINE, 2);
    uint8_t info[CONF_HOST_INFO_SIZE];
    BuildConfHostInfo(true, {0, "Lounge", "lounge", "l.example", 0}, 3005, info);
    Feed(j, host, info, sizeof(info));
    ASSERT_EQ(nullptr, j->moderatorPane);
    EXPECT_TRUE(AllFreed(shown));
    EXPECT_TRUE(AllFreed(own));

    // The window closes with lines on their way to its panes and to itself.
    ConferenceRecord *r = Open(1);
    std::vector<HGLOBAL> toPane = PostLines(r->visitorsPane, UM_CONFSHOWLINE, 3);
    std::vector<HGLOBAL> toSend = PostLines(r->window, UM_CONFSENDLINE, 2);
    DestroyWindow(r->window);
    EXPECT_TRUE(AllFreed(toPane));
    EXPECT_TRUE(AllFreed(toSend));
}

} // namespace

namespace {

// A member's end of a loopback pair that sends colour changes without end
// until told to stop, and how many bytes the host has taken so far.
struct ColourStream {
    SOCKET member;
    volatile LONG streaming;
    volatile LONG stop;
    volatile LONG sent;
};

DWORD WINAPI StreamColours(void *param)
{
    ColourStream *s = (ColourStream *)param;
    std::string flips;
    uint8_t packet[CONF_COLOR_SIZE];
    while (flips.size() < 64 * 1024)
        for (uint8_t colour = 1; colour <= 2; colour++) {
            BuildConfColor(0, colour, packet);
            flips.append((const char *)packet, sizeof(packet));
        }
    InterlockedExchange(&s->streaming, 1);
    while (!s->stop)
        for (size_t at = 0; at < flips.size() && !s->stop;) {
            // A blocking send returns once all of it is taken: a read's
            // worth at a time shows the host's reads as they happen.
            size_t piece = flips.size() - at < CONF_MAX_PACKET ? flips.size() - at : CONF_MAX_PACKET;
            int n = send(s->member, flips.data() + at, (int)piece, 0);
            if (n <= 0) {
                InterlockedExchange(&s->streaming, 0);
                return 1;
            }
            at += (size_t)n;
            InterlockedExchangeAdd(&s->sent, n);
        }
    InterlockedExchange(&s->streaming, 0);
    return 0;
}

TEST_F(ConfWindow, MembersSendingWithoutPauseLetTheThreadsTimersThrough)
{
    // Enough members that one of them always has a read notification
    // waiting: each alone leaves the queue empty between two reads.
    const int kMembers = 16;
    ConferenceRecord *r = Open(1);
    ColourStream streams[kMembers] = {};
    HANDLE streamers[kMembers] = {};
    for (int i = 0; i < kMembers; i++) {
        char address[32];
        wsprintfA(address, "f%d@f.example", i);
        streams[i].member = PairMember(r, AddMember(r, address, htonl(0x0A000002 + i), "F"));
        ASSERT_NE(INVALID_SOCKET, streams[i].member);
        streamers[i] = CreateThread(nullptr, 0, StreamColours, &streams[i], 0, nullptr);
        ASSERT_NE(nullptr, streamers[i]);
    }
    auto streaming = [&] {
        for (ColourStream &s : streams)
            if (!s.streaming)
                return false;
        return true;
    };
    auto sent = [&] {
        LONG total = 0;
        for (ColourStream &s : streams)
            total += s.sent;
        return total;
    };
    // What happens before a late-started stream proves nothing.
    for (DWORD start = GetTickCount(); !streaming() && GetTickCount() - start < StretchedMs(5000);)
        Sleep(1);
    ASSERT_TRUE(streaming()) << "the members began to stream";
    // A timer of the thread, standing for the main window's tick.
    UINT_PTR clock = SetTimer(nullptr, 0, 200, nullptr);
    ASSERT_NE(0u, clock);
    int ticksDuringStream = 0;
    LONG sentAtFirstTick = 0, sentAtLastTick = 0;
    for (DWORD start = GetTickCount(); ticksDuringStream < 3 && GetTickCount() - start < StretchedMs(5000);) {
        MSG m;
        if (!PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        } else if (m.message == WM_TIMER && m.hwnd == nullptr && m.wParam == clock) {
            if (!streaming())
                continue;
            (ticksDuringStream++ ? sentAtLastTick : sentAtFirstTick) = sent();
        } else {
            DispatchMessageA(&m);
        }
    }
    KillTimer(nullptr, clock);
    for (ColourStream &s : streams)
        InterlockedExchange(&s.stop, 1);
    // A member's send waits for the host's read.
    bool ended = PumpUntilDone(
        [&] { return WaitForMultipleObjects(kMembers, streamers, TRUE, 0) == WAIT_OBJECT_0; });
    for (HANDLE h : streamers)
        CloseHandle(h);
    for (ColourStream &s : streams)
        closesocket(s.member);
    ASSERT_TRUE(ended);
    EXPECT_EQ(3, ticksDuringStream) << "the thread's timer came while the members streamed";
    // The sockets' buffers were full long before the first tick: what the
    // members sent after it, the host read.
    EXPECT_GT(sentAtLastTick - sentAtFirstTick, kMembers * CONF_MAX_PACKET) << "the members were read meanwhile";
}

// The member's bytes reach the host's end, and its read notification
// meets a due timer of the thread: the read waits for its resume.
void PauseReadOf(ConferenceRecord *r, ConfConnectionRecord *c)
{
    u_long waiting = 0;
    for (DWORD start = GetTickCount();
         (ioctlsocket(c->socket, FIONREAD, &waiting) != 0 || !waiting) && GetTickCount() - start < StretchedMs(5000);)
        Sleep(1);
    UINT_PTR due = SetTimer(nullptr, 0, USER_TIMER_MINIMUM, nullptr);
    for (DWORD start = GetTickCount();
         !(HIWORD(GetQueueStatus(QS_TIMER)) & QS_TIMER) && GetTickCount() - start < StretchedMs(5000);)
        Sleep(1);
    SendMessageA(r->window, UM_SOCKETEVENT, (WPARAM)c->socket, FD_READ);
    KillTimer(nullptr, due);
}

// What a paused member sent before something else came for the conference
// reaches the others first: its last words before it leaves, its colour
// before a newcomer's arrival.
TEST_F(ConfWindow, AReadWaitingForItsResumeIsTakenBeforeTheMemberLeaves)
{
    ConferenceRecord *r = Open(1);
    ConfConnectionRecord *leaver = AddMember(r, "l@l.example", htonl(0x0A000002), "L");
    SOCKET member = PairMember(r, leaver);
    uint8_t line[CONF_LINE_HEADER + 10];
    ASSERT_EQ(sizeof(line), BuildConfLine("CDAT", 0, "last words", 10, line, sizeof(line)));
    ASSERT_EQ((int)sizeof(line), send(member, (const char *)line, sizeof(line), 0));
    closesocket(member);
    PauseReadOf(r, leaver);
    ASSERT_TRUE(leaver->readPaused);
    SendMessageA(r->window, UM_SOCKETEVENT, (WPARAM)leaver->socket, FD_CLOSE);
    EXPECT_EQ(nullptr, r->connections) << "the member left";
    Pump();
    EXPECT_NE(std::string::npos, PaneContent(&r->visitorsText).find("last words")) << "after its last line";
}

// A member's close or error notice read after the member was removed and its
// handle given to a newcomer: the newcomer stays.
TEST_F(ConfWindow, ALateCloseNoticeLeavesTheNewcomerThatHasTheHandle)
{
    ConferenceRecord *r = Open(1);
    ConfConnectionRecord *newcomer = AddMember(r, "n@n.example", htonl(0x0A000002), "N");
    SOCKET member = PairMember(r, newcomer);
    const LPARAM notices[] = {FD_CLOSE, WSAMAKESELECTREPLY(FD_CLOSE, WSAECONNRESET),
                              WSAMAKESELECTREPLY(FD_READ, WSAECONNABORTED)};
    for (LPARAM notice : notices) {
        SCOPED_TRACE(notice);
        SendMessageA(r->window, UM_SOCKETEVENT, (WPARAM)newcomer->socket, notice);
        ASSERT_EQ(newcomer, r->connections) << "the newcomer was removed";
    }
    // Its own hang-up still removes it.
    closesocket(member);
    Sleep(50);
    SendMessageA(r->window, UM_SOCKETEVENT, (WPARAM)newcomer->socket, FD_CLOSE);
    EXPECT_EQ(nullptr, r->connections);
}

TEST_F(ConfWindow, AReadWaitingForItsResumeIsRelayedBeforeAnArrival)
{
    ConferenceRecord *r = Open(1);
    ConfConnectionRecord *talker = AddMember(r, "t@t.example", htonl(0x0A000002), "T");
    ConfConnectionRecord *watcher = AddMember(r, "w@w.example", htonl(0x0A000003), "W");
    SOCKET member = PairMember(r, talker);
    uint8_t colour[CONF_COLOR_SIZE];
    BuildConfColor(0, 7, colour);
    ASSERT_EQ((int)sizeof(colour), send(member, (const char *)colour, sizeof(colour), 0));
    PauseReadOf(r, talker);
    ASSERT_TRUE(talker->readPaused);
    ASSERT_TRUE(QueuedPackets(watcher).empty()) << "nothing relayed yet";

    uint8_t raw[CONF_JOIN_SIZE];
    BuildJoinTo(r, "n@n.example", 78, raw);
    SOCKET joining;
    SOCKET joiner = LoopbackPair(&joining);
    ASSERT_NE(INVALID_SOCKET, joiner);
    EXPECT_EQ(1, AcceptConferenceJoin(window, joining, raw, sizeof(raw)));
    std::vector<QueuedPacket> told = QueuedPackets(watcher);
    ASSERT_EQ(2u, told.size());
    EXPECT_EQ("CCLR", told[0].word) << "the talker's colour, sent first";
    EXPECT_EQ(htonl(0x0A000002), told[0].id);
    EXPECT_EQ("CADD", told[1].word) << "then the arrival";
    EXPECT_FALSE(talker->readPaused);
    closesocket(joiner);
    closesocket(member);
}



// Under a flood from many members nearly every read waits for its resume:
// one resume takes up a few of them, those that waited longest first, and
// leaves the rest to the next.
TEST_F(ConfWindow, AResumeTakesUpAFewPausedReadsTheOldestFirst)
{
    const int kPaused = 8;
    ConferenceRecord *r = Open(1);
    ConfConnectionRecord *talkers[kPaused];
    SOCKET members[kPaused];
    for (int i = 0; i < kPaused; i++) {
        char address[32];
        wsprintfA(address, "t%d@t.example", i);
        talkers[i] = AddMember(r, address, htonl(0x0A000002 + i), "T");
        members[i] = PairMember(r, talkers[i]);
    }
    ConfConnectionRecord *watcher = AddMember(r, "w@w.example", htonl(0x0A0000F0), "W");
    uint8_t colour[CONF_COLOR_SIZE];
    BuildConfColor(0, 7, colour);
    // They pause last first.
    for (int i = kPaused - 1; i >= 0; i--) {
        ASSERT_EQ((int)sizeof(colour), send(members[i], (const char *)colour, sizeof(colour), 0));
        PauseReadOf(r, talkers[i]);
        ASSERT_TRUE(talkers[i]->readPaused) << i;
    }
    std::vector<uint32_t> relayed;
    auto relayedSoFar = [&] {
        relayed.clear();
        for (const QueuedPacket &q : QueuedPackets(watcher))
            relayed.push_back(q.id);
        return relayed.size();
    };
    int resumes = 0;
    for (DWORD start = GetTickCount(); relayedSoFar() < kPaused && GetTickCount() - start < StretchedMs(5000);) {
        MSG m;
        if (!PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
            continue;
        }
        bool resume = m.hwnd == r->window && m.message == WM_TIMER && m.wParam != 1;
        size_t before = relayedSoFar();
        DispatchMessageA(&m);
        if (resume && ++resumes == 1)
            EXPECT_EQ(before + 4, relayedSoFar()) << "the first resume takes up four";
    }
    ASSERT_EQ((size_t)kPaused, relayedSoFar());
    EXPECT_GE(resumes, 2);
    for (int i = 0; i < kPaused; i++) {
        EXPECT_EQ(talkers[kPaused - 1 - i]->memberId, relayed[(size_t)i]) << "in the order they paused: " << i;
        EXPECT_FALSE(talkers[i]->readPaused) << i;
        closesocket(members[i]);
    }
}

// What one read of a member brings goes to every other member: however
// many there are, one read notification relays no more than its share, and
// what it leaves on the socket follows at the next notifications.
TEST_F(ConfWindow, OneReadOfAFloodingMemberRelaysItsShareWhateverTheMemberCount)
{
    std::string flips;
    uint8_t packet[CONF_COLOR_SIZE];
    while (flips.size() + 2 * CONF_COLOR_SIZE <= CONF_MAX_PACKET) {
        BuildConfColor(0, (uint8_t)(1 + flips.size() / CONF_COLOR_SIZE % 2), packet);
        flips.append((const char *)packet, sizeof(packet));
    }
    BuildConfColor(0, 7, packet);
    flips.append((const char *)packet, sizeof(packet));
    const int memberCounts[] = {3, 72};
    for (int members : memberCounts) {
        ConferenceRecord *r = Open(1);
        ConfConnectionRecord *flooder = AddMember(r, "f@f.example", htonl(0x0A000002), "F");
        ConfConnectionRecord *watcher = nullptr;
        for (int i = 1; i < members; i++) {
            char address[32];
            wsprintfA(address, "w%d@w.example", i);
            watcher = AddMember(r, address, htonl(0x0A000002 + i), "W");
        }
        SOCKET member = PairMember(r, flooder);
        ASSERT_EQ((int)flips.size(), send(member, flips.data(), (int)flips.size(), 0));
        u_long waiting = 0;
        for (DWORD start = GetTickCount(); (ioctlsocket(flooder->socket, FIONREAD, &waiting) != 0 ||
                                            waiting < flips.size()) &&
                                           GetTickCount() - start < StretchedMs(5000);)
            Sleep(1);
        ASSERT_EQ(flips.size(), waiting) << members;
        // What one read notification does.
        ReadConfByte(r->window, flooder);
        ASSERT_EQ(0, ioctlsocket(flooder->socket, FIONREAD, &waiting));
        size_t taken = flips.size() - waiting;
        size_t relayed = taken / CONF_COLOR_SIZE * CONF_COLOR_SIZE * (size_t)(members - 1);
        EXPECT_LE(relayed, (size_t)CONF_RELAY_PER_READ) << members << " members: " << taken << " bytes in one read";
        EXPECT_GE(taken, (size_t)CONF_COLOR_SIZE) << members;
        if (members == 3)
            EXPECT_EQ(flips.size(), taken) << "a small conference takes a whole packet's worth at once";
        // The rest is read at the notifications that follow.
        EXPECT_TRUE(PumpUntilDone([&] { return flooder->colour == 7; })) << members;
        std::vector<QueuedPacket> told = QueuedPackets(watcher);
        ASSERT_EQ(1u, told.size()) << members;
        EXPECT_EQ("CCLR", told[0].word);
        EXPECT_EQ(7, QueuedColour(watcher, 0)) << members;
        closesocket(member);
        DestroyWindow(r->window);
        Pump();
    }
}

} // namespace
