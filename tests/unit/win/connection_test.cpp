// Outgoing chat connections against a callee played by this test on a
// loopback address: the TALK on the wire, the reading of the reply, the
// time-outs on injected ticks, the peer's close and reset, and the limits.
#include "base/core/shared.h"
#include "base/messages.h"
#include "base/request_lists.h"
#include "base/toolbar.h"
#include "browser/cruise.h"
#include "chat/chat_port_res.h"
#include "chat/command_port.h"
#include "chat/connection.h"
#include "chat/core/cmdport.h"
#include "chat/core/inband.h"
#include "chat/core/peer_versions.h"
#include "chat/inband.h"
#include "chat/private_chat.h"
#include "chat/remote_wnd.h"
#include "chat/text_pane.h"
#include "chat/typing.h"
#include "dialog_box_closer.h"
#include "loopback.h"
#include "shell/classes.h"
#include "shell/main_toolbar.h"
#include "shell/mainwnd.h"
#include "shell/tick.h"
#include "shell_records.h"
#include "status_texts.h"
#include "test_deadline.h"
#include "whiteboard/whiteboard.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Each test takes its own loopback address, so tests running side by side
// in one prefix never share a port 13223.
uint32_t LoopbackFor(const char *name)
{
    uint32_t h = 2166136261u;
    for (const char *p = name; *p; p++)
        h = (h ^ (uint8_t)*p) * 16777619u;
    return htonl(0x7F000000u | (10u + h % 200u) << 16 | (h >> 8 & 0xFF) << 8 | (2 + h % 250));
}

std::string Dotted(uint32_t net)
{
    in_addr a;
    a.s_addr = net;
    return inet_ntoa(a);
}

// Other tests of this process may have registered some classes already.
void EnsureClass(const char *name, WNDPROC proc, UINT style)
{
    WNDCLASSEXA info = {};
    info.cbSize = sizeof(info);
    if (!GetClassInfoExA(GetModuleHandleA(nullptr), name, &info))
        RegisterWindowClass(name, proc, style, 1, nullptr, (HBRUSH)GetStockObject(WHITE_BRUSH));
}

class ChatConnection : public ShellRecords {
protected:
    void SetUp() override
    {
        ShellRecords::SetUp();
        EnsureClass("MirvakRemote", RemoteWndProc, CS_HREDRAW | CS_VREDRAW);
        EnsureClass("MirvakRmtTxt", RmtTxtWndProc, CS_HREDRAW | CS_VREDRAW);
        EnsureClass("MirvakTool", ToolbarWndProc, CS_DBLCLKS);
        WNDCLASSEXA info = {};
        info.cbSize = sizeof(info);
        if (!GetClassInfoExA(AppInstance, "MainToolTipWC", &info))
            RegisterMainToolTipClass();
        StatusWindow = CreateStatusCollector();
        MainWindow = window;
        MainToolbar = nullptr;
        RemoteBufferSize = 4096;
        ConnectTimeout = 0;
        StatusTexts.clear();
        CopyText(LocalUser->user, sizeof(LocalUser->user), "alice");
        CopyText(LocalUser->host, sizeof(LocalUser->host), "here.example");
        CopyText(LocalUser->handle, sizeof(LocalUser->handle), "Alice");
        address = LoopbackFor(testing::UnitTest::GetInstance()->current_test_info()->name());
        host = Dotted(address);
    }

    void TearDown() override
    {
        for (int left = 20; ConnectionList && left > 0; left--)
            ForceCloseConnection(MainWindow, ConnectionList);
        while (ChatRequestList) {
            PendingDialog *e = ChatRequestList;
            RemovePendingDialog(&ChatRequestList, &e);
        }
        HardCloseSocketVar(&peer);
        HardCloseSocketVar(&listener);
        DestroyWindow(StatusWindow);
        StatusWindow = nullptr;
        MainWindow = nullptr;
        ShellRecords::TearDown();
    }

    void Listen()
    {
        ASSERT_EQ(0, CreateBoundSocket(&listener, SOCK_STREAM, address, htons(COMMAND_PORT)));
        ASSERT_EQ(0, listen(listener, 5));
    }

    void Pump()
    {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }

    // Pumps until the condition holds or the deadline for five seconds
    // passes.
    template <typename F> bool PumpUntil(F done)
    {
        for (DWORD start = GetTickCount(); GetTickCount() - start < StretchedMs(5000);) {
            Pump();
            if (done())
                return true;
            Sleep(5);
        }
        return done();
    }

    static bool Readable(SOCKET s)
    {
        fd_set set;
        FD_ZERO(&set);
        FD_SET(s, &set);
        timeval none = {0, 0};
        return select(0, &set, nullptr, nullptr, &none) == 1;
    }

    // The callee takes the program's connection.
    void AcceptCaller()
    {
        ASSERT_TRUE(PumpUntil([&] { return Readable(listener); }));
        peer = accept(listener, nullptr, nullptr);
        ASSERT_NE(INVALID_SOCKET, peer);
    }

    // Reads exactly n bytes from the program, pumping its messages.
    void ReadFromCaller(uint8_t *data, size_t n)
    {
        size_t got = 0;
        ASSERT_TRUE(PumpUntil([&] {
            if (Readable(peer)) {
                int r = recv(peer, (char *)data + got, (int)(n - got), 0);
                if (r > 0)
                    got += (size_t)r;
            }
            return got == n;
        })) << got << " of " << n;
    }

    // Calls and plays the callee up to the TALK read whole.
    void CallAndReadTalk(uint8_t talk[TALK_REQUEST_SIZE], int automatic = 0)
    {
        Listen();
        ASSERT_EQ(1, StartChatConnection(MainWindow, host.c_str(), address, "bob", automatic, "hello"))
            << (StatusTexts.empty() ? "" : StatusTexts.back());
        record = ConnectionList;
        ASSERT_NE(nullptr, record);
        ASSERT_NO_FATAL_FAILURE(AcceptCaller());
        ASSERT_NO_FATAL_FAILURE(ReadFromCaller(talk, TALK_REQUEST_SIZE));
        ASSERT_TRUE(PumpUntil([&] { return (record->state & (CONN_TALK_SENT | CONN_AUTO_SENT)) != 0; }));
    }

    // A call answered with PORT, and the stream bytes the callee sends
    // right behind it in the same segment.
    void CallAccepted(const std::string &behind = "")
    {
        uint8_t talk[TALK_REQUEST_SIZE];
        ASSERT_NO_FATAL_FAILURE(CallAndReadTalk(talk));
        std::string reply(PORT_REPLY_SIZE, '\0');
        BuildPortReply((uint8_t *)&reply[0], record->id, 0);
        reply += behind;
        SendToCaller(reply.data(), reply.size());
        ASSERT_TRUE(PumpUntil([&] { return (record->state & CONN_CONNECTED) != 0; }));
    }

    void SendToCaller(const void *data, size_t size)
    {
        ASSERT_EQ((int)size, send(peer, (const char *)data, (int)size, 0));
    }

    void Tick(HWND chat, int count)
    {
        for (int i = 0; i < count && IsWindow(chat); i++)
            SendMessageA(chat, WM_TIMER, 1, 0);
    }

    bool StatusShown(const std::string &text)
    {
        for (const std::string &s : StatusTexts)
            if (s == text)
                return true;
        return false;
    }

    std::string PaneText()
    {
        char text[256] = "";
        if (record && record->pane)
            SendMessageA(record->pane, WM_GETTEXT, sizeof(text), (LPARAM)text);
        return text;
    }

    uint32_t address = 0;
    std::string host;
    SOCKET listener = INVALID_SOCKET;
    SOCKET peer = INVALID_SOCKET;
    ConnectionRecord *record = nullptr;
};

TEST_F(ChatConnection, TalkRequestIsByteExact)
{
    uint8_t talk[TALK_REQUEST_SIZE];
    ASSERT_NO_FATAL_FAILURE(CallAndReadTalk(talk));
    TalkRequest req;
    ASSERT_TRUE(ParseTalkRequest(talk, sizeof(talk), &req));
    EXPECT_STREQ("TALK", req.word);
    EXPECT_EQ(record->id, req.id);
    EXPECT_STREQ("bob", req.user);
    EXPECT_EQ(1, req.count) << "the caller's count includes this connection";
    EXPECT_EQ(THIS_PROTOCOL_VERSION, req.version);
    EXPECT_STREQ("hello", req.subject);
    EXPECT_STREQ("Alice", req.handle);
    EXPECT_EQ(0, req.caps);
    EXPECT_STREQ("alice@here.example", req.address);
    // Zero behind every text: nothing of this copy's memory leaks out.
    uint8_t again[TALK_REQUEST_SIZE];
    BuildTalkRequest(req, again);
    EXPECT_EQ(0, std::memcmp(talk, again, sizeof(talk)));
    char title[64];
    GetWindowTextA(record->window, title, sizeof(title));
    EXPECT_EQ("bob@" + host, std::string(title));
    EXPECT_EQ(CONN_OUTGOING, record->direction);
}

TEST_F(ChatConnection, PortAcceptsAndStreamBytesBehindItReachThePane)
{
    ASSERT_NO_FATAL_FAILURE(CallAccepted("hi"));
    ASSERT_TRUE(PumpUntil([&] { return PaneText() == "hi"; })) << PaneText();
    EXPECT_TRUE(record->state & CONN_CONNECTED);
    EXPECT_TRUE(StatusShown("Chat request accepted.  Chatting with bob@" + host + "."));
}

TEST_F(ChatConnection, NackReasonsShowTheirTextsAndClose)
{
    struct Case {
        uint32_t reason;
        std::string text;
    };
    uint8_t talk[TALK_REQUEST_SIZE];
    ASSERT_NO_FATAL_FAILURE(CallAndReadTalk(talk));
    const Case cases[] = {
        {12, "Requested user is not logged into Mirvak at remote host " + host + "."},
        {13, "Requested user at remote host " + host + " is already Mirvaking with the max allowable."},
        {14, "Your connections added to the connections at remote host " + host + " would exceed the max allowable."},
        {16, "Requested user at remote host " + host + " unable to start Mirvak chat."},
        {15, "bob@" + host + " did not answer."},
        {99, "bob@" + host + " did not answer."},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++) {
        if (i > 0) {
            HardCloseSocketVar(&peer);
            HardCloseSocketVar(&listener);
            ASSERT_NO_FATAL_FAILURE(CallAndReadTalk(talk));
        }
        StatusTexts.clear();
        uint8_t nack[NACK_REPLY_SIZE];
        BuildNackReply(nack, record->id, cases[i].reason);
        // Split, so the reply is collected across reads.
        SendToCaller(nack, 6);
        Pump();
        SendToCaller(nack + 6, 6);
        EXPECT_TRUE(PumpUntil([&] { return ConnectionList == nullptr; })) << cases[i].reason;
        EXPECT_TRUE(StatusShown(cases[i].text)) << cases[i].reason;
        EXPECT_EQ(0, ConnectionCount);
    }
}

TEST_F(ChatConnection, PortWithWrongIdLeadsToTheReplyTimeout)
{
    uint8_t talk[TALK_REQUEST_SIZE];
    ASSERT_NO_FATAL_FAILURE(CallAndReadTalk(talk));
    uint8_t reply[PORT_REPLY_SIZE];
    BuildPortReply(reply, record->id ^ 0x01000000u, 0);
    SendToCaller(reply, sizeof(reply));
    ASSERT_TRUE(PumpUntil([&] { return StatusShown("Bad TALK port packet received."); }));
    EXPECT_TRUE(record->state & CONN_TALK_SENT);
    HWND chat = record->window;
    Tick(chat, 45);
    EXPECT_EQ(record, ConnectionList) << "the 45th tick does not fire";
    Tick(chat, 1);
    EXPECT_EQ(nullptr, ConnectionList);
    EXPECT_FALSE(IsWindow(chat));
    EXPECT_TRUE(StatusShown("Timeout waiting for Mirvak at remote host " + host + " to respond."));
}

TEST_F(ChatConnection, ConnectTimeoutWithSettingZeroIs45Ticks)
{
    // Nothing listens; the ticks come before any notification is read.
    ASSERT_EQ(1, StartChatConnection(MainWindow, host.c_str(), address, "bob", 0, ""));
    record = ConnectionList;
    HWND chat = record->window;
    EXPECT_EQ(CONN_CONNECTING_TALK, record->state);
    Tick(chat, 45);
    EXPECT_EQ(record, ConnectionList);
    Tick(chat, 1);
    EXPECT_EQ(nullptr, ConnectionList);
    EXPECT_TRUE(StatusShown("Timeout waiting for connection to remote host " + host + "."));
}

TEST_F(ChatConnection, RefusedConnectSaysMirvakIsNotRunning)
{
    ASSERT_EQ(1, StartChatConnection(MainWindow, host.c_str(), address, "bob", 0, ""));
    EXPECT_TRUE(PumpUntil([&] { return ConnectionList == nullptr; }));
    EXPECT_TRUE(StatusShown("Mirvak not running on remote host " + host + "."));
}

TEST_F(ChatConnection, SilentPeerIsQueriedThenDropped)
{
    ASSERT_NO_FATAL_FAILURE(CallAccepted());
    HWND chat = record->window;
    Tick(chat, 150);
    EXPECT_FALSE(record->state & CONN_QUERY_OUT);
    Tick(chat, 1);
    EXPECT_TRUE(record->state & CONN_QUERY_OUT);
    // The QCON reaches the peer, framed.
    uint8_t got[10] = {};
    ASSERT_NO_FATAL_FAILURE(ReadFromCaller(got, sizeof(got)));
    EXPECT_EQ(0, std::memcmp(got, "\xFF\x02QCON\x08\x00\x00\x00", 10));
    // Any byte from the peer answers it.
    SendToCaller("x", 1);
    ASSERT_TRUE(PumpUntil([&] { return !(record->state & CONN_QUERY_OUT); }));
    Tick(chat, 151);
    ASSERT_TRUE(record->state & CONN_QUERY_OUT);
    Tick(chat, 150);
    EXPECT_EQ(record, ConnectionList);
    Tick(chat, 1);
    EXPECT_EQ(nullptr, ConnectionList);
    EXPECT_TRUE(StatusShown("Timeout waiting for Mirvak at remote host " + host + " to respond."));
}

TEST_F(ChatConnection, PeerCloseEndsTheConnection)
{
    ASSERT_NO_FATAL_FAILURE(CallAccepted("bye"));
    closesocket(peer);
    peer = INVALID_SOCKET;
    HWND chat = record->window;
    ASSERT_TRUE(PumpUntil([&] { return ConnectionList == nullptr; }));
    EXPECT_FALSE(IsWindow(chat));
    EXPECT_TRUE(StatusShown("Remote host " + host + " closed chat connection."));
    EXPECT_EQ(0, ConnectionCount);
}

TEST_F(ChatConnection, PeerResetLeavesNothingBehind)
{
    ASSERT_NO_FATAL_FAILURE(CallAccepted());
    HardCloseSocketVar(&peer);
    ASSERT_TRUE(PumpUntil([&] { return ConnectionList == nullptr; }));
    EXPECT_EQ(0, ConnectionCount);
    EXPECT_EQ(0, PendingConnections);
    // And a new call works.
    HardCloseSocketVar(&listener);
    uint8_t talk[TALK_REQUEST_SIZE];
    ASSERT_NO_FATAL_FAILURE(CallAndReadTalk(talk));
    EXPECT_EQ(1, ConnectionCount);
}

TEST_F(ChatConnection, SelfAndDuplicateCallsAreRefusedOnTheStatusLine)
{
    EXPECT_EQ(0, StartChatConnection(MainWindow, "HERE.example", address, "Alice", 0, ""));
    EXPECT_TRUE(StatusShown("Cannot connect to yourself."));
    ASSERT_EQ(1, StartChatConnection(MainWindow, "host.example", address, "user", 0, ""));
    EXPECT_EQ(0, StartChatConnection(MainWindow, "Host.Example", address, "User", 0, ""));
    EXPECT_TRUE(StatusShown("Already connected to User@Host.Example."));
    // The same peer dialled by its address, where it was dialled by name.
    EXPECT_EQ(0, StartChatConnection(MainWindow, host.c_str(), address, "user", 0, ""));
    EXPECT_TRUE(StatusShown("Already connected to user@" + host + "."));
    EXPECT_EQ(1, ConnectionCount);
}

TEST_F(ChatConnection, OpenChatRequestDialogCountsAgainstTheLimit)
{
    char name[16];
    for (int i = 0; i < 5; i++) {
        std::snprintf(name, sizeof(name), "u%d", i);
        ASSERT_EQ(1, StartChatConnection(MainWindow, "h.example", address, name, 0, ""));
    }
    PendingDialog *dialog = AddPendingDialog(&ChatRequestList, PENDING_CHAT, CHAT_REQUEST_TICKS, nullptr,
                                             INVALID_SOCKET);
    ASSERT_NE(nullptr, dialog);
    EXPECT_EQ(0, StartChatConnection(MainWindow, "h.example", address, "sixth", 0, ""));
    EXPECT_EQ(5, ConnectionCount);
    RemovePendingDialog(&ChatRequestList, &dialog);
    EXPECT_EQ(1, StartChatConnection(MainWindow, "h.example", address, "sixth", 0, ""));
    EXPECT_EQ(0, StartChatConnection(MainWindow, "h.example", address, "seventh", 0, ""));
    EXPECT_EQ(6, ConnectionCount);
    EXPECT_EQ(0, PendingConnections);
}

TEST_F(ChatConnection, ShutdownForcesAConnectionWhoseErrorBoxIsUp)
{
    ASSERT_EQ(1, StartChatConnection(MainWindow, "h.example", address, "u", 0, ""));
    record = ConnectionList;
    record->state = CONN_REPORTING;
    CloseConnection(MainWindow, record);
    EXPECT_EQ(record, ConnectionList) << "an ordinary close waits for the box";
    ForceCloseConnection(MainWindow, record);
    EXPECT_EQ(nullptr, ConnectionList);
    EXPECT_EQ(0, ConnectionCount);
}

TEST_F(ChatConnection, IncomingConnectionTakesTheCallersAddressAndCapabilities)
{
    TalkRequest req;
    std::memset(&req, 0, sizeof(req));
    std::strcpy(req.word, "TALK");
    req.id = 0x11223344;
    std::strcpy(req.address, "carol@far.example");
    std::strcpy(req.handle, "Carol");
    req.version = 3005;
    req.caps = CAP_HOME_PAGE | CAP_PROFILE;
    sockaddr_in from = {};
    from.sin_addr.s_addr = address;
    SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
    ConnectionRecord *r = CreateIncomingConnection(&req, &from, s);
    ASSERT_NE(nullptr, r);
    EXPECT_EQ(CONN_INCOMING, r->direction);
    EXPECT_EQ(0u, r->state);
    EXPECT_EQ(0x11223344u, r->id);
    EXPECT_EQ(address, r->peerAddress);
    EXPECT_STREQ("carol", r->user);
    EXPECT_STREQ("far.example", r->host);
    EXPECT_STREQ("Carol", r->handle);
    EXPECT_EQ(3005u, r->version);
    char title[64];
    GetWindowTextA(r->window, title, sizeof(title));
    EXPECT_STREQ("carol@far.example", title);
    EXPECT_EQ(BUTTON_ENABLED, SendMessageA(r->bar, UM_TB_GETSTATE, 27, 0) & (BUTTON_ENABLED | BUTTON_HIDDEN));
    EXPECT_EQ(BUTTON_HIDDEN, SendMessageA(r->bar, UM_TB_GETSTATE, 28, 0) & BUTTON_HIDDEN);
    // The same peer is the same user name, and the same host or the same
    // address: its host need not be written as a dialler writes it, nor
    // its address the same behind address translation.
    const uint32_t elsewhere = address ^ 0x01000000u;
    const struct {
        const char *user, *host;
        uint32_t address;
        bool found;
    } peers[] = {
        {"Carol", "FAR.example", address, true},
        {"carol", "far.example", elsewhere, true},
        {"carol", "far.example", 0, true},
        {"carol", host.c_str(), address, true},
        {"CAROL", "near.example", address, true},
        {"carol", "near.example", elsewhere, false},
        {"carol", "near.example", 0, false},
        {"dave", "far.example", address, false},
    };
    for (const auto &p : peers) {
        SCOPED_TRACE(std::string(p.user) + "@" + p.host);
        EXPECT_EQ(p.found ? r : nullptr, FindPeerConnection(p.user, p.host, p.address));
    }
}

} // namespace

namespace {

TEST_F(ChatConnection, AutomaticCallSendsAutoAndKeepsTheIntroductionCount)
{
    ListIntroCount = 3;
    uint8_t talk[TALK_REQUEST_SIZE];
    ASSERT_NO_FATAL_FAILURE(CallAndReadTalk(talk, 1));
    EXPECT_EQ(CONN_AUTO_SENT, record->state);
    EXPECT_EQ(3, ListIntroCount) << "only a TALK the user places sets it";
    TalkRequest req;
    ASSERT_TRUE(ParseTalkRequest(talk, sizeof(talk), &req));
    EXPECT_STREQ("AUTO", req.word);
    EXPECT_EQ(0, req.count);

    // A TALK sets it to the connections ahead of the new one.
    ASSERT_EQ(1, StartChatConnection(MainWindow, host.c_str(), address, "dave", 0, ""));
    EXPECT_EQ(1, ListIntroCount);
    ListIntroCount = 0;
}

TEST_F(ChatConnection, MainToolbarFollowsTheConnectionCount)
{
    ASSERT_TRUE(CreateMainToolbar(MainWindow));
    auto enabled = [](int id) { return SendMessageA(MainToolbar, UM_TB_ISBUTTONENABLED, id, 0) != 0; };
    SendMessageA(MainToolbar, UM_TB_ENABLEBUTTON, 22, 0);
    char name[16];
    for (int i = 0; i < 6; i++) {
        std::snprintf(name, sizeof(name), "u%d", i);
        ASSERT_EQ(1, StartChatConnection(MainWindow, "h.example", address, name, 0, ""));
        EXPECT_TRUE(enabled(22));
        EXPECT_EQ(i < 5, enabled(21)) << i;
    }
    CloseConnection(MainWindow, ConnectionList->next);
    EXPECT_TRUE(enabled(21));
    for (int left = 10; ConnectionList && left > 0; left--)
        CloseConnection(MainWindow, ConnectionList);
    EXPECT_FALSE(enabled(22));
    EXPECT_TRUE(enabled(21));
    DestroyWindow(MainToolbar);
    MainToolbar = nullptr;
}

TEST_F(ChatConnection, ClosingThePrivatePartnerFreesThePrivateButtonEverywhere)
{
    ASSERT_EQ(1, StartChatConnection(MainWindow, "h.example", address, "partner", 0, ""));
    ASSERT_EQ(1, StartChatConnection(MainWindow, "h.example", address, "other", 0, ""));
    ConnectionRecord *partner = ConnectionList, *other = ConnectionList->next;
    PrivateChatPeer = partner;
    PrivateChatState = 32;
    SendMessageA(other->bar, UM_TB_ENABLEBUTTON, 26, 0);
    CloseConnection(MainWindow, partner);
    EXPECT_EQ(nullptr, PrivateChatPeer);
    EXPECT_EQ(1u, PrivateChatState);
    EXPECT_NE(0, SendMessageA(other->bar, UM_TB_ISBUTTONENABLED, 26, 0));
}

TEST_F(ChatConnection, NewBufferSizeClearsPeerPanesInTheirBaseColour)
{
    ASSERT_EQ(1, StartChatConnection(MainWindow, "h.example", address, "u", 0, ""));
    record = ConnectionList;
    SetPeerPaneColor(record->window, 0x1E);
    for (char c : std::string("some text"))
        SendMessageA(record->window, WM_CHAR, (WPARAM)c, 1);
    EXPECT_EQ("some text", PaneText());
    SetRemoteBufferSize(8192);
    TextRecord *t = (TextRecord *)record->text;
    EXPECT_EQ(8192u, t->size);
    EXPECT_EQ(8192u, RemoteBufferSize);
    EXPECT_EQ("", PaneText());
    ASSERT_EQ(4u, t->used);
    EXPECT_EQ(0, std::memcmp(t->history, "\xFF\x01\x1E\xFE", 4));
    EXPECT_EQ(0x1E, t->colours[0]);
    RemoteBufferSize = 4096;
}

TEST_F(ChatConnection, SentenceFeedTakesBackspacesOnAnEmptySentence)
{
    ASSERT_EQ(1, StartChatConnection(MainWindow, "h.example", address, "u", 0, ""));
    record = ConnectionList;
    FeedSpeechSentence(record, TEXT_SPEECH_UNFEED);
    EXPECT_EQ(0u, record->sentenceLength);
    FeedSpeechSentence(record, 'a');
    FeedSpeechSentence(record, 'b');
    FeedSpeechSentence(record, TEXT_SPEECH_UNFEED);
    EXPECT_STREQ("a", record->sentence);
    FeedSpeechSentence(record, '.');
    EXPECT_EQ(0u, record->sentenceLength);
}

} // namespace

namespace {

TEST_F(ChatConnection, ClosingTheCruiseLeaderEndsTheCruise)
{
    ASSERT_TRUE(CreateMainToolbar(MainWindow));
    ASSERT_EQ(1, StartChatConnection(MainWindow, "h.example", address, "leader", 0, ""));
    ASSERT_EQ(1, StartChatConnection(MainWindow, "h.example", address, "other", 0, ""));
    SendMessageA(MainToolbar, UM_TB_CHECKBUTTON, 61, 1);
    CruiseRole = 4;
    CruiseLeader = ConnectionList;
    CloseConnection(MainWindow, ConnectionList->next);
    EXPECT_EQ(4u, CruiseRole) << "another peer's close leaves the cruise";
    CloseConnection(MainWindow, CruiseLeader);
    EXPECT_EQ(0u, CruiseRole);
    EXPECT_EQ(0, SendMessageA(MainToolbar, UM_TB_ISBUTTONCHECKED, 61, 0));
    CruiseLeader = nullptr;
    DestroyWindow(MainToolbar);
    MainToolbar = nullptr;
}

} // namespace

namespace {

TEST_F(ChatConnection, BytesQueuedBeforeAcceptanceGoOutAfterIt)
{
    uint8_t talk[TALK_REQUEST_SIZE];
    ASSERT_NO_FATAL_FAILURE(CallAndReadTalk(talk));
    uint8_t *queue = (uint8_t *)record->sendQueue;
    for (char c : std::string("early"))
        ASSERT_TRUE(QueueTypedByte(queue, record->sendCapacity, &record->sendUsed, (uint8_t)c));
    SendMessageA(record->window, UM_SOCKETEVENT, (WPARAM)record->socket, WSAMAKESELECTREPLY(FD_WRITE, 0));
    EXPECT_EQ(5u, record->sendUsed) << "nothing is sent before the reply";
    uint8_t reply[PORT_REPLY_SIZE];
    BuildPortReply(reply, record->id, 0);
    SendToCaller(reply, sizeof(reply));
    uint8_t got[5];
    ASSERT_NO_FATAL_FAILURE(ReadFromCaller(got, sizeof(got)));
    EXPECT_EQ(0, std::memcmp(got, "early", 5));
    EXPECT_EQ(0u, record->sendUsed);
}

// A callee that resets the call before the program could send its request
// (a copy whose own call to us crossed ours, say) ends the call as any
// reset of a call does: on the status line, with no box, so that nothing
// stays up beside the chat the other call opens.
TEST_F(ChatConnection, ACallResetBeforeItsRequestEndsOnTheStatusLine)
{
    Listen();
    ASSERT_EQ(1, StartChatConnection(MainWindow, host.c_str(), address, "bob", 0, ""));
    UINT_PTR closer = box_closer::Start(AppName ? AppName : "Mirvak");
    // Taken and reset before a single message is pumped: the program hears
    // that it connected only after the reset.
    fd_set set;
    FD_ZERO(&set);
    FD_SET(listener, &set);
    timeval wait = {(long)StretchedMs(5000) / 1000, 0};
    ASSERT_EQ(1, select(0, &set, nullptr, nullptr, &wait));
    peer = accept(listener, nullptr, nullptr);
    ASSERT_NE(INVALID_SOCKET, peer);
    HardCloseSocketVar(&peer);
    bool ended = PumpUntil([&] { return ConnectionList == nullptr; });
    box_closer::Stop(closer);
    EXPECT_TRUE(ended);
    EXPECT_EQ(std::vector<std::string>(), box_closer::Boxes());
    bool said = false;
    for (const std::string &text : StatusTexts)
        said |= text.find(host) != std::string::npos && text.find("10054") != std::string::npos;
    EXPECT_TRUE(said) << (StatusTexts.empty() ? "" : StatusTexts.back());
    EXPECT_EQ(0, ConnectionCount);
}

// The Chat Request dialog's Yes, pressed from a thread timer in its loop.
void CALLBACK SayYesToChatRequest(HWND, UINT, UINT_PTR timer, DWORD)
{
    if (!ChatRequestList || !ChatRequestList->dialog)
        return;
    KillTimer(nullptr, timer);
    HWND dialog = ChatRequestList->dialog;
    CheckRadioButton(dialog, IDC_CHATREQ_YES, IDC_CHATREQ_NO, IDC_CHATREQ_YES);
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
}

// Our call failed before its request went out and its error box is up
// (the box holds the record until it is answered) when the callee's own
// call crosses it.  Ours gives way as such a call always does, box or no
// box: the caller's call is taken, not refused as a second connection to
// a peer we are connected to, and the failed call's window leaves rather
// than stand as a second one for the same peer.
TEST_F(ChatConnection, ACallWhoseErrorBoxIsUpGivesWayToTheCrossingCall)
{
    ASSERT_EQ(1, StartChatConnection(MainWindow, host.c_str(), address, "bob", 0, ""));
    record = ConnectionList;
    HWND own = record->window;
    record->state = CONN_REPORTING;
    SOCKET callee = INVALID_SOCKET;
    SOCKET caller = LoopbackPair(&callee);
    ASSERT_NE(INVALID_SOCKET, caller);
    u_long nonBlocking = 1;
    ioctlsocket(callee, FIONBIO, &nonBlocking);
    DWORD replyWait = StretchedMs(5000);
    setsockopt(caller, SOL_SOCKET, SO_RCVTIMEO, (const char *)&replyWait, sizeof(replyWait));

    TalkRequest request = {};
    std::memcpy(request.word, "TALK", 4);
    request.id = htonl(0x0A0B0C0D);
    CopyText(request.user, sizeof(request.user), "alice");
    request.count = 1;
    request.version = 3005;
    CopyText(request.handle, sizeof(request.handle), "Bob");
    CopyText(request.address, sizeof(request.address), ("bob@" + host).c_str());
    uint8_t bytes[TALK_REQUEST_SIZE];
    BuildTalkRequest(request, bytes);
    UINT_PTR yes = SetTimer(nullptr, 0, 30, SayYesToChatRequest);
    int handled = HandleTalkRequest(MainWindow, callee, bytes, sizeof(bytes));
    KillTimer(nullptr, yes);
    Pump();

    uint8_t reply[PORT_REPLY_SIZE] = {};
    EXPECT_EQ(PORT_REPLY_SIZE, recv(caller, (char *)reply, sizeof(reply), 0));
    EXPECT_EQ(0, std::memcmp(reply, "PORT", 4)) << "the crossing call was refused";
    EXPECT_EQ(1, handled);
    EXPECT_FALSE(IsWindow(own)) << "the failed call's window stays beside the taken one";
    int windows = 0;
    for (ConnectionRecord *r = ConnectionList; r; r = r->next) {
        windows++;
        EXPECT_EQ((uint32_t)CONN_INCOMING, r->direction);
    }
    EXPECT_EQ(1, windows);
    if (handled != 1)
        closesocket(callee);
    closesocket(caller);
}

} // namespace

// ---- typing ----------------------------------------------------------------------

namespace {

TEST_F(ChatConnection, ATypedKeyLeavesAtOnceBehindWhatWasQueuedBeforeIt)
{
    ASSERT_NO_FATAL_FAILURE(CallAccepted());
    Pump();
    char sink[4096];
    while (Readable(peer) && recv(peer, sink, sizeof(sink), 0) > 0) {
    }
    char dir[MAX_PATH];
    GetTempPathA(sizeof(dir), dir);
    GetTempFileNameA(dir, "mlp", 0, Settings->IniPath);
    EnsureClass("MirvakLocal", LocalWndProc, 0);
    LocalBufferSize = 4096;
    HWND pane = CreateWindowExA(0, "MirvakLocal", "", WS_CHILD, 0, 0, 200, 100, MainWindow, nullptr, AppInstance,
                                nullptr);
    EXPECT_NE(nullptr, pane);
    // A record waits in the queue for its write notification.
    EXPECT_EQ(1, SendAgeInfo(record));
    SendMessageA(pane, WM_CHAR, 'x', 1);
    // No message was handled since: the record and then the key are out.
    EXPECT_EQ(0u, record->sendUsed);
    uint8_t got[2 + AGEI_RECORD_SIZE + 1] = {};
    EXPECT_EQ(sizeof(got), ReadWithoutPumping(peer, got, sizeof(got)));
    EXPECT_EQ(0, std::memcmp(got, "\xFF\x02" "AGEI", 6));
    EXPECT_EQ('x', got[sizeof(got) - 1]);
    // The record's write notification finds nothing left to send.
    Pump();
    EXPECT_FALSE(Readable(peer));
    DestroyWindow(pane);
    DeleteFileA(Settings->IniPath);
}

} // namespace

// ---- reading the stream in blocks ---------------------------------------------

namespace {

// A whiteboard manager that, on the first record it is handed, makes the
// peer send more and then runs a message loop, as a handler's box would,
// until that has been shown.  What the pane showed at that moment is kept.
SOCKET NestedPeer = INVALID_SOCKET;
HWND NestedPane = nullptr;
std::string NestedShown;
bool NestedCloses;
// The message of the last record handed over.
std::string NestedMessage;

std::string PaneTextOf(HWND pane)
{
    char text[256] = "";
    if (IsWindow(pane))
        SendMessageA(pane, WM_GETTEXT, sizeof(text), (LPARAM)text);
    return text;
}

LRESULT CALLBACK NestedReaderProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg != UM_WBDATA)
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    WBDataRef *ref = (WBDataRef *)lParam;
    NestedMessage.assign((const char *)ref->data, ref->length);
    FreeGlobalMem(&ref->data);
    if (NestedCloses) {
        CloseConnection(ref->record->window, ref->record);
        return 0;
    }
    if (!NestedShown.empty())
        return 0;
    send(NestedPeer, "ghi", 3, 0);
    MSG m;
    for (DWORD start = GetTickCount(); GetTickCount() - start < StretchedMs(10000);) {
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&m);
        if (PaneTextOf(NestedPane).find("ghi") != std::string::npos)
            break;
        Sleep(5);
    }
    NestedShown = PaneTextOf(NestedPane);
    return 0;
}

class ChatReading : public ChatConnection {
protected:
    void SetUp() override
    {
        ChatConnection::SetUp();
        EnsureClass("ChatReadingWB", NestedReaderProc, 0);
        WBSessionWindow = CreateWindowA("ChatReadingWB", "", 0, 0, 0, 10, 10, nullptr, nullptr, AppInstance,
                                        nullptr);
        NestedShown.clear();
        NestedMessage.clear();
        NestedCloses = false;
    }

    void TearDown() override
    {
        DestroyWindow(WBSessionWindow);
        WBSessionWindow = nullptr;
        NestedPeer = INVALID_SOCKET;
        ChatConnection::TearDown();
    }

    // Text, a whiteboard record, text: what the peer sends in one go.
    std::string TextRecordText()
    {
        uint8_t wb[64];
        size_t n = BuildWBDataRecord("x", 1, wb, sizeof(wb));
        std::string out = "abc\xFF\x02";
        out.append((const char *)wb, n);
        return out + "def";
    }
};

TEST_F(ChatReading, AHandlersMessageLoopReadsOnRightBehindItsRecord)
{
    ASSERT_NO_FATAL_FAILURE(CallAccepted());
    NestedPeer = peer;
    NestedPane = record->pane;
    std::string bytes = TextRecordText();
    SendToCaller(bytes.data(), bytes.size());
    ASSERT_TRUE(PumpUntil([&] { return !NestedShown.empty(); }));
    // Inside the handler's loop the rest of the first block came first,
    // then what the peer sent meanwhile; nothing twice, nothing later.
    EXPECT_EQ("abcdefghi", NestedShown);
    Pump();
    EXPECT_EQ("abcdefghi", PaneText());
}

TEST_F(ChatReading, NothingIsReadPastAHandlerThatClosedTheConnection)
{
    ASSERT_NO_FATAL_FAILURE(CallAccepted());
    NestedCloses = true;
    std::string bytes = TextRecordText() + "\xFF\x02";
    uint8_t wb[64];
    size_t n = BuildWBDataRecord("y", 1, wb, sizeof(wb));
    bytes.append((const char *)wb, n);
    HWND pane = record->pane;
    SendToCaller(bytes.data(), bytes.size());
    ASSERT_TRUE(PumpUntil([&] { return ConnectionList == nullptr; }));
    EXPECT_FALSE(IsWindow(pane));
    EXPECT_EQ(0, ConnectionCount);
}

struct BurstSender {
    SOCKET socket;
    std::string bytes;
};

DWORD WINAPI SendBurst(void *param)
{
    BurstSender *b = (BurstSender *)param;
    for (size_t sent = 0; sent < b->bytes.size();) {
        int n = send(b->socket, b->bytes.data() + sent, (int)(b->bytes.size() - sent), 0);
        if (n <= 0)
            return 1;
        sent += (size_t)n;
    }
    return 0;
}

// The whole text a pane shows.
std::string FullPaneText(HWND pane)
{
    std::string shown(SendMessageA(pane, WM_GETTEXTLENGTH, 0, 0) + 1, '\0');
    shown.resize(SendMessageA(pane, WM_GETTEXT, shown.size(), (LPARAM)&shown[0]));
    return shown;
}

std::string WithoutSpaces(const std::string &text)
{
    std::string out;
    for (char c : text)
        if (c != ' ' && c != '\r' && c != '\n')
            out += c;
    return out;
}

// Sends the bytes in a thread, with a keep-alive query behind them, and
// pumps until the answer to the query says everything was read.
struct QueriedBurst {
    SOCKET socket;
    std::string bytes;
    std::string more;   // sent after the window was posted WM_APP
    HWND postTo;
};

DWORD WINAPI SendQueriedBurst(void *param)
{
    QueriedBurst *b = (QueriedBurst *)param;
    BurstSender first = {b->socket, b->bytes};
    if (SendBurst(&first))
        return 1;
    if (b->postTo)
        PostMessageA(b->postTo, WM_APP, 0, 0);
    uint8_t query[QUERY_RECORD_SIZE];
    BuildQueryRecord("QCON", query);
    BurstSender rest = {b->socket, b->more + "\xFF\x02" + std::string((const char *)query, sizeof(query))};
    return SendBurst(&rest);
}

// What the peer pane showed when a message posted in the middle of a
// burst was handled.
std::string MidBurstShown;

LRESULT CALLBACK MidBurstProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg != WM_APP)
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    MidBurstShown = NestedPane ? FullPaneText(NestedPane) : "";
    return 0;
}

class ChatBursts : public ChatReading {
protected:
    // Another call to the same callee, answered with PORT; the callee's end
    // of its socket is the caller's to close.
    void SecondCallAccepted(const char *user, ConnectionRecord **call, SOCKET *calleeEnd)
    {
        ASSERT_EQ(1, StartChatConnection(MainWindow, host.c_str(), address, user, 0, ""));
        ConnectionRecord *c = ConnectionList->next;
        ASSERT_NE(nullptr, c);
        ASSERT_TRUE(PumpUntil([&] { return Readable(listener); }));
        *calleeEnd = accept(listener, nullptr, nullptr);
        ASSERT_NE(INVALID_SOCKET, *calleeEnd);
        std::string talk;
        ASSERT_TRUE(PumpUntil([&] {
            char buf[TALK_REQUEST_SIZE];
            if (Readable(*calleeEnd)) {
                int r = recv(*calleeEnd, buf, (int)(TALK_REQUEST_SIZE - talk.size()), 0);
                if (r > 0)
                    talk.append(buf, (size_t)r);
            }
            return talk.size() == TALK_REQUEST_SIZE && (c->state & (CONN_TALK_SENT | CONN_AUTO_SENT));
        }));
        uint8_t reply[PORT_REPLY_SIZE];
        BuildPortReply(reply, c->id, 0);
        ASSERT_EQ((int)sizeof(reply), send(*calleeEnd, (const char *)reply, sizeof(reply), 0));
        ASSERT_TRUE(PumpUntil([&] { return (c->state & CONN_CONNECTED) != 0; }));
        *call = c;
    }

    // Sends the burst and reads the query's answer.
    void SendAndAnswer(QueriedBurst *burst)
    {
        HANDLE sender = CreateThread(nullptr, 0, SendQueriedBurst, burst, 0, nullptr);
        ASSERT_NE(nullptr, sender);
        uint8_t got[QUERY_RECORD_SIZE + 2] = {};
        ReadFromCaller(got, sizeof(got));
        WaitForSingleObject(sender, StretchedMs(10000));
        CloseHandle(sender);
        EXPECT_EQ(0, std::memcmp(got, "\xFF\x02QAFR", 6));
    }
};

TEST_F(ChatBursts, AFiftyKilobytePasteShowsWholeInALargePane)
{
    RemoteBufferSize = 64512;
    ASSERT_NO_FATAL_FAILURE(CallAccepted());
    std::string text;
    for (int i = 0; text.size() < 50 * 1024; i++)
        text += "peer " + std::to_string(i) + " pastes a page ";
    text.resize(50 * 1024);
    QueriedBurst burst = {peer, text, "", nullptr};
    ASSERT_NO_FATAL_FAILURE(SendAndAnswer(&burst));
    EXPECT_EQ(WithoutSpaces(text), WithoutSpaces(FullPaneText(record->pane)));
}

TEST_F(ChatBursts, AMessagePostedDuringALongBurstIsTakenBeforeItEnds)
{
    ASSERT_NO_FATAL_FAILURE(CallAccepted());
    NestedPane = record->pane;
    MidBurstShown.clear();
    EnsureClass("ChatBurstsMid", MidBurstProc, 0);
    HWND mid = CreateWindowA("ChatBurstsMid", "", 0, 0, 0, 10, 10, nullptr, nullptr, AppInstance, nullptr);
    ASSERT_NE(nullptr, mid);
    std::string half;
    for (int i = 0; i < 128 * 1024; i++)
        half += (i % 50 == 49) ? ' ' : char('a' + i % 26);
    QueriedBurst burst = {peer, half, half + "the end", mid};
    EXPECT_NO_FATAL_FAILURE(SendAndAnswer(&burst));
    DestroyWindow(mid);
    EXPECT_FALSE(MidBurstShown.empty()) << "taken at all";
    EXPECT_EQ(std::string::npos, MidBurstShown.find("the end")) << "taken while the burst was read";
    std::string shown = FullPaneText(record->pane);
    EXPECT_EQ("the end", shown.substr(shown.size() - 7));
}

TEST_F(ChatReading, ALongBurstIsReadInSharesAndArrivesWhole)
{
    ASSERT_NO_FATAL_FAILURE(CallAccepted());
    BurstSender burst = {peer, ""};
    for (int i = 0; i < 256 * 1024; i++)
        burst.bytes += (i % 50 == 49) ? ' ' : char('a' + i % 26);
    uint8_t query[QUERY_RECORD_SIZE];
    BuildQueryRecord("QCON", query);
    burst.bytes += "the end\xFF\x02" + std::string((const char *)query, sizeof(query));
    HANDLE sender = CreateThread(nullptr, 0, SendBurst, &burst, 0, nullptr);
    ASSERT_NE(nullptr, sender);
    // More than a share waits on the socket before the window reads.
    u_long waiting = 0;
    for (DWORD start = GetTickCount(); waiting <= CHAT_READ_SHARE && GetTickCount() - start < StretchedMs(30000);
         Sleep(5))
        ASSERT_EQ(0, ioctlsocket(record->socket, FIONREAD, &waiting));
    ASSERT_GT(waiting, (u_long)CHAT_READ_SHARE);
    SendMessageA(record->window, UM_SOCKETEVENT, (WPARAM)record->socket, FD_READ);
    EXPECT_TRUE(record->readPaused) << "one notification takes one share and leaves the rest";
    ASSERT_EQ(0, ioctlsocket(record->socket, FIONREAD, &waiting));
    EXPECT_GT(waiting, 0u);
    // The rest follows on the resume timer; the answer to the query behind
    // the burst says everything was read.
    uint8_t got[10] = {};
    size_t have = 0;
    ASSERT_TRUE(PumpUntil([&] {
        if (Readable(peer)) {
            int r = recv(peer, (char *)got + have, (int)(sizeof(got) - have), 0);
            if (r > 0)
                have += (size_t)r;
        }
        return have == sizeof(got);
    }));
    WaitForSingleObject(sender, StretchedMs(10000));
    CloseHandle(sender);
    EXPECT_EQ(0, std::memcmp(got, "\xFF\x02QAFR", 6));
    EXPECT_FALSE(record->readPaused);
    std::string shown(SendMessageA(record->pane, WM_GETTEXTLENGTH, 0, 0) + 1, '\0');
    shown.resize(SendMessageA(record->pane, WM_GETTEXT, shown.size(), (LPARAM)&shown[0]));
    ASSERT_GE(shown.size(), 7u);
    EXPECT_EQ("the end", shown.substr(shown.size() - 7));
}

// Waits until more than `bytes` stream bytes wait on the connection's
// socket, so that one read notification takes a share and leaves the rest.
void WaitUntilWaiting(ConnectionRecord *record, u_long bytes)
{
    u_long waiting = 0;
    for (DWORD start = GetTickCount(); waiting < bytes && GetTickCount() - start < StretchedMs(30000); Sleep(5))
        ASSERT_EQ(0, ioctlsocket(record->socket, FIONREAD, &waiting));
    ASSERT_GE(waiting, bytes);
}

TEST_F(ChatReading, RecordsAcrossABlockAndAShareBoundaryArriveWhole)
{
    ASSERT_NO_FATAL_FAILURE(CallAccepted());
    uint8_t query[QUERY_RECORD_SIZE];
    BuildQueryRecord("QCON", query);
    const std::string framed = "\xFF\x02" + std::string((const char *)query, sizeof(query));
    // Each query begins three bytes before a boundary: of the socket reads
    // within a share, and of the share itself.
    BurstSender burst = {peer, ""};
    for (size_t boundary : {(size_t)CHAT_INBOX_SIZE, (size_t)CHAT_READ_SHARE}) {
        while (burst.bytes.size() < boundary - 3)
            burst.bytes += (burst.bytes.size() % 50 == 49) ? ' ' : char('a' + burst.bytes.size() % 26);
        burst.bytes += framed;
    }
    burst.bytes += "the end";
    HANDLE sender = CreateThread(nullptr, 0, SendBurst, &burst, 0, nullptr);
    ASSERT_NE(nullptr, sender);
    ASSERT_NO_FATAL_FAILURE(WaitUntilWaiting(record, (u_long)burst.bytes.size()));
    SendMessageA(record->window, UM_SOCKETEVENT, (WPARAM)record->socket, FD_READ);
    EXPECT_TRUE(record->readPaused) << "the second query straddles the pause";
    uint8_t got[2 * (QUERY_RECORD_SIZE + 2)] = {};
    EXPECT_NO_FATAL_FAILURE(ReadFromCaller(got, sizeof(got)));
    WaitForSingleObject(sender, StretchedMs(10000));
    CloseHandle(sender);
    EXPECT_EQ(0, std::memcmp(got, "\xFF\x02QAFR", 6));
    EXPECT_EQ(0, std::memcmp(got + QUERY_RECORD_SIZE + 2, "\xFF\x02QAFR", 6));
    ASSERT_TRUE(PumpUntil([&] { return FullPaneText(record->pane).find("the end") != std::string::npos; }));
    EXPECT_EQ(std::string::npos, FullPaneText(record->pane).find("QCON")) << "no record byte shown as text";
}

TEST_F(ChatReading, APeerThatClosesWhileReadingIsPausedIsReadToItsLastRecord)
{
    ASSERT_NO_FATAL_FAILURE(CallAccepted());
    NestedShown = "no nested loop";
    BurstSender burst = {peer, std::string(CHAT_READ_SHARE + 4000, 'z') + "\xFF\x02"};
    uint8_t wb[64];
    burst.bytes.append((const char *)wb, BuildWBDataRecord("last", 4, wb, sizeof(wb)));
    HANDLE sender = CreateThread(nullptr, 0, SendBurst, &burst, 0, nullptr);
    ASSERT_NE(nullptr, sender);
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(sender, StretchedMs(10000)));
    CloseHandle(sender);
    shutdown(peer, SD_SEND);
    ASSERT_NO_FATAL_FAILURE(WaitUntilWaiting(record, (u_long)burst.bytes.size()));
    HWND chat = record->window;
    SendMessageA(chat, UM_SOCKETEVENT, (WPARAM)record->socket, FD_READ);
    ASSERT_TRUE(record->readPaused);
    // The close comes before the resume.
    SendMessageA(chat, UM_SOCKETEVENT, (WPARAM)record->socket, FD_CLOSE);
    EXPECT_EQ("last", NestedMessage);
    EXPECT_EQ(nullptr, ConnectionList);
    EXPECT_FALSE(IsWindow(chat));
    EXPECT_TRUE(StatusShown("Remote host " + host + " closed chat connection."));
    // The resume left behind finds no window.
    Pump();
    EXPECT_EQ(0, ConnectionCount);
}

// A peer that streams lines without pause from a thread until told to
// stop.
struct EndlessStream {
    SOCKET socket;
    volatile LONG stop;
    volatile LONG streaming;
};

DWORD WINAPI StreamUntilStopped(void *param)
{
    EndlessStream *s = (EndlessStream *)param;
    std::string lines;
    while (lines.size() < 64 * 1024)
        lines += "a line that a peer streams without end\r\n";
    InterlockedExchange(&s->streaming, 1);
    DWORD result = 0;
    while (!s->stop) {
        BurstSender chunk = {s->socket, lines};
        if ((result = SendBurst(&chunk)) != 0)
            break;
    }
    InterlockedExchange(&s->streaming, 0);
    return result;
}

// Another window's timer, which stands for the main window's tick: whether
// it fired, and whether the peer was still streaming when it first did.
struct ClockSeen {
    bool fired;
    bool duringStream;
};
ClockSeen Clock;
EndlessStream *ClockStream;
const UINT_PTR kClockTimer = 1;
const UINT_PTR kDueTimer = 2;

LRESULT CALLBACK ClockProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg != WM_TIMER || wParam != kClockTimer)
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    if (!Clock.fired) {
        Clock.fired = true;
        Clock.duringStream = ClockStream && ClockStream->streaming;
    }
    return 0;
}

TEST_F(ChatBursts, AStreamWithoutPauseLetsTimersAndAnotherPausedReaderThrough)
{
    // A large pane with a line feed every few words: the peer sends faster
    // than the window reads, and a share waits behind every pause.
    RemoteBufferSize = 64512;
    ASSERT_NO_FATAL_FAILURE(CallAccepted());
    // A second peer, whose window will wait for its resume timer.
    ConnectionRecord *other = nullptr;
    SOCKET otherPeer = INVALID_SOCKET;
    ASSERT_NO_FATAL_FAILURE(SecondCallAccepted("carol", &other, &otherPeer));

    EnsureClass("ChatBurstsClock", ClockProc, 0);
    HWND clock = CreateWindowA("ChatBurstsClock", "", 0, 0, 0, 10, 10, nullptr, nullptr, AppInstance, nullptr);
    ASSERT_NE(nullptr, clock);
    Clock = ClockSeen{};

    // The second peer's burst is paused on a due timer, and so waits for
    // its resume timer.
    uint8_t query[QUERY_RECORD_SIZE];
    BuildQueryRecord("QCON", query);
    BurstSender otherBurst = {otherPeer, std::string(3 * CHAT_READ_SHARE, 'o') + "\xFF\x02" +
                                             std::string((const char *)query, sizeof(query))};
    HANDLE otherSender = CreateThread(nullptr, 0, SendBurst, &otherBurst, 0, nullptr);
    ASSERT_NE(nullptr, otherSender);
    ASSERT_NO_FATAL_FAILURE(WaitUntilWaiting(other, CHAT_READ_SHARE + 1));
    SetTimer(clock, kDueTimer, USER_TIMER_MINIMUM, nullptr);
    for (DWORD start = GetTickCount();
         !(HIWORD(GetQueueStatus(QS_TIMER)) & QS_TIMER) && GetTickCount() - start < StretchedMs(5000);)
        Sleep(1);
    SendMessageA(other->window, UM_SOCKETEVENT, (WPARAM)other->socket, FD_READ);
    KillTimer(clock, kDueTimer);
    EXPECT_EQ(READ_PAUSED_TIMER, other->readPaused) << "a due timer sends reading to the resume timer";

    // The first peer streams for as long as it takes, at least the clock's
    // second; the program's own message loop runs meanwhile, with no input.
    EndlessStream stream = {peer, 0, 0};
    ClockStream = &stream;
    HANDLE streamer = CreateThread(nullptr, 0, StreamUntilStopped, &stream, 0, nullptr);
    ASSERT_NE(nullptr, streamer);
    // On a busy machine the streaming thread may start late: what happens
    // before it does proves nothing.
    for (DWORD start = GetTickCount(); !stream.streaming && GetTickCount() - start < StretchedMs(5000);)
        Sleep(1);
    ASSERT_TRUE(stream.streaming) << "the peer began to stream";
    SetTimer(clock, kClockTimer, 1000, nullptr);
    // What the second peer is sent: its introduction to the first, then the
    // answer to its query once everything before it was read.
    std::string fromOther;
    bool answered = false, answeredDuringStream = false;
    auto loop = [&](auto done) {
        for (DWORD start = GetTickCount(); !done() && GetTickCount() - start < StretchedMs(10000);) {
            MSG m;
            if (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&m);
                DispatchMessageA(&m);
            } else {
                MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
            }
            if (!answered && Readable(otherPeer)) {
                char buf[512];
                int r = recv(otherPeer, buf, sizeof(buf), 0);
                if (r > 0)
                    fromOther.append(buf, (size_t)r);
                answered = fromOther.find("\xFF\x02QAFR") != std::string::npos;
                answeredDuringStream = answered && stream.streaming != 0;
            }
        }
    };
    loop([&] { return Clock.fired && answered; });
    InterlockedExchange(&stream.stop, 1);
    loop([&] { return WaitForSingleObject(streamer, 0) == WAIT_OBJECT_0; });
    KillTimer(clock, kClockTimer);
    ClockStream = nullptr;
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(streamer, 0));
    CloseHandle(streamer);
    WaitForSingleObject(otherSender, StretchedMs(10000));
    CloseHandle(otherSender);
    DestroyWindow(clock);
    HardCloseSocketVar(&otherPeer);

    EXPECT_TRUE(Clock.fired && Clock.duringStream) << "the other window's timer fired while the peer streamed";
    EXPECT_TRUE(answeredDuringStream) << "the paused reader resumed and read to its end while the peer streamed";
    ListIntroCount = 0;
}

} // namespace
