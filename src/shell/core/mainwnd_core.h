// The pure rules of the main window: where its children go and which menu
// items are grayed or checked.
#pragma once

// ---- the main window's layout -------------------------------------------------

struct ChildRect {
    int x, y, width, height;
};

enum : int { kMaxChatWindows = 6 };

// Where the main window's children go in a client area of width x height,
// with the toolbar's and the status bar's own heights and `chats` chat
// windows (more than six are laid out as six).
struct MainLayout {
    ChildRect toolbar;   // id 170
    ChildRect local;     // id 100
    ChildRect status;    // id 150
    int chatCount;       // how many entries of chat are set
    ChildRect chat[kMaxChatWindows];
};
void ComputeMainLayout(int width, int height, int toolbarHeight, int statusHeight, int chats, MainLayout *out);

// ---- the main menu's states ----------------------------------------------------

// What MainOnInitMenu looks at; filled by the caller, so the rules can be
// tested over any connection count.
struct MenuInputs {
    int connections;      // ConnectionCount
    int maxConnections;   // MaxConnections
    bool fileTransfer;    // a file transfer exists
    bool cruiseRole;      // this copy leads or follows a cruise
    bool waveOutDevice;   // the system has a wave output device
    bool voiceCall;       // a voice call exists
    bool privatePeer;     // a private chat partner is set
    bool alwaysOnTop;
    bool logExists;       // InstallDir\MIRVAK.LOG exists
    bool answerBuffer;    // the AnswerMessage buffer exists
    bool answerMachineOn;
    bool hearAll;
    bool sayMacros;
};

struct MenuItemState {
    int id;
    bool grayed;
    bool checked;
};

enum : int { kMenuStateItems = 14 };

// The grayed and checked state of every item MainOnInitMenu sets, in a fixed
// order; returns the number of entries written (kMenuStateItems).
int ComputeMenuStates(const MenuInputs &in, MenuItemState *out);
// The entry of that command id in the result, or nullptr.
const MenuItemState *FindMenuState(const MenuItemState *states, int count, int id);
