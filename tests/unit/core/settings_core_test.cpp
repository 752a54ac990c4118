/*
 * Checks the rules between stored settings and the running program: defaults and ranges, path
 * joining, escaping of multi-line texts, the marked form of a password, window placement, and then
 * the layout, menu states and tick counters of the main window. The functions get their input as
 * arguments and answer through return values or caller buffers, so no window or settings file is
 * needed. Where a value is both written and read, the tests send it through both directions and
 * also try buffers too small to hold it.
 */
#include "base/core/placement.h"
#include "base/core/profile_text.h"
#include "base/core/settings_core.h"
#include "shell/core/mainwnd_core.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

TEST(SettingsKeys, EveryKeyOnceWithItsDefault)
{
    // Comparing each key with those behind it covers every pair once, so a key entered twice in
    // the table fails here.
    for (int i = 0; i < kSettingKeyCount; i++)
        for (int j = i + 1; j < kSettingKeyCount; j++)
            EXPECT_STRNE(kSettingKeys[i].key, kSettingKeys[j].key);
    const struct {
        const char *key, *dflt;
    } cases[] = {
        {"LOCAL_DIRECT", "FALSE"}, {"ALERTWAV", "LOON.WAV"}, {"BROWSE_DIR", "NETSCAPE.EXE"},
        {"FONT_NAME", "Courier"},  {"DOWNLOAD_DIR", ""},      {"Version", ""},
    };
    for (const auto &c : cases)
        EXPECT_STREQ(c.dflt, SettingDefaultText(c.key)) << c.key;
    EXPECT_EQ(-15, SettingDefaultNumber("FONT_HEIGHT"));
    EXPECT_EQ(255, SettingDefaultNumber("FONT_SET"));
    EXPECT_EQ(128, SettingDefaultNumber("LAST_COLORS"));
    EXPECT_EQ(45, SettingDefaultNumber("TIMEOUT"));
    EXPECT_EQ(1, SettingDefaultNumber("CONF_AUTO_CONNECT"));
    EXPECT_EQ(nullptr, SettingDefaultText("NO_SUCH_KEY"));
    EXPECT_EQ(nullptr, SettingDefaultText("font_name")); // keys are upper case
    // An unknown key gives 0 as a number, which looks the same as a default of 0. Only the text
    // lookup tells the two apart, by its null result.
    EXPECT_EQ(0, SettingDefaultNumber("NO_SUCH_KEY"));
}

TEST(SettingsValues, BufferSizesAreClampedFromKb)
{
    // Zero and negative sizes give 8 KB, not the smallest size. From 1 KB up the value is
    // multiplied by 1024 and stops at 63 KB, 64512 bytes, which still fits 16 bits.
    const struct {
        long kb;
        uint32_t bytes;
    } cases[] = {
        {0, 8192}, {-5, 8192}, {-2147483647L, 8192}, {1, 1024}, {8, 8192},
        {63, 64512}, {64, 64512}, {65, 64512}, {2147483647L, 64512},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.bytes, BufferBytesFromKb(c.kb)) << c.kb;
    // What is saved reads back as the same size.
    for (long kb = 1; kb < 63; kb++)
        EXPECT_EQ(BufferBytesFromKb(kb), BufferBytesFromKb(BufferKbFromBytes(BufferBytesFromKb(kb)))) << kb;
    EXPECT_EQ(63, BufferKbFromBytes(64512));
}

TEST(SettingsValues, TimeoutVoiceConfigAndRanges)
{
    // Zero or less means the usual 45 seconds, the same number as the default of TIMEOUT, and
    // large values stop at an hour.
    EXPECT_EQ(45, ConnectTimeoutFromSetting(0));
    EXPECT_EQ(45, ConnectTimeoutFromSetting(-10));
    EXPECT_EQ(30, ConnectTimeoutFromSetting(30));
    EXPECT_EQ(3600, ConnectTimeoutFromSetting(1000000));
    // 2 and -7 both become 1, so this is not a clamp to the range 1 to 3: a 2 would have passed
    // through one.
    EXPECT_EQ(1, VoiceConfigFromSetting(2));
    EXPECT_EQ(1, VoiceConfigFromSetting(1));
    EXPECT_EQ(3, VoiceConfigFromSetting(3));
    EXPECT_EQ(1, VoiceConfigFromSetting(-7));
    EXPECT_EQ(127, ClampSetting(500, 0, 127));
    EXPECT_EQ(0, ClampSetting(-1, 0, 127));
    EXPECT_EQ(6, ClampSetting(6, 0, 127));
}

TEST(SettingsValues, LocalDirectAndBrowserService)
{
    // Only the exact upper-case FALSE turns the setting off. Lower case, and even an empty text,
    // count as on.
    EXPECT_FALSE(LocalDirectFromText("FALSE"));
    EXPECT_TRUE(LocalDirectFromText("false"));
    EXPECT_TRUE(LocalDirectFromText("TRUE"));
    EXPECT_TRUE(LocalDirectFromText(""));
    EXPECT_STREQ("NETSCAPE", BrowserServiceName(0));
    EXPECT_STREQ("IEXPLORE", BrowserServiceName(1));
    EXPECT_STREQ("Softerm Browser", BrowserServiceName(2));
    EXPECT_STREQ("Emissary", BrowserServiceName(3));
    // An index outside the list on either side falls back to the first name.
    EXPECT_STREQ("NETSCAPE", BrowserServiceName(7));
    EXPECT_STREQ("NETSCAPE", BrowserServiceName(-1));
}

TEST(SettingsValues, AddressSplitsAtFirstAtAndIsCut)
{
    // Both buffers start with a text because a name without '@' must leave them as they were, so a
    // caller keeps what it had.
    char user[49] = "keep", host[150] = "kept";
    EXPECT_FALSE(SplitLocalName("nobody", user, sizeof(user), host, sizeof(host)));
    EXPECT_STREQ("keep", user);
    EXPECT_STREQ("kept", host);
    EXPECT_TRUE(SplitLocalName("ann@host@x", user, sizeof(user), host, sizeof(host)));
    EXPECT_STREQ("ann", user);
    // Everything behind the first '@' belongs to the host, further ones included.
    EXPECT_STREQ("host@x", host);
    std::string longUser(80, 'u');
    EXPECT_TRUE(SplitLocalName((longUser + "@h").c_str(), user, sizeof(user), host, sizeof(host)));
    // 80 characters are cut to the 48 that fit beside the terminator, and the split still reports
    // success.
    EXPECT_EQ(48u, std::strlen(user));
}

TEST(SettingsValues, PathsJoinWithOneBackslash)
{
    char buf[32];
    JoinPath(buf, sizeof(buf), "C:\\mirvak", "MIRVAK.LOG");
    EXPECT_STREQ("C:\\mirvak\\MIRVAK.LOG", buf);
    JoinPath(buf, sizeof(buf), "C:\\", "MIRVAK.LOG");
    EXPECT_STREQ("C:\\MIRVAK.LOG", buf);
    // An empty directory adds no backslash, since a leading one would turn the bare name into a
    // path from the root of the drive.
    JoinPath(buf, sizeof(buf), "", "MIRVAK.INI");
    EXPECT_STREQ("MIRVAK.INI", buf);
    // A join that is too long is cut to 11 characters and a terminator. JoinPath gives no sign of
    // the cut in this test; JoinPathWhole below does.
    JoinPath(buf, 12, "C:\\longdirectory", "X");
    EXPECT_EQ(11u, std::strlen(buf));
    DirectoryOfPath(buf, sizeof(buf), "C:\\mirvak\\MIRVAK32.exe");
    EXPECT_STREQ("C:\\mirvak", buf);
    // The root keeps its backslash, because on Windows "C:" alone means the current directory of
    // that drive.
    DirectoryOfPath(buf, sizeof(buf), "C:\\MIRVAK32.exe");
    EXPECT_STREQ("C:\\", buf);
    DirectoryOfPath(buf, sizeof(buf), "MIRVAK32.exe");
    EXPECT_STREQ("", buf);
}

TEST(SettingsValues, AWholeJoinIsRefusedWhereJoinPathWouldCut)
{
    // The leftover text shows that a refused join empties the buffer, so no old path can be used
    // by mistake.
    char buf[16] = "stale";
    EXPECT_TRUE(JoinPathWhole(buf, sizeof(buf), "C:\\u", "MIRVAK.INI"));
    EXPECT_STREQ("C:\\u\\MIRVAK.INI", buf);
    EXPECT_TRUE(JoinPathWhole(buf, sizeof(buf), "C:\\u\\", "MIRVAK.INI"));
    EXPECT_STREQ("C:\\u\\MIRVAK.INI", buf);
    // 15 characters fit 16 bytes; 16 would be cut to another file's name.
    EXPECT_TRUE(JoinPathWhole(buf, sizeof(buf), "C:\\a", "MIRVAK.INI"));
    EXPECT_FALSE(JoinPathWhole(buf, sizeof(buf), "C:\\ab", "MIRVAK.INI"));
    EXPECT_STREQ("", buf);
    // An empty directory is refused here, although JoinPath accepts it and returns the bare file
    // name.
    EXPECT_FALSE(JoinPathWhole(buf, sizeof(buf), "", "MIRVAK.INI"));
}

TEST(SettingsLines, LineBreaksAndBackslashesReadBackExactly)
{
    // The last text looks like settings lines of its own. Written without escapes, its first line
    // break would end the value, and the rest would be read as a section and a key.
    const char *texts[] = {"", "one line", "two\r\nlines", "\r\n\r\n", "C:\\new\\ \\r \\\\ end\\",
                           "lone \r and lone \n", "KEY=1\r\n[Mirvak]\r\nX=2"};
    for (const char *text : texts) {
        // An escaped character takes at most two, so 63 characters need up to 126 and a
        // terminator, which 128 bytes hold.
        char stored[128], back[64];
        EscapeLines(text, stored, sizeof(stored));
        EXPECT_EQ(nullptr, std::strpbrk(stored, "\r\n")) << text;
        UnescapeLines(stored, back, sizeof(back));
        EXPECT_STREQ(text, back);
    }
    // Seven bytes hold "ab" and both escapes exactly, so "cd" is dropped. In the next case "abcde"
    // leaves room for one character, and the escape for the line break needs two.
    char stored[7];
    EscapeLines("ab\r\ncd", stored, sizeof(stored)); // never half an escape
    EXPECT_STREQ("ab\\r\\n", stored);
    EscapeLines("abcde\n", stored, sizeof(stored));
    EXPECT_STREQ("abcde", stored);
    // The room is counted in characters after unescaping: three pairs become CR, LF and a
    // backslash, and the x no longer fits.
    char back[4];
    UnescapeLines("\\r\\n\\\\x", back, sizeof(back));
    EXPECT_STREQ("\r\n\\", back);
    // A backslash before anything else is a backslash of its own.
    char loose[16];
    UnescapeLines("a\\b\\", loose, sizeof(loose));
    EXPECT_STREQ("a\\b\\", loose);
}

// A stored value as the profile functions read it back: without the blanks
// around it.
std::string AsReadBack(const std::string &value)
{
    // The checks of from against to stop both loops on a value made up of blanks alone, which
    // comes out empty.
    size_t from = 0, to = value.size();
    while (from < to && IsProfileBlank(value[from]))
        from++;
    while (to > from && IsProfileBlank(value[to - 1]))
        to--;
    return value.substr(from, to - from);
}

TEST(SettingsLines, PlainValuesReadAsWrittenAndMarkedOnesUnescaped)
{
    // A text gets the marker, and its backslashes are doubled, only if it holds a line break or
    // could itself be taken for a marked value. The marker in front also keeps a text's leading
    // blanks, since the trimming on reading then meets the marker first.
    const std::string marker = kLinesMarker;
    const struct {
        const char *text;  // what the user typed
        std::string value; // what the file holds
    } cases[] = {
        {"", ""},
        {"one line", "one line"},
        // Backslashes alone need no escape: the value is the text.
        {"Files are in \\\\srv\\new", "Files are in \\\\srv\\new"},
        {"C:\\new\\ \\r end\\", "C:\\new\\ \\r end\\"},
        {"two\r\nlines in C:\\new", marker + "two\\r\\nlines in C:\\\\new"},
        {"lone \n", marker + "lone \\n"},
        // A text that begins like a marked value is marked itself, also
        // behind the blanks that the reader would drop.
        {"MVLINES:\\n is no break", marker + "MVLINES:\\\\n is no break"},
        {" MVLINES:C:\\new", marker + " MVLINES:C:\\\\new"},
        {"\t \x1A MVLINES:", marker + "\t \x1A MVLINES:"},
    };
    for (const auto &c : cases) {
        char stored[128], back[64];
        StoreLines(c.text, stored, sizeof(stored));
        EXPECT_EQ(c.value, stored) << c.text;
        // Going through AsReadBack loads the value as it would come from the file, so a text that
        // loses its leading blanks on the way fails here.
        LoadLines(AsReadBack(stored).c_str(), back, sizeof(back));
        EXPECT_STREQ(c.text, back);
    }
    // Values an earlier version wrote read as they stand, escapes and all.
    char back[64];
    LoadLines("Out until \\n noon \\\\srv", back, sizeof(back));
    EXPECT_STREQ("Out until \\n noon \\\\srv", back);
    LoadLines("MVLINES", back, sizeof(back)); // no marker without its colon
    EXPECT_STREQ("MVLINES", back);
    // Cut to the buffer, never half an escape, never a marker without room.
    char small[13];
    // The marker and "ab\\r" take 12 characters, which with the terminator fills the buffer. The
    // second escape is left out whole.
    StoreLines("ab\r\ncd", small, sizeof(small));
    EXPECT_EQ(marker + "ab\\r", small);
    // Eight bytes cannot hold the 8-character marker and a terminator, so nothing is stored. A cut
    // marker would read back as plain text. The unmarked text below may be cut, as it needs no
    // marker to be understood.
    char tiny[8];
    StoreLines("a\nb", tiny, sizeof(tiny));
    EXPECT_STREQ("", tiny);
    StoreLines("plain text", tiny, sizeof(tiny));
    EXPECT_STREQ("plain t", tiny);
    char four[4];
    LoadLines((marker + "\\r\\n\\\\x").c_str(), four, sizeof(four));
    EXPECT_STREQ("\r\n\\", four);
}

TEST(PasswordText, PlainProtectedAndMalformedAreToldApart)
{
    uint8_t blob[16];
    // The start value of 99 shows that an empty text also sets the length to 0.
    size_t len = 99;
    EXPECT_EQ(PasswordText::Empty, ClassifyPasswordText("", blob, sizeof(blob), &len));
    EXPECT_EQ(0u, len);
    EXPECT_EQ(PasswordText::Plain, ClassifyPasswordText("secret", blob, sizeof(blob), &len));
    // Every plain password of up to 7 characters is plain, even a prefix of
    // the marker.
    std::string marker = kProtectedPasswordMarker;
    // The marker has to be longer than 7 characters, or the 7-character prefix tested next would
    // be the whole marker.
    ASSERT_GT(marker.size(), 7u);
    EXPECT_EQ(PasswordText::Plain, ClassifyPasswordText(marker.substr(0, 7).c_str(), blob, sizeof(blob), &len));

    // The bytes include 00 and FF, so the test would notice leading zeros being dropped or bytes
    // treated as signed. Each one becomes two upper-case hex digits.
    const uint8_t data[] = {0x00, 0xAB, 0xFF, 0x10};
    char text[64];
    ASSERT_TRUE(FormatProtectedPassword(text, sizeof(text), data, sizeof(data)));
    EXPECT_EQ(marker + "00ABFF10", text);
    EXPECT_EQ(PasswordText::Protected, ClassifyPasswordText(text, blob, sizeof(blob), &len));
    ASSERT_EQ(4u, len);
    EXPECT_EQ(0, std::memcmp(data, blob, 4));

    // Behind the marker there must be at least one pair of hex digits and nothing else. The cases
    // are no digits, odd counts, letters that are not hex, and a blank inside an even count.
    for (const char *bad : {"", "0", "ABC", "zz", "12 4"})
        EXPECT_EQ(PasswordText::Malformed, ClassifyPasswordText((marker + bad).c_str(), blob, sizeof(blob), &len))
            << bad;
    // A blob larger than the reader's buffer is refused, not overrun.
    EXPECT_EQ(PasswordText::Malformed,
              ClassifyPasswordText((marker + std::string(34, 'A')).c_str(), blob, sizeof(blob), &len));
    // The marker, 8 digits and the terminator need at least 17 bytes. With 10 the function fails
    // and clears the text left there by the earlier call.
    EXPECT_FALSE(FormatProtectedPassword(text, 10, data, sizeof(data)));
    EXPECT_STREQ("", text);
}

TEST(Placement, FiveFieldsAreNeededAndTheRoundTripHolds)
{
    WindowPlacementText p;
    ASSERT_TRUE(ParsePlacement("10 20 500 400 1", &p));
    EXPECT_EQ(10, p.left);
    EXPECT_EQ(20, p.top);
    EXPECT_EQ(500, p.width);
    EXPECT_EQ(400, p.height);
    EXPECT_FALSE(ParsePlacement("10 20 500 400", &p));
    // The trailing blank does not stand for a fifth field; a number has to follow it.
    EXPECT_FALSE(ParsePlacement("10 20 500 400 ", &p));
    // Negative positions are valid and must not be rejected or clamped.
    ASSERT_TRUE(ParsePlacement("-8 -8 1296 1010 3", &p));
    EXPECT_EQ(-8, p.left);
    char text[25];
    FormatPlacement(text, sizeof(text), {-4, 7, 640, 480}, 2);
    EXPECT_STREQ("-4 7 640 480 2", text);
}

namespace {

struct LayoutCase {
    int chats;
    // expected rectangles of the chat windows (x, y, width, height)
    ChildRect chat[6];
    // Height of the local pane, which is the first row and has the full width.
    int localHeight;
};

} // namespace

TEST(MainLayout, RowsSplitTheAreaForZeroToSixChats)
{
    // Client 501 x 400, toolbar 30, status 20: the area between is 350.
    const int W = 501, H = 400, th = 30, sh = 20;
    // The local pane takes one row and every two chats another, so 5 or 6 chats make 4 rows of 350
    // / 4 = 87. The last row takes what the division leaves, 350 - 3 * 87 = 89. Two chats in a row
    // are 250 and 251 wide for the same reason, and an odd last chat gets the full 501.
    const LayoutCase cases[] = {
        {0, {}, 350},
        {1, {{0, 205, 501, 175}}, 175},
        {2, {{0, 205, 250, 175}, {250, 205, 251, 175}}, 175},
        // Three: local pane on top, chats 1 and 2 share row 1, chat 3 has
        // row 2 to itself and takes the remainder (350 - 2 * 116 = 118).
        {3, {{0, 146, 250, 116}, {250, 146, 251, 116}, {0, 262, 501, 118}}, 116},
        {4, {{0, 146, 250, 116}, {250, 146, 251, 116}, {0, 262, 250, 118}, {250, 262, 251, 118}}, 116},
        {5,
         {{0, 117, 250, 87}, {250, 117, 251, 87}, {0, 204, 250, 87}, {250, 204, 251, 87}, {0, 291, 501, 89}},
         87},
        {6,
         {{0, 117, 250, 87},
          {250, 117, 251, 87},
          {0, 204, 250, 87},
          {250, 204, 251, 87},
          {0, 291, 250, 89},
          {250, 291, 251, 89}},
         87},
    };
    for (const LayoutCase &c : cases) {
        MainLayout l;
        ComputeMainLayout(W, H, th, sh, c.chats, &l);
        EXPECT_EQ(0, l.toolbar.x);
        EXPECT_EQ(0, l.toolbar.y);
        EXPECT_EQ(W, l.toolbar.width);
        EXPECT_EQ(th, l.toolbar.height);
        EXPECT_EQ(th, l.local.y);
        EXPECT_EQ(W, l.local.width);
        EXPECT_EQ(c.localHeight, l.local.height) << c.chats;
        EXPECT_EQ(H - sh, l.status.y);
        EXPECT_EQ(sh, l.status.height);
        ASSERT_EQ(c.chats, l.chatCount);
        // Starting from the local pane makes the check hold for zero chats too: 30 + 350 reaches
        // the status bar at 380.
        int bottom = l.local.y + l.local.height;
        for (int i = 0; i < c.chats; i++) {
            const ChildRect &got = l.chat[i], &want = c.chat[i];
            EXPECT_EQ(want.x, got.x) << c.chats << " chat " << i + 1;
            EXPECT_EQ(want.y, got.y) << c.chats << " chat " << i + 1;
            EXPECT_EQ(want.width, got.width) << c.chats << " chat " << i + 1;
            EXPECT_EQ(want.height, got.height) << c.chats << " chat " << i + 1;
            if (got.y + got.height > bottom)
                bottom = got.y + got.height;
        }
        // The rows fill the area exactly down to the status bar.
        EXPECT_EQ(H - sh, bottom) << c.chats;
    }
}

TEST(MainLayout, AWindowSmallerThanItsBarsGivesNoNegativeSizes)
{
    MainLayout l;
    // The bars need 28 + 22 = 50 of a height of 30, so the area between them would be -20. It has
    // to count as 0 before it is divided into rows.
    ComputeMainLayout(100, 30, 28, 22, 3, &l);
    EXPECT_EQ(0, l.local.height);
    for (int i = 0; i < l.chatCount; i++)
        EXPECT_EQ(0, l.chat[i].height) << i;
}

TEST(MainLayout, MoreThanSixAreLaidOutAsSix)
{
    MainLayout six, nine;
    ComputeMainLayout(640, 480, 28, 22, 6, &six);
    ComputeMainLayout(640, 480, 28, 22, 9, &nine);
    EXPECT_EQ(6, nine.chatCount);
    // The comparison covers chatCount and the six chat rectangles, so extra chats must leave no
    // trace in the result.
    EXPECT_EQ(0, std::memcmp(&six, &nine, sizeof(six)));
}

namespace {

// The starting point has an output device and an answer buffer, so that neither grays an item
// until a test takes it away.
MenuInputs NoConnections()
{
    MenuInputs in = {};
    in.maxConnections = 6;
    in.waveOutDevice = true;
    in.answerBuffer = true;
    return in;
}

// The states are computed anew on each call, so a test can change one input and ask again. An id
// missing from the list fails the test here, while Checked just returns false for it.
bool Grayed(const MenuInputs &in, int id)
{
    MenuItemState s[kMenuStateItems];
    int n = ComputeMenuStates(in, s);
    const MenuItemState *item = FindMenuState(s, n, id);
    EXPECT_NE(nullptr, item) << id;
    return item && item->grayed;
}

bool Checked(const MenuInputs &in, int id)
{
    MenuItemState s[kMenuStateItems];
    int n = ComputeMenuStates(in, s);
    const MenuItemState *item = FindMenuState(s, n, id);
    return item && item->checked;
}

} // namespace

TEST(MenuStates, ConnectionCountDecidesWhatIsGrayed)
{
    MenuInputs in = NoConnections();
    // With privatePeer set and nothing connected, item 26 must stay unchecked. The loop below
    // shows the same flag checking it from the first connection on.
    in.privatePeer = true;
    EXPECT_FALSE(Grayed(in, 21));
    for (int id : {22, 1, 61, 62, 63, 24, 26})
        EXPECT_TRUE(Grayed(in, id)) << id;
    EXPECT_FALSE(Checked(in, 26));

    for (int n = 1; n <= 6; n++) {
        in.connections = n;
        // Item 21 stays usable up to five connections and is grayed when the count reaches
        // maxConnections, 6.
        EXPECT_EQ(n >= 6, Grayed(in, 21)) << n;
        EXPECT_FALSE(Grayed(in, 22)) << n;
        EXPECT_FALSE(Grayed(in, 24)) << n;
        EXPECT_FALSE(Grayed(in, 1)) << n;
        EXPECT_FALSE(Grayed(in, 61)) << n;
        EXPECT_TRUE(Grayed(in, 62)) << n;
        EXPECT_TRUE(Checked(in, 26)) << n;
    }
}

TEST(MenuStates, TransfersCruisesVoiceAndSwitches)
{
    MenuInputs in = NoConnections();
    in.connections = 2;
    in.fileTransfer = true;
    in.cruiseRole = true;
    in.voiceCall = true;
    EXPECT_TRUE(Grayed(in, 1));
    EXPECT_TRUE(Grayed(in, 61));
    EXPECT_FALSE(Grayed(in, 62));
    EXPECT_TRUE(Checked(in, 63));
    // The missing output device grays 63 although a voice call is still set.
    in.waveOutDevice = false;
    EXPECT_TRUE(Grayed(in, 63));

    EXPECT_TRUE(Grayed(in, 23)); // no log file yet
    in.logExists = true;
    EXPECT_FALSE(Grayed(in, 23));
    in.answerBuffer = false;
    EXPECT_TRUE(Grayed(in, 25));
    EXPECT_TRUE(Grayed(in, 91));
    // answerBuffer is still false, so item 25 is grayed and checked at once: the two states are
    // set independently.
    in.alwaysOnTop = in.answerMachineOn = in.hearAll = in.sayMacros = true;
    for (int id : {71, 25, 508, 99})
        EXPECT_TRUE(Checked(in, id)) << id;
}

TEST(TickCounting, CountdownFiresOnTheNthTick)
{
    uint16_t left = 45;
    int firedOn = 0;
    // The loop runs 15 ticks past the expected one, so a counter that fired again or wrapped from
    // 0 to 65535 would be caught.
    for (int tick = 1; tick <= 60; tick++)
        if (TickCountdown(&left)) {
            EXPECT_EQ(0, firedOn) << "fired twice";
            firedOn = tick;
        }
    EXPECT_EQ(45, firedOn);
    EXPECT_EQ(0, left);
    uint16_t one = 1;
    EXPECT_TRUE(TickCountdown(&one));
}

TEST(TickCounting, CountUpFiresOnTheTickAfterTheLimit)
{
    uint16_t count = 0;
    int first = 0;
    // The count has to exceed the limit: it is 45 after tick 45, which does not fire yet, and 46
    // on the next. TickCountdown with 45 fires one tick earlier.
    for (int tick = 1; tick <= 50 && !first; tick++)
        if (TickCountUp(&count, 45))
            first = tick;
    EXPECT_EQ(46, first);
    uint16_t top = 0xFFFF;
    EXPECT_TRUE(TickCountUp(&top, 45));
    EXPECT_EQ(0xFFFF, top); // never wraps back below the limit
    // With a limit of 0 the first tick already exceeds it.
    uint16_t zero = 0;
    EXPECT_TRUE(TickCountUp(&zero, 0));
}
