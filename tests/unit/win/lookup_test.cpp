/*
 * Drives the chat-address lookup dialog against TCP servers on loopback and checks the address it
 * resolves, the boxes it shows and the exact bytes it sends. The fixture opens the dialog modeless
 * with its timer stopped, so socket events move on when a test pumps messages and timeouts move on
 * when it calls Tick. The scripted server answers from a thread of its own, and its atomic flags
 * tell the test when the request can be read. Tests and dialog also share program globals (server
 * addresses, request counter, lookup state and socket), which must be set before a lookup starts.
 * An address passed to Open starts one at once, so servers have to be listening by then.
 */
#include "bars_fixture.h"
#include "base/core/settings_core.h"
#include "base/core/shared.h"
#include "base/messages.h"
#include "base/settings.h"
#include "chat/connection.h"
#include "chat/core/peer_versions.h"
#include "dialog_box_closer.h"
#include "directory/core/address.h"
#include "directory/global_reg.h"
#include "directory/lookup.h"
#include "directory/lookup_res.h"
#include "private_loopback.h"
#include "shell_records.h"
#include "test_deadline.h"

#include <atomic>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace {

using box_closer::Boxes;

using bars_test::Pump;
using bars_test::PumpUntil;

// A scripted lookup server on a loopback address of its own (every test
// process picks other addresses, so parallel tests never share a port):
// accepts one connection, reads the request, then answers with the
// scripted pieces, or keeps silent.
class ScriptedServer {
public:
    // addressNet is in network byte order, port in host order. requestBytes is how much the server
    // reads before it answers.
    ScriptedServer(uint32_t addressNet, uint16_t port, size_t requestBytes, std::vector<std::string> pieces,
                   bool silent = false)
        : pieces_(std::move(pieces)), requestBytes_(requestBytes), silent_(silent)
    {
        listen_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in sa = {};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = addressNet;
        sa.sin_port = htons(port);
        // The table tests bind the same address and port again for each row, so a socket left from
        // the row before must not make bind fail.
        BOOL yes = TRUE;
        setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, (const char *)&yes, sizeof(yes));
        ok_ = bind(listen_, (sockaddr *)&sa, sizeof(sa)) == 0 && listen(listen_, 2) == 0;
        // Starting after listen means a client can connect before the thread reaches accept, since
        // the connection waits in the backlog. The thread uses this object, which must therefore
        // outlive it.
        if (ok_)
            thread_ = std::thread([this] { Serve(); });
    }
    ~ScriptedServer()
    {
        // The order matters: the flag ends the thread's waits within a fraction of a second, join
        // waits for it, and only then is the listening socket closed, because the thread may still
        // be using it in select or accept.
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        closesocket(listen_);
    }
    bool ok() const { return ok_; }
    // Lets a test tell whether this server was contacted at all.
    bool accepted() const { return accepted_; }
    // The request as read (valid once the thread has read it).
    std::string Request()
    {
        // readDone_ is set after the last append, so once it reads true the string no longer
        // changes. The unsigned subtraction stays right when the tick count wraps round.
        for (DWORD start = GetTickCount(); !readDone_ && GetTickCount() - start < StretchedMs(2000);)
            Sleep(10);
        return request_;
    }

private:
    bool WaitReadable(SOCKET s, int ms)
    {
        fd_set set;
        FD_ZERO(&set);
        FD_SET(s, &set);
        // The whole wait goes into the microseconds field, so ms has to stay below 1000; the
        // callers pass 100, which gives 100000.
        timeval tv = {0, ms * 1000};
        return select(0, &set, nullptr, nullptr, &tv) == 1;
    }
    void Serve()
    {
        // Bounded: ten seconds for the caller to come.
        int rounds = 0;
        // The post-increment separates the two ways out: a caller seen on the last wait leaves
        // rounds at 100, while giving up leaves it at 101, which the test below catches.
        while (!stop_ && rounds++ < 100 && !WaitReadable(listen_, 100)) {
        }
        if (stop_ || rounds > 100)
            return;
        SOCKET s = accept(listen_, nullptr, nullptr);
        if (s == INVALID_SOCKET)
            return;
        accepted_ = true;
        char buf[512];
        // TCP may deliver the request in several parts, so reading goes on until requestBytes_
        // have arrived, the client closes, or 100 passes are used up.
        for (int i = 0; i < 100 && request_.size() < requestBytes_ && !stop_; i++) {
            if (!WaitReadable(s, 100))
                continue;
            int n = recv(s, buf, sizeof(buf), 0);
            if (n <= 0)
                break;
            request_.append(buf, (size_t)n);
        }
        // Set even when the request came up short, so that the test compares what did arrive
        // instead of waiting for the rest.
        readDone_ = true;
        if (!silent_) {
            for (const std::string &piece : pieces_) {
                send(s, piece.data(), (int)piece.size(), 0);
                // The pause gives the client time to read one piece before the next is sent, so a
                // reply split in two tends to arrive as two reads.
                Sleep(60);
            }
        }
        // Keep the connection until the test ends, as a slow server would.
        for (int i = 0; i < 100 && !stop_; i++)
            Sleep(20);
        closesocket(s);
    }

    std::vector<std::string> pieces_;
    size_t requestBytes_;
    bool silent_;
    SOCKET listen_ = INVALID_SOCKET;
    bool ok_ = false;
    // Started in the constructor's body, when the flags declared below it already have their
    // initial values.
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> accepted_{false};
    std::atomic<bool> readDone_{false};
    // Written by the server thread until readDone_ is set, and read by the test after that.
    std::string request_;
};

// Appends value by value, so zero bytes are kept; a string literal would end at the first one.
std::string Bytes(std::initializer_list<int> values)
{
    std::string s;
    for (int v : values)
        s += char(v);
    return s;
}

// Builds a reply of 12 bytes, or 14 with the flag: the tag at offset 0, four zeros, then field8Net
// at offset 8. That field carries the address behind PORT and the reason code behind NACK. The tag
// must have four characters.
std::string GlobalReply(const char *tag, uint32_t field8Net, bool fourteen = false)
{
    std::string s(tag, 4);
    s += std::string(4, '\0');
    // Copied as it lies in memory: an address from Ip is already in network order.
    s.append((const char *)&field8Net, 4);
    if (fourteen)
        s += std::string(2, '\0');
    return s;
}

uint32_t Le(uint32_t v)
{
    // The not-found code is little-endian; this machine is too.
    return v;
}

// A VELD lookup reply: length, a byte, status, a byte, then four bytes.
std::string VeldReply(uint16_t length, uint8_t status, uint32_t field6)
{
    // The length takes two bytes, low byte first, the status sits at offset 4 and the last field
    // at offset 6. That makes ten bytes, the length most rows pass.
    std::string s((const char *)&length, 2);
    s += '\0';
    s += '\0';
    s += char(status);
    s += '\0';
    s.append((const char *)&field6, 4);
    return s;
}

// The result is in network byte order, as the servers, the replies and the resolved address use
// it. Text that is no dotted address gives all ones.
uint32_t Ip(const char *dotted)
{
    return inet_addr(dotted);
}

class LookupDialogTest : public ShellRecords {
protected:
    void SetUp() override
    {
        ShellRecords::SetUp();
        // Static because AppName goes on pointing at it after SetUp returns.
        static char appName[] = "Mirvak";
        AppName = appName;
        closer_ = box_closer::Start();
        // These are program globals that tests change, so each test starts from known values. The
        // fixed counter makes the request bytes predictable.
        ConnectTimeout = kDefaultConnectTimeout;
        GlobalServerIp = 0;
        VeldServerIp = 0;
        RequestCounter = 0x12345678;
        // Two loopback addresses no other test process uses.
        std::string prefix = private_loopback::Prefix({1, 2}, {GLOBAL_SERVER_PORT, VELD_SERVER_PORT});
        globalIp = Ip((prefix + "1").c_str());
        veldIp = Ip((prefix + "2").c_str());
        // The dialog writes its results through these pointers into the fixture's own fields,
        // where the tests read them.
        ctx = new LookupContext();
        ctx->hostOut = host;
        ctx->userOut = user;
        ctx->addressOut = &address;
    }
    void TearDown() override
    {
        // The dialog holds ctx, so it goes first, and messages still queued are pumped before ctx
        // is deleted.
        if (dialog)
            DestroyWindow(dialog);
        box_closer::Stop(closer_);
        Pump();
        delete ctx;
        ShellRecords::TearDown();
    }

    // The dialog, modeless so the test drives it; its own timer is stopped
    // so every tick is one the test injects.
    void Open(const char *initial, int direct)
    {
        // With a null initial address the dialog waits for PressOk; otherwise the lookup starts
        // without a button press.
        ctx->initialAddress = initial;
        ctx->direct = direct;
        dialog = CreateDialogParamA(AppInstance, MAKEINTRESOURCEA(IDD_CHAT_CONNECTION), window, ChatConnDlgProc,
                                    (LPARAM)ctx);
        ASSERT_NE(nullptr, dialog);
        KillTimer(dialog, 1);
        // Shown without taking the focus. It has to be visible, because Ended goes by visibility.
        ShowWindow(dialog, SW_SHOWNA);
    }
    // Types the address and presses OK without running the message loop.
    void PressOk(const char *text)
    {
        SetDlgItemTextA(dialog, IDC_CHATCONN_ADDRESS, text);
        // Sent, not posted: the handler has run when this returns, so a test can check LookupState
        // at once, before any socket event is dispatched.
        SendMessageA(dialog, WM_COMMAND, IDOK, 0);
    }
    // EndDialog hides a modeless dialog but leaves the window alive, so a finished one still has
    // to be destroyed by the test or by TearDown.
    bool Ended() const { return !IsWindowVisible(dialog); }
    // Both controls are disabled while a lookup runs; enabled again, they show that the dialog
    // takes another address.
    bool Ready() const
    {
        return IsWindowEnabled(GetDlgItem(dialog, IDC_CHATCONN_ADDRESS)) && IsWindowEnabled(GetDlgItem(dialog, IDOK));
    }
    void Tick() { SendMessageA(dialog, WM_TIMER, 1, 0); }
    // Compares the whole text. Tests whose message ends in system error text check the start of
    // the box instead.
    bool HasBox(const char *text) const
    {
        for (const std::string &b : Boxes())
            if (b == text)
                return true;
        return false;
    }

    LookupContext *ctx = nullptr;
    HWND dialog = nullptr;
    char host[HOST_FIELD] = "";
    char user[USER_FIELD] = "";
    uint32_t address = 0;
    uint32_t globalIp = 0;
    uint32_t veldIp = 0;
    UINT_PTR closer_ = 0;
};

TEST_F(LookupDialogTest, DirectDottedAddressEndsAtOnceWithoutTraffic)
{
    Open("bob@10.1.2.3", 1);
    ASSERT_TRUE(PumpUntil([&] { return Ended(); }, 2000));
    EXPECT_EQ(Ip("10.1.2.3"), address);
    EXPECT_STREQ("bob", user);
    EXPECT_STREQ("10.1.2.3", host);
    EXPECT_EQ(INVALID_SOCKET, LookupSocket);
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(LookupDialogTest, MirvakLinkAndLongUserAreCut)
{
    std::string longUser(60, 'u');
    std::string link = "MIRVAK:" + longUser + "@10.0.0.9";
    Open(link.c_str(), 1);
    // The user part is cut from 60 characters to 48, yet the host behind the @ is still found, so
    // the cut comes after the split.
    ASSERT_TRUE(PumpUntil([&] { return Ended(); }, 2000));
    EXPECT_EQ(std::string(48, 'u'), user);
    EXPECT_EQ(Ip("10.0.0.9"), address);
}

TEST_F(LookupDialogTest, AddressWithoutAtOrEmptyDoesNothing)
{
    Open(nullptr, 1);
    PressOk("");
    PressOk("nobody-here");
    Pump();
    EXPECT_FALSE(Ended());
    EXPECT_TRUE(Ready());
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(LookupDialogTest, DirectNameResolvesThroughNameService)
{
    Open("bob@localhost", 1);
    ASSERT_TRUE(PumpUntil([&] { return Ended(); }, 10000));
    EXPECT_EQ(Ip("127.0.0.1"), address);
    // Only checked for being filled, since the name reported for localhost can differ between
    // machines.
    EXPECT_NE(0, host[0]);
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(LookupDialogTest, DirectNameThatDoesNotResolveShowsBoxAndStaysReady)
{
    Open("bob@no-such-host.invalid", 1);
    // The long limit is for resolvers that take their time to report a failure.
    ASSERT_TRUE(PumpUntil([&] { return !Boxes().empty(); }, 20000));
    Pump();
    EXPECT_EQ(0u, Boxes()[0].find("Cannot locate host no-such-host.invalid, error "));
    EXPECT_FALSE(Ended());
    EXPECT_TRUE(Ready());
}

// Global server replies: each row a server script and what the dialog does.
struct GlobalCase {
    const char *name;
    std::vector<std::string> pieces;
    const char *addressText; // resolved address, or none
    const char *box;         // box shown, or none
};

// In the all-ones row the server gives no usable address and the dialog resolves the host part,
// localhost, by itself, hence 127.0.0.1. A NACK with code 5 has a message of its own; code 7 and
// an address of zero share the general one.
TEST_F(LookupDialogTest, GlobalRepliesTable)
{
    const GlobalCase cases[] = {
        {"found", {GlobalReply("PORT", Ip("10.9.8.7"))}, "10.9.8.7", nullptr},
        {"fourteen bytes in pieces",
         {GlobalReply("PORT", Ip("10.9.8.6"), true).substr(0, 5), GlobalReply("PORT", Ip("10.9.8.6"), true).substr(5)},
         "10.9.8.6",
         nullptr},
        {"all ones resolves the host part", {GlobalReply("PORT", 0xFFFFFFFFu)}, "127.0.0.1", nullptr},
        {"not in database", {GlobalReply("NACK", Le(5))}, nullptr, "Lookup request failed.  User not in database."},
        {"other refusal", {GlobalReply("NACK", Le(7))}, nullptr, "Lookup request failed.  Please check Mirvak address."},
        {"address zero", {GlobalReply("PORT", 0)}, nullptr, "Lookup request failed.  Please check Mirvak address."},
    };
    for (const GlobalCase &c : cases) {
        SCOPED_TRACE(c.name);
        Boxes().clear();
        address = 0;
        // A lookup uses up a counter value, so it is set back for each row to match the expected
        // request.
        RequestCounter = 0x12345678;
        GlobalServerIp = globalIp;
        ScriptedServer server(globalIp, GLOBAL_SERVER_PORT, RQST_SIZE, c.pieces);
        ASSERT_TRUE(server.ok());
        Open("bob@localhost", 0);
        // Stops at whichever comes first, success or a box; the row then says which of them was
        // right.
        bool done = PumpUntil([&] { return Ended() || !Boxes().empty(); }, 10000);
        ASSERT_TRUE(done);
        Pump();
        // The request is byte-exact.
        uint8_t expected[RQST_SIZE];
        BuildGlobalLookup(expected, sizeof(expected), 0x12345678, "bob", "localhost");
        EXPECT_EQ(std::string((const char *)expected, RQST_SIZE), server.Request());
        // Checks the counter against literal bytes, apart from the builder used above: 0x12345678
        // goes out most significant byte first, right behind the tag.
        EXPECT_EQ(std::string("RQST") + Bytes({0x12, 0x34, 0x56, 0x78}), server.Request().substr(0, 8));
        if (c.addressText) {
            EXPECT_TRUE(Ended());
            EXPECT_EQ(Ip(c.addressText), address);
        } else {
            EXPECT_FALSE(Ended());
            EXPECT_TRUE(Ready());
            EXPECT_TRUE(HasBox(c.box));
            EXPECT_EQ(0u, address);
        }
        EXPECT_EQ(INVALID_SOCKET, LookupSocket);
        // Just one dialog may be open at a time, so this one must go before the next row opens its
        // own.
        DestroyWindow(dialog);
        dialog = nullptr;
    }
}

struct VeldCase {
    const char *name;
    std::vector<std::string> veldPieces;
    bool veldSilent;
    const char *addressText; // where the lookup ends
    bool globalAsked;
    const char *box;
};

TEST_F(LookupDialogTest, VeldRepliesAndFallback)
{
    const VeldCase cases[] = {
        {"found", {VeldReply(10, 0, Ip("10.7.7.7"))}, false, "10.7.7.7", false, nullptr},
        {"not in database falls back",
         {VeldReply(10, 21, 5)},
         false,
         "10.9.9.9",
         true,
         "Lookup request failed on local server.  User not in database."},
        {"other failure falls back", {VeldReply(10, 21, 3)}, false, "10.9.9.9", true,
         "Lookup request failed on local server."},
        {"length under its fields falls back", {Bytes({4, 0, 0, 0})},
         false, "10.9.9.9", true, nullptr},
        {"address zero falls back", {VeldReply(10, 0, 0)}, false, "10.9.9.9", true, nullptr},
        {"silent server times out into the global lookup", {}, true, "10.9.9.9", true, nullptr},
    };
    // With this name set and VeldServerIp filled in below, the VELD server is asked first.
    CopyText(Settings->VeldServer, sizeof(Settings->VeldServer), "veld.test");
    for (const VeldCase &c : cases) {
        SCOPED_TRACE(c.name);
        Boxes().clear();
        address = 0;
        RequestCounter = 0x12345678;
        GlobalServerIp = globalIp;
        VeldServerIp = veldIp;
        // Called without a buffer, the builder just returns the size of the packet.
        size_t veldBytes = BuildVeldLookup(nullptr, 0, 0x12345678, AppName, uint16_t(THIS_PROTOCOL_VERSION), "bob",
                                           "example.test");
        ScriptedServer veld(veldIp, VELD_SERVER_PORT, veldBytes, c.veldPieces, c.veldSilent);
        // Runs in every row, also where it should not be asked, so that accepted() can show it was
        // left alone.
        ScriptedServer global(globalIp, GLOBAL_SERVER_PORT, RQST_SIZE, {GlobalReply("PORT", Ip("10.9.9.9"))});
        ASSERT_TRUE(veld.ok() && global.ok());
        Open("bob@example.test", 0);
        if (c.veldSilent) {
            ASSERT_TRUE(PumpUntil([&] { return LookupState == LOOKUP_WAITING; }, 5000));
            // LOOKUP_REPLY_TICKS ticks leave the lookup waiting; the next one gives up on the VELD
            // server and turns to the global one without a box.
            for (int i = 0; i < LOOKUP_REPLY_TICKS; i++)
                Tick();
            EXPECT_EQ(LOOKUP_VELD, ctx->serverKind);
            EXPECT_EQ(LOOKUP_WAITING, LookupState);
            Tick(); // the 46th tick
            EXPECT_EQ(LOOKUP_GLOBAL, ctx->serverKind);
        }
        // A fallback box does not end the lookup, so this waits for the dialog to finish, not for
        // a box.
        ASSERT_TRUE(PumpUntil([&] { return Ended(); }, 10000));
        // The VELD packet is byte-exact: its counter field holds the high
        // 16 bits, most significant byte first.
        std::vector<uint8_t> expected(veldBytes);
        BuildVeldLookup(expected.data(), veldBytes, 0x12345678, AppName, uint16_t(THIS_PROTOCOL_VERSION), "bob",
                        "example.test");
        std::string sent = veld.Request();
        EXPECT_EQ(std::string((const char *)expected.data(), veldBytes), sent);
        ASSERT_GE(sent.size(), 4u);
        EXPECT_EQ(Bytes({0x12, 0x34}), sent.substr(2, 2));
        EXPECT_EQ(Ip(c.addressText), address);
        EXPECT_EQ(c.globalAsked, global.accepted());
        if (c.globalAsked) {
            // The global lookup took the next counter value.
            EXPECT_EQ(Bytes({0x12, 0x34, 0x56, 0x79}), global.Request().substr(4, 4));
        }
        if (c.box) {
            ASSERT_EQ(1u, Boxes().size());
            EXPECT_EQ(c.box, Boxes()[0]);
        } else {
            EXPECT_TRUE(Boxes().empty());
        }
        DestroyWindow(dialog);
        dialog = nullptr;
    }
}

TEST_F(LookupDialogTest, ConnectTimeoutFiresOnTheTickAfterTheLimit)
{
    // With a limit of 3, ticks one to three change nothing and the fourth ends the lookup. Ticks
    // are sent directly, so the connect's own event stays in the queue meanwhile.
    ConnectTimeout = 3;
    GlobalServerIp = globalIp; // nothing listens there
    Open(nullptr, 0);
    PressOk("bob@example.test");
    ASSERT_EQ(LOOKUP_CONNECTING, LookupState);
    EXPECT_FALSE(Ready());
    for (int i = 0; i < 3; i++)
        Tick();
    EXPECT_EQ(LOOKUP_CONNECTING, LookupState);
    EXPECT_TRUE(Boxes().empty());
    Tick();
    EXPECT_EQ(LOOKUP_FINISHED, LookupState);
    EXPECT_EQ(INVALID_SOCKET, LookupSocket);
    EXPECT_TRUE(HasBox("Timeout waiting for lookup server to respond."));
    Pump();
    // The refused connect's event, still queued, belongs to a closed lookup.
    EXPECT_EQ(1u, Boxes().size());
    EXPECT_TRUE(Ready());
}

TEST_F(LookupDialogTest, ReplyTimeoutFiresOnThe46thTick)
{
    GlobalServerIp = globalIp;
    // Accepts and reads but never answers, so the connect succeeds and it is the reply timeout
    // that runs out.
    ScriptedServer server(globalIp, GLOBAL_SERVER_PORT, RQST_SIZE, {}, true);
    ASSERT_TRUE(server.ok());
    Open(nullptr, 0);
    PressOk("bob@example.test");
    ASSERT_TRUE(PumpUntil([&] { return LookupState == LOOKUP_WAITING; }, 5000));
    for (int i = 0; i < 45; i++)
        Tick();
    EXPECT_EQ(LOOKUP_WAITING, LookupState);
    Tick();
    EXPECT_EQ(LOOKUP_FINISHED, LookupState);
    EXPECT_TRUE(HasBox("Timeout waiting for lookup server to respond."));
    EXPECT_TRUE(Ready());
}

TEST_F(LookupDialogTest, UnresolvedServerFailsAsAConnectionFailure)
{
    // Before any registration the global server's address is 0.
    Open("bob@example.test", 0);
    ASSERT_TRUE(PumpUntil([&] { return !Boxes().empty(); }, 5000));
    // 10049 is Winsock's WSAEADDRNOTAVAIL, which a connect to address 0 gives. Only the start is
    // compared, as the system's wording follows.
    EXPECT_EQ(0u, Boxes()[0].find("Cannot get response from lookup server, error 10049: "));
    EXPECT_TRUE(Ready());
}

TEST_F(LookupDialogTest, CancelClosesTheLookupAndIgnoresItsLaterEvents)
{
    GlobalServerIp = globalIp;
    ScriptedServer server(globalIp, GLOBAL_SERVER_PORT, RQST_SIZE, {GlobalReply("PORT", Ip("10.9.8.7"))});
    Open(nullptr, 0);
    PressOk("bob@example.test");
    // Kept because cancelling resets LookupSocket, and the late event below has to name the old
    // socket.
    SOCKET old = LookupSocket;
    ASSERT_NE(INVALID_SOCKET, old);
    SendMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    EXPECT_TRUE(Ended());
    EXPECT_EQ(INVALID_SOCKET, LookupSocket);
    // Reports a successful connect on the closed socket; acted on, it would move the state away
    // from LOOKUP_FINISHED.
    SendMessageA(dialog, UM_SOCKETEVENT, (WPARAM)old, WSAMAKESELECTREPLY(FD_CONNECT, 0));
    Pump();
    EXPECT_EQ(LOOKUP_FINISHED, LookupState);
    EXPECT_EQ(0u, address);
}

TEST_F(LookupDialogTest, OnlyOneDialogAtATime)
{
    Open(nullptr, 0);
    char otherHost[HOST_FIELD] = "", otherUser[USER_FIELD] = "";
    uint32_t otherAddress = 0;
    // A second request while one is open must not run a second dialog.
    EXPECT_EQ(0, ResolveChatAddress(window, otherHost, &otherAddress, "amy@10.0.0.1", otherUser, "", 1));
    EXPECT_EQ(0u, otherAddress);
    EXPECT_TRUE(IsWindowVisible(dialog));
}

} // namespace
