// The registration workers against a server played by the test itself on
// a loopback address of this process's own, so parallel test processes
// never share a port.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "base/base_res.h"
#include "base/messages.h"
#include "dialog_driver.h"
#include "directory/core/dir_wire.h"
#include "directory/global_reg.h"
#include "directory/identity.h"
#include "private_loopback.h"
#include "shell/classes.h"
#include "shell/mainwnd.h"
#include "shell_records.h"
#include "test_deadline.h"

namespace {

// Runs registration workers and the server they talk to on one thread, so nothing moves unless the
// test pumps messages. LoopServer listens before a worker is started, ReadRequest pumps while it
// accepts and collects the request, Send answers, and PumpUntil pumps until the worker has left
// RegWindowList or RegLclWindowList. The outcome is then read from globals such as
// IdentityRefused, ProfileState and VeldRefreshInterval, which SetUp resets for each test. The
// limit of 200 messages per call lets the caller get back to its sockets and deadline even when
// messages keep coming.
void Pump()
{
    MSG msg;
    for (int i = 0; i < 200 && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE); i++) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

// Polls with a zero timeout, so it never blocks the thread that must also pump. A listening socket
// counts as readable when a connection waits, and a connected one also when the other side has
// closed.
bool Readable(SOCKET s)
{
    fd_set set;
    FD_ZERO(&set);
    FD_SET(s, &set);
    timeval none = {0, 0};
    return select(0, &set, nullptr, nullptr, &none) == 1;
}

// One connection's worth of a directory server, driven from the test's
// own message loop.
class LoopServer {
public:
    // The address is taken in network byte order, as inet_addr returns it, but the port in host
    // order. A failed bind or listen shows up in ok(), which tests check before they start a
    // worker.
    LoopServer(uint32_t addressNet, uint16_t port)
    {
        listen_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in sa = {};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = addressNet;
        sa.sin_port = htons(port);
        BOOL yes = TRUE;
        // The profile test binds the same address and port three times in a row, once per case,
        // shortly after the previous server was closed.
        setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, (const char *)&yes, sizeof(yes));
        ok_ = bind(listen_, (sockaddr *)&sa, sizeof(sa)) == 0 && listen(listen_, 2) == 0;
    }
    ~LoopServer()
    {
        if (conn_ != INVALID_SOCKET)
            closesocket(conn_);
        closesocket(listen_);
    }
    bool ok() const { return ok_; }

    // Pumps until `bytes` of the request are in (by the deadline for ten
    // seconds).
    std::string ReadRequest(size_t bytes)
    {
        std::string got;
        // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10
        // it gives 32 ms.
        for (DWORD start = GetTickCount(); got.size() < bytes && GetTickCount() - start < StretchedMs(10000);) {
            Pump();
            if (conn_ == INVALID_SOCKET && Readable(listen_))
                conn_ = accept(listen_, nullptr, nullptr);
            if (conn_ != INVALID_SOCKET && Readable(conn_)) {
                char buf[512];
                // Asks for no more than is still missing, so bytes beyond the request stay in the
                // socket for the next call. ReadVeldPacket depends on this when it reads the
                // length first and the rest afterwards.
                int n = recv(conn_, buf, (int)std::min(sizeof(buf), bytes - got.size()), 0);
                // A close or an error ends the wait early; the caller gets what came so far and
                // has to check its size.
                if (n <= 0)
                    break;
                got.append(buf, (size_t)n);
            }
            Sleep(20);
        }
        return got;
    }
    // A length-prefixed VELD packet, whole ("" when it does not come).
    std::string ReadVeldPacket()
    {
        std::string head = ReadRequest(2);
        if (head.size() != 2)
            return "";
        // The length is little-endian and counts its own two bytes: 2F 00 means 47, so 45 more are
        // read. A length below 2 reads nothing further and fails the size check, which gives "".
        size_t total = uint8_t(head[0]) | uint8_t(head[1]) << 8;
        std::string packet = head + ReadRequest(total > 2 ? total - 2 : 0);
        return packet.size() == total ? packet : "";
    }
    // Needs a connection, and it is ReadRequest that accepts one, so a test has to read the
    // request before it answers.
    void Send(const std::string &bytes)
    {
        send(conn_, bytes.data(), (int)bytes.size(), 0);
    }
    // The server's own graceful close, right behind what it sent.
    void Close()
    {
        // Shutting down the sending side lets the bytes already sent go out ahead of the end of
        // the stream. Clearing conn_ afterwards keeps the destructor from closing the same socket
        // twice.
        shutdown(conn_, SD_SEND);
        closesocket(conn_);
        conn_ = INVALID_SOCKET;
    }

private:
    SOCKET listen_ = INVALID_SOCKET;
    SOCKET conn_ = INVALID_SOCKET;
    bool ok_ = false;
};

// Tests the condition after each round of pumping and returns false at the deadline. A condition
// that is always false makes it a plain wait during which messages are still handled.
template <typename Pred> bool PumpUntil(Pred pred, int ms)
{
    for (DWORD start = GetTickCount(); GetTickCount() - start < StretchedMs((DWORD)ms);) {
        Pump();
        if (pred())
            return true;
        Sleep(20);
    }
    return false;
}

// Builds the twelve-byte reply: four bytes of tag, four filler bytes and the code with its low
// byte first, so 2 becomes 02 00 00 00. The tag must have at least four characters.
std::string GlobalReply(const char *tag, uint32_t code)
{
    std::string r(tag, 4);
    r += std::string(4, '\xEE');
    for (int i = 0; i < 4; i++)
        r += char((code >> (8 * i)) & 0xFF);
    return r;
}

int LocalInfoCommands;

// Stands in as the main window's procedure and counts the local-info commands, so a test can tell
// whether a worker asked for that dialog without opening it.
LRESULT CALLBACK CountingMainProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_COMMAND && LOWORD(wParam) == IDM_LOCAL_INFO)
        LocalInfoCommands++;
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// Gives the workers a main window that counts commands, their own window classes, an identity, and
// both server settings pointing at one loopback address.
class Registration : public ShellRecords {
protected:
    void SetUp() override
    {
        ShellRecords::SetUp();
        RegisterWindowClass("MirvakRegister", RegisterWndProc, 0, 1, nullptr, nullptr);
        RegisterWindowClass("MirvakRegLcl", RegLclWndProc, 0, 1, nullptr, nullptr);
        RegisterWindowClass("RegTestMain", CountingMainProc, 0, 0, nullptr, nullptr);
        MainWindow = CreateWindowExA(0, "RegTestMain", "", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr,
                                     AppInstance, nullptr);
        ASSERT_NE(nullptr, MainWindow);
        LocalInfoCommands = 0;
        StatusWindow = nullptr;
        ConnectTimeout = 45;
        // 127.x.y.1 of this process: no other test process listens there.
        char dotted[32];
        // Both fixed ports are probed on the address ending in 1, since tests of either worker
        // share this setup.
        lstrcpyA(dotted, (private_loopback::Prefix({1}, {GLOBAL_SERVER_PORT, VELD_SERVER_PORT}) + "1").c_str());
        lstrcpyA(DefaultServerAddress, dotted);
        lstrcpyA(Settings->VeldServer, dotted);
        serverIp = inet_addr(dotted);
        lstrcpyA(LocalUser->user, "alice");
        lstrcpyA(LocalUser->host, "example.com");
        lstrcpyA(LocalUser->handle, "Alice");
        lstrcpyA(LocalUser->password, "pw");
        IdentityRefused = 0;
        ProfileState = 0;
        VeldRefreshInterval = 0;
    }
    void TearDown() override
    {
        // Closing a worker takes it off its list, so the head is closed again and again until the
        // list is empty. Ten rounds per list keep a worker that stays listed from hanging the run.
        // This comes before the main window goes, as the workers were started with it.
        for (RegWindowNode **list : {&RegWindowList, &RegLclWindowList})
            for (int i = 0; i < 10 && *list; i++)
                SendMessageA((*list)->window, WM_CLOSE, 0, 0);
        DestroyWindow(MainWindow);
        MainWindow = nullptr;
        ShellRecords::TearDown();
    }

    // Pumps first because the command may still be in the queue, then clears the count, so a
    // second call reports only what came after the first.
    static bool LocalInfoPosted()
    {
        Pump();
        int n = LocalInfoCommands;
        LocalInfoCommands = 0;
        return n > 0;
    }

    // Registers (secondary or not) against a server that refuses the
    // password; the box's text, or "" when none came.
    std::string RefusedPassword(int secondary)
    {
        LoopServer server(serverIp, GLOBAL_SERVER_PORT);
        EXPECT_TRUE(server.ok());
        StartRegistration(MainWindow, "alice", "example.com", "pw", secondary);
        std::string regs = server.ReadRequest(REGS_SIZE);
        EXPECT_EQ(size_t(REGS_SIZE), regs.size());
        std::string box;
        // The driver is set up before the reply goes out, because the box appears while PumpUntil
        // pumps. It posts IDOK instead of sending it, so the callback returns before the box
        // handles the button.
        DialogDriver driver({[&](HWND active) {
            box = DialogDriver::BoxText(active);
            PostMessageA(active, WM_COMMAND, IDOK, 0);
            return true;
        }});
        server.Send(GlobalReply("NACK", 2));
        EXPECT_TRUE(PumpUntil([] { return RegWindowList == nullptr; }, 10000));
        return box;
    }

    uint32_t serverIp = 0;
};

TEST_F(Registration, PasswordRefusalMarksOnlyThePlainIdentity)
{
    // The secondary identity has to go first: nothing resets IdentityRefused between the two
    // calls, so after the plain refusal it would already be 1.
    std::string box = RefusedPassword(1);
    // Position 0 means the text starts with these words; an empty text, when no box came, gives
    // npos and fails.
    EXPECT_EQ(0u, box.find("The password you have entered does not match")) << box;
    EXPECT_EQ(0, IdentityRefused);
    EXPECT_FALSE(LocalInfoPosted());

    box = RefusedPassword(0);
    EXPECT_EQ(0u, box.find("The password you have entered does not match")) << box;
    EXPECT_EQ(1, IdentityRefused);
    EXPECT_TRUE(LocalInfoPosted());
    // The record itself keeps the identity as the user typed it.
    EXPECT_STREQ("alice", LocalUser->user);
    EXPECT_STREQ("Alice", LocalUser->handle);
}

TEST_F(Registration, ReplyInPiecesIsActedOnAtItsTwelfthByte)
{
    LoopServer server(serverIp, GLOBAL_SERVER_PORT);
    ASSERT_TRUE(server.ok());
    StartRegistration(MainWindow, "alice", "example.com", "pw", 0);
    ASSERT_NE(nullptr, RegWindowList);
    std::string regs = server.ReadRequest(REGS_SIZE);
    ASSERT_EQ(size_t(REGS_SIZE), regs.size());
    EXPECT_EQ("REGS", regs.substr(0, 4));
    // The name starts at byte 14 and is compared with its terminating zero, 17 characters plus
    // one. The password follows at 270, which is 256 bytes further on.
    EXPECT_EQ(std::string("alice@example.com\0", 18), regs.substr(14, 18));
    EXPECT_EQ(std::string("pw\0", 3), regs.substr(270, 3));
    std::string reply = GlobalReply("PORT", 0);
    server.Send(reply.substr(0, 5));
    // Pumps for 300 ms with five of the twelve bytes delivered, giving the worker time to act too
    // early if it were going to.
    PumpUntil([] { return false; }, 300);
    EXPECT_NE(nullptr, RegWindowList); // still waiting for the rest
    server.Send(reply.substr(5));
    EXPECT_TRUE(PumpUntil([] { return RegWindowList == nullptr; }, 5000));
    EXPECT_EQ(0, IdentityRefused);
}

struct VeldCase {
    const char *name;
    std::string reply;
    bool accepted;
    uint16_t interval; // VeldRefreshInterval afterwards
};

// Always builds ten bytes, whatever length claims, so a reply can say 6 and still carry four more.
// The 16-bit values go low byte first: 300 is 2C 01. The EE bytes are filler at offsets 2, 3 and
// 5.
std::string VeldReply(uint16_t length, uint8_t status, uint16_t at6, uint16_t at8)
{
    std::string r;
    r += char(length & 0xFF);
    r += char(length >> 8);
    r += "\xEE\xEE";
    r += char(status);
    r += '\xEE';
    r += char(at6 & 0xFF);
    r += char(at6 >> 8);
    r += char(at8 & 0xFF);
    r += char(at8 >> 8);
    return r;
}

TEST_F(Registration, ProfileChangeStaysPendingUntilTheServerTakesIt)
{
    const VeldCase cases[] = {
        {"declined", VeldReply(10, VELD_STATUS_DECLINED, 2, 0), false, 0},
        // L = 6: what follows would read as an interval of 2 if read at all.
        {"short", VeldReply(6, 0, 0, 2), false, 0},
        {"accepted", VeldReply(10, 0, 0, 300), true, 300},
    };
    for (const VeldCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Starts each case with a change pending; acceptance must bring it to 1, and the other two
        // replies must leave it at 3.
        ProfileState = 3;
        VeldRefreshInterval = 0;
        LoopServer server(serverIp, VELD_SERVER_PORT);
        ASSERT_TRUE(server.ok());
        StartLocalRegistration(MainWindow, 0, 0, "alice", "example.com", "pw");
        std::string packet = server.ReadVeldPacket();
        ASSERT_GE(packet.size(), size_t(VELD_HEADER_SIZE));
        EXPECT_EQ(VELD_REGISTER_PROFILE, uint8_t(packet[4]));
        // Presses OK on a box if a reply brings one up, as otherwise the worker could not finish
        // before the deadline.
        DialogDriver driver({[](HWND active) {
            PostMessageA(active, WM_COMMAND, IDOK, 0);
            return true;
        }});
        server.Send(c.reply);
        EXPECT_TRUE(PumpUntil([] { return RegLclWindowList == nullptr; }, 5000));
        EXPECT_EQ(c.accepted ? 1 : 3, ProfileState);
        EXPECT_EQ(c.interval, VeldRefreshInterval);
    }
}

TEST_F(Registration, VeldReplyThatCameWithTheServersCloseIsReadBeforeTheWorkerEnds)
{
    LoopServer server(serverIp, VELD_SERVER_PORT);
    ASSERT_TRUE(server.ok());
    StartLocalRegistration(MainWindow, 0, 0, "alice", "example.com", "pw");
    // The whole request has to be read before Close: closing a socket with unread bytes resets the
    // connection, and the reply could be lost with it.
    ASSERT_FALSE(server.ReadVeldPacket().empty());
    ASSERT_NE(nullptr, RegLclWindowList);
    // The window and its socket are noted while the worker is still listed; the message further
    // down is addressed to them directly.
    HWND worker = RegLclWindowList->window;
    RegContext *ctx = RegContextOf(worker);
    ASSERT_NE(nullptr, ctx);
    SOCKET socket = ctx->socket;
    server.Send(VeldReply(10, 0, 0, 300));
    server.Close();
    // No messages are handled meanwhile: the close is reported before any
    // of the reply is read, as WinSock may do when both arrive together.
    for (int i = 0; i < 250 && !Readable(socket); i++)
        Sleep(20);
    ASSERT_TRUE(Readable(socket));
    // Delivers the close by hand, ahead of any queued event. A worker that ended at once on
    // FD_CLOSE would leave VeldRefreshInterval at 0 instead of 300.
    SendMessageA(worker, UM_SOCKETEVENT, (WPARAM)socket, WSAMAKESELECTREPLY(FD_CLOSE, 0));
    EXPECT_TRUE(PumpUntil([] { return RegLclWindowList == nullptr; }, 5000));
    EXPECT_EQ(300, VeldRefreshInterval);
}

TEST_F(Registration, SecondaryIdentityNeitherCarriesNorClearsTheProfile)
{
    ProfileState = 3;
    LoopServer server(serverIp, VELD_SERVER_PORT);
    ASSERT_TRUE(server.ok());
    StartLocalRegistration(MainWindow, 0, 1, "conf", "example.com", "cpw");
    std::string packet = server.ReadVeldPacket();
    EXPECT_EQ(size_t(28 + 16 + 3), packet.size());
    EXPECT_EQ(VELD_REGISTER, uint8_t(packet[4]));
    server.Send(VeldReply(10, 0, 0, 60));
    EXPECT_TRUE(PumpUntil([] { return RegLclWindowList == nullptr; }, 5000));
    EXPECT_EQ(3, ProfileState);
    EXPECT_EQ(0, VeldRefreshInterval); // only a plain registration sets it
}

TEST_F(Registration, WorkersLeaveTheirListsWhenTheyClose)
{
    lstrcpyA(DefaultServerAddress, "127.0.0.1");
    StartRegistration(MainWindow, "a", "b", "c", 0);
    StartRegistration(MainWindow, "d", "e", "f", 0);
    ASSERT_NE(nullptr, RegWindowList);
    ASSERT_NE(nullptr, RegWindowList->next);
    // Kept from before the first close, to check that the same node then becomes the head with no
    // prev, and was neither replaced nor dropped.
    RegWindowNode *second = RegWindowList->next;
    EXPECT_EQ(RegWindowList, second->prev);
    HWND firstWindow = RegWindowList->window;
    SendMessageA(firstWindow, WM_CLOSE, 0, 0);
    EXPECT_EQ(second, RegWindowList);
    EXPECT_EQ(nullptr, RegWindowList->prev);
    SendMessageA(RegWindowList->window, WM_CLOSE, 0, 0);
    EXPECT_EQ(nullptr, RegWindowList);
    // No local server named: nothing starts.
    Settings->VeldServer[0] = 0;
    StartLocalRegistration(MainWindow, 0, 0, "a", "b", "c");
    EXPECT_EQ(nullptr, RegLclWindowList);
}

} // namespace
