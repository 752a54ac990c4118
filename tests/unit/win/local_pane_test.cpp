// The local typing pane: every typed byte goes at once to the eligible
// peers and is drawn in the pane; its colour lasts across runs.
#include <gtest/gtest.h>

#include "chat/connection_state.h"
#include "chat/core/text_record.h"
#include "chat/transport.h"
#include "chat/typing.h"
#include "loopback.h"
#include "media/core/macro_format.h"
#include "media/macros.h"
#include "shell/classes.h"
#include "stream_fixture.h"

using namespace stream_test;

namespace {

class LocalPane : public StreamWorld {
protected:
    void SetUp() override
    {
        StreamWorld::SetUp();
        char dir[MAX_PATH];
        GetTempPathA(sizeof(dir), dir);
        GetTempFileNameA(dir, "mlp", 0, settings->IniPath);
        LocalBufferSize = 4096;
        RegisterOnce("MirvakLocal", LocalWndProc, 0);
        pane = CreateWindowExA(0, "MirvakLocal", "", WS_CHILD | WS_VISIBLE | WS_VSCROLL, 0, 0, 200, 100,
                               MainWindow, (HMENU)(INT_PTR)ID_LOCAL_PANE, AppInstance, nullptr);
        ASSERT_NE(nullptr, pane);
        ASSERT_EQ(pane, LocalWindow);
        ASSERT_NE(nullptr, LocalTextRecord);
    }

    void TearDown() override
    {
        if (pane)
            DestroyWindow(pane);
        DeleteFileA(settings->IniPath);
        StreamWorld::TearDown();
    }

    void Type(const char *text)
    {
        for (const char *p = text; *p; p++)
            SendMessageA(pane, WM_CHAR, (uint8_t)*p, 1);
    }

    std::string Shown()
    {
        char text[512] = {};
        SendMessageA(pane, WM_GETTEXT, sizeof(text), (LPARAM)text);
        return text;
    }

    // The characters of a paste, posted one a key as another program
    // types them, behind nothing else.
    void Paste(const std::string &text)
    {
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE | PM_QS_POSTMESSAGE)) {
        }
        for (unsigned char c : text)
            ASSERT_TRUE(PostMessageA(pane, WM_CHAR, c, 1));
    }

    // Dispatches the first waiting character message, as the message loop
    // would; how many of them still wait afterwards.
    int DispatchFirstChar()
    {
        MSG m;
        if (PeekMessageA(&m, pane, WM_CHAR, WM_CHAR, PM_REMOVE))
            DispatchMessageA(&m);
        int left = 0;
        while (PeekMessageA(&m, pane, WM_CHAR, WM_CHAR, PM_REMOVE))
            left++;
        return left;
    }

    HWND pane = nullptr;
};

std::vector<uint8_t> Bytes(const char *s)
{
    return std::vector<uint8_t>((const uint8_t *)s, (const uint8_t *)s + std::strlen(s));
}

TEST_F(LocalPane, TypedBytesGoToEveryPeerButAnsweringMachines)
{
    ConnectionRecord *a = AddConnection("ann", "a.example", htonl(0x0A000001));
    ConnectionRecord *m = AddConnection("amy", "m.example", htonl(0x0A000002), 3005, 32 | 256);
    ConnectionRecord *pending = AddConnection("pat", "p.example", htonl(0x0A000003), 0, 8);
    Type("hi\xff!");
    const std::vector<uint8_t> sent = {'h', 'i', 0xFF, 0x00, '!'};
    EXPECT_EQ(sent, Queue(a));
    EXPECT_EQ(std::vector<uint8_t>(), Queue(m));
    EXPECT_EQ(sent, Queue(pending)) << "kept until the connection is accepted";
    EXPECT_EQ(1, Take(a->window, UM_SOCKETEVENT));
    EXPECT_EQ(0, Take(m->window, UM_SOCKETEVENT));
    EXPECT_EQ("hi\xff!", Shown());
}

TEST_F(LocalPane, DuringAPrivateChatOnlyThePartnerHearsTheTyping)
{
    ConnectionRecord *a = AddConnection("ann", "a.example", htonl(0x0A000001));
    ConnectionRecord *b = AddConnection("bob", "b.example", htonl(0x0A000002));
    PrivateChatPeer = b;
    PrivateChatState = PRIVATE_ACTIVE;
    Type("psst");
    PrivateChatPeer = nullptr;
    PrivateChatState = PRIVATE_NONE;
    Type("all");
    EXPECT_EQ(Bytes("all"), Queue(a));
    EXPECT_EQ(Bytes("psstall"), Queue(b));
}

TEST_F(LocalPane, AFullQueueLosesTheByteForThatPeerAlone)
{
    ConnectionRecord *a = AddConnection("ann", "a.example", htonl(0x0A000001));
    ConnectionRecord *b = AddConnection("bob", "b.example", htonl(0x0A000002));
    a->sendUsed = SEND_QUEUE_CAPACITY - 2; // room for one byte, not for FF 00
    Type("\xff");
    EXPECT_EQ(SEND_QUEUE_CAPACITY - 2, a->sendUsed);
    Type("x");
    EXPECT_EQ(SEND_QUEUE_CAPACITY - 1, a->sendUsed);
    Type("y");
    EXPECT_EQ(SEND_QUEUE_CAPACITY - 1, a->sendUsed);
    const std::vector<uint8_t> sent = {0xFF, 0x00, 'x', 'y'};
    EXPECT_EQ(sent, Queue(b));
}

TEST_F(LocalPane, APasteWaitingInTheQueueGoesToEachPeerAsOneBlock)
{
    ConnectionRecord *a = AddConnection("ann", "a.example", htonl(0x0A000001));
    ConnectionRecord *b = AddConnection("bob", "b.example", htonl(0x0A000002));
    ASSERT_NO_FATAL_FAILURE(Paste("a paste\tof text"));
    EXPECT_EQ(0, DispatchFirstChar()) << "the first character takes the ones waiting behind it";
    EXPECT_EQ(Bytes("a paste\tof text"), Queue(a));
    EXPECT_EQ(Bytes("a paste\tof text"), Queue(b));
    EXPECT_EQ(1, Take(a->window, UM_SOCKETEVENT));
    EXPECT_EQ(1, Take(b->window, UM_SOCKETEVENT));
    EXPECT_EQ("a paste of text", Shown());
}

TEST_F(LocalPane, CharactersBehindAnotherMessageWaitForIt)
{
    ConnectionRecord *a = AddConnection("ann", "a.example", htonl(0x0A000001));
    ASSERT_NO_FATAL_FAILURE(Paste("ab"));
    // Say the message that starts a private chat with someone else: what
    // was typed after it must not overtake it.
    PostMessageA(MainWindow, WM_NULL, 0, 0);
    PostMessageA(pane, WM_CHAR, 'c', 1);
    EXPECT_EQ(1, DispatchFirstChar());
    EXPECT_EQ(Bytes("ab"), Queue(a));
    EXPECT_EQ("ab", Shown());
}

// What the peer at the far end reads of the program's stream.
std::string ReadPeer(SOCKET s, size_t n)
{
    std::string got(n, '\0');
    got.resize(ReadWithoutPumping(s, (uint8_t *)&got[0], n));
    return got;
}

TEST_F(LocalPane, APasteLargerThanTheQueueReachesEachPeerWhole)
{
    ConnectionRecord *a = AddConnection("ann", "a.example", htonl(0x0A000001));
    ConnectionRecord *b = AddConnection("bob", "b.example", htonl(0x0A000002));
    WSADATA wsa;
    ASSERT_EQ(0, WSAStartup(MAKEWORD(1, 1), &wsa));
    SOCKET peerA, peerB;
    a->socket = LoopbackPair(&peerA);
    b->socket = LoopbackPair(&peerB);
    ASSERT_NE(INVALID_SOCKET, peerA);
    ASSERT_NE(INVALID_SOCKET, peerB);
    // Non-blocking, as the chat window's notifications make them.
    for (ConnectionRecord *r : {a, b}) {
        u_long nonBlocking = 1;
        ioctlsocket(r->socket, FIONBIO, &nonBlocking);
    }
    // What already waited in a queue goes first.
    b->sendUsed = 100;
    std::string expectB(100, '\0');
    std::string paste;
    for (size_t i = 0; i < 3 * SEND_QUEUE_CAPACITY; i++)
        paste += (i % 10 == 9) ? ' ' : char('a' + i % 26);
    paste += "\x1b" "clear";
    ASSERT_NO_FATAL_FAILURE(Paste(paste));
    EXPECT_EQ(0, DispatchFirstChar());
    // Every piece went out as it filled, so no queue overflowed; the pane
    // shows everything, and its ESC cleared it.
    expectB += paste;
    EXPECT_EQ(paste, ReadPeer(peerA, paste.size()));
    EXPECT_EQ(expectB, ReadPeer(peerB, expectB.size()));
    EXPECT_EQ(0u, a->sendUsed);
    EXPECT_EQ(0u, b->sendUsed);
    EXPECT_EQ("clear", Shown());
    for (SOCKET s : {a->socket, b->socket, peerA, peerB})
        closesocket(s);
    WSACleanup();
}

TEST_F(LocalPane, CharactersWaitingWhileAMacroTypesComeAfterIt)
{
    ConnectionRecord *a = AddConnection("ann", "a.example", htonl(0x0A000001));
    char *table = (char *)AllocGlobalMem(MACRO_TABLE_SIZE);
    ASSERT_NE(nullptr, table);
    MacroTable = table;
    MacroEntry *f1 = (MacroEntry *)MacroTable;
    f1->defined = 1;
    lstrcpynA(f1->text, "MAC", sizeof(f1->text));
    SayMacros = 0;
    ASSERT_NO_FATAL_FAILURE(Paste("ab"));
    // F1 handled while the characters typed behind it still wait.
    SendMessageA(pane, WM_KEYDOWN, VK_F1, 1);
    EXPECT_EQ(Bytes("MAC"), Queue(a));
    EXPECT_EQ(0, GetWindowLongPtrA(pane, GWLP_USERDATA));
    EXPECT_EQ(0, DispatchFirstChar());
    EXPECT_EQ(Bytes("MACab"), Queue(a));
    EXPECT_EQ("MACab", Shown());
    MacroTable = nullptr;
    FreeGlobalMem(&table);
}

TEST_F(LocalPane, EscapeClearsThePaneAndGoesToThePeers)
{
    ConnectionRecord *a = AddConnection("ann", "a.example", htonl(0x0A000001));
    Type("gone\tstill");
    EXPECT_EQ("gone    still", Shown()) << "the TAB's spaces are drawn only";
    Type("\x1b" "new");
    EXPECT_EQ("new", Shown());
    EXPECT_EQ(Bytes("gone\tstill\x1bnew"), Queue(a));
    EXPECT_EQ(0u, LocalTextRecord->cursorRow);
    EXPECT_EQ(7u, LocalTextRecord->used) << "history restarted: header and three bytes";
}

// The program's end saves the colour, at Exit and at the end of the
// Windows session alike, in its save stage: the pane's destruction, which
// the session's end never reaches, writes nothing of its own.
TEST_F(LocalPane, ColourIsReadAtCreationAndSavedByTheShutdownsSave)
{
    auto stored = [&] { return GetPrivateProfileIntA("Mirvak", "LAST_COLORS", -1, settings->IniPath); };
    ShutDownSubsystems(SHUTDOWN_SAVE);
    EXPECT_EQ(START_TEXT_COLOR, stored());
    DestroyWindow(pane);
    EXPECT_EQ(nullptr, LocalTextRecord);
    EXPECT_EQ(nullptr, LocalWindow);

    WritePrivateProfileStringA("Mirvak", "LAST_COLORS", "28", settings->IniPath);
    pane = CreateWindowExA(0, "MirvakLocal", "", WS_CHILD, 0, 0, 200, 100, MainWindow, nullptr, AppInstance,
                           nullptr);
    ASSERT_NE(nullptr, LocalTextRecord);
    EXPECT_EQ(28, LocalTextRecord->colour);
    SetLocalPaneColor(0x4E);
    EXPECT_EQ(0x4E, GetLocalPaneColor());
    EXPECT_EQ(28, GetLocalPaneBaseColor());
    ShutDownSubsystems(SHUTDOWN_SAVE);
    EXPECT_EQ(0x4E, stored());

    WritePrivateProfileStringA("Mirvak", "LAST_COLORS", "28", settings->IniPath);
    DestroyWindow(pane);
    pane = nullptr;
    EXPECT_EQ(28, stored());
    ShutDownSubsystems(SHUTDOWN_SAVE);
    EXPECT_EQ(28, stored()) << "without the pane there is nothing to save";
}

TEST_F(LocalPane, NewBufferSizeClearsThePaneAndKeepsItsColour)
{
    SetLocalPaneColor(0x1C);
    Type("text");
    SetLocalBufferSize(8192);
    EXPECT_EQ(8192u, LocalBufferSize);
    EXPECT_EQ(8192u, LocalTextRecord->size);
    EXPECT_EQ("", Shown());
    EXPECT_EQ(0x1C, LocalTextRecord->colour);
    // A size that cannot be a pane leaves the buffers, the setting follows.
    SetLocalBufferSize(4);
    EXPECT_EQ(4u, LocalBufferSize);
    EXPECT_EQ(8192u, LocalTextRecord->size);
}

} // namespace
