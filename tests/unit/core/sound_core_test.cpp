/*
 * Pins down the sound code from wire to screen: the fixed-size record that is built and parsed,
 * the file names and ids that are accepted, the list edits behind installing and renaming, and the
 * panel's geometry and scrolling. Most tests feed literal rows to pure functions and compare exact
 * bytes, strings or pixels, so a changed constant or rounding shows up at once. The layout tests
 * chain functions, passing a computed slider position back through the row lookup to prove that
 * the two agree.
 */
#include "media/core/sound_core.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace {

// Writes two lowercase digits per byte, high half first, so 0x4e becomes "4e" and a whole record
// can be compared as one string.
std::string Hex(const uint8_t *p, size_t n)
{
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; i++) {
        s += digits[p[i] >> 4];
        s += digits[p[i] & 15];
    }
    return s;
}

} // namespace

TEST(SoundRecord, BuiltInAndUserRecordsAreByteExact)
{
    uint8_t r[SOUND_RECORD_SIZE];
    BuildSoundRecord(r, SOUND_KIND_BUILTIN, 4, 1, "ignored");
    // Adjacent literals join into one string, split here by field: four tag bytes, the kind in two
    // bytes with the low one first, index, gender, then zeros. The name passed in leaves no trace
    // for a built-in sound.
    EXPECT_EQ("534f4e44" "0000" "04" "01" "00" "0000000000000000000000", Hex(r, sizeof(r)));
    BuildSoundRecord(r, SOUND_KIND_USER, 0, 1, "HELLO.WAV");
    // For a user sound the name starts at offset 6, where the index would be, and zeros fill the
    // record to its 20 bytes.
    EXPECT_EQ("534f4e44" "0100" "48454c4c4f2e574156" "0000000000", Hex(r, sizeof(r)));
    // A 20-character base name is cut to 13 and still ends with its NUL.
    BuildSoundRecord(r, SOUND_KIND_USER, 0, 0, "ABCDEFGHIJKLMNOP.WAV");
    EXPECT_EQ(0, std::memcmp(r + 6, "ABCDEFGHIJKLM", 13));
    EXPECT_EQ(0, r[19]);
}

TEST(SoundRecord, ParseReducesHostileNamesToBaseNames)
{
    struct Case {
        const char *sent;
        const char *kept;
    } cases[] = {
        {"HELLO.WAV", "HELLO.WAV"},     {"..\\..\\X.WAV", "X.WAV"}, {"C:\\WIN\\A.WAV", "A.WAV"},
        {"../etc/B.WAV", "B.WAV"},      {"C:D.WAV", "D.WAV"},       {"DIR\\", ""},
    };
    for (const Case &c : cases) {
        uint8_t r[SOUND_RECORD_SIZE] = {'S', 'O', 'N', 'D', 1, 0};
        // At most the 14 bytes of the name field are copied. The array's remaining bytes are zero,
        // so a shorter name is already terminated.
        std::memcpy(r + 6, c.sent, std::strlen(c.sent) < 14 ? std::strlen(c.sent) : 14);
        ReceivedSound s;
        ASSERT_TRUE(ParseSoundRecord(r, sizeof(r), &s)) << c.sent;
        EXPECT_EQ(1, s.kind);
        EXPECT_STREQ(c.kept, s.name) << c.sent;
    }
    // Fourteen bytes without a NUL: read as far as the field goes.
    uint8_t full[SOUND_RECORD_SIZE] = {'S', 'O', 'N', 'D', 1, 0};
    std::memset(full + 6, 'Z', 14);
    ReceivedSound s;
    ASSERT_TRUE(ParseSoundRecord(full, sizeof(full), &s));
    // The last of the 14 characters gives way to the terminator in the parsed name.
    EXPECT_EQ(13u, std::strlen(s.name));
    // One byte short of a full record is refused, whatever the content.
    EXPECT_FALSE(ParseSoundRecord(full, 19, &s));
    full[0] = 'X';
    EXPECT_FALSE(ParseSoundRecord(full, sizeof(full), &s));
}

TEST(SoundEffectPath, BuiltInFilesByGenderAndAlertForBadIndex)
{
    // Gender 1 picks an _F file only for sounds that have one: index 4 gives HI_F.WAV but index 5
    // stays LAUGH.WAV. Gender 7 gets the plain file. A folder that already ends in a backslash
    // gets no second one, and an index of 9 or 255 yields the alert name as passed, without the
    // folder.
    struct Case {
        uint8_t index, gender;
        const char *dir;
        const char *path;
    } cases[] = {
        {4, 1, "C:\\S", "C:\\S\\HI_F.WAV"},       {4, 0, "C:\\S\\", "C:\\S\\HI.WAV"},
        {5, 1, "C:\\S", "C:\\S\\LAUGH.WAV"},      {2, 7, "C:\\S", "C:\\S\\BYE.WAV"},
        {3, 1, "C:\\S", "C:\\S\\COOL_F.WAV"},     {7, 0, "C:\\S", "C:\\S\\STILLTHR.WAV"},
        {9, 0, "C:\\S", "LOON.WAV"},              {255, 1, "C:\\S", "LOON.WAV"},
    };
    for (const Case &c : cases) {
        char path[260];
        // Index then gender, the same order as in the body of a built-in record.
        const uint8_t body[2] = {c.index, c.gender};
        ASSERT_TRUE(SoundEffectPath(path, sizeof(path), SOUND_KIND_BUILTIN, body, nullptr, c.dir, "LOON.WAV"));
        EXPECT_STREQ(c.path, path) << int(c.index) << "/" << int(c.gender);
    }
}

TEST(SoundEffectPath, UserSoundsAndOtherKinds)
{
    char path[260];
    const uint8_t none[2] = {};
    EXPECT_TRUE(SoundEffectPath(path, sizeof(path), SOUND_KIND_USER, none, "X.WAV", "C:\\S", "LOON.WAV"));
    EXPECT_STREQ("C:\\S\\X.WAV", path);
    // A user sound that already carries a full path is used as it is, without the folder in front.
    EXPECT_TRUE(SoundEffectPath(path, sizeof(path), SOUND_KIND_USER, none, "D:\\Full\\Y.WAV", "C:\\S", "L"));
    EXPECT_STREQ("D:\\Full\\Y.WAV", path);
    EXPECT_FALSE(SoundEffectPath(path, sizeof(path), SOUND_KIND_USER, none, "", "C:\\S", "L"));
    EXPECT_FALSE(SoundEffectPath(path, sizeof(path), 2, none, "X.WAV", "C:\\S", "L"));
    // The buffer held a path from an earlier call, so this shows that a refused kind clears it.
    EXPECT_STREQ("", path);
}

TEST(SoundNames, ValueBaseNameAndPeerBaseName)
{
    EXPECT_STREQ("A.WAV", SoundValueBaseName("C:\\dir\\A.WAV"));
    EXPECT_STREQ("B.WAV", SoundValueBaseName("C:B.WAV"));
    EXPECT_STREQ("x/C.WAV", SoundValueBaseName("x/C.WAV")); // a slash is no separator in a value
    EXPECT_STREQ("D.WAV", SoundValueBaseName("D.WAV"));
    EXPECT_STREQ("C.WAV", PeerSoundBaseName("x/C.WAV"));
    // A name that ends in a separator has an empty base name, not a null one.
    EXPECT_STREQ("", PeerSoundBaseName("a:"));
}

TEST(SoundNames, PeerNamesPlayOnlyAsWaveFilesThatAreNoDevice)
{
    // A device name counts with or without an extension, in either case and with a space before
    // the dot, since Windows resolves such names to the device. Longer words that merely begin
    // like one, such as CONSOLE or LPT10, remain playable. Apart from that, the last extension
    // must be exactly .wav, and separators, wildcard-like marks and control characters are
    // refused.
    struct Case {
        const char *name;
        bool playable;
    } cases[] = {
        {"HELLO.WAV", true}, {"hello.wav", true}, {"a.b.Wav", true}, {"LPT10.WAV", true}, {"CONSOLE.WAV", true},
        {"CON", false}, {"con.wav", false}, {"NUL.WAV", false}, {"AUX", false}, {"PRN.wav", false},
        {"COM1", false}, {"com9.WAV", false}, {"LPT1.wav", false}, {"CON .WAV", false},
        // Superscript one, two and three of the Western code page are device digits too.
        {"COM\xB9.WAV", false}, {"com\xB2.wav", false}, {"LPT\xB3.WAV", false}, {"COM\xB9", false},
        {"COM\xB4.WAV", true}, {"LPT\xBC.WAV", true}, {"COM\xB9\xB9.WAV", true},
        {"HELLO", false}, {"HELLO.TXT", false}, {"HELLO.WAVE", false}, {"HELLO.WAV.EXE", false},
        {".WAV", true}, {"..", false}, {".", false}, {"", false}, {"A|B.WAV", false}, {"A\x01.WAV", false},
        {"..\\X.WAV", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.playable, IsPlayablePeerSoundName(c.name)) << c.name;
}

TEST(SoundNames, SoundIdsAreStoredOnlyWhenTheSectionGivesThemBack)
{
    // Ids become keys in an INI section, so an equals sign or line break anywhere is refused, as
    // is a semicolon or bracket that comes first after leading spaces. The same marks further in,
    // as in "x;y", do no harm.
    struct Case {
        const char *id;
        bool storable;
    } cases[] = {
        {"Hello", true}, {"A sound with spaces", true}, {"x;y", true}, {"x[y]", true}, {" Hi", true},
        {"", false}, {"   ", false}, {"He=llo", false}, {"=", false}, {";Hello", false}, {"[Hello", false},
        {" ;Hello", false}, {"He\rllo", false}, {"He\nllo", false}, {nullptr, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.storable, IsStorableSoundId(c.id)) << (c.id ? c.id : "(null)");
}

TEST(SoundCodes, RowsMapToCodes)
{
    // Rows 1 to 8 give 80 plus the row. From row 9 the codes jump to three digits, 792 plus the
    // row, so row 13 gives 805.
    EXPECT_EQ(81, ListIndexSoundCode(1));
    EXPECT_EQ(88, ListIndexSoundCode(8));
    EXPECT_EQ(801, ListIndexSoundCode(9));
    EXPECT_EQ(805, ListIndexSoundCode(13));
}

TEST(SoundInstall, OnlyWavNamesAreOffered)
{
    for (const char *yes : {"HELLO.WAV", "a.b.wav", "x.Wav"})
        EXPECT_TRUE(IsWavName(yes)) << yes;
    for (const char *no : {"README.TXT", "WAV", "x.wav.txt", "x.wave", ""})
        EXPECT_FALSE(IsWavName(no)) << no;
}

TEST(SoundInstall, FirstClashInFileOrderWins)
{
    std::vector<SoundEntry> entries = {{"Hello", "HELLO.WAV"}, {"Other", "NEW.WAV"}, {"new", "X.WAV"}};
    // Ids match without regard to case, and the entry reported is a zero-based position in the
    // list.
    SoundClash c = FindSoundClash(entries, "HELLO", "Y.WAV");
    EXPECT_EQ(CLASH_SAME_ID, c.kind);
    EXPECT_EQ(0u, c.entry);
    c = FindSoundClash(entries, "New", "new.wav");
    EXPECT_EQ(CLASH_SAME_FILE, c.kind); // "Other" holds the file before "new" has the id
    EXPECT_EQ(1u, c.entry);
    EXPECT_EQ(CLASH_NONE, FindSoundClash(entries, "Fresh", "FRESH.WAV").kind);
    EXPECT_EQ(CLASH_NONE, FindSoundClash({}, "Fresh", "FRESH.WAV").kind);
}

TEST(SoundRename, TailKeepsOrderAndLongValues)
{
    const std::string longPath = "C:\\" + std::string(240, 'p') + "\\LONG.WAV";
    std::vector<SoundEntry> entries;
    for (int i = 1; i <= 7; i++)
        entries.push_back({"S" + std::to_string(i), i == 6 ? longPath : "S" + std::to_string(i) + ".WAV"});
    // Position 4 counts from zero, so the tail starts at S5 and runs to the end: 7 - 4 = 3
    // entries. Only the first gets the new key; its value stays.
    auto tail = RenamedTail(entries, 4, "Fifth");
    ASSERT_EQ(3u, tail.size());
    EXPECT_EQ("Fifth", tail[0].key);
    EXPECT_EQ("S5.WAV", tail[0].value);
    EXPECT_EQ(longPath, tail[1].value);
    EXPECT_EQ("S7", tail[2].key);
    // A position equal to the size is past the last entry and gives an empty tail.
    EXPECT_TRUE(RenamedTail(entries, 7, "X").empty());
}

TEST(SnapSoundLayout, MiddleRowAndTravel)
{
    // 768 high: span 576, 35 rows fit.
    PanelLayout l = ComputePanelLayout(1024, 768, 8);
    EXPECT_EQ(512, l.x0);
    EXPECT_EQ(96, l.y0);
    EXPECT_EQ(35, l.maxRows);
    EXPECT_EQ(8, l.visibleRows);
    // The slider starts on the middle row, (rows + 1) / 2: 4 for 8 rows and 5 for 9.
    EXPECT_EQ(4, l.sliderRow);
    // A row is looked up from the slider's bottom edge, so the height is added to its top first.
    // Leaving it out would give a different row.
    EXPECT_EQ(l.sliderRow, SliderRowAt(l.sliderTop + PANEL_SLIDER_HEIGHT, l.listTop));
    PanelLayout odd = ComputePanelLayout(1024, 768, 9);
    EXPECT_EQ(5, odd.sliderRow);
    EXPECT_EQ(odd.sliderRow, SliderRowAt(odd.sliderTop + PANEL_SLIDER_HEIGHT, odd.listTop));
    PanelLayout many = ComputePanelLayout(1024, 768, 100);
    EXPECT_EQ(35, many.visibleRows);
    // The travel: from the upper cap's top (row 1) to the lower cap's
    // bottom (the last visible row), never beyond.
    const int top = l.listTop;
    EXPECT_EQ(1, SliderRowAt(ClampSliderTop(-5000, top, 8) + PANEL_SLIDER_HEIGHT, top));
    EXPECT_EQ(8, SliderRowAt(ClampSliderTop(5000, top, 8) + PANEL_SLIDER_HEIGHT, top));
    // That is 112 + 40 - 96 = 56 pixels below the list's top for 8 rows.
    EXPECT_EQ(top + 8 * 14 + 40 - 96, ClampSliderTop(5000, top, 8));
    for (int row = 1; row <= 8; row++)
        EXPECT_EQ(row, SliderRowAt(SliderTopForRow(row, top) + PANEL_SLIDER_HEIGHT, top)) << row;
}

TEST(SnapSoundSlider, ZonesWithExclusiveEnds)
{
    // The points sit on both sides of each border: y 39 is still help and 40 is close, x 80
    // belongs to the left zones and 81 to play, and x 158 or y 76 is outside.
    struct Case {
        int x, y, zone;
    } cases[] = {
        {5, 5, ZONE_HELP},   {80, 39, ZONE_HELP},  {5, 40, ZONE_CLOSE}, {80, 75, ZONE_CLOSE},
        {81, 5, ZONE_PLAY},  {157, 75, ZONE_PLAY}, {158, 30, ZONE_NONE}, {4, 20, ZONE_NONE},
        {30, 76, ZONE_NONE}, {120, 4, ZONE_NONE},  {120, 34, ZONE_PLAY},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.zone, SliderZoneAt(c.x, c.y)) << c.x << "," << c.y;
}

TEST(SnapSoundScroll, DecisionOnlyAtMaximumHeight)
{
    // 20 rows, 10 visible (maximum 10).
    EXPECT_EQ(AUTOSCROLL_STOP, AutoScrollDecision(1, 1, 10, 10, 20));
    EXPECT_EQ(AUTOSCROLL_START, AutoScrollDecision(3, 2, 10, 10, 20));
    EXPECT_EQ(AUTOSCROLL_START, AutoScrollDecision(8, 1, 10, 10, 20));
    // The last possible top row is 20 - 10 + 1 = 11, so the downward scroll ends here.
    EXPECT_EQ(AUTOSCROLL_STOP, AutoScrollDecision(10, 11, 10, 10, 20));
    EXPECT_EQ(AUTOSCROLL_KEEP, AutoScrollDecision(5, 4, 10, 10, 20));
    // The whole list fits: never scrolls.
    EXPECT_EQ(AUTOSCROLL_KEEP, AutoScrollDecision(1, 1, 8, 35, 8));
}

TEST(SnapSoundScroll, TimerStepsAndLimits)
{
    // The outermost slider rows, 1 and 10, move three rows a tick; the two rows next to each move
    // one. The result is 0 once the list stands at that end, top row 1 or 11.
    struct Case {
        int sliderRow, topRow, rows;
    } cases[] = {
        {1, 10, -3}, {1, 1, 0}, {2, 5, -1}, {3, 2, -1}, {3, 1, 0},
        {10, 1, 3},  {10, 11, 0}, {9, 1, 1}, {8, 10, 1}, {8, 11, 0}, {5, 4, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.rows, AutoScrollTick(c.sliderRow, c.topRow, 10, 20)) << c.sliderRow << "@" << c.topRow;
    // Three rows stop at the ends; one row past an end is undone.
    EXPECT_EQ(11, ScrollTopRow(10, 3, 20, 10));
    EXPECT_EQ(1, ScrollTopRow(2, -3, 20, 10));
    EXPECT_EQ(11, ScrollTopRow(11, 1, 20, 10));
    EXPECT_EQ(1, ScrollTopRow(1, -1, 20, 10));
    EXPECT_EQ(6, ScrollTopRow(5, 1, 20, 10));
}

TEST(SoundMenu, ItemsAndPlacement)
{
    // Each item is 24 pixels high with its lower border included: (y - 1) / 24 gives 1 for 48 and
    // 2 for 49, and 0 still belongs to the first.
    const int items[][2] = {{0, 0}, {24, 0}, {25, 1}, {48, 1}, {49, 2}, {72, 2}, {73, 3}, {95, 3}};
    for (const auto &c : items)
        EXPECT_EQ(c[1], SoundMenuItemAt(c[0])) << c[0];
    int left, top;
    PlaceSoundMenu(100, 100, 1024, 768, &left, &top);
    EXPECT_EQ(100, left);
    EXPECT_EQ(100, top);
    PlaceSoundMenu(1000, 700, 1024, 768, &left, &top);
    // Near the lower right corner the menu moves back on both axes to stay on the screen; the top
    // lands 96 pixels above the 700 asked for.
    EXPECT_EQ(895, left);
    EXPECT_EQ(604, top);
}

TEST(SnapTransfer, DropBlockLayout)
{
    const char *path = "C:\\S\\HELLO.WAV";
    uint8_t block[64];
    // A non-zero fill makes any byte the builder fails to write show up in the comparisons below.
    std::memset(block, 0xAA, sizeof(block));
    const size_t n = BuildDropFilesBlock(block, sizeof(block), 12, -3, true, path);
    ASSERT_EQ(20 + std::strlen(path) + 2, n);
    // The header holds the path's offset (0x14 = 20), x, y, the non-client flag and a zero for
    // narrow text, all low byte first; -3 becomes fdffffff.
    EXPECT_EQ("14000000" "0c000000" "fdffffff" "01000000" "00000000", Hex(block, 20));
    EXPECT_STREQ(path, (const char *)block + 20);
    // The file list needs a second NUL after the path's own, which makes 20 + 14 + 2 = 36 bytes.
    EXPECT_EQ(0, block[n - 1]);
    // One byte too few gives 0 instead of a cut block.
    EXPECT_EQ(0u, BuildDropFilesBlock(block, n - 1, 0, 0, false, path));
}
