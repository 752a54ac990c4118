// The grid of a conference pane: only TAB, CR and LF act as controls, so a
// received backspace, DEL or ESC shows as a character and survives a
// re-wrap from the history.
#include "chat/core/text_record.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

struct Pane {
    std::vector<uint8_t> grid, colours, history;
    TextRecord t = {};
    explicit Pane(uint32_t size, uint32_t flags) : grid(size), colours(size), history(size)
    {
        EXPECT_TRUE(InitTextRecord(&t, grid.data(), colours.data(), history.data(), size, 0x09));
        t.flags = flags;
        SetTextColumns(&t, 20);
    }
    void Type(const char *s, size_t n)
    {
        for (size_t i = 0; i < n; i++)
            TextOnChar(&t, nullptr, (uint8_t)s[i], 1);
    }
};

TEST(ConferencePaneGrid, BackspaceDelAndEscAreDrawnNotObeyed)
{
    const char line[] = {'a', 'b', 8, 'c', 127, 27, 'd'};
    Pane conf(400, TEXT_PLAIN_CONTROLS);
    conf.Type(line, sizeof(line));
    EXPECT_EQ(7u, conf.t.cursorColumn);
    EXPECT_EQ(8, conf.grid[2]);
    EXPECT_EQ(27, conf.grid[5]);
    // The same bytes in a chat pane erase and clear.
    Pane chat(400, 0);
    chat.Type(line, sizeof(line));
    EXPECT_EQ(1u, chat.t.cursorColumn);
    EXPECT_EQ('d', chat.grid[0]);

    // The bytes were recorded and come back when the pane is re-wrapped.
    SetTextColumns(&conf.t, 10);
    ReplayTextHistory(&conf.t, nullptr);
    EXPECT_EQ(TEXT_PLAIN_CONTROLS, conf.t.flags);
    EXPECT_EQ(8, conf.grid[2]);
    EXPECT_EQ('d', conf.grid[6]);
}

TEST(ConferencePaneGrid, TabAndLineBreaksStillAct)
{
    Pane conf(400, TEXT_PLAIN_CONTROLS);
    conf.Type("a\tb\rc", 5);
    EXPECT_EQ(1u, conf.t.cursorRow);
    EXPECT_EQ(' ', conf.grid[1]);
    EXPECT_EQ('b', conf.grid[8]);
}

} // namespace
