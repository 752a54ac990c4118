/*
 * Checks the arithmetic and state changes behind a toolbar, its colour palette, peer labels,
 * tooltips and a status bar by passing plain values in and comparing results. Toolbar tests build
 * small button arrays and read back positions, hits and check states. The tooltip, flash and
 * activity tests are sequences: each call works on state left by the previous one, so their order
 * matters. Time is simulated by calling the tick and delay functions directly, with no timer
 * running. Expected pixels are literal sums, so a change to a metric or margin has to be carried
 * into them.
 */
#include <cstring>
#include <gtest/gtest.h>

#include "base/core/toolbar_core.h"
#include "shell/core/statusbar_core.h"

namespace {

// With these metrics the first button starts at x = 4 and each button advances 31, one less than
// its width of 32. The peer metrics start at x = 1 and advance 16. The expected positions below
// are built on these figures.
const TbMetrics kMain = {32, 29, 32, 29, 29, 4, 4};
const TbMetrics kPeer = {17, 16, 17, 16, 16, 1, 1};

TbButton Btn(int32_t command, uint8_t state = BUTTON_ENABLED, uint8_t style = 0)
{
    return TbButton{0, command, 10001, state, style};
}

// A separator carries its width in the field that holds the image of a real button, which is why
// the separator tests read `image` to check a width.
TbButton Sep(int32_t width, int32_t command = -1, uint8_t state = 0)
{
    return TbButton{width, command, 0, state, BUTTON_SEPARATOR};
}

} // namespace

TEST(ToolbarLayout, NeighboursShareABorderColumnAndSeparatorsAddTheirWidth)
{
    TbButton b[] = {Btn(1), Btn(2), Sep(4), Btn(3)};
    int left[4];
    // The return value is the x after the last advance. Here the starts are 4, 35, 66 and 70, so
    // the end is 70 + 31 = 101.
    int end = TbLayout(b, 4, kMain, left);
    EXPECT_EQ(4, left[0]);
    EXPECT_EQ(4 + 31, left[1]);
    EXPECT_EQ(4 + 62, left[2]);
    EXPECT_EQ(4 + 62 + 4, left[3]);
    EXPECT_EQ(4 + 62 + 4 + 31, end);
}

TEST(ToolbarLayout, HiddenEntriesTakeNoRoomAndShiftTheRestLeft)
{
    TbButton b[] = {Btn(1), Sep(4), Btn(2), Sep(4), Btn(3)};
    int before[5], after[5];
    TbLayout(b, 5, kMain, before);
    // Hiding the button together with its separator closes the gap completely: starts 4, 35, 39,
    // 70, 74 become 4, 35, -1, -1, 39. The -1 keeps the result array parallel to the button array,
    // so indexes stay valid.
    b[2].state |= BUTTON_HIDDEN;
    b[3].state |= BUTTON_HIDDEN;
    int end = TbLayout(b, 5, kMain, after);
    EXPECT_EQ(-1, after[2]);
    EXPECT_EQ(-1, after[3]);
    EXPECT_EQ(before[2], after[4]);
    EXPECT_EQ(after[4] + 31, end);
    // The hidden button is no longer hit where it used to be.
    EXPECT_EQ(4, TbHitTest(b, 5, kMain, before[2] + 5, 10));
}

TEST(ToolbarHitTest, FindsButtonsOnlyInsideTheCentredBand)
{
    // Peer bar: button band equals the bar; a bar of 20 centres a 16 band at 2.
    TbMetrics tall = kPeer;
    // Only the bar height changes, so the 16-pixel band moves down by (20 - 16) / 2 = 2 and rows 2
    // to 17 hit.
    tall.barHeight = 20;
    TbButton b[] = {Btn(1), Sep(1), Btn(2)};
    struct Case {
        TbMetrics m;
        int x, y, want;
    } cases[] = {
        {kPeer, 0, 5, -1},   // left of the first x
        {kPeer, 1, 0, 0},    // first column, top row
        {kPeer, 17, 15, 0},  // the shared column belongs to the left button
        {kPeer, 18, 5, 2},   // separator (1 px at 17) then button 2 at 18
        {kPeer, 34, 5, 2},
        {kPeer, 35, 5, -1},  // behind the last button
        {kPeer, 5, 16, -1},  // below the band
        {tall, 5, 1, -1},    // above the centred band
        {tall, 5, 2, 0},
        {tall, 5, 17, 0},
        {tall, 5, 18, -1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.want, TbHitTest(b, 3, c.m, c.x, c.y)) << c.x << "," << c.y;
}

TEST(ToolbarHitTest, SeparatorGivesNoButton)
{
    TbButton b[] = {Btn(1), Sep(10), Btn(2)};
    // Button 0 spans 4..35, the separator 35..44 after the button's advance of 31.
    EXPECT_EQ(0, TbHitTest(b, 3, kMain, 35, 10));
    // Column 35 belongs to both the button and the separator, and the button wins it. The
    // separator therefore answers for 36 to 44 only, and the next button starts at 35 + 10 = 45.
    EXPECT_EQ(-1, TbHitTest(b, 3, kMain, 36, 10));
    EXPECT_EQ(-1, TbHitTest(b, 3, kMain, 44, 10));
    EXPECT_EQ(2, TbHitTest(b, 3, kMain, 45, 10));
}

TEST(ToolbarButtons, ImageRowFollowsTheStateAndIgnoresIndeterminate)
{
    // Checked or pressed is decided first and gives row 1; otherwise enabled gives 0 and disabled
    // gives 2.
    EXPECT_EQ(0, TbImageRow(BUTTON_ENABLED));
    EXPECT_EQ(0, TbImageRow(BUTTON_ENABLED | BUTTON_INDETERMINATE));
    EXPECT_EQ(1, TbImageRow(BUTTON_ENABLED | BUTTON_CHECKED));
    EXPECT_EQ(1, TbImageRow(BUTTON_ENABLED | BUTTON_PRESSED));
    EXPECT_EQ(1, TbImageRow(BUTTON_CHECKED)); // checked wins over disabled
    EXPECT_EQ(2, TbImageRow(0));
    EXPECT_EQ(2, TbImageRow(BUTTON_INDETERMINATE));
}

TEST(ToolbarButtons, CheckingAGroupButtonUnchecksOnlyItsOwnRun)
{
    const uint8_t g = BUTTON_CHECK | BUTTON_GROUP;
    TbButton b[] = {Btn(1, BUTTON_ENABLED | BUTTON_CHECKED, g), Btn(2, BUTTON_ENABLED, g),
                    Btn(3, BUTTON_ENABLED | BUTTON_CHECKED, BUTTON_CHECK), Btn(4, BUTTON_ENABLED | BUTTON_CHECKED, g),
                    Btn(5, BUTTON_ENABLED, g)};
    // The result tells whether any state changed, not whether the button is now checked. Button 0
    // loses its check because it sits in the same unbroken run of group buttons.
    EXPECT_TRUE(TbSetChecked(b, 5, 1, true));
    EXPECT_FALSE(b[0].state & BUTTON_CHECKED);
    EXPECT_TRUE(b[1].state & BUTTON_CHECKED);
    EXPECT_TRUE(b[2].state & BUTTON_CHECKED); // not a group button: a run ends there
    EXPECT_TRUE(b[3].state & BUTTON_CHECKED); // another run
    EXPECT_FALSE(TbSetChecked(b, 5, 1, true)); // no change the second time
    // A direct uncheck is accepted even for a group button and leaves its run with nothing
    // checked, unlike a click, which cannot do that.
    EXPECT_TRUE(TbSetChecked(b, 5, 1, false));
    EXPECT_FALSE(b[1].state & BUTTON_CHECKED);
    EXPECT_FALSE(TbSetChecked(b, 5, 7, true)); // out of range
}

TEST(ToolbarButtons, ClicksToggleChecksAndACheckedGroupButtonSendsNothing)
{
    const uint8_t g = BUTTON_CHECK | BUTTON_GROUP;
    TbButton b[] = {Btn(1), Btn(2, BUTTON_ENABLED, BUTTON_CHECK), Btn(3, BUTTON_ENABLED | BUTTON_CHECKED, g),
                    Btn(4, BUTTON_ENABLED, g)};
    // The result says whether the click sends its command. A plain button sends it with its state
    // untouched.
    EXPECT_TRUE(TbApplyClick(b, 4, 0));
    EXPECT_EQ(BUTTON_ENABLED, b[0].state);
    EXPECT_TRUE(TbApplyClick(b, 4, 1));
    EXPECT_TRUE(b[1].state & BUTTON_CHECKED);
    EXPECT_TRUE(TbApplyClick(b, 4, 1));
    EXPECT_FALSE(b[1].state & BUTTON_CHECKED);
    // Clicking the checked member of a group must neither uncheck it nor report a click, so the
    // run keeps its selection.
    EXPECT_FALSE(TbApplyClick(b, 4, 2)); // already checked group button
    EXPECT_TRUE(b[2].state & BUTTON_CHECKED);
    EXPECT_TRUE(TbApplyClick(b, 4, 3));
    EXPECT_TRUE(b[3].state & BUTTON_CHECKED);
    EXPECT_FALSE(b[2].state & BUTTON_CHECKED);
}

TEST(ToolbarButtons, FindCommandAndSeparatorWidth)
{
    TbButton b[] = {Btn(21), Sep(0), Btn(22), Sep(-3, 502, BUTTON_HIDDEN)};
    EXPECT_EQ(2, TbFindCommand(b, 4, 22));
    // The lookup goes by command alone, so a hidden separator is found as well.
    EXPECT_EQ(3, TbFindCommand(b, 4, 502));
    EXPECT_EQ(-1, TbFindCommand(b, 4, 99));
    // A width of zero or less is replaced by the default of the metrics, 4 or 1 here, while a
    // positive width such as 9 is kept.
    TbFixSeparator(&b[1], kMain);
    TbFixSeparator(&b[3], kPeer);
    EXPECT_EQ(4, b[1].image);
    EXPECT_EQ(1, b[3].image);
    TbButton wide = Sep(9);
    TbFixSeparator(&wide, kMain);
    EXPECT_EQ(9, wide.image);
}

TEST(ToolbarPalette, ShownOnlyWhenTheButtonsLeaveRoom)
{
    // The main bar's ten buttons and nine separators end at x = 4 + 10*31 + 9*4.
    const int end = 4 + 10 * 31 + 9 * 4;
    // The end is 350, so the palette needs a bar at least 487 wide, while the sample alone already
    // fits at 390.
    EXPECT_TRUE(TbPaletteShown(end, end + 137));
    EXPECT_FALSE(TbPaletteShown(end, end + 136));
    EXPECT_TRUE(TbSampleShown(end, end + 40));
    EXPECT_FALSE(TbSampleShown(end, end + 39));
}

TEST(ToolbarPalette, IndexOfTheCellUnderTheCursor)
{
    // Cells are measured from the right edge: eight columns of 12 pixels from w - 132 to w - 37,
    // with the second row starting at y = 15. For x = w - 37 and y = 28 the column is 95 / 12 = 7
    // and the row is 1, giving 1 * 8 + 7 = 15.
    const int w = 600;
    struct Case {
        int x, y, want;
    } cases[] = {
        {w - 133, 5, -1}, {w - 132, 5, 0}, {w - 121, 5, 0}, {w - 120, 5, 1},
        {w - 37, 5, 7},   {w - 36, 5, -1}, {w - 132, 14, 0}, {w - 132, 15, 8},
        {w - 37, 28, 15},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.want, TbPaletteIndex(c.x, c.y, w)) << c.x - w << "," << c.y;
}

TEST(ToolbarPalette, TipsOverPaletteAndSample)
{
    const int w = 600;
    // Zero means no tip. Only x is examined, and the sample's range begins directly at the column
    // after the palette.
    EXPECT_EQ(0u, TbPaletteTip(w - 133, w));
    EXPECT_EQ(10015u, TbPaletteTip(w - 132, w));
    EXPECT_EQ(10015u, TbPaletteTip(w - 37, w));
    EXPECT_EQ(10016u, TbPaletteTip(w - 36, w));
    EXPECT_EQ(10016u, TbPaletteTip(w - 4, w));
    EXPECT_EQ(0u, TbPaletteTip(w - 3, w));
}

TEST(ToolbarPalette, ColourNibbles)
{
    // One byte holds both colours, text in the low four bits and background in the high four.
    // Setting one must leave the other: 0x80 with text 9 becomes 0x89.
    EXPECT_EQ(0x89, WithTextColor(0x80, 9));
    EXPECT_EQ(0x30, WithTextColor(0x3F, 0));
    EXPECT_EQ(0xC0, WithBackColor(0x80, 12));
    EXPECT_EQ(0x0F, WithBackColor(0xFF, 0));
}

TEST(PeerLabel, TextFollowsTheFlags)
{
    // 192.0.2.7 as WinSock holds it: first octet in the lowest byte.
    const uint32_t addr = 192u | 0u << 8 | 2u << 16 | 7u << 24;
    char text[64];
    struct Case {
        uint32_t flags;
        const char *handle, *want;
    } cases[] = {
        {0, "Alice", "Alice"},
        {0, "", "alice@example.org"},
        {LABEL_USER_HOST, "Alice", "alice@example.org"},
        {LABEL_ADDRESS, "Alice", "192.0.2.7"},
        {LABEL_ADDRESS | LABEL_USER_HOST, "", "192.0.2.7"},
        {2 | 8, "Alice", "Alice"}, // other flag bits do not count
    };
    for (const Case &c : cases) {
        PeerLabelText(c.flags, addr, "alice", "example.org", c.handle, text, sizeof(text));
        EXPECT_STREQ(c.want, text) << c.flags;
    }
    // A null handle is treated like an empty one and falls back to user@host.
    PeerLabelText(0, addr, "alice", "example.org", nullptr, text, sizeof(text));
    EXPECT_STREQ("alice@example.org", text);
    // Six bytes hold five characters and the terminator, so a long label is cut but still ends
    // properly.
    char small[6];
    PeerLabelText(LABEL_USER_HOST, addr, "alice", "example.org", "", small, sizeof(small));
    EXPECT_STREQ("alice", small);
}

TEST(PeerLabel, ThreeClicksCycleBackToTheHandleKeepingOtherFlags)
{
    // Bits 2 and 8 stand for unrelated flags that must survive the whole cycle.
    uint32_t f = 2 | 8;
    f = NextPeerLabelFlags(f);
    EXPECT_EQ(2u | 8u | LABEL_USER_HOST, f);
    f = NextPeerLabelFlags(f);
    EXPECT_EQ(2u | 8u | LABEL_ADDRESS, f);
    f = NextPeerLabelFlags(f);
    EXPECT_EQ(2u | 8u, f);
}

TEST(PeerLabel, CentredWhenItFitsElseFourPixelsIn)
{
    EXPECT_EQ(100 + 45, PeerLabelX(100, 200, 10));
    EXPECT_EQ(100 + 3, PeerLabelX(100, 200, 94));
    // Centring a text of 94 gives an inset of 6 / 2 = 3 and is still used. At 95 it would give 2,
    // so the fixed inset of 4 applies, and it keeps the start visible for text wider than the
    // field.
    EXPECT_EQ(104, PeerLabelX(100, 200, 95));
    EXPECT_EQ(104, PeerLabelX(100, 200, 500));
}

TEST(ToolbarFlash, EachTickInvertsUntilTheTogglesRunOutThenStopsGrey)
{
    // Two toggles take three ticks: the first two invert and return true, the third finds none
    // left, forces the state to 0 and returns false.
    uint32_t on = 1, left = 2;
    EXPECT_TRUE(TbFlashTick(&on, &left));
    EXPECT_EQ(0u, on);
    EXPECT_TRUE(TbFlashTick(&on, &left));
    EXPECT_EQ(1u, on);
    EXPECT_FALSE(TbFlashTick(&on, &left));
    EXPECT_EQ(0u, on);
    EXPECT_EQ(0u, left);
}

TEST(ToolTips, DelayStartsOnRestAndRestartsWhenTheCursorMoves)
{
    TipState s = {};
    EXPECT_EQ(unsigned(TIP_START_DELAY), TipMouseMove(&s, 1, 100, 50));
    EXPECT_TRUE(s.timerPending);
    EXPECT_EQ(0u, TipMouseMove(&s, 1, 100, 50)); // same place: keep waiting
    // A move to a new place asks for the delay again even though one is pending, so the wait is
    // counted from the last movement.
    EXPECT_EQ(unsigned(TIP_START_DELAY), TipMouseMove(&s, 1, 101, 50));
    // The cursor moved between the move and the delay: nothing shows.
    EXPECT_FALSE(TipDelayElapsed(&s, 1, true, 105, 50, 10001));
    // The pending flag is cleared even when no tip appears, since that delay has been used up.
    EXPECT_FALSE(s.timerPending);
    EXPECT_EQ(unsigned(TIP_START_DELAY), TipMouseMove(&s, 1, 105, 50));
    EXPECT_TRUE(TipDelayElapsed(&s, 1, true, 105, 50, 10001));
    EXPECT_TRUE(s.shown);
    EXPECT_EQ(10001u, s.tip);
    // Moving while a tip shows hides it and waits again.
    EXPECT_EQ(unsigned(TIP_START_DELAY | TIP_HIDE), TipMouseMove(&s, 1, 106, 50));
    EXPECT_FALSE(s.shown);
    EXPECT_EQ(0u, s.tip);
}

TEST(ToolTips, NoTipWhenTheCursorLeftTheBarOrThereIsNoText)
{
    TipState s = {};
    TipMouseMove(&s, 1, 10, 10);
    EXPECT_FALSE(TipDelayElapsed(&s, 1, false, 10, 10, 10001));
    TipMouseMove(&s, 1, 11, 10);
    EXPECT_FALSE(TipDelayElapsed(&s, 1, true, 11, 10, 0));
    TipMouseMove(&s, 1, 12, 10);
    // Text id 10000 counts as no text just like 0, while 10001 does show.
    EXPECT_FALSE(TipDelayElapsed(&s, 1, true, 12, 10, 10000));
    // A delay left on a bar the cursor has left is ignored.
    TipMouseMove(&s, 2, 13, 10);
    // The stale delay must not clear the pending flag, because that flag now belongs to bar 2,
    // whose own delay still has to succeed.
    EXPECT_FALSE(TipDelayElapsed(&s, 1, true, 13, 10, 10001));
    EXPECT_TRUE(s.timerPending);
    EXPECT_TRUE(TipDelayElapsed(&s, 2, true, 13, 10, 10001));
}

TEST(ToolTips, ShowTimeAndButtonPressEndTheTip)
{
    TipState s = {};
    TipMouseMove(&s, 1, 10, 10);
    ASSERT_TRUE(TipDelayElapsed(&s, 1, true, 10, 10, 10002));
    // The reset reports whether there was anything to end, and it also forgets the cursor
    // position. Otherwise the move to the same place below would return 0.
    EXPECT_TRUE(TipReset(&s));
    EXPECT_FALSE(s.shown || s.timerPending || s.tip);
    EXPECT_FALSE(TipReset(&s));
    // Next rest at the same place starts a new delay.
    EXPECT_EQ(unsigned(TIP_START_DELAY), TipMouseMove(&s, 1, 10, 10));
}

TEST(ToolTips, DestroyingTheBarThatWaitsFreesTheSharedFlag)
{
    TipState s = {};
    TipMouseMove(&s, 7, 10, 10);
    ASSERT_TRUE(s.timerPending);
    EXPECT_FALSE(TipBarDestroyed(&s, 8)); // another bar: nothing of ours
    EXPECT_TRUE(s.timerPending);
    EXPECT_TRUE(TipBarDestroyed(&s, 7));
    EXPECT_FALSE(s.timerPending);
    EXPECT_FALSE(s.shown);
    // Another bar can start a tip at the very same place.
    EXPECT_EQ(unsigned(TIP_START_DELAY), TipMouseMove(&s, 8, 10, 10));
    EXPECT_TRUE(TipDelayElapsed(&s, 8, true, 10, 10, 10001));
    // Its shown tip goes with it too.
    EXPECT_TRUE(TipBarDestroyed(&s, 8));
    EXPECT_FALSE(s.shown);
    EXPECT_EQ(0u, s.tip);
}

TEST(StatusGeometry, FieldsFollowTheBorderAndWidth)
{
    StatusGeometry g;
    // For border 1 the text width is 400 - 18 - 20 - 40 = 322, which puts the icon at 330 and the
    // light at 353. Passing false below drops the 20 pixels, and the 18 grows with the border to
    // 36.
    StatusLayout(400, 1, true, &g);
    EXPECT_EQ(400 - 18 - 20 - 40, g.textWidth);
    EXPECT_EQ(11, g.textX);
    EXPECT_EQ(4, g.textY);
    EXPECT_EQ(8 + g.textWidth, g.iconX);
    EXPECT_EQ(7, g.iconY);
    EXPECT_EQ(17 + g.textWidth + 14, g.lightX);
    EXPECT_EQ(7, g.lightY);

    StatusLayout(400, 2, false, &g);
    EXPECT_EQ(400 - 36 - 40, g.textWidth);
    EXPECT_EQ(18 + g.textWidth + 1, g.lightX);
    EXPECT_EQ(14, g.lightY);
}

TEST(StatusGeometry, NarrowBarKeepsNineBordersOfText)
{
    StatusGeometry g;
    // At width 70 and border 1 the formula would give 70 - 78 = -8, so the minimum of nine times
    // the border takes over.
    for (int w : {0, 10, 60, 70}) {
        StatusLayout(w, 1, true, &g);
        EXPECT_EQ(9, g.textWidth) << w;
        StatusLayout(w, 3, false, &g);
        EXPECT_EQ(27, g.textWidth) << w;
    }
    EXPECT_EQ(7 + 16 + 2, StatusBarHeight(1, 16, 2));
}

TEST(StatusGeometry, IconClickIncludesBothEnds)
{
    StatusGeometry g;
    StatusLayout(300, 1, true, &g);
    EXPECT_TRUE(StatusIconHit(g, g.iconX, g.iconY));
    // Both ends count, so the clickable area is 13 pixels wide and 11 high.
    EXPECT_TRUE(StatusIconHit(g, g.iconX + 12, g.iconY + 10));
    EXPECT_FALSE(StatusIconHit(g, g.iconX - 1, g.iconY));
    EXPECT_FALSE(StatusIconHit(g, g.iconX + 13, g.iconY));
    EXPECT_FALSE(StatusIconHit(g, g.iconX, g.iconY + 11));
    EXPECT_FALSE(StatusIconHit(g, g.iconX, g.iconY - 1));
}

TEST(StatusActivity, BurstShowsOnceThenIdleThenNothing)
{
    // Starting from 99 proves that the tick writes -1 itself when there is nothing to draw.
    int light = 99;
    uint32_t bits = 0;
    bits = StatusActivityTick(bits, &light);
    EXPECT_EQ(-1, light); // quiet: nothing drawn

    // Activity is collected between ticks, so two separate events merge into the single value 3.
    // The returned bits must be passed to the next call, as they also remember that the light
    // still has to go back to idle.
    bits = StatusAddActivity(bits, 1);
    bits = StatusAddActivity(bits, 2);
    bits = StatusActivityTick(bits, &light);
    EXPECT_EQ(3, light); // both, once
    bits = StatusActivityTick(bits, &light);
    EXPECT_EQ(0, light); // back to idle at the next tick
    bits = StatusActivityTick(bits, &light);
    EXPECT_EQ(-1, light);
    EXPECT_EQ(0u, bits);

    bits = StatusAddActivity(bits, 2 | 0x100); // stray bits are not kept
    bits = StatusActivityTick(bits, &light);
    EXPECT_EQ(2, light);
}

TEST(StatusColours, SchemeColoursAreFittedAndOthersKept)
{
    EXPECT_EQ(FIT_BUTTON_TEXT, StatusFitColor(0, 0, 0));
    EXPECT_EQ(FIT_BUTTON_SHADOW, StatusFitColor(128, 128, 128));
    EXPECT_EQ(FIT_BUTTON_FACE, StatusFitColor(192, 192, 192));
    EXPECT_EQ(FIT_BUTTON_HIGHLIGHT, StatusFitColor(255, 255, 255));
    EXPECT_EQ(FIT_SELECTION, StatusFitColor(0, 0, 255));
    EXPECT_EQ(FIT_WINDOW, StatusFitColor(255, 0, 255));
    EXPECT_EQ(FIT_KEEP, StatusFitColor(0, 255, 0));
    // A value just below a scheme colour's level is not rounded to it: 191 in a single channel
    // leaves the colour as it is.
    EXPECT_EQ(FIT_KEEP, StatusFitColor(191, 0, 0));
    EXPECT_EQ(FIT_KEEP, StatusFitColor(0, 0, 191));
}
