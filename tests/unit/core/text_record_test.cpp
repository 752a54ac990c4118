// The text record of the panes: history format, trimming, control bytes,
// wrapping, replay and re-layout, painting runs and the shown text.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "base/core/colors.h"
#include "chat/core/text_record.h"

namespace {

// A text record over its own buffers, and a view that records what the
// grid asked its window to do.
struct TestPane {
    std::vector<uint8_t> grid, colours, history;
    TextRecord t{};
    TextView view{};
    std::vector<int> spoken;
    std::vector<uint32_t> scrolls;
    int paints = 0;

    explicit TestPane(uint32_t size, uint32_t columns = 10, uint8_t colour = 128)
        : grid(size), colours(size), history(size)
    {
        InitTextRecord(&t, grid.data(), colours.data(), history.data(), size, colour);
        SetTextColumns(&t, columns);
        view.context = this;
        view.paintCells = [](void *c, uint32_t, uint32_t, uint32_t) { static_cast<TestPane *>(c)->paints++; };
        view.paintAll = [](void *c) { static_cast<TestPane *>(c)->paints++; };
        view.scrollTo = [](void *c, uint32_t pos) {
            TestPane *p = static_cast<TestPane *>(c);
            p->scrolls.push_back(pos);
            p->t.vScrollPos = pos;
        };
        view.speech = [](void *c, int byte) { static_cast<TestPane *>(c)->spoken.push_back(byte); };
    }

    void Feed(const std::string &bytes)
    {
        for (unsigned char b : bytes)
            TextOnChar(&t, &view, b, 1);
    }

    std::string Row(uint32_t r) const
    {
        return std::string(reinterpret_cast<const char *>(t.grid) + size_t(r) * t.columns, t.columns);
    }

    std::string Text() const
    {
        std::string s(TextPaneContent(&t, nullptr, 0), '\0');
        TextPaneContent(&t, s.data(), s.size() + 1);
        return s;
    }

    // The history behind its header.
    std::vector<uint8_t> Body() const
    {
        return std::vector<uint8_t>(t.history + TEXT_HEADER_SIZE, t.history + t.used);
    }

    void Resize(uint32_t columns)
    {
        SetTextColumns(&t, columns);
        ReplayTextHistory(&t, &view);
    }
};

inline std::vector<uint8_t> Mark(uint8_t c)
{
    return {0xFF, 0x01, c, 0xFE};
}

inline std::vector<uint8_t> Cat(std::initializer_list<std::vector<uint8_t>> parts)
{
    std::vector<uint8_t> out;
    for (const auto &p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

inline std::vector<uint8_t> Bytes(const std::string &s)
{
    return std::vector<uint8_t>(s.begin(), s.end());
}

// ---- history ------------------------------------------------------------------

TEST(TextHistory, StartsWithTheColourHeader)
{
    TestPane p(64);
    EXPECT_EQ(Mark(128), std::vector<uint8_t>(p.t.history, p.t.history + 4));
    EXPECT_EQ(4u, p.t.used);
    EXPECT_EQ(128, TextBaseColor(&p.t));
    EXPECT_EQ(std::string(10, ' '), p.Row(0));
    TextRecord small{};
    uint8_t b[8];
    EXPECT_FALSE(InitTextRecord(&small, b, b, b, sizeof(b), 128));
}

TEST(TextHistory, StoresBytesAsShownAndFFAsPair)
{
    TestPane p(64);
    p.Feed("a\t\xff\r\x1b\b");
    EXPECT_EQ(Cat({Bytes("a\t"), {0xFF, 0x00}, Bytes("\r\x1b\b")}), p.Body());
    // The spaces of the TAB are drawn but never recorded.
    p.t.colour = 0x1C;
    AppendColorCode(&p.t);
    EXPECT_EQ(Mark(0x1C), std::vector<uint8_t>(p.t.history + p.t.used - 4, p.t.history + p.t.used));
}

struct TrimCase {
    const char *name;
    std::vector<uint8_t> body;
    uint32_t count;
    std::vector<uint8_t> after;
};

TEST(TextHistory, TrimDropsWholeUnitsAndKeepsTheMarkInFront)
{
    const TrimCase cases[] = {
        {"plain bytes", Bytes("abc"), 2, Bytes("c")},
        {"FF 00 goes whole", Cat({{0xFF, 0x00}, Bytes("a")}), 1, Bytes("a")},
        {"mark keeps, text behind it goes", Cat({Mark(5), Bytes("ab")}), 1, Cat({Mark(5), Bytes("b")})},
        {"mark before mark goes", Cat({Mark(5), Mark(6), Bytes("a")}), 1, Cat({Mark(6), Bytes("a")})},
        {"mark keeps, FF 00 behind it goes whole", Cat({Mark(5), {0xFF, 0x00}, Bytes("a")}), 1,
         Cat({Mark(5), Bytes("a")})},
        {"a dead mark at the end goes", Mark(5), 1, {}},
        {"a lone FF goes alone", Cat({{0xFF}, Bytes("a")}), 1, Bytes("a")},
        {"more than there is", Bytes("ab"), 50, {}},
    };
    for (const TrimCase &c : cases) {
        TestPane p(64);
        std::copy(c.body.begin(), c.body.end(), p.t.history + 4);
        p.t.used = 4 + uint32_t(c.body.size());
        TrimTextHistory(c.count, &p.t);
        EXPECT_EQ(c.after, p.Body()) << c.name;
        EXPECT_EQ(Mark(128), std::vector<uint8_t>(p.t.history, p.t.history + 4)) << c.name;
        for (uint32_t i = p.t.used; i < p.t.size; i++)
            ASSERT_EQ(0, p.t.history[i]) << c.name << " freed byte " << i;
    }
}

// Decodes the history behind the header into what a replay would show,
// with each colour change as "{c}".
std::string Decode(const TextRecord &t)
{
    std::string s;
    for (uint32_t pos = TEXT_HEADER_SIZE; pos < t.used;) {
        TextUnit u = ReadTextUnit(t.history, t.used, pos);
        if (u.kind == TEXT_UNIT_MARK)
            s += "{" + std::to_string(u.value) + "}";
        else if (u.kind == TEXT_UNIT_CHAR)
            s += char(u.value);
        else
            s += "<skip>";
        pos += u.length;
    }
    return s;
}

TEST(TextHistory, AFullHistoryLosesItsOldestBytesFirstAndNeverSplitsFF00)
{
    // A small history fed bytes that are half 0xFF: whatever is left must
    // be exactly the newest bytes fed, never a half pair read back as NUL.
    std::mt19937 rng(7);
    TestPane p(32);
    std::string fed;
    for (int i = 0; i < 2000; i++) {
        char b = (rng() & 1) ? '\xff' : char('a' + rng() % 26);
        fed += b;
        TextOnChar(&p.t, &p.view, uint8_t(b), 1);
        ASSERT_LT(p.t.used, p.t.size);
        std::string kept = Decode(p.t);
        ASSERT_EQ(std::string::npos, kept.find("<skip>"));
        ASSERT_GE(fed.size(), kept.size());
        ASSERT_EQ(fed.substr(fed.size() - kept.size()), kept) << "after byte " << i;
        if (kept.size() < fed.size()) {
            ASSERT_GE(p.t.used, p.t.size - 3); // only whole units were dropped
        }
    }
}

TEST(TextHistory, AColourMarkInFrontSurvivesUntilTheNextFollowsIt)
{
    TestPane p(32);
    p.t.colour = 0x12;
    AppendColorCode(&p.t);
    p.Feed(std::string(100, 'x'));
    EXPECT_EQ("{18}" + std::string(p.t.used - 8, 'x'), Decode(p.t));
    p.t.colour = 0x34;
    AppendColorCode(&p.t);
    p.Feed(std::string(100, 'y'));
    // The old mark lost its text, then the new one followed it directly.
    EXPECT_EQ("{52}" + std::string(p.t.used - 8, 'y'), Decode(p.t));
    EXPECT_LT(p.t.used, p.t.size);
}

TEST(TextHistory, ARunLeavesEverythingAsItsBytesOneByOne)
{
    // Runs of every length, FF bytes, control bytes and colour marks
    // between runs, on histories that fill many times over: the run leaves
    // the history (the zeroes behind it included), the grid and the speech
    // exactly as the same bytes fed one at a time.
    std::mt19937 rng(11);
    const char alphabet[] = "ab cd\xff\xff\r\n\t\b\x7f\x1b";
    for (uint32_t size : {16u, 17u, 24u, 40u, 64u, 200u}) {
        TestPane one(size, 7), run(size, 7);
        for (int round = 0; round < 300; round++) {
            if (rng() % 4 == 0) {
                one.t.colour = run.t.colour = uint8_t(rng());
                for (int n = int(rng() % 3); n >= 0; n--) {
                    AppendColorCode(&one.t);
                    AppendColorCode(&run.t);
                }
            }
            std::string bytes;
            for (uint32_t n = rng() % (2 * size); n > 0; n--)
                bytes += alphabet[rng() % (sizeof(alphabet) - 1)];
            one.Feed(bytes);
            TextOnRun(&run.t, &run.view, reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
            ASSERT_EQ(one.t.used, run.t.used) << "size " << size << " round " << round;
            ASSERT_EQ(one.history, run.history) << "size " << size << " round " << round;
            ASSERT_EQ(one.grid, run.grid);
            ASSERT_EQ(one.colours, run.colours);
            ASSERT_EQ(one.t.cursorRow, run.t.cursorRow);
            ASSERT_EQ(one.t.cursorColumn, run.t.cursorColumn);
            ASSERT_EQ(one.spoken, run.spoken);
        }
    }
}

TEST(TextHistory, ColourMarkOnAFullHistoryTrimsFirst)
{
    TestPane p(32);
    p.Feed(std::string(40, 'z'));
    ASSERT_EQ(31u, p.t.used);
    p.t.colour = 7;
    AppendColorCode(&p.t);
    EXPECT_LE(p.t.used, p.t.size - 1);
    EXPECT_EQ("{7}", Decode(p.t).substr(Decode(p.t).size() - 3));
}

// ---- control bytes ---------------------------------------------------------------

TEST(TextGrid, TabsReachTheNextMultipleOfEight)
{
    struct Case {
        std::string before;
        uint32_t columns;
        uint32_t column; // after the TAB
        uint32_t row;
    } cases[] = {
        {"abcde", 40, 8, 0},   // three spaces
        {"abcdefgh", 40, 16, 0}, // eight spaces
        {"", 40, 8, 0},
        {"abcdefgh", 12, 12, 0}, // stops at the row's end
        {"abcdefghijkl", 12, 8, 1}, // a full row: wraps, then one tab stop
        {"abc", 5, 5, 0},           // narrower than a tab stop
    };
    for (const Case &c : cases) {
        TestPane p(480, c.columns);
        p.Feed(c.before + "\t");
        EXPECT_EQ(c.column, p.t.cursorColumn) << c.before << " in " << c.columns;
        EXPECT_EQ(c.row, p.t.cursorRow) << c.before << " in " << c.columns;
        EXPECT_EQ(c.before.size() + 1, p.Body().size()) << "the TAB is recorded once";
    }
    TestPane p(480, 40);
    p.Feed("abcde\tx");
    EXPECT_EQ("abcde   x", p.Text());
}

TEST(TextGrid, BackspaceDeleteReturnAndLineFeed)
{
    struct Case {
        const char *in;
        const char *shown;
        uint32_t row, column;
    } cases[] = {
        {"\b", "", 0, 0},               // backspace at column 0 changes nothing
        {"ab\rc\bd", "ab\r\nd", 1, 1},
        {"abcd\b\b", "ab", 0, 2},       // the rest of the row moves left
        {"abcd\r\x7f", "abcd\r\n", 1, 0},
        {"ab\n", "ab\r\n", 1, 2},       // a line feed keeps the column
        {"abcd\n\rx", "abcd\r\n\r\nx", 2, 1},
    };
    for (const Case &c : cases) {
        TestPane p(100);
        p.Feed(c.in);
        EXPECT_EQ(c.shown, p.Text()) << c.in;
        EXPECT_EQ(c.row, p.t.cursorRow) << c.in;
        EXPECT_EQ(c.column, p.t.cursorColumn) << c.in;
    }
    TestPane p(100);
    p.Feed("abcdef");
    p.t.cursorColumn = 1;
    p.t.colour = 0x45;
    TextOnChar(&p.t, &p.view, 127, 2);
    EXPECT_EQ("adef      ", p.Row(0));
    EXPECT_EQ(128, p.t.colours[9]); // blanked cells take the base colour
    // Past the end of a full row there is nothing under the cursor.
    TestPane q(100);
    q.Feed("0123456789\x7f");
    EXPECT_EQ("0123456789", q.Row(0));
}

TEST(TextGrid, EscapeClearsInTheCurrentColourWhichBecomesTheBase)
{
    TestPane p(200);
    p.t.clientHeight = 20;
    p.t.vScrollMax = TextScrollMaximum(&p.t, 10);
    p.view.lineHeight = 10;
    p.Feed("one\rtwo\rthree\rfour");
    ASSERT_GT(p.t.vScrollPos, 0u);
    p.t.colour = 0x3A;
    AppendColorCode(&p.t);
    p.Feed("\x1b");
    EXPECT_EQ("", p.Text());
    EXPECT_EQ(0u, p.t.cursorRow);
    EXPECT_EQ(0u, p.t.cursorColumn);
    EXPECT_EQ(0u, p.t.vScrollPos);
    EXPECT_EQ(0x3A, TextBaseColor(&p.t));
    for (uint32_t i = 0; i < p.t.size; i++)
        ASSERT_EQ(0x3A, p.t.colours[i]);
    // Replayed, the text before the ESC stays cleared.
    p.Feed("x");
    p.Resize(7);
    EXPECT_EQ("x", p.Text());
    EXPECT_EQ(0x3A, p.t.colours[0]);
}

// ---- wrapping, scrolling, re-layout -------------------------------------------

TEST(TextGrid, WrappingMovesTheUnfinishedWordAndBreaksALongOne)
{
    struct Case {
        const char *in;
        const char *shown;
    } cases[] = {
        {"hello worldly", "hello\r\nworldly"},
        {"abcdefghijkl", "abcdefghij\r\nkl"}, // one long word breaks where full
        {"abcdefghij kl", "abcdefghij\r\n kl"}, // a space at a full row just wraps
        {"abcd fghij", "abcd fghij"},           // exactly full: nothing moves yet
        {"abcd fghijk", "abcd\r\nfghijk"},
    };
    for (const Case &c : cases) {
        TestPane p(100);
        p.Feed(c.in);
        EXPECT_EQ(c.shown, p.Text()) << c.in;
    }
    // The word keeps its colours when it moves, and its old cells take the
    // base colour.
    TestPane p(100);
    p.Feed("aaaaa ");
    p.t.colour = 0x21;
    AppendColorCode(&p.t);
    p.Feed("bbbbbb");
    EXPECT_EQ("bbbbbb", p.Row(1).substr(0, 6));
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(0x21, p.t.colours[10 + i]);
    for (int i = 6; i < 10; i++)
        EXPECT_EQ(128, p.t.colours[i]);
}

TEST(TextGrid, PastTheLastRowTheGridMovesUp)
{
    TestPane p(40); // four rows of ten
    p.Feed("1\r2\r3\r4\r5\r6");
    EXPECT_EQ("3\r\n4\r\n5\r\n6", p.Text());
    EXPECT_EQ(3u, p.t.cursorRow);
    // A single row: the wrapped word has nowhere to go but the row itself.
    TestPane one(16, 16);
    one.Feed("aaaa bbbbbbbbbbbbbbb");
    EXPECT_EQ(0u, one.t.cursorRow);
    EXPECT_LE(one.t.cursorColumn, 16u);
}

TEST(TextGrid, NewLinesScrollOneLineWhenTheCursorReachesTheBottom)
{
    TestPane p(100); // ten rows
    p.view.lineHeight = 10;
    p.t.clientHeight = 35;
    p.t.vScrollMax = TextScrollMaximum(&p.t, 10);
    EXPECT_EQ(65u, p.t.vScrollMax);
    p.Feed("a\rb\r");
    EXPECT_TRUE(p.scrolls.empty());
    p.Feed("c\r");
    EXPECT_EQ(std::vector<uint32_t>{10}, p.scrolls);
    p.Feed("\r\r\r\r\r\r\r\r\r");
    EXPECT_EQ(65u, p.t.vScrollPos); // never past the maximum
    p.t.vScrollPos = 0;
    EXPECT_EQ(65u, TextCaretScrollPosition(&p.t, 10));
    p.t.cursorRow = 0;
    p.t.vScrollPos = 40;
    EXPECT_EQ(0u, TextCaretScrollPosition(&p.t, 10));
    p.t.cursorRow = 5;
    EXPECT_EQ(40u, TextCaretScrollPosition(&p.t, 10)); // visible: unchanged
}

// The characters other than spaces, in reading order.
std::string Ink(const std::string &shown)
{
    std::string s;
    for (char c : shown)
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
            s += c;
    return s;
}

TEST(TextGrid, ReLayoutAfterAResizeKeepsEveryCharacter)
{
    const std::string text = "The quick brown fox jumps over the lazy dog; "
                             "pack my box with five dozen liquor jugs.\r"
                             "Sphinx\tof black quartz, judge my vow! \xff end";
    for (uint32_t width : {40u, 13u, 7u, 3u, 1u, 80u, 200u}) {
        TestPane p(4000, 40);
        p.Feed(text);
        p.Resize(width);
        SCOPED_TRACE(width);
        EXPECT_EQ(Ink(text.substr(0, text.find('\r')) + text.substr(text.find('\r') + 1)), Ink(p.Text()));
        EXPECT_NE(std::string::npos, p.Text().find('\xff')); // FF 00 comes back as 0xFF
        std::string shown = p.Text();
        size_t start = 0;
        while (start <= shown.size()) {
            size_t end = shown.find("\r\n", start);
            if (end == std::string::npos)
                end = shown.size();
            EXPECT_LE(end - start, width);
            start = end + 2;
        }
        // Back to the first width: the same screen as before.
        p.Resize(40);
        TestPane fresh(4000, 40);
        fresh.Feed(text);
        EXPECT_EQ(fresh.Text(), p.Text());
        EXPECT_EQ(fresh.t.cursorRow, p.t.cursorRow);
        EXPECT_EQ(fresh.t.cursorColumn, p.t.cursorColumn);
    }
}

TEST(TextGrid, ReplayRestoresColoursAndNeitherSpeaksNorRecords)
{
    TestPane p(400, 20);
    p.Feed("red ");
    p.t.colour = 0x89;
    AppendColorCode(&p.t);
    p.Feed("white on red");
    std::vector<uint8_t> history(p.t.history, p.t.history + p.t.size);
    size_t spoken = p.spoken.size();
    p.Resize(8);
    EXPECT_EQ(std::vector<uint8_t>(p.t.history, p.t.history + p.t.size), history);
    EXPECT_EQ(spoken, p.spoken.size());
    EXPECT_EQ(0x89, p.t.colour);
    // A space that meets a full row starts the next one.
    EXPECT_EQ("red\r\nwhite on\r\n red", p.Text());
    EXPECT_EQ(128, p.t.colours[0]);
    EXPECT_EQ(0x89, p.t.colours[8]);
    EXPECT_EQ(0u, p.t.flags);
}

TEST(TextGrid, SpeechHearsWhatWasShownOnce)
{
    TestPane p(200, 20);
    p.Feed("hi\b!\t\r\x1b");
    std::vector<int> expect = {'h', 'i', TEXT_SPEECH_UNFEED, '!', '\r', '\n', '.'};
    EXPECT_EQ(expect, p.spoken);
}

TEST(TextGrid, ColumnsStayBetweenOneAndSizeAndTheCursorInsideTheGrid)
{
    struct Case {
        uint32_t columns, row, column; // cursor before at 10 columns
        uint32_t newColumns;
        uint32_t wantColumns, wantRow, wantColumn;
    } cases[] = {
        {10, 2, 5, 5, 5, 5, 0},
        {10, 9, 10, 7, 7, 13, 7},   // 100 cells ahead of 98: end of the last row
        {10, 3, 3, 0, 1, 33, 0},    // at least one column... and rows up to size
        {10, 0, 4, 1000, 100, 0, 4}, // never more columns than bytes
    };
    for (const Case &c : cases) {
        TestPane p(100, c.columns);
        p.t.cursorRow = c.row;
        p.t.cursorColumn = c.column;
        SetTextColumns(&p.t, c.newColumns);
        EXPECT_EQ(c.wantColumns, p.t.columns) << c.newColumns;
        EXPECT_EQ(c.wantRow, p.t.cursorRow) << c.newColumns;
        EXPECT_EQ(c.wantColumn, p.t.cursorColumn) << c.newColumns;
        p.Feed("xyz"); // writing after the change stays inside the buffers
    }
}

TEST(TextGrid, HugeInputStaysWithinItsBuffers)
{
    std::mt19937 rng(11);
    for (uint32_t columns : {1u, 7u, 64u}) {
        TestPane p(256, columns);
        for (int i = 0; i < 100000; i++) {
            if (rng() % 500 == 0) {
                p.t.colour = uint8_t(rng());
                AppendColorCode(&p.t);
            }
            TextOnChar(&p.t, &p.view, uint8_t(rng()), 1 + rng() % 3);
            ASSERT_LT(p.t.used, p.t.size);
            ASSERT_LT(p.t.cursorRow, TextRows(&p.t));
            ASSERT_LE(p.t.cursorColumn, p.t.columns);
        }
        p.Resize(columns + 3);
        EXPECT_LT(p.t.cursorRow, TextRows(&p.t));
    }
}

// ---- painting and the shown text --------------------------------------------------

TEST(TextPaint, SpanCoversThePaintRectangleWithinTheGrid)
{
    TestPane p(100); // 10 x 10 cells of 8 x 16 pixels
    p.t.vScrollPos = 20;
    TextCellSpan s = TextPaintSpan(&p.t, 9, 0, 17, 16, 8, 16);
    EXPECT_EQ(1u, s.firstRow); // pixel 20 is in row 1
    EXPECT_EQ(3u, s.endRow);
    EXPECT_EQ(1u, s.firstColumn);
    EXPECT_EQ(3u, s.endColumn);
    s = TextPaintSpan(&p.t, -50, -50, 5000, 5000, 8, 16);
    EXPECT_EQ(0u, s.firstRow);
    EXPECT_EQ(10u, s.endRow);
    EXPECT_EQ(10u, s.endColumn);
    s = TextPaintSpan(&p.t, 0, 4000, 80, 5000, 8, 16);
    EXPECT_EQ(s.firstRow, s.endRow); // below the grid: nothing
}

TEST(TextPaint, RunsOfEqualColourBytes)
{
    TestPane p(100);
    p.Feed("ab");
    p.t.colour = 0x19;
    p.Feed("cde");
    EXPECT_EQ(2u, TextColorRunEnd(&p.t, 0, 0, 10));
    EXPECT_EQ(5u, TextColorRunEnd(&p.t, 0, 2, 10));
    EXPECT_EQ(4u, TextColorRunEnd(&p.t, 0, 2, 4));
    EXPECT_EQ(10u, TextColorRunEnd(&p.t, 0, 5, 10));
    EXPECT_EQ(10u, TextColorRunEnd(&p.t, 0, 9, 99));
}

TEST(TextPaint, ShownTextIsCutToItsBuffer)
{
    TestPane p(100);
    p.Feed("abc   \rd");
    EXPECT_EQ(std::string("abc\r\nd"), p.Text());
    char small[4];
    EXPECT_EQ(6u, TextPaneContent(&p.t, small, sizeof(small)));
    EXPECT_STREQ("abc", small);
    p.Feed(std::string("\0x", 2));
    EXPECT_EQ("abc\r\nd x", p.Text());
}

TEST(TextColors, TableOrder)
{
    EXPECT_EQ(191, ColorTable[1].red);
    EXPECT_EQ(128, ColorTable[7].green);
    EXPECT_EQ(255, ColorTable[8].blue);
    EXPECT_EQ(192, ColorTable[15].red);
    EXPECT_EQ(0, TextColorIndex(START_TEXT_COLOR));
    EXPECT_EQ(8, BackColorIndex(START_TEXT_COLOR));
}

} // namespace
