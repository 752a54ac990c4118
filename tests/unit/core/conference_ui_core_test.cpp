/*
 * Checks the conference window's rules as plain functions on values and caller-owned buffers, with
 * no window involved. Person marks are edited in place while the call reports which modes to
 * switch; display packets go out through the builders and back through the parser. The layout
 * tests share one set of numbers: rows and persons count from 1, a row is 14 pixels high, and
 * SliderSelectedRow must read back the row that the layout or a key has chosen.
 */
#include "conference/core/conference_ui_core.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace confui;

namespace {

// One action on one list of marks. chooseMode is 1 to switch choose mode on, 0 to switch it off
// and -1 to leave it. A private target that passes to someone else sets sendPrivate alone;
// endPrivate means that nobody is private any more.
struct MarksCase {
    const char *name;
    PersonAction action;
    std::vector<uint32_t> before;
    size_t index;
    std::vector<uint32_t> after;
    bool endPrivate, sendPrivate;
    int chooseMode;
};

} // namespace

// Removed, chosen and private shut each other out on one person, while hear stands apart: choosing
// a private person turns P | H into C | H and ends the target. Private is also exclusive across
// the list, so it moves from A to B. Choose mode ends only when the last C goes: {C, C} with one
// taken away reports -1, {C, 0} reports 0.
TEST(ConfPersonMarks, ActionsKeepMarksExclusiveAndReportModes)
{
    const uint32_t R = MARK_REMOVED, C = MARK_CHOSEN, P = MARK_PRIVATE, H = MARK_HEAR;
    const MarksCase cases[] = {
        {"choose plain", PersonAction::Choose, {0, 0}, 1, {0, C}, false, false, 1},
        {"choose keeps hear", PersonAction::Choose, {H, 0}, 0, {H | C, 0}, false, false, 1},
        {"unchoose last chosen ends choose mode", PersonAction::Choose, {C, 0}, 0, {0, 0}, false, false, 0},
        {"unchoose with another chosen keeps mode", PersonAction::Choose, {C, C}, 0, {0, C}, false, false, -1},
        {"choose the private person ends the target", PersonAction::Choose, {P | H, 0}, 0, {C | H, 0}, true, false, 1},
        {"private hands over from A to B", PersonAction::Private, {P, H}, 1, {0, P | H}, false, true, -1},
        {"private again ends the target", PersonAction::Private, {0, P | H}, 1, {0, H}, true, false, -1},
        {"private on the only chosen ends choose mode", PersonAction::Private, {C, 0}, 0, {P, 0}, false, true, 0},
        {"remove the only chosen ends choose mode", PersonAction::Remove, {C, R}, 0, {R, R}, false, false, 0},
        {"remove the private ends the target", PersonAction::Remove, {P, 0}, 0, {R, 0}, true, false, -1},
        {"unremove", PersonAction::Remove, {R | H, 0}, 0, {H, 0}, false, false, -1},
        {"hear toggles alone", PersonAction::Hear, {C, H}, 0, {C | H, H}, false, false, -1},
        {"hear off", PersonAction::Hear, {C | H, H}, 0, {C, H}, false, false, -1},
        {"reset clears all and ends both", PersonAction::Reset, {P | H, C, R | H}, 0, {0, 0, 0}, true, false, 0},
        {"reset without private", PersonAction::Reset, {H, C}, 0, {0, 0}, false, false, 0},
        {"index past the list changes nothing", PersonAction::Choose, {0, P}, 2, {0, P}, false, false, -1},
    };
    for (const MarksCase &c : cases) {
        std::vector<uint32_t> flags = c.before;
        PersonActionResult r = ApplyPersonAction(c.action, flags.data(), flags.size(), c.index);
        EXPECT_EQ(c.after, flags) << c.name;
        EXPECT_EQ(c.endPrivate, r.endPrivate) << c.name;
        EXPECT_EQ(c.sendPrivate, r.sendPrivate) << c.name;
        EXPECT_EQ(c.chooseMode, r.chooseMode) << c.name;
        // Counts persons with more than one exclusive mark. The sum is compared with 1 before it
        // is added, so C | H adds 0 and C | P would add 1.
        int exclusive = 0;
        for (uint32_t f : flags)
            exclusive += ((f & R) != 0) + ((f & C) != 0) + ((f & P) != 0) > 1;
        EXPECT_EQ(0, exclusive) << c.name;
    }
    // An empty list resets to nothing without touching memory.
    PersonActionResult r = ApplyPersonAction(PersonAction::Reset, nullptr, 0, 0);
    // Reset reports choose mode off even with no persons, but ends a private target only if
    // someone held the mark.
    EXPECT_EQ(0, r.chooseMode);
    EXPECT_FALSE(r.endPrivate);
}

TEST(ConfPersonMarks, MarkLettersAndNameForInput)
{
    EXPECT_STREQ("S", PersonMarkLetter(MARK_CHOSEN | MARK_HEAR));
    EXPECT_STREQ("D", PersonMarkLetter(MARK_REMOVED));
    EXPECT_STREQ("P", PersonMarkLetter(MARK_PRIVATE));
    EXPECT_EQ(nullptr, PersonMarkLetter(MARK_HEAR));

    char out[64];
    NameForInput("Fourteen chars", out, sizeof(out));
    EXPECT_STREQ("Fourteen c: ", out);
    NameForInput("Al", out, sizeof(out));
    EXPECT_STREQ("Al: ", out);
    NameForInput(nullptr, out, sizeof(out));
    EXPECT_STREQ(": ", out);
    // The colon and space are kept at the name's expense: 6 bytes less the NUL and these two leave
    // 3 characters of the name.
    char small[6];
    NameForInput("abcdefghij", small, sizeof(small));
    EXPECT_STREQ("abc: ", small);
}

// A packet starts with a four-letter tag and its total length, low byte first; the length contains
// NULs, hence memcmp. A URL packet has a fixed size: 12 bytes of header and 260 of text make 272,
// stored as 0x10 0x01.
TEST(ConfDisplayPackets, BuildAndParse)
{
    uint8_t buf[300];
    ASSERT_EQ(8u, BuildDisplayMark(buf, sizeof(buf), true));
    EXPECT_EQ(0, std::memcmp(buf, "DBGN\x08\0\0\0", 8));
    ASSERT_EQ(8u, BuildDisplayMark(buf, sizeof(buf), false));
    EXPECT_EQ(0, std::memcmp(buf, "DEND\x08\0\0\0", 8));
    EXPECT_EQ(0u, BuildDisplayMark(buf, 7, true));

    std::string longUrl = "http://x.test/" + std::string(400, 'a');
    ASSERT_EQ(272u, BuildDisplayUrl(buf, sizeof(buf), longUrl.c_str()));
    EXPECT_EQ(0, std::memcmp(buf, "DURL\x10\x01\0\0\0\0\0\0", 12));
    EXPECT_EQ(0, buf[12 + 259]); // cut to 259 characters and ended
    // One byte short gives 0. The refused call must also leave buf alone, because the parse below
    // still expects the long URL in it.
    EXPECT_EQ(0u, BuildDisplayUrl(buf, 271, "x"));

    char url[260];
    EXPECT_EQ(DisplayPacket::Url, ParseDisplayPacket(buf, 272, url, sizeof(url)));
    EXPECT_EQ(longUrl.substr(0, 259), url);

    // A hostile DURL without any NUL still gives an ended text.
    uint8_t hostile[272];
    std::memset(hostile, 'z', sizeof(hostile));
    // The length field now reads zzzz, and the packet is still taken: the parser goes by the tag
    // and the received size. With no NUL in the 260 bytes of text, it has to end the copy itself
    // at 259.
    std::memcpy(hostile, "DURL", 4);
    EXPECT_EQ(DisplayPacket::Url, ParseDisplayPacket(hostile, sizeof(hostile), url, sizeof(url)));
    EXPECT_EQ(259u, std::strlen(url));

    struct Case {
        const char *bytes;
        size_t length;
        DisplayPacket kind;
    } cases[] = {
        {"DBGN\0\0\0\0", 8, DisplayPacket::Begin},
        {"DEND\0\0\0\0", 8, DisplayPacket::End},
        {"DURL\x10\x01\0\0", 8, DisplayPacket::None}, // short DURL
        {"DBGN\0\0\0", 7, DisplayPacket::None},
        {"CDAT\0\0\0\0", 8, DisplayPacket::None},
    };
    for (const Case &c : cases) {
        // Old text in url shows that the parser clears it for packets that carry none.
        std::strcpy(url, "stale");
        EXPECT_EQ(c.kind, ParseDisplayPacket((const uint8_t *)c.bytes, c.length, url, sizeof(url))) << c.bytes;
        EXPECT_STREQ("", url);
    }
}

// The first @ splits, so the host may hold another one and the user may be empty. Without an @ the
// call fails but must still write two empty strings, as the buffers start unset.
TEST(ConfServerId, SplitAndKeyLists)
{
    struct Case {
        const char *text;
        bool ok;
        const char *user, *host;
    } cases[] = {
        {"conf@h.test", true, "conf", "h.test"},
        {"a@b@c", true, "a", "b@c"},
        {"@h", true, "", "h"},
        {"nohost", false, "", ""},
        {"", false, "", ""},
    };
    for (const Case &c : cases) {
        char user[49], host[150];
        EXPECT_EQ(c.ok, SplitServerId(c.text, user, sizeof(user), host, sizeof(host))) << c.text;
        EXPECT_STREQ(c.user, user) << c.text;
        EXPECT_STREQ(c.host, host) << c.text;
    }
    std::string longId = std::string(60, 'u') + "@" + std::string(200, 'h');
    char user[49], host[150];
    ASSERT_TRUE(SplitServerId(longId.c_str(), user, sizeof(user), host, sizeof(host)));
    EXPECT_EQ(48u, std::strlen(user));
    EXPECT_EQ(149u, std::strlen(host));

    const char list[] = "a@b\0plain\0c@d\0\0junk";
    std::vector<std::string> keys;
    // An empty name ends the list, so the junk after the double NUL is not reported. Names without
    // an @ are passed on too.
    EXPECT_EQ(3u, ForEachKeyName(list, sizeof(list), [&](const char *k) { keys.push_back(k); }));
    EXPECT_EQ((std::vector<std::string>{"a@b", "plain", "c@d"}), keys);
    // A list cut off without its NULs ends at the buffer.
    keys.clear();
    EXPECT_EQ(2u, ForEachKeyName("x@y\0zz", 6, [&](const char *k) { keys.push_back(k); }));
    EXPECT_EQ((std::vector<std::string>{"x@y", "zz"}), keys);
}

TEST(ConfControllerGeometry, InitialLayout)
{
    // 1024 x 768: U = 576, max rows (576 - 80) / 14 = 35.
    struct Case {
        int count, rows, selected, sliderTopFromList;
    } cases[] = {
        {0, 1, 1, -41},  // one empty row: middle 7, less 48
        {5, 5, 3, -13},  // odd: middle 35
        {4, 4, 2, -27},  // even: middle 28 less 7
        {100, 35, 18, 245 - 48},
    };
    for (const Case &c : cases) {
        // rows is the count held between 1 and 35, and selected is its middle, rounded up: 35 rows
        // give 18. An even count has no middle row, so 4 rows take the one above the centre: 28 -
        // 7 - 48 = -27.
        ControllerLayout g = InitialControllerLayout(1024, 768, c.count);
        EXPECT_EQ(35, g.maxRows);
        EXPECT_EQ(c.rows, g.rows) << c.count;
        EXPECT_EQ(512, g.left);
        EXPECT_EQ(96, g.capTop);
        EXPECT_EQ(136, g.listTop);
        EXPECT_EQ(c.rows * 14, g.listHeight);
        EXPECT_EQ(g.listTop + g.listHeight, g.bottomCapTop);
        EXPECT_EQ(312, g.sliderLeft);
        EXPECT_EQ(c.selected, g.selected) << c.count;
        EXPECT_EQ(c.sliderTopFromList, g.sliderTop - g.listTop) << c.count;
        // The initial slider points at the row the layout names.
        EXPECT_EQ(g.selected, SliderSelectedRow(g.sliderTop + SLIDER_HEIGHT, g.listTop)) << c.count;
    }
}

// Regions 1 and 2 are rectangles at the left, 3 to 6 the quarters of a ring and 7 its middle; 0
// means no region. The gaps between the quarters do not cut the middle: (111, 47) is 7, (111, 10)
// is 0.
TEST(ConfControllerGeometry, SliderRegions)
{
    struct Case {
        int x, y, region;
    } cases[] = {
        {34, 2, 1},   {51, 30, 1},  {52, 30, 0},   // rectangle's right edge is exclusive
        {33, 70, 2},  {55, 93, 2},  {56, 93, 0},
        {70, 20, 3},  {70, 70, 4},  {150, 20, 5},  {150, 70, 6},
        {111, 47, 7}, {100, 40, 7}, {111, 10, 0},  // column 111 lies between the quarters
        {60, 46, 0},                               // so does row 46
        {0, 0, 0},    {199, 94, 0}, {60, 8, 0},    // outside the ring
        {-5, 10, 0},  {500, 500, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.region, SliderRegionAt(c.x, c.y)) << c.x << "," << c.y;
}

// The first person stays between 1 and count - rows + 1: 40 + 3 is cut to 50 - 10 + 1 = 41. With 5
// persons in 10 rows that limit is -4, so the bound of 1 must win.
TEST(ConfControllerGeometry, ScrollingAndAutoScroll)
{
    EXPECT_EQ(1, ScrollFirst(2, -3, 50, 10));
    EXPECT_EQ(41, ScrollFirst(40, 3, 50, 10));
    EXPECT_EQ(1, ScrollFirst(1, 1, 5, 10)); // fewer persons than rows
    EXPECT_EQ(5, ScrollFirst(4, 1, 50, 10));

    // The outermost row scrolls by 3, the two rows next to it by 1. Scrolling stops once the end
    // is reached: 66 + 35 - 1 = 100. AutoScrollStep is not given maxRows, so only DecideAutoScroll
    // can tell a short list and leave it Unchanged.
    struct Case {
        int selected, rows, maxRows, first, count;
        AutoScroll decision;
        int step;
    } cases[] = {
        {1, 35, 35, 10, 100, AutoScroll::Start, -3},
        {1, 35, 35, 1, 100, AutoScroll::Stop, 0},
        {2, 35, 35, 5, 100, AutoScroll::Start, -1},
        {3, 35, 35, 5, 100, AutoScroll::Start, -1},
        {35, 35, 35, 5, 100, AutoScroll::Start, 3},
        {34, 35, 35, 5, 100, AutoScroll::Start, 1},
        {33, 35, 35, 5, 100, AutoScroll::Start, 1},
        {35, 35, 35, 66, 100, AutoScroll::Stop, 0}, // the last person is shown
        {20, 35, 35, 5, 100, AutoScroll::Unchanged, 0},
        {1, 10, 35, 1, 10, AutoScroll::Unchanged, 0}, // fewer persons than max rows
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.decision, DecideAutoScroll(c.selected, c.rows, c.maxRows, c.first, c.count)) << c.selected;
        EXPECT_EQ(c.step, AutoScrollStep(c.selected, c.rows, c.first, c.count)) << c.selected;
    }
}

// The shades match the scroll steps: End rows move by 3, the two Near rows beside them by 1.
// Selected goes before End when one row is both.
TEST(ConfControllerGeometry, RowShades)
{
    std::string shades;
    for (int row = 1; row <= 10; row++) {
        switch (ControllerRowShade(row, 10, 5)) {
        case RowShade::Selected: shades += 'S'; break;
        case RowShade::End: shades += 'E'; break;
        case RowShade::Near: shades += 'N'; break;
        case RowShade::Plain: shades += '.'; break;
        }
    }
    EXPECT_EQ("ENN.S..NNE", shades);
    EXPECT_EQ(RowShade::Selected, ControllerRowShade(1, 1, 1));
    EXPECT_EQ(RowShade::End, ControllerRowShade(1, 1, 0));
}

TEST(ConfControllerGeometry, KeysMoveTheSliderWithinTheCaps)
{
    // rows 10: list 136..276, caps 96 and 316; slider tops 96 .. 221.
    const int capTop = 96, bottomCapBottom = 136 + 140 + 40;
    // Up and Down move by one row, 14; a page is 8 rows, 112, as 96 + 112 = 208 shows. Moves past
    // a cap are cut to 96 or 221. Home and End also set the first person, End to 50 - 10 + 1 = 41.
    struct Case {
        const char *name;
        ListKey key;
        int top, selected, first;
        bool moved;
        int newTop, newSelected, newFirst;
    } cases[] = {
        {"up", ListKey::Up, 150, 5, 3, true, 136, 4, 3},
        {"up at row 1", ListKey::Up, 96, 1, 3, false, 96, 1, 3},
        {"down", ListKey::Down, 150, 5, 3, true, 164, 6, 3},
        {"down at last row", ListKey::Down, 221, 10, 3, false, 221, 10, 3},
        {"page up past the cap", ListKey::PageUp, 150, 5, 3, true, 96, 1, 3},
        {"page down past the cap", ListKey::PageDown, 150, 5, 3, true, 221, 10, 3},
        {"page down inside", ListKey::PageDown, 96, 1, 3, true, 208, 9, 3},
        {"home", ListKey::Home, 150, 5, 7, true, 96, 1, 1},
        {"end", ListKey::End, 150, 5, 7, true, 221, 10, 41},
    };
    for (const Case &c : cases) {
        SliderMove m = MoveSliderByKey(c.key, c.top, c.selected, c.first, 10, 50, capTop, bottomCapBottom);
        EXPECT_EQ(c.moved, m.moved) << c.name;
        EXPECT_EQ(c.newTop, m.sliderTop) << c.name;
        EXPECT_EQ(c.newSelected, m.selected) << c.name;
        EXPECT_EQ(c.newFirst, m.first) << c.name;
        // Wherever a key leaves the slider, it points at the selected row.
        EXPECT_EQ(m.selected, SliderSelectedRow(m.sliderTop + SLIDER_HEIGHT, 136)) << c.name;
    }
    // End with fewer persons than rows keeps the first person first.
    EXPECT_EQ(1, MoveSliderByKey(ListKey::End, 150, 2, 1, 3, 2, capTop, 136 + 42 + 40).first);

    // A click puts the slider's top 46 above the clicked point, 200 - 46 = 154, and holds it
    // between 96 and 316 - 96 = 220.
    EXPECT_EQ(96, SliderTopForClick(10, capTop, bottomCapBottom));
    EXPECT_EQ(bottomCapBottom - 96, SliderTopForClick(2000, capTop, bottomCapBottom));
    EXPECT_EQ(154, SliderTopForClick(200, capTop, bottomCapBottom));
}
