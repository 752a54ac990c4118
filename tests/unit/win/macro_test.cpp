// The F1-F12 macros: playing them to peers and into windows, spoken macros
// received from peers, the [MACROS] section, the Macros menu and the Macro
// Definition dialog.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/base_res.h"
#include "base/toolbar.h"
#include "chat/core/sentence.h"
#include "dialog_driver.h"
#include "media/core/macro_format.h"
#include "media/macros.h"
#include "media/speech_res.h"
#include "speech_fake_engine.h"
#include "stream_fixture.h"
#include "voice/voice.h"

using namespace stream_test;

namespace {

// A window procedure gets no pointer to the fixture, so the characters go out through this global.
// It is null outside a test, and TypingProc then leaves WM_CHAR to the default handling.
std::string *Typed;

// A window that keeps the characters it is sent.
LRESULT CALLBACK TypingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_CHAR && Typed) {
        // One message adds one character, so a repeat count above 1 would lose text here
        // unnoticed.
        EXPECT_EQ(1, LOWORD(lParam));
        Typed->push_back((char)wParam);
        return 0;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// Gives each test an ini file, macro table, menu and speech engine of its own, and a window that
// records what is typed into it. Tests set the globals the macro code reads, call that code
// directly, and then look at the peers' send queues, the typed text, the spoken phrases, the file
// or the menu.
class Macros : public StreamWorld {
protected:
    void SetUp() override
    {
        StreamWorld::SetUp();
        // Looked at only after the base set-up has run. The ring is allocated here only when there
        // is none yet, and the flag makes TearDown free just what this fixture allocated.
        ownRing = !ResStringRing;
        if (ownRing)
            ResStringRing = (char *)AllocGlobalMem(RES_STRING_SLOTS * RES_STRING_SLOT_SIZE);
        RegisterSpeechHandlerClass();
        char temp[MAX_PATH];
        GetTempPathA(sizeof(temp), temp);
        // The process id keeps test processes that run side by side out of each other's file. The
        // delete that follows removes a leftover under the same name, so a test starts without a
        // [MACROS] section.
        iniPath = std::string(temp) + "macrotest" + std::to_string(GetCurrentProcessId()) + ".ini";
        DeleteFileA(iniPath.c_str());
        lstrcpyA(Settings->IniPath, iniPath.c_str());
        MacroTable = (char *)AllocGlobalMem(MACRO_TABLE_SIZE);
        menu = LoadMenuA(AppInstance, "MIRVAK");
        SetMenu(MainWindow, menu);
        SayMacros = 0;
        AllowMacroSpeak = 1;
        fake = new speech_test::FakeEngine();
        // Set before the context is opened on the fake's calls. TearDown goes the other way round:
        // it closes the context, clears this pointer and only then deletes the engine.
        speech_test::Fake = fake;
        SpeechContext = OpenTextToSpeechWith(MainWindow, &speech_test::FakeCalls);
        ASSERT_NE(nullptr, SpeechContext);
        Typed = &typed;
        typer = CreateWindowA("Static", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, AppInstance, nullptr);
        // Replaces the procedure of the Static class for this one window. TypingProc passes the
        // rest to DefWindowProcA, so the window no longer behaves as a static control.
        SetWindowLongPtrA(typer, GWLP_WNDPROC, (LONG_PTR)TypingProc);
    }
    void TearDown() override
    {
        DestroyWindow(typer);
        Typed = nullptr;
        CloseTextToSpeech(SpeechContext);
        SpeechContext = nullptr;
        speech_test::Fake = nullptr;
        delete fake;
        SayMacros = 0;
        AllowMacroSpeak = 1;
        FreeGlobalMem(&MacroTable);
        DeleteFileA(iniPath.c_str());
        StreamWorld::TearDown();
        // Freed after the base has been torn down, so the ring is still there while that runs.
        if (ownRing)
            FreeGlobalMem(&ResStringRing);
    }

    // Fills a table entry directly, without touching the file or the menu; index 0 is F1. Texts
    // longer than their field are cut to leave room for the terminator.
    void Define(int index, const char *name, const char *text)
    {
        MacroEntry *e = (MacroEntry *)MacroTable + index;
        e->defined = 1;
        lstrcpynA(e->name, name, sizeof(e->name));
        lstrcpynA(e->text, text, sizeof(e->text));
    }
    const MacroEntry &Entry(int index) { return ((MacroEntry *)MacroTable)[index]; }

    std::string ReadMacroKey(const char *key)
    {
        char value[600];
        GetPrivateProfileStringA("MACROS", key, "<none>", value, sizeof(value), iniPath.c_str());
        return value;
    }
    std::vector<std::string> MacroMenuItems()
    {
        // Positions count from 0, so this is the sixth pop-up. The macros are listed from position
        // 3 on; the items before them are skipped. A result looks like "Hi\tF2=4001": the label, a
        // tab, the key and the command id.
        HMENU macros = GetSubMenu(menu, 5);
        std::vector<std::string> items;
        for (int i = 3; i < GetMenuItemCount(macros); i++) {
            char text[64];
            GetMenuStringA(macros, i, text, sizeof(text), MF_BYPOSITION);
            items.push_back(std::string(text) + "=" + std::to_string(GetMenuItemID(macros, i)));
        }
        return items;
    }
    // Makes the peer window show what the peer "typed".
    void TypeInto(ConnectionRecord *r) { SetWindowLongPtrA(r->window, GWLP_WNDPROC, (LONG_PTR)TypingProc); }

    // Builds the bytes expected in a send queue. The length counts the tag, the length field
    // itself and the text, but not the two bytes in front: "secret" gives 6 + 8 = 14, in 16 bytes
    // altogether. Only the lowest length byte is filled in, so the text may have at most 247
    // characters.
    static std::vector<uint8_t> MspkFramed(const std::string &text)
    {
        std::vector<uint8_t> v = {0xFF, 0x02, 'M', 'S', 'P', 'K', (uint8_t)(text.size() + 8), 0, 0, 0};
        for (char c : text)
            v.push_back((uint8_t)c);
        return v;
    }
    static std::vector<uint8_t> Bytes(const std::string &s) { return std::vector<uint8_t>(s.begin(), s.end()); }

    bool ownRing = false;
    std::string iniPath;
    HMENU menu = nullptr;
    speech_test::FakeEngine *fake = nullptr;
    HWND typer = nullptr;
    // Shared by the typer and every peer window given to TypeInto, so a test that uses both cannot
    // tell from it which window got a character.
    std::string typed;
};

TEST_F(Macros, SpokenMacroGoesAsARecordToNewPeersAndAsTypedTextToOldOnes)
{
    ConnectionRecord *fresh = AddConnection("new", "example.org", 0x0100007F, 3004);
    ConnectionRecord *old = AddConnection("old", "example.org", 0x0200007F, 3003);
    Define(1, "Hi", "Hello\r\nBye");
    SayMacros = 1;
    PlayMacro(typer, 1, 1);
    EXPECT_EQ(MspkFramed("Hello\r\nBye"), Queue(fresh));
    EXPECT_EQ(Bytes("Hello\rBye"), Queue(old));
    // One notification per peer for the whole macro, not one for each byte queued.
    EXPECT_EQ(1, Take(fresh->window, UM_SOCKETEVENT));
    EXPECT_EQ(1, Take(old->window, UM_SOCKETEVENT));
    EXPECT_TRUE(typed.empty());
    ASSERT_EQ(1u, fake->spoken.size());
    // The phrase reaches the engine in lower case, with CR and LF each turned into a blank and one
    // blank added at the end. That gives the two blanks between the words.
    EXPECT_EQ("hello  bye ", fake->spoken[0]);
}

TEST_F(Macros, WithoutSayMacrosOrToPeersTheTextIsTyped)
{
    ConnectionRecord *peer = AddConnection("new", "example.org", 0x0100007F, 3004);
    Define(0, "Two", "Hello\r\nBye\n");
    PlayMacro(typer, 0, 1);
    // Only the pair CR LF shrinks to a CR; the LF standing alone at the end is typed as it is.
    EXPECT_EQ("Hello\rBye\n", typed);
    typed.clear();
    SayMacros = 1;
    // The last argument 0 outranks SayMacros: the text is typed even though speaking is switched
    // on, and the connected peer gets nothing.
    PlayMacro(typer, 0, 0); // a conference input line
    EXPECT_EQ("Hello\rBye\n", typed);
    EXPECT_TRUE(Queue(peer).empty());
    EXPECT_TRUE(fake->spoken.empty());
}

TEST_F(Macros, OnlyDefinedEntriesInRangePlay)
{
    Define(11, "last", "x");
    ((MacroEntry *)MacroTable)[3] = MacroEntry{2, "two", "y"};
    // -1 and 12 lie just outside the valid range 0 to 11, entry 4 was not defined by this test,
    // and entry 3 holds a 2. Only a value of exactly 1 makes an entry play.
    for (int index : {-1, 12, 3, 4})
        PlayMacro(typer, index, 1);
    EXPECT_TRUE(typed.empty());
    PlayMacro(typer, 11, 1);
    EXPECT_EQ("x", typed);
}

TEST_F(Macros, WithNoPeerAndSayMacrosTheTextIsOnlySpoken)
{
    Define(2, "Solo", "Just me");
    SayMacros = 1;
    PlayMacro(typer, 2, 1);
    EXPECT_TRUE(typed.empty());
    ASSERT_EQ(1u, fake->spoken.size());
    EXPECT_EQ("just me ", fake->spoken[0]);
}

TEST_F(Macros, AVoiceCallKeepsTheLocalSpeechQuiet)
{
    ConnectionRecord *peer = AddConnection("new", "example.org", 0x0100007F, 3004);
    Define(2, "Solo", "Just me");
    SayMacros = 1;
    VoiceCall = (VoiceSession *)&fake; // only its presence is tested
    PlayMacro(typer, 2, 1);
    // The borrowed pointer must not stay in the global, which outlives this test and its fixture.
    VoiceCall = nullptr;
    EXPECT_EQ(MspkFramed("Just me"), Queue(peer));
    EXPECT_TRUE(fake->spoken.empty());
}

TEST_F(Macros, AFullQueueDropsTheWholeMacroButStillKicks)
{
    ConnectionRecord *fresh = AddConnection("new", "example.org", 0x0100007F, 3004);
    ConnectionRecord *old = AddConnection("old", "example.org", 0x0200007F, 172);
    Define(0, "Long", "0123456789");
    SayMacros = 1;
    // Room for the text but not for a byte to spare, and no room for the record.
    old->sendUsed = SEND_QUEUE_CAPACITY - 10;
    // The old peer needs 10 bytes, the new one 2 + 8 + 10 = 20. With 19 left the record does not
    // fit, and with exactly 10 left the text is refused too, since one byte of the queue must stay
    // free.
    fresh->sendUsed = SEND_QUEUE_CAPACITY - 19;
    PlayMacro(typer, 0, 1);
    EXPECT_EQ(SEND_QUEUE_CAPACITY - 10, old->sendUsed);
    EXPECT_EQ(SEND_QUEUE_CAPACITY - 19, fresh->sendUsed);
    // The peer's window is notified although nothing was added to its queue.
    EXPECT_EQ(1, Take(old->window, UM_SOCKETEVENT));
    // One byte more than each needs: 11 free for 10 and 21 free for 20. Both are now taken whole
    // and leave a single free byte.
    old->sendUsed = SEND_QUEUE_CAPACITY - 11;
    fresh->sendUsed = SEND_QUEUE_CAPACITY - 21;
    PlayMacro(typer, 0, 1);
    EXPECT_EQ(SEND_QUEUE_CAPACITY - 1, old->sendUsed);
    EXPECT_EQ(SEND_QUEUE_CAPACITY - 1, fresh->sendUsed);
}

TEST_F(Macros, AByteThatWouldStartAnEscapeIsSentAsATypedOne)
{
    ConnectionRecord *old = AddConnection("old", "example.org", 0x0200007F, 172);
    Define(0, "y", "caf\xff\x02MSPK");
    SayMacros = 1;
    PlayMacro(typer, 0, 1);
    // A zero is put in after the 0xFF, so the receiver does not see 0xFF 0x02 and take the
    // following MSPK for a record. The length 10 is given because the string constructor would
    // otherwise stop at that zero.
    EXPECT_EQ(Bytes(std::string("caf\xff\x00\x02MSPK", 10)), Queue(old));
}

TEST_F(Macros, DuringAPrivateChatOnlyThePartnerHearsAndTheMachineCallersNone)
{
    ConnectionRecord *partner = AddConnection("partner", "example.org", 0x0100007F, 3004);
    ConnectionRecord *other = AddConnection("other", "example.org", 0x0200007F, 3004);
    ConnectionRecord *caller = AddConnection("caller", "example.org", 0x0300007F, 3004, 32 | 256);
    Define(0, "p", "secret");
    SayMacros = 1;
    // While this is set, only the partner's queue may grow. The connection named other differs
    // from the partner in nothing but name and address, so its empty queue is due to this pointer.
    PrivateChatPeer = partner;
    PlayMacro(typer, 0, 1);
    PrivateChatPeer = nullptr;
    EXPECT_EQ(MspkFramed("secret"), Queue(partner));
    EXPECT_TRUE(Queue(other).empty());
    EXPECT_TRUE(Queue(caller).empty());
}

TEST_F(Macros, AReceivedSpokenMacroIsSpokenAndFlashesThePeersBar)
{
    ConnectionRecord *peer = AddConnection("new", "example.org", 0x0100007F, 3004);
    TypeInto(peer);
    // The flash is posted to the peer's bar, so any window whose messages the test can take will
    // do.
    peer->bar = typer;
    std::vector<uint8_t> r = MspkFramed("Good\r\nnight");
    // The handler is given the record from its tag on, without the two bytes in front. The 11
    // characters of text make 21 framed bytes, of which 19 are passed, and 19 is also what the
    // length field says.
    EXPECT_TRUE(HandleMacroSpeakRecord(peer, r.data() + 2, (uint32_t)r.size() - 2));
    ASSERT_EQ(1u, fake->spoken.size());
    EXPECT_EQ("good  night ", fake->spoken[0]);
    std::vector<MSG> flashes;
    EXPECT_EQ(1, Take(typer, UM_TB_FLASH, &flashes));
    EXPECT_EQ(2u, flashes[0].wParam);
    EXPECT_TRUE(typed.empty());
}

TEST_F(Macros, AReceivedSpokenMacroIsTypedWhenSpeechIsNotWanted)
{
    ConnectionRecord *peer = AddConnection("new", "example.org", 0x0100007F, 3004);
    TypeInto(peer);
    std::vector<uint8_t> r = MspkFramed("Good\r\nnight");
    AllowMacroSpeak = 0;
    HandleMacroSpeakRecord(peer, r.data() + 2, (uint32_t)r.size() - 2);
    EXPECT_EQ("Good\rnight", typed);
    typed.clear();
    AllowMacroSpeak = 1;
    CloseTextToSpeech(SpeechContext);
    // Cleared at once, so that TearDown does not close the same context a second time. This is the
    // second reason for typing: speech is allowed, but there is no engine to speak.
    SpeechContext = nullptr;
    HandleMacroSpeakRecord(peer, r.data() + 2, (uint32_t)r.size() - 2);
    EXPECT_EQ("Good\rnight", typed);
    EXPECT_TRUE(fake->spoken.empty());
}

TEST_F(Macros, HostileLengthsReadNoFurtherThanTheRecord)
{
    ConnectionRecord *peer = AddConnection("new", "example.org", 0x0100007F, 3004);
    TypeInto(peer);
    // With speech refused the text is typed, so the test can compare exactly which bytes were
    // used.
    AllowMacroSpeak = 0;
    struct Case {
        std::vector<uint8_t> record;
        std::string shown;
    } cases[] = {
        {{'M', 'S', 'P', 'K', 0xFF, 0xFF, 0xFF, 0xFF, 'a', 'b'}, "ab"},
        {{'M', 'S', 'P', 'K', 4, 0, 0, 0, 'a', 'b'}, ""},
        {{'M', 'S', 'P', 'K', 9, 0, 0, 0, 'a', 'b'}, "a"},
        {{'M', 'S', 'P', 'K', 12, 0}, ""},
        {{'M', 'S', 'P', 'K', 12, 0, 0, 0, 'a', 0, 'b', 'c'}, "a"},
    };
    // The text runs to the smaller of stated length and real size, less the 8 header bytes, and
    // ends early at a zero. A huge length on 10 bytes gives "ab", a length of 9 gives "a", a
    // length of 4 does not even cover the header, and 6 bytes are too few to hold the length
    // field. The handler returns true for each of them.
    for (const Case &c : cases) {
        typed.clear();
        EXPECT_TRUE(HandleMacroSpeakRecord(peer, c.record.data(), (uint32_t)c.record.size()));
        EXPECT_EQ(c.shown, typed);
    }
    // The largest record the stream keeps.
    std::vector<uint8_t> big(INBAND_BLOCK_SIZE, 'z');
    // The length field says 65535, low byte first, yet no more than the INBAND_BLOCK_SIZE - 8
    // bytes behind the header may be shown.
    std::memcpy(big.data(), "MSPK\xff\xff\x00\x00", 8);
    typed.clear();
    HandleMacroSpeakRecord(peer, big.data(), (uint32_t)big.size());
    EXPECT_EQ(std::string(INBAND_BLOCK_SIZE - 8, 'z'), typed);
}

TEST_F(Macros, TheSectionIsReadIntoTheTableAndTheMenu)
{
    WritePrivateProfileStringA("MACROS", "F2", "1;Hi;Hello\\r\\nBye", iniPath.c_str());
    // In the file ";;" stands for a semicolon inside a field and a doubled backslash for a single
    // one. The text therefore ends in a backslash and an n, not in a line feed.
    WritePrivateProfileStringA("MACROS", "F5", "1;semi;;colon;a;;b\\\\n", iniPath.c_str());
    // A number other than 1 is loaded and kept, but the entry gets no menu item, and saving leaves
    // its line in the file alone.
    WritePrivateProfileStringA("MACROS", "F7", "3;kept;as is", iniPath.c_str());
    WritePrivateProfileStringA("MACROS", "F9", "x;no;digit", iniPath.c_str());
    Define(9, "stale", "from the user before"); // F10 is not in this file
    LoadMacros(MainWindow);
    EXPECT_STREQ("Hello\r\nBye", Entry(1).text);
    EXPECT_STREQ("semi;colon", Entry(4).name);
    EXPECT_STREQ("a;b\\n", Entry(4).text);
    EXPECT_EQ(3, Entry(6).defined);
    EXPECT_EQ(0, Entry(8).defined);
    // A key missing from the file clears its entry, so macros of the previous settings do not
    // linger in the table.
    EXPECT_EQ(0, Entry(9).defined);
    // The command id is 4000 plus the table index, so undefined keys leave gaps: F2 has index 1
    // and F5 index 4.
    EXPECT_EQ((std::vector<std::string>{"Hi\tF2=4001", "semi;colon\tF5=4004"}), MacroMenuItems());

    // Saved back: defined entries rewritten, undefined ones removed, the
    // others left as the file has them.
    ((MacroEntry *)MacroTable)[1].defined = 0;
    SaveMacros(MainWindow);
    EXPECT_EQ("<none>", ReadMacroKey("F2"));
    EXPECT_EQ("1;semi;;colon;a;;b\\\\n", ReadMacroKey("F5"));
    EXPECT_EQ("3;kept;as is", ReadMacroKey("F7"));
    EXPECT_EQ((std::vector<std::string>{"semi;colon\tF5=4004"}), MacroMenuItems());
}

TEST_F(Macros, ALongMultiLineTextSurvivesTheFile)
{
    std::string text;
    // Stops at 63 rounds, 252 characters. Each round of 4 takes 7 in the file, because the
    // semicolon is doubled and CR and LF become two characters each. With "1;lines;" in front the
    // value is 8 + 441 = 449 long, and the reading side needs room for that rather than for the
    // 252.
    while (text.size() + 4 <= 255)
        text += "a;\r\n";
    Define(0, "lines", text.c_str());
    SaveMacros(MainWindow);
    // Wiped so that the text compared below can have come only from the file.
    std::memset(MacroTable, 0, MACRO_TABLE_SIZE);
    LoadMacros(MainWindow);
    EXPECT_EQ(text, Entry(0).text);
}

TEST_F(Macros, SayMacrosFlipsAndChecksTheMenuItem)
{
    ToggleSayMacros(MainWindow);
    EXPECT_EQ(1, SayMacros);
    EXPECT_TRUE(GetMenuState(menu, IDM_SAY_MACROS, MF_BYCOMMAND) & MF_CHECKED);
    ToggleSayMacros(MainWindow);
    EXPECT_EQ(0, SayMacros);
    EXPECT_FALSE(GetMenuState(menu, IDM_SAY_MACROS, MF_BYCOMMAND) & MF_CHECKED);
}

void Select(HWND dlg, int index)
{
    SendDlgItemMessageA(dlg, IDC_MACRO_KEYS, LB_SETCURSEL, index, 0);
    // LB_SETCURSEL sent by a program raises no LBN_SELCHANGE, so it is sent by hand. The dialog
    // needs it to store the fields of the key being left and to show those of the new one.
    SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(IDC_MACRO_KEYS, LBN_SELCHANGE),
                 (LPARAM)GetDlgItem(dlg, IDC_MACRO_KEYS));
}

TEST_F(Macros, TheDialogStoresEachKeyAsTheUserLeavesItAndSavesOnOk)
{
    Define(3, "Gone", "to be emptied");
    SaveMacros(MainWindow);
    std::string firstLabel = "unset", keys;
    DialogDriver driver({[&](HWND dlg) {
        if (!HasTitle(dlg, "Macro Definition"))
            return false;
        firstLabel = DialogDriver::Text(dlg, IDC_MACRO_LABEL);
        char key[8];
        SendDlgItemMessageA(dlg, IDC_MACRO_KEYS, LB_GETTEXT, 11, (LPARAM)key);
        // The count and the last key are joined into one string, so "12F12" checks both at once.
        keys = std::to_string(SendDlgItemMessageA(dlg, IDC_MACRO_KEYS, LB_GETCOUNT, 0, 0)) + key;
        Select(dlg, 2);
        SetDlgItemTextA(dlg, IDC_MACRO_LABEL, "Morning label too long");
        SetDlgItemTextA(dlg, IDC_MACRO_TEXT, "Good\r\nmorning");
        // Leaving F3 stores its fields in the table. The label is cut to 19 characters on the way,
        // as the key read back below shows.
        Select(dlg, 3);
        EXPECT_EQ("Gone", DialogDriver::Text(dlg, IDC_MACRO_LABEL));
        // Emptying the text is how a macro is deleted: after OK its key is gone from the file and
        // its item from the menu.
        SetDlgItemTextA(dlg, IDC_MACRO_TEXT, "");
        CheckDlgButton(dlg, IDC_MACRO_ALLOW, BST_UNCHECKED);
        DialogDriver::Press(dlg, IDOK);
        return true;
    }});
    EditMacros(MainWindow);
    ASSERT_TRUE(driver.finished());
    EXPECT_EQ("", firstLabel);
    EXPECT_EQ("12F12", keys);
    EXPECT_EQ("1;Morning label too l;Good\\r\\nmorning", ReadMacroKey("F3"));
    EXPECT_EQ("<none>", ReadMacroKey("F4"));
    EXPECT_EQ(0, AllowMacroSpeak);
    char allow[8];
    GetPrivateProfileStringA("Mirvak", "ALLOW_MACRO_SPEAK", "", allow, sizeof(allow), iniPath.c_str());
    EXPECT_STREQ("0", allow);
    EXPECT_EQ((std::vector<std::string>{"Morning label too l\tF3=4002"}), MacroMenuItems());
}

TEST_F(Macros, CancelThrowsAwayTheEditsAndTestSpeechSpeaksTheField)
{
    Define(0, "Keep", "kept");
    SaveMacros(MainWindow);
    DialogDriver driver({[&](HWND dlg) {
        if (!HasTitle(dlg, "Macro Definition"))
            return false;
        Select(dlg, 0);
        SetDlgItemTextA(dlg, IDC_MACRO_TEXT, "Changed");
        // Pressed before the key is left, so the engine must be given the text in the edit field
        // and not the one stored in the table.
        SendMessageA(dlg, WM_COMMAND, IDC_MACRO_TEST, 0);
        Select(dlg, 1); // stores the change in the table
        DialogDriver::Press(dlg, IDCANCEL);
        return true;
    }});
    EditMacros(MainWindow);
    ASSERT_TRUE(driver.finished());
    // The table already held "Changed" when Cancel was pressed, so cancelling has to put the old
    // entry back, not merely skip the saving.
    EXPECT_STREQ("kept", Entry(0).text);
    EXPECT_EQ("1;Keep;kept", ReadMacroKey("F1"));
    ASSERT_EQ(1u, fake->spoken.size());
    EXPECT_EQ("changed ", fake->spoken[0]);
}

} // namespace

namespace {

// The peer's sentences reach the driver through the chat window's speech
// feed; a voice call holds the wave devices, so nothing new is started
// then, while a phrase already waiting still follows.
TEST_F(Macros, APeersSentencesAreSpokenOnlyWhenHeardAndNoVoiceCallRuns)
{
    ConnectionRecord *peer = AddConnection("new", "example.org", 0x0100007F, 3004);
    peer->sentence = (char *)AllocGlobalMem(SENTENCE_BUFFER_SIZE);
    auto feed = [&](const char *text) {
        // The cast to uint8_t keeps a character above 127 from turning into a negative value.
        for (const char *p = text; *p; p++)
            FeedSpeechSentence(peer, (uint8_t)*p);
    };
    // Dropped for good: setting speak afterwards does not bring this sentence back.
    feed("Not heard.");
    peer->speak = 1;
    feed("First one.");
    // The first phrase has not ended yet, so this one waits behind it.
    feed("Waiting.");
    VoiceCall = (VoiceSession *)&fake; // only its presence is tested
    feed("During the call.");
    // Ended while the call is still marked as running, which shows that the waiting phrase starts
    // all the same. The sentence fed during the call never appears in the list.
    speech_test::EndFakePhrase(fake);
    VoiceCall = nullptr;
    EXPECT_EQ((std::vector<std::string>{"first one. ", "waiting. "}), fake->spoken);
    FreeGlobalMem(&peer->sentence);
}

TEST_F(Macros, DuringAVoiceCallAReceivedSpokenMacroIsTyped)
{
    ConnectionRecord *peer = AddConnection("new", "example.org", 0x0100007F, 3004);
    TypeInto(peer);
    std::vector<uint8_t> r = MspkFramed("Hi");
    VoiceCall = (VoiceSession *)&fake;
    HandleMacroSpeakRecord(peer, r.data() + 2, (uint32_t)r.size() - 2);
    VoiceCall = nullptr;
    // Speech is allowed and the engine is open here, so the call alone causes the typing. The
    // peer's text still reaches the user instead of being lost.
    EXPECT_EQ("Hi", typed);
    EXPECT_TRUE(fake->spoken.empty());
}

} // namespace
