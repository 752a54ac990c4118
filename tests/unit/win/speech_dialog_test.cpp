// The Configure Text-to-Speech dialog with its picker, on the fake engine.
#include <windows.h>

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "desktop_lock.h"
#include "dialog_driver.h"
#include "registry_stand_in.h"
#include "media/speech_control.h"
#include "media/speech_driver.h"
#include "media/speech_res.h"
#include "media/speech_xygraph.h"
#include "speech_fake_engine.h"

using namespace speech_test;

namespace {

// Three installed fonts, the third without a description: the list ends
// before it, and the fourth is never seen.
void InstallTestFonts()
{
    const char *fonts[][2] = {{"A_FONT", "Alpha voice"}, {"B_FONT", "Beta voice"}, {"C_FONT", nullptr},
                              {"D_FONT", "Delta voice"}};
    HKEY key;
    // ASSERT_EQ returns from the function it stands in and needs that function to be void, so the
    // fonts are installed by a void helper.
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_LOCAL_MACHINE, SPEECH_FONTS_KEY, 0, nullptr, 0, KEY_ALL_ACCESS,
                                             nullptr, &key, nullptr));
    for (auto &f : fonts) {
        HKEY sub;
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(key, f[0], 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr));
        // C_FONT gets a key but no Description value. The byte count is the length plus one
        // because REG_SZ data includes its terminating null.
        if (f[1])
            RegSetValueExA(sub, "Description", 0, REG_SZ, (const BYTE *)f[1], (DWORD)lstrlenA(f[1]) + 1);
        RegCloseKey(sub);
    }
    RegCloseKey(key);
}

// Finds the picker by its window class among the dialog's direct children and takes the graph from
// the window's extra bytes at offset 0. The result is null while the dialog has no such child.
XyGraph *GraphIn(HWND dlg)
{
    HWND w = FindWindowExA(dlg, nullptr, "xyGraph", nullptr);
    return w ? (XyGraph *)GetWindowLongPtrA(w, 0) : nullptr;
}

// Sends a full click in client coordinates of the graph window. SendMessageA returns after the
// window has handled the message, so xValue and yValue can be read straight after the call.
void Press(XyGraph *g, int x, int y)
{
    SendMessageA(g->window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    SendMessageA(g->window, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
}

class SpeechDialog : public SpeechWorld {
    // Taken before the fixture sets anything up, released after it is gone.
    DesktopInputLock desktopLock;

protected:
    // The override replaces the base SetUp, so it has to call it, and the fonts are in the
    // registry before the engine opens. A fatal failure here keeps the test body from running, so
    // test bodies can use context without checking it for null.
    void SetUp() override
    {
        SpeechWorld::SetUp();
        InstallTestFonts();
        context = Open();
        ASSERT_NE(nullptr, context);
    }
    SpeechRecord *context = nullptr;
};

// The first step clicks the lower right corner of the plot and the second presses OK. The click
// moves the values from 5 and 6 to 15 and 0: x is the pitch and grows to the right, y is the speed
// and is 0 at the bottom edge.
TEST_F(SpeechDialog, OkStoresThePickedPointAndTheFirstFont)
{
    std::string listed;
    // The values start at -1, which no expectation below accepts, so a step that ends before
    // reading the graph shows up as a failure.
    int count = -1;
    int startX = -1, startY = -1, pickedX = -1, pickedY = -1;
    bool dropped = false;
    DialogDriver driver({[&](HWND dlg) {
                             if (!HasTitle(dlg, "Configure Text-to-Speech"))
                                 return false;
                             XyGraph *g = GraphIn(dlg);
                             if (!g)
                                 return true;
                             count = (int)SendDlgItemMessageA(dlg, IDC_SPEECH_FONT, CB_GETCOUNT, 0, 0);
                             listed = DialogDriver::Text(dlg, IDC_SPEECH_FONT);
                             EXPECT_FALSE(IsWindowVisible(GetDlgItem(dlg, IDC_SPEECH_GRAPH)));
                             startX = g->xValue;
                             startY = g->yValue;
                             // The right and bottom coordinates still belong to the plot. The
                             // cancel test clicks one pixel past the bottom and expects no effect.
                             Press(g, g->plot.right, g->plot.bottom);
                             pickedX = g->xValue;
                             pickedY = g->yValue;
                             // The sample plays; the closed queue drops what comes meanwhile.
                             SpeakText(context, "dropped");
                             // An empty first slot shows that the text was not put aside for
                             // later. Once the dialog is gone queueOpen must be 1 again, or later
                             // texts would be lost as well.
                             dropped = context->queue[0] == nullptr;
                             return true;
                         },
                         [&](HWND dlg) {
                             DialogDriver::Press(dlg, IDOK);
                             return true;
                         }});
    // The driver has to exist before this call, because its steps run while the dialog is up and
    // finished() is checked as soon as the call returns.
    ConfigureTextToSpeech(context);
    ASSERT_TRUE(driver.finished());
    EXPECT_EQ(2, count);
    EXPECT_EQ("Alpha voice", listed);
    EXPECT_EQ(5, startX);
    EXPECT_EQ(6, startY);
    EXPECT_EQ(15, pickedX);
    EXPECT_EQ(0, pickedY);
    EXPECT_TRUE(dropped);
    // The last phrase is the sample, so "dropped" did not reach the engine after it.
    EXPECT_EQ("mirvak robot voice ", fake->spoken.back());
    EXPECT_EQ(15, fake->pitch);
    EXPECT_EQ(0, fake->speed);
    EXPECT_EQ("15", ReadKey("T2S_PITCH"));
    EXPECT_EQ("0", ReadKey("T2S_SPEED"));
    // The key name is stored, not the description "Alpha voice" that the list shows.
    EXPECT_EQ("A_FONT", ReadKey("T2S_FONT32"));
    EXPECT_EQ(1, Count("ChangeSpeech 8 A_FONT"));
    EXPECT_EQ(1, context->queueOpen);
}

// The engine was opened in SetUp, before these keys were written, so it began with the defaults 5
// and 6. Ending with 9 and 4 shows that the dialog takes its starting values from the registry and
// hands them to the engine on Cancel.
TEST_F(SpeechDialog, CancelRestoresTheStartingValuesAndWritesNothing)
{
    WriteKey("T2S_PITCH", "9");
    WriteKey("T2S_SPEED", "4");
    int outsideChanges = -1;
    DialogDriver driver({[&](HWND dlg) {
                             XyGraph *g = GraphIn(dlg);
                             if (!HasTitle(dlg, "Configure Text-to-Speech") || !g)
                                 return false;
                             // The first click finds the engine idle and starts a sample. The
                             // second comes while that sample plays, so it aborts the phrase once
                             // and its own values wait for the end.
                             Press(g, g->plot.left, g->plot.top);
                             Press(g, (g->plot.left + g->plot.right) / 2, g->plot.bottom);
                             size_t before = fake->spoken.size();
                             Press(g, g->plot.left - 1, g->plot.top);    // outside
                             Press(g, g->plot.right, g->plot.bottom + 1); // outside
                             // Adds new phrases and new aborts. The 1 taken off is the abort
                             // caused by the second click inside the plot, so two ignored clicks
                             // give 0 + 1 - 1 = 0.
                             outsideChanges = (int)(fake->spoken.size() - before) + Count("AbortPhrase") - 1;
                             return true;
                         },
                         [&](HWND dlg) {
                             DialogDriver::Press(dlg, IDCANCEL);
                             return true;
                         }});
    ConfigureTextToSpeech(context);
    ASSERT_TRUE(driver.finished());
    EXPECT_EQ(0, outsideChanges);
    // The second point's sample was still playing: the start values wait
    // for its end.
    EndPhrase();
    EXPECT_EQ(9, fake->pitch);
    EXPECT_EQ(4, fake->speed);
    EXPECT_EQ("9", ReadKey("T2S_PITCH"));
    // OK would have stored A_FONT here and passed it to the engine. Cancel does neither.
    EXPECT_EQ("<none>", ReadKey("T2S_FONT32"));
    EXPECT_EQ(0, Count("ChangeSpeech 8 A_FONT"));
}

// Writes fonts under either root. RegCreateKeyExA also creates missing parent keys, so the fonts
// key need not exist first. Both strings of a pair must be non-null.
void ListFonts(HKEY root, std::initializer_list<std::pair<const char *, const char *>> fonts)
{
    for (const auto &f : fonts) {
        HKEY sub;
        std::string key = std::string(SPEECH_FONTS_KEY) + "\\" + f.first;
        ASSERT_EQ(ERROR_SUCCESS,
                  RegCreateKeyExA(root, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr));
        RegSetValueExA(sub, "Description", 0, REG_SZ, (const BYTE *)f.second, (DWORD)lstrlenA(f.second) + 1);
        RegCloseKey(sub);
    }
}

// The voices the engine could list only for this user, who may not write
// the machine's key, are offered after the machine's, each voice once,
// and one of them is chosen by its own key name.
TEST_F(SpeechDialog, TheUsersOwnVoicesFollowTheMachinesAndAreChosenByTheirName)
{
    // Both roots can hold A_FONT. With the machine's entry present its description "Alpha voice"
    // wins and the user's "Alpha here" is left out; without it the user's own entry is listed.
    // Voices are therefore matched by key name, not by description.
    struct Case {
        bool machineHasFonts;
        std::vector<std::string> listed;
    } cases[] = {
        {true, {"Alpha voice", "Echo voice"}},
        {false, {"Alpha here", "Echo voice"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.machineHasFonts);
        RegistryStandIn registry;
        ASSERT_TRUE(registry.ready());
        if (c.machineHasFonts)
            ListFonts(HKEY_LOCAL_MACHINE, {{"A_FONT", "Alpha voice"}});
        ListFonts(HKEY_CURRENT_USER, {{"A_FONT", "Alpha here"}, {"E_FONT", "Echo voice"}});
        std::vector<std::string> listed;
        DialogDriver driver({[&](HWND dlg) {
                                 if (!HasTitle(dlg, "Configure Text-to-Speech") || !GraphIn(dlg))
                                     return false;
                                 int n = (int)SendDlgItemMessageA(dlg, IDC_SPEECH_FONT, CB_GETCOUNT, 0, 0);
                                 for (int i = 0; i < n; i++) {
                                     // CB_GETLBTEXT is given no buffer size, so the array must be
                                     // large enough for the longest description listed.
                                     char text[260] = "";
                                     SendDlgItemMessageA(dlg, IDC_SPEECH_FONT, CB_GETLBTEXT, i, (LPARAM)text);
                                     listed.push_back(text);
                                 }
                                 // Picks the last entry, index 1 of 2 in both cases. CB_SETCURSEL
                                 // sends the dialog no selection-change notification, so the
                                 // choice has to be picked up without one.
                                 SendDlgItemMessageA(dlg, IDC_SPEECH_FONT, CB_SETCURSEL, n - 1, 0);
                                 return true;
                             },
                             [&](HWND dlg) {
                                 DialogDriver::Press(dlg, IDOK);
                                 return true;
                             }});
        ConfigureTextToSpeech(context);
        ASSERT_TRUE(driver.finished());
        EXPECT_EQ(c.listed, listed);
        EXPECT_EQ("E_FONT", ReadKey("T2S_FONT32"));
        EXPECT_EQ(1, Count("ChangeSpeech 8 E_FONT"));
        // The same context and fake serve both cases. Without clearing, the second pass would
        // count two ChangeSpeech calls instead of one.
        fake->calls.clear();
    }
}

} // namespace
