/*
 * Works out, from plain numbers, where the main window's children go and which menu items are
 * grayed or checked. Both results go into storage the caller owns, and no state is kept between
 * calls. LayoutMainWindow moves the real windows to the computed rectangles, and MainOnInitMenu
 * applies the item states to the menu.
 */
#include "shell/core/mainwnd_core.h"

#include <cstring>

void ComputeMainLayout(int width, int height, int toolbarHeight, int statusHeight, int chats, MainLayout *out)
{
    if (!out)
        return;
    std::memset(out, 0, sizeof(*out));
    int n = chats < 0 ? 0 : (chats > kMaxChatWindows ? kMaxChatWindows : chats);
    // A window smaller than its bars leaves no room, never a negative size.
    int area = height - toolbarHeight - statusHeight;
    if (area < 0)
        area = 0;
    int rowHeight = area;
    int lastHeight = area;
    // Chats go two to a row below the local pane, which takes row 0. Three chats need (3 + 1) / 2
    // = 2 rows.
    int chatRows = (n + 1) / 2;
    if (n > 0) {
        rowHeight = area / (chatRows + 1);
        // The last row takes what the division leaves over: an area of 400 with two chat rows
        // gives rows of 133, 133 and 134.
        lastHeight = area - chatRows * rowHeight;
    }
    out->toolbar = {0, 0, width, toolbarHeight};
    out->local = {0, toolbarHeight, width, rowHeight};
    out->status = {0, height - statusHeight, width, statusHeight};
    out->chatCount = n;
    for (int i = 1; i <= n; i++) {
        int row = (i + 1) / 2;
        ChildRect &r = out->chat[i - 1];
        r.y = toolbarHeight + row * rowHeight;
        r.height = row == chatRows ? lastHeight : rowHeight;
        if (i % 2) {
            r.x = 0;
            // The last window of an odd count has its row to itself.
            r.width = i == n ? width : width / 2;
        } else {
            r.x = width / 2;
            // The right half takes the odd pixel: a width of 401 splits into 200 and 201.
            r.width = width - width / 2;
        }
    }
}

// The out array must have room for kMenuStateItems entries, as the whole table is copied.
int ComputeMenuStates(const MenuInputs &in, MenuItemState *out)
{
    bool any = in.connections > 0;
    MenuItemState states[kMenuStateItems] = {
        {21, any && in.connections >= in.maxConnections, false}, // Connect
        {22, !any, false},                                       // Disconnect
        {1, !any || in.fileTransfer, false},                     // Send
        {61, !any || in.cruiseRole, false},                      // Launch Cruise
        {62, !any || !in.cruiseRole, false},                     // Stop Cruising
        {63, !any || !in.waveOutDevice, any && in.voiceCall},    // Voice Chat
        {24, !any, false},                                       // Add Connections
        {26, !any, any && in.privatePeer},                       // Private Chat
        {71, false, in.alwaysOnTop},                             // Always on Top
        {23, !in.logExists, false},                              // View Log
        {25, !in.answerBuffer, in.answerMachineOn},              // Answering Machine
        {91, !in.answerBuffer, false},                           // Answering Machine...
        {508, false, in.hearAll},                                // Hear All
        {99, false, in.sayMacros},                               // Say Macros
    };
    std::memcpy(out, states, sizeof(states));
    return kMenuStateItems;
}

// A linear search; an id that is not in the table gives nullptr, so check before use.
const MenuItemState *FindMenuState(const MenuItemState *states, int count, int id)
{
    for (int i = 0; i < count; i++)
        if (states[i].id == id)
            return &states[i];
    return nullptr;
}
