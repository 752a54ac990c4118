/*
 * Plays a caller against the command port over a loopback socket pair and checks the reply bytes,
 * the state of the callee's socket, the log and the pending lists. Requests go straight to
 * HandleTalkRequest, or in pieces through ReadIncomingRequest and MainOnSocketEvent, which the
 * tests call by hand in place of the window's notices. When a request opens the Chat Request
 * dialog, the handler stays in its modal loop, so the user's answer must be arranged before the
 * call and is given by a timer in that loop. The code under test works on global lists and
 * counters, which the fixture clears; tests with several cases run TearDown and SetUp between
 * them.
 */
#include "base/core/shared.h"
#include "base/globals.h"
#include "base/helpers.h"
#include "base/messages.h"
#include "base/request_lists.h"
#include "base/settings.h"
#include "base/user.h"
#include "book_dir_records.h"
#include "chat/chat_port_res.h"
#include "chat/chat_request.h"
#include "chat/command_port.h"
#include "chat/connection.h"
#include "chat/core/cmdport.h"
#include "loopback.h"
#include "shell/mainwnd.h"
#include "shell/tick.h"
#include "test_deadline.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// The test's action on the Chat Request dialog, run once from a thread
// timer inside the dialog's own modal loop.
std::function<void(HWND)> DialogAction;
// Timer ticks since the last AnswerNextDialog. Together with the limit below it ends a wait for a
// dialog that never comes.
int DialogWaits;
const int kMaxDialogWaits = 100; // 5 s at 50 ms

void CALLBACK DriveChatRequest(HWND, UINT, UINT_PTR timer, DWORD)
{
    HWND dialog = ChatRequestList ? ChatRequestList->dialog : nullptr;
    if (dialog && DialogAction) {
        // The timer is stopped before the action runs, since the action may handle messages and a
        // further tick would come in the middle of it.
        KillTimer(nullptr, timer);
        // The action is copied and the global cleared before the call: it then runs once only, and
        // clearing it cannot destroy the function that is running.
        auto action = DialogAction;
        DialogAction = nullptr;
        action(dialog);
        return;
    }
    // With a limit of 100, the 101st tick gives up. The timer stops either way; a dialog that is
    // open is ended as well, because the handler would otherwise never return.
    if (++DialogWaits > kMaxDialogWaits) {
        KillTimer(nullptr, timer);
        if (dialog)
            EndDialog(dialog, 99); // the test failed to answer: do not hang
    }
}

// Call this before the request is handled, as the handler does not return while its dialog is up.
// With no window given, SetTimer chooses the timer id itself, and the callback stops the timer by
// the id it is passed.
void AnswerNextDialog(std::function<void(HWND)> action)
{
    DialogAction = std::move(action);
    DialogWaits = 0;
    SetTimer(nullptr, 0, 50, DriveChatRequest);
}

void Press(HWND dialog, int id)
{
    // Sent, so the dialog has dealt with the click by the time this returns, which lets an action
    // press twice and look at the state in between.
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
}

// A connected pair on loopback: client is the caller (blocking, with a
// receive time-out), server the accepted command-port socket, non-blocking
// as the main window's notifications make it.
struct Loopback {
    SOCKET client = INVALID_SOCKET;
    SOCKET server = INVALID_SOCKET;
};

Loopback MakeLoopback(HWND window)
{
    Loopback pair;
    pair.client = LoopbackPair(&pair.server);
    // Bounds each recv, so a reply that never comes makes a test fail and not hang. The time is
    // stretched for slow runs.
    DWORD timeout = StretchedMs(5000);
    setsockopt(pair.client, SOL_SOCKET, SO_RCVTIMEO, (const char *)&timeout, sizeof(timeout));
    // WSAAsyncSelect also makes the socket non-blocking, and the code under test then meets it in
    // the state it has in the program.
    if (pair.server != INVALID_SOCKET)
        WSAAsyncSelect(pair.server, window, UM_SOCKETEVENT, FD_READ | FD_CLOSE);
    return pair;
}

// What the caller receives: the bytes up to n, or fewer when the callee
// closed (or nothing came within the time-out).
std::vector<uint8_t> Receive(SOCKET s, size_t n)
{
    std::vector<uint8_t> got;
    for (int tries = 0; got.size() < n && tries < 20; tries++) {
        uint8_t buf[64];
        // Asks for no more than is still missing, so anything sent beyond n stays for the next
        // call. 0 means the callee closed and a negative value an error or the time-out; both end
        // the loop with what has come so far.
        int r = recv(s, (char *)buf, (int)std::min(sizeof(buf), n - got.size()), 0);
        if (r <= 0)
            break;
        got.insert(got.end(), buf, buf + r);
    }
    return got;
}

// getsockopt fails once this side has closed the handle. It says nothing of the other end: a
// caller that hung up still leaves the socket open here.
bool IsOpen(SOCKET s)
{
    int type = 0, len = sizeof(type);
    return getsockopt(s, SOL_SOCKET, SO_TYPE, (char *)&type, &len) == 0;
}

// Gives the reason of a NACK and 0 for anything else, also for a reply that is empty or too short.
// A test that expects a reason therefore fails when no NACK came.
uint32_t ReasonOf(const std::vector<uint8_t> &reply)
{
    Reply r;
    return ParseReply(reply.data(), reply.size(), &r) && r.nack ? r.value : 0;
}

// Builds the bytes of a TALK or AUTO request. The word is four characters without a terminator.
// The id is put in network order, so it goes out as 01 02 03 04, the bytes the echo is compared
// with.
std::vector<uint8_t> Talk(const char *word, const char *user, uint16_t count, uint32_t version,
                          const char *address = "carol@far.host")
{
    TalkRequest req = {};
    std::memcpy(req.word, word, 4);
    req.id = htonl(0x01020304);
    CopyText(req.user, sizeof(req.user), user);
    req.count = count;
    req.version = version;
    CopyText(req.subject, sizeof(req.subject), "hello");
    CopyText(req.handle, sizeof(req.handle), "Carol");
    CopyText(req.address, sizeof(req.address), address);
    std::vector<uint8_t> out(TALK_REQUEST_SIZE);
    BuildTalkRequest(req, out.data());
    return out;
}

// Gives each test a fresh socket pair, the local user alice@here and a call mode that asks the
// user.
class CommandPort : public BookDirRecords {
protected:
    void SetUp() override
    {
        BookDirRecords::SetUp();
        CopyText(LocalUser->user, sizeof(LocalUser->user), "alice");
        CopyText(LocalUser->host, sizeof(LocalUser->host), "here");
        // Mode 1 brings up the dialog. Mode 2, set by some cases, refuses calls without asking.
        ChatRequestMode = 1;
        AnswerMachineOn = 0;
        pair = MakeLoopback(window);
        ASSERT_NE(INVALID_SOCKET, pair.server);
    }
    void TearDown() override
    {
        // Removal changes the head of the list, so the head is read anew on each turn.
        while (ChatRequestList) {
            PendingDialog *e = ChatRequestList;
            RemovePendingDialog(&ChatRequestList, &e);
        }
        while (PendingRequestList)
            FreePendingRequest(PendingRequestList, 1, 1);
        CloseRefusedSockets();
        // The records belong to the tests, often as local variables, so the list is only unhooked
        // and nothing is freed.
        ConnectionList = nullptr;
        ConnectionCount = 0;
        PendingConnections = 0;
        ChatRequestMode = 1;
        closesocket(pair.client);
        // The code under test may have closed the server socket already, and a second close could
        // hit a handle value given out again.
        if (IsOpen(pair.server))
            closesocket(pair.server);
        BookDirRecords::TearDown();
    }

    // Counts the line ends in the log; a log that was never written counts as 0.
    int LogLines() const
    {
        FILE *f = std::fopen(Path("MIRVAK.LOG").c_str(), "rb");
        if (!f)
            return 0;
        int lines = 0;
        for (int c; (c = std::fgetc(f)) != EOF;)
            lines += c == '\n';
        std::fclose(f);
        return lines;
    }

    // The talk handler on the server side, and what the caller then reads.
    std::vector<uint8_t> Handle(const std::vector<uint8_t> &request, int *result = nullptr)
    {
        // Returns only after any dialog was answered. A result of 0 leaves the socket to linger
        // for the caller, 1 means it is closed already. Reading afterwards gives the whole NACK,
        // or nothing at once if the callee closed.
        int r = HandleTalkRequest(window, pair.server, request.data(), (uint32_t)request.size());
        if (result)
            *result = r;
        return Receive(pair.client, NACK_REPLY_SIZE);
    }

    Loopback pair;
};

// The rows follow the order of the checks: the user's name gives 12, room gives 13, the caller's
// count 14 and the setting 15. With three connections a 3005 caller is refused at count 4 and gets
// past the check at 3, while a 150 caller is refused at 2. "ALICE" passes for alice, so names
// ignore case.
TEST_F(CommandPort, RefusalsSendTheirNackWithTheEchoedIdAndLeaveTheSocket)
{
    struct Case {
        const char *what;
        const char *word;
        const char *user;
        uint16_t count;
        uint32_t version;
        uint16_t connections;
        int dialogs;
        int refuse;
        uint32_t reason;
        int logLines;
    } cases[] = {
        {"wrong user", "TALK", "bob", 1, 3005, 0, 0, 1, 12, 0},
        {"five open and a dialog: no room", "TALK", "alice", 1, 3005, 5, 1, 1, 13, 0},
        {"3005 count 4 with three", "TALK", "alice", 4, 3005, 3, 0, 1, 14, 0},
        {"150 count 2 with three", "TALK", "alice", 2, 150, 3, 0, 1, 14, 0},
        {"3005 count 3 with three passes to the setting", "TALK", "ALICE", 3, 3005, 3, 0, 2, 15, 1},
        {"AUTO refused by the setting, unlogged", "AUTO", "alice", 0, 3005, 2, 0, 2, 15, 0},
        {"AUTO with no connection: logged like a TALK", "AUTO", "alice", 0, 3005, 0, 0, 2, 15, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The framework has already run SetUp and will run TearDown at the end, so this order
        // keeps the two in pairs.
        TearDown();
        SetUp();
        // Peers really connected, as an automatic call needs one to have
        // been introduced.
        std::vector<ConnectionRecord> peers(c.connections);
        // The vector has its final size before the links are made; growing it afterwards would
        // leave the next pointers dangling. The last record gets null.
        for (size_t i = 0; i < peers.size(); i++) {
            std::snprintf(peers[i].user, sizeof(peers[i].user), "peer%u", unsigned(i));
            peers[i].state = CONN_CONNECTED;
            peers[i].next = i + 1 < peers.size() ? &peers[i + 1] : nullptr;
        }
        ConnectionList = peers.empty() ? nullptr : peers.data();
        ConnectionCount = c.connections;
        ChatRequestMode = c.refuse;
        // An entry without a window or socket is enough to count as an open dialog: five
        // connections and one dialog leave no room.
        for (int i = 0; i < c.dialogs; i++)
            AddPendingDialog(&ChatRequestList, PENDING_CHAT, CHAT_REQUEST_TICKS, nullptr, INVALID_SOCKET);
        int result = -1;
        std::vector<uint8_t> reply = Handle(Talk(c.word, c.user, c.count, c.version), &result);
        ASSERT_EQ((size_t)NACK_REPLY_SIZE, reply.size());
        EXPECT_EQ(0, std::memcmp(reply.data(), "NACK", 4));
        EXPECT_EQ(0, std::memcmp(reply.data() + 4, "\x01\x02\x03\x04", 4)) << "the id is echoed as received";
        EXPECT_EQ(c.reason, ReasonOf(reply));
        EXPECT_EQ(0, result) << "left open for the caller to hang up";
        EXPECT_TRUE(IsOpen(pair.server));
        EXPECT_EQ(c.logLines, LogLines());
        // The peers go out of scope at the end of this turn, so the list must not point at them
        // any longer.
        ConnectionList = nullptr;
    }
}

TEST_F(CommandPort, BlockedCallerIsRefusedAfterTheNameCheck)
{
    // The address is stored in another case than the request uses; profile keys are matched
    // without regard to case. No dialog answer is arranged, so the refusal has to come before the
    // user is asked.
    WritePrivateProfileStringA("MIRVAK_ADDR", "Carol@Far.Host", "1", Path("MIRBLOCK.DAT").c_str());
    EXPECT_EQ(15u, ReasonOf(Handle(Talk("TALK", "alice", 1, 3005))));
    EXPECT_EQ(0, LogLines());
}

TEST_F(CommandPort, ASecondConnectionToAConnectedPeerIsRefused)
{
    // Dialled as Carol@far.host at this address; the peer may name its host
    // otherwise (we dialled an address or a resolved name).
    for (const char *caller : {"carol@far.host", "carol@carols.example"}) {
        SCOPED_TRACE(caller);
        TearDown();
        SetUp();
        ConnectionRecord peer = {};
        CopyText(peer.user, sizeof(peer.user), "Carol");
        CopyText(peer.host, sizeof(peer.host), "far.host");
        peer.peerAddress = htonl(INADDR_LOOPBACK);
        peer.state = CONN_CONNECTED;
        ConnectionList = &peer;
        ConnectionCount = 1;
        EXPECT_EQ(15u, ReasonOf(Handle(Talk("AUTO", "alice", 0, 3005, caller))));
        // The peer is local to the loop, so it is taken off the list before it disappears.
        ConnectionList = nullptr;
        ConnectionCount = 0;
    }
}

// Three ways to decline, all with reason 15 and one log line: No with OK, Cancel, and no answer at
// all.
TEST_F(CommandPort, DialogAnsweredNoOrLeftToTheTickDeclines)
{
    const std::function<void(HWND)> answers[] = {
        [](HWND d) {
            CheckRadioButton(d, IDC_CHATREQ_YES, IDC_CHATREQ_NO, IDC_CHATREQ_NO);
            Press(d, IDOK);
        },
        [](HWND d) { Press(d, IDCANCEL); },
        [](HWND) {
            // Calls the countdown itself, one time more than the limit, so the dialog runs out at
            // once and not in real time.
            for (int tick = 0; tick < CHAT_REQUEST_TICKS + 1; tick++)
                CountDownRequestDialogs();
        },
    };
    for (const auto &answer : answers) {
        TearDown();
        SetUp();
        AnswerNextDialog(answer);
        EXPECT_EQ(15u, ReasonOf(Handle(Talk("TALK", "alice", 1, 3005))));
        EXPECT_EQ(nullptr, ChatRequestList) << "the entry is gone with the dialog";
        EXPECT_EQ(1, LogLines());
    }
}

TEST_F(CommandPort, DialogShowsTheRequestAndPresetsYesOnlyWithoutConnections)
{
    for (uint16_t connections : {0, 1}) {
        TearDown();
        SetUp();
        // The count alone decides the preset, so no records are needed behind it.
        ConnectionCount = connections;
        std::string address, subject, handle;
        // 99 is no button state, so values that were never read cannot match the checks.
        UINT yes = 99, no = 99;
        int dialogs = -1;
        bool okIgnored = false;
        AnswerNextDialog([&](HWND d) {
            char text[300];
            GetDlgItemTextA(d, IDC_CHATREQ_ADDRESS, text, sizeof(text));
            address = text;
            GetDlgItemTextA(d, IDC_CHATREQ_SUBJECT, text, sizeof(text));
            subject = text;
            GetDlgItemTextA(d, IDC_CHATREQ_HANDLE, text, sizeof(text));
            handle = text;
            yes = IsDlgButtonChecked(d, IDC_CHATREQ_YES);
            no = IsDlgButtonChecked(d, IDC_CHATREQ_NO);
            dialogs = CountPendingDialogs(ChatRequestList);
            // With a connection open neither button is set, and OK must then do nothing. The
            // dialog has to be both a live window and still the head of the list; Cancel ends it
            // afterwards in both cases.
            if (yes != BST_CHECKED) {
                Press(d, IDOK);
                okIgnored = IsWindow(d) && ChatRequestList && ChatRequestList->dialog == d;
            }
            Press(d, IDCANCEL);
        });
        EXPECT_EQ(15u, ReasonOf(Handle(Talk("TALK", "alice", 1, 3005))));
        EXPECT_EQ("carol@far.host", address);
        EXPECT_EQ("hello", subject);
        EXPECT_EQ("Carol", handle);
        EXPECT_EQ(1, dialogs) << "the open dialog counts in the admission";
        EXPECT_EQ(connections ? BST_UNCHECKED : BST_CHECKED, yes);
        EXPECT_EQ((UINT)BST_UNCHECKED, no);
        if (connections) {
            EXPECT_TRUE(okIgnored) << "OK without a choice keeps the dialog open";
        }
    }
}

// There was room when the dialog opened, so reason 13 shows that room is checked again after the
// answer. Without that, a Yes could go past the limit.
TEST_F(CommandPort, YesAfterTheRoomFilledUpIsNoRoom)
{
    AnswerNextDialog([](HWND d) {
        ConnectionCount = MaxConnections; // calls taken while the dialog was up
        CheckRadioButton(d, IDC_CHATREQ_YES, IDC_CHATREQ_NO, IDC_CHATREQ_YES);
        Press(d, IDOK);
    });
    EXPECT_EQ(13u, ReasonOf(Handle(Talk("TALK", "alice", 1, 3005))));
}

TEST_F(CommandPort, CallerGoneDuringTheDialogIsNeverAnsweredNorReused)
{
    // The main window sees the caller's close: it closes the socket and
    // ends the dialog; the handle must not be touched again.
    AnswerNextDialog([this](HWND) {
        // Only the sending side is shut, which the callee sees as a hang-up. The client can still
        // receive, so an answer sent in error would be noticed.
        shutdown(pair.client, SD_SEND);
        // Gives the close time to arrive; the callee looks at the socket itself and could still
        // find the caller there.
        Sleep(50);
        MainOnSocketEvent(window, pair.server, 0, FD_CLOSE);
    });
    int result = -1;
    std::vector<uint8_t> got = Handle(Talk("TALK", "alice", 1, 3005), &result);
    EXPECT_TRUE(got.empty());
    // The 1 tells the calling code that the socket is already closed, so it neither closes it
    // again nor keeps it as refused.
    EXPECT_EQ(1, result);
    EXPECT_FALSE(IsOpen(pair.server));
    EXPECT_EQ(0, ConnectionCount);

    // A hang-up that no notification has reported yet: Yes finds it anyway.
    TearDown();
    SetUp();
    // No notice is passed on this time. The answer is Yes, so the handler itself has to find the
    // hang-up before it replies.
    AnswerNextDialog([this](HWND d) {
        shutdown(pair.client, SD_SEND);
        Sleep(50);
        CheckRadioButton(d, IDC_CHATREQ_YES, IDC_CHATREQ_NO, IDC_CHATREQ_YES);
        Press(d, IDOK);
    });
    got = Handle(Talk("TALK", "alice", 1, 3005), &result);
    EXPECT_TRUE(got.empty()) << "no PORT and no NACK to a caller that left";
    EXPECT_EQ(1, result);
    EXPECT_FALSE(IsOpen(pair.server));
    EXPECT_EQ(0, ConnectionCount);
}

TEST_F(CommandPort, ALateCloseNoticeLeavesTheNewCallerThatHasItsHandle)
{
    // The notice was posted for an earlier socket with the same handle value
    // (closed here meanwhile): the caller that now has it is still there,
    // whether it waits for its request to be read, for the user's answer or,
    // refused, for its own hang-up.
    MainReady = true;
    // A late notice may report an orderly close or a reset, and neither may be taken as the state
    // of the new caller.
    const int errors[] = {0, WSAECONNRESET};
    for (int error : errors) {
        SCOPED_TRACE(error);
        TearDown();
        SetUp();
        PendingRequest *entry = (PendingRequest *)AllocGlobalMem(sizeof(PendingRequest));
        entry->socket = pair.server;
        PendingRequestList = entry;
        // The client is still connected, so this notice is false for the socket. The entry must
        // survive it, which works only if the socket itself is asked.
        MainOnSocketEvent(window, pair.server, error, FD_CLOSE);
        ASSERT_EQ(entry, PendingRequestList);
        EXPECT_TRUE(IsOpen(pair.server));
        // The wrong user name brings a refusal without a dialog, which shows the request was read
        // to its end.
        std::vector<uint8_t> talk = Talk("TALK", "bob", 1, 3005);
        send(pair.client, (const char *)talk.data(), (int)talk.size(), 0);
        // The bytes may take a moment to arrive and may come in parts, so the read notice is
        // repeated for up to 2 s, until the entry is gone.
        for (int i = 0; i < 100 && PendingRequestList; i++) {
            Sleep(20);
            MainOnSocketEvent(window, pair.server, 0, FD_READ);
        }
        EXPECT_EQ(12u, ReasonOf(Receive(pair.client, NACK_REPLY_SIZE))) << "the request was read and answered";

        // Refused, it lingers for its caller's hang-up, not for the notice.
        ASSERT_EQ(1, RefusedSocketCount());
        MainOnSocketEvent(window, pair.server, error, FD_CLOSE);
        EXPECT_EQ(1, RefusedSocketCount());
        EXPECT_TRUE(IsOpen(pair.server));
        // Now the caller really hangs up, and the same notice that was ignored above closes the
        // socket and takes it off the refused list.
        shutdown(pair.client, SD_SEND);
        Sleep(50);
        MainOnSocketEvent(window, pair.server, 0, FD_CLOSE);
        EXPECT_EQ(0, RefusedSocketCount());
        EXPECT_FALSE(IsOpen(pair.server));

        // Asked about, its dialog stays up and the user's answer reaches it.
        TearDown();
        SetUp();
        // The false notice comes while the dialog is open. The later No must still reach the
        // caller as reason 15.
        AnswerNextDialog([this, error](HWND d) {
            MainOnSocketEvent(window, pair.server, error, FD_CLOSE);
            EXPECT_NE(nullptr, ChatRequestList) << "the dialog was ended";
            CheckRadioButton(d, IDC_CHATREQ_YES, IDC_CHATREQ_NO, IDC_CHATREQ_NO);
            Press(d, IDOK);
        });
        EXPECT_EQ(15u, ReasonOf(Handle(Talk("TALK", "alice", 1, 3005))));
    }
    MainReady = false;
}

TEST_F(CommandPort, ACallerThatHangsUpPartWayThroughItsRequestIsClosed)
{
    // The close notice may be read while bytes before it are unread: they
    // are read, and the hang-up behind them ends the caller.
    PendingRequest *entry = (PendingRequest *)AllocGlobalMem(sizeof(PendingRequest));
    entry->socket = pair.server;
    PendingRequestList = entry;
    std::vector<uint8_t> talk = Talk("TALK", "bob", 1, 3005);
    // 100 bytes are less than a whole request, so the entry is still waiting for more when the
    // hang-up is found.
    send(pair.client, (const char *)talk.data(), 100, 0);
    shutdown(pair.client, SD_SEND);
    Sleep(50);
    MainReady = true;
    MainOnSocketEvent(window, pair.server, 0, FD_CLOSE);
    MainReady = false;
    EXPECT_EQ(nullptr, PendingRequestList);
    EXPECT_FALSE(IsOpen(pair.server));
}

// ---- reading requests ------------------------------------------------------------

class RequestReader : public CommandPort {
protected:
    // Puts the server socket in the list as a caller that has just been accepted. The entry is a
    // global block because the code under test frees it once the request is finished.
    PendingRequest *Pending()
    {
        PendingRequest *entry = (PendingRequest *)AllocGlobalMem(sizeof(PendingRequest));
        entry->socket = pair.server;
        PendingRequestList = entry;
        return entry;
    }
    // Sends the bytes and runs the reader until the entry is gone or the
    // data is used up.
    void Feed(const std::vector<uint8_t> &bytes)
    {
        send(pair.client, (const char *)bytes.data(), (int)bytes.size(), 0);
        for (int i = 0; i < 600 && PendingRequestList; i++) {
            fd_set set;
            FD_ZERO(&set);
            FD_SET(pair.server, &set);
            timeval wait = {0, 100000};
            // Waits up to 100 ms for data. 0 means all bytes are used up and the request is still
            // incomplete; an error means the reader closed the socket. Both end the loop.
            if (select(0, &set, nullptr, nullptr, &wait) != 1)
                break;
            // The list head is passed anew each time, since the reader may have freed the entry in
            // the turn before, in which case the loop has ended.
            ReadIncomingRequest(window, pair.server, 0, FD_READ, PendingRequestList);
        }
    }
    // The callee dropped the connection without a word.
    void ExpectAbortiveCloseWithoutReply()
    {
        // The entry, the socket and the reply are checked together. Receive gives nothing for an
        // orderly close and for a reset alike, so either kind passes.
        EXPECT_EQ(nullptr, PendingRequestList);
        EXPECT_FALSE(IsOpen(pair.server));
        EXPECT_TRUE(Receive(pair.client, 1).empty());
    }
};

// The first eight bytes of a request: the word and a number, low byte first. 297 is 0x129 and goes
// out as 29 01 00 00.
std::vector<uint8_t> Header(const char *word, uint32_t second)
{
    std::vector<uint8_t> h(word, word + 4);
    for (int i = 0; i < 4; i++)
        h.push_back((uint8_t)(second >> (8 * i)));
    return h;
}

// No body follows any of these headers. A reader that accepted one would wait for the rest and
// leave its entry in the list, so the check also shows that the length is judged before the body
// is read.
TEST_F(RequestReader, BadWordsAndLengthsCloseWithoutReply)
{
    const std::vector<uint8_t> cases[] = {
        Header("HELO", 0), Header("XFER", 20), Header("XFER", 33), Header("CONF", 297),
        Header("KCNF", 65536), Header("XFER", 0xFFFFFFFF),
    };
    for (const auto &bytes : cases) {
        TearDown();
        SetUp();
        Pending();
        Feed(bytes);
        ExpectAbortiveCloseWithoutReply();
    }
}

// The request comes in two parts. After the first the same entry must remain, with 100 bytes
// counted and the word at the start of its body; the second part continues there, and the request
// is then answered and the entry freed.
TEST_F(RequestReader, PartialRequestWaitsWithItsBodyAndCompletesLater)
{
    PendingRequest *entry = Pending();
    std::vector<uint8_t> talk = Talk("TALK", "bob", 1, 3005);
    Feed(std::vector<uint8_t>(talk.begin(), talk.begin() + 100));
    ASSERT_EQ(entry, PendingRequestList);
    EXPECT_EQ(100, entry->bytesRead);
    ASSERT_NE(nullptr, entry->body);
    EXPECT_EQ(0, std::memcmp(entry->body, "TALK", 4));
    Feed(std::vector<uint8_t>(talk.begin() + 100, talk.end()));
    EXPECT_EQ(nullptr, PendingRequestList);
    std::vector<uint8_t> reply = Receive(pair.client, NACK_REPLY_SIZE);
    EXPECT_EQ(12u, ReasonOf(reply));
    EXPECT_EQ(1, RefusedSocketCount()) << "the refused caller lingers with the main window";
}

TEST_F(RequestReader, OldVoiceRequestIsRefusedAndUnmatchedConnectBackIgnored)
{
    Pending();
    std::vector<uint8_t> voic = Header("VOIC", 0);
    // Four different bytes stand in the id field, so the echo compared below shows both their
    // place and their order. The resize fills the rest of the request with zeros.
    voic[4] = 9, voic[5] = 8, voic[6] = 7, voic[7] = 6;
    voic.resize(VOIC_REQUEST_SIZE);
    Feed(voic);
    std::vector<uint8_t> reply = Receive(pair.client, NACK_REPLY_SIZE);
    EXPECT_EQ(18u, ReasonOf(reply));
    EXPECT_EQ(0, std::memcmp(reply.data() + 4, "\x09\x08\x07\x06", 4));
    EXPECT_EQ(1, RefusedSocketCount());

    TearDown();
    SetUp();
    Pending();
    std::vector<uint8_t> port(PORT_REPLY_SIZE);
    // No request with id 77 was ever made here, so this connect-back belongs to nothing. It gets
    // no answer, yet its socket is kept like that of a refused caller.
    BuildPortReply(port.data(), htonl(77), 0);
    Feed(port);
    EXPECT_EQ(nullptr, PendingRequestList);
    EXPECT_TRUE(IsOpen(pair.server)) << "kept until the caller hangs up";
    EXPECT_EQ(1, RefusedSocketCount());
}

} // namespace
