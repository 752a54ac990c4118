// Sound effects in-process: which connections a sound goes to and what
// SOND carries, received records (hostile ones too), the [SOUNDS] section's
// Sound Add, Rename and Remove, the installation of a received WAV, the
// SnapSound panel's keys and zones, and SnapTransfer's drop.
#include <gtest/gtest.h>

#include <fstream>

#include "base/toolbar.h"
#include "desktop_lock.h"
#include "dialog_driver.h"
#include "media/core/sound_core.h"
#include "media/snapsound.h"
#include "media/sound_menu.h"
#include "media/sounds.h"
#include "media/sounds_res.h"
#include "stream_fixture.h"
#include "test_deadline.h"

#include <shellapi.h>

using namespace stream_test;

// Drives the sound code through real windows, a real INI file and the send queues of connection
// records. The fixture points the settings at a scratch directory, so the [SOUNDS] section a test
// writes is the one the sound code reads back. Sending tests compare a connection's queue with
// bytes framed by the helper here. Tests that open modal dialogs must set up their DialogDriver
// steps before the call that opens the dialog, because that call does not return until the dialog
// is answered. Gender, play flag, flash total and the panel window are process-wide, so set-up
// resets the first three and tear-down closes a panel left open.
BOOL RegisterSnapSoundClasses();

namespace {

// Gives the exact bytes one sound adds to a send queue: the two escape bytes, then the record.
// Tests compare whole queues with it, so a second record or a stray byte also fails. Built-in
// sounds pass a null name and are told apart by their index.
std::vector<uint8_t> SondFramed(uint16_t kind, uint8_t index, uint8_t gender, const char *name)
{
    std::vector<uint8_t> v(2 + SOUND_RECORD_SIZE);
    v[0] = STREAM_ESCAPE;
    v[1] = ESCAPE_RECORD;
    BuildSoundRecord(v.data() + 2, kind, index, gender, name);
    return v;
}

// The peer bar: counts the flashes it is asked for.
int FlashToggles;
// Adds wParam instead of counting messages, so the total depends on how many toggles each message
// asks for.
LRESULT CALLBACK BarProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == UM_TB_FLASH)
        FlashToggles += (int)wParam;
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// A file that can't be opened gives an empty string, so a search in the result fails instead of
// crashing. Binary mode keeps the line ends as they are on disk.
std::string ReadFileText(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The stream is a temporary, so the file is closed again when the statement ends and can be moved
// or deleted at once. Four bytes are enough because these tests install and move the file but
// don't play it.
void Touch(const std::string &path)
{
    std::ofstream(path, std::ios::binary) << "RIFF";
}

// True for a directory as well as for a file.
bool Exists(const std::string &path)
{
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

class Sounds : public StreamWorld {
    // Taken before the fixture sets anything up, released after it is gone.
    DesktopInputLock desktopLock;

protected:
    void SetUp() override
    {
        // The base set-up comes first because the lines below write into the settings record.
        StreamWorld::SetUp();
        dir = MakeTestDirectory("sndtest");
        ini = dir + "\\USER.INI";
        DeleteFileA(ini.c_str());
        lstrcpyA(settings->IniPath, ini.c_str());
        // The sounds directory carries a trailing backslash and the download directory does not.
        // Both name the same place, so an installation asks no move question unless a test changes
        // DownloadDir.
        lstrcpyA(settings->SoundsDir, (dir + "\\").c_str());
        lstrcpyA(settings->DownloadDir, dir.c_str());
        lstrcpyA(settings->AlertWave, "LOON.WAV");
        SoundPlay = 0; // no device to play on in these tests
        SoundGender = 0;
        WNDCLASSEXA info = {};
        info.cbSize = sizeof(info);
        // Window classes last as long as the process, so a later test in the same run finds them
        // already there, and registering them a second time would fail.
        if (!GetClassInfoExA(AppInstance, "MVSnapSound", &info)) {
            ASSERT_TRUE(RegisterSnapSoundClasses());
        }
        RegisterOnce("SoundTestBar", BarProc, 0);
        FlashToggles = 0;
    }

    void TearDown() override
    {
        // The panel goes before the base tear-down, while the main window and the settings still
        // exist. Closing it can leave a UM_RESTORETOPMOST behind, which is taken off next so that
        // it isn't left over from this test.
        if (SnapSoundWindow)
            CloseSnapSound();
        Take(MainWindow, UM_RESTORETOPMOST);
        DeleteFileA(ini.c_str());
        StreamWorld::TearDown();
    }

    // Replaces the whole section: a null key name deletes it with all its keys, then the pairs are
    // written in order, which becomes their order in the file. The count is written separately
    // from the keys, so a test can afterwards make the two disagree.
    void SetSounds(const std::vector<std::pair<std::string, std::string>> &sounds)
    {
        WritePrivateProfileStringA("SOUNDS", nullptr, nullptr, ini.c_str());
        for (const auto &s : sounds)
            WriteSoundValue(s.first.c_str(), s.second.c_str());
        WriteSoundCount((int)sounds.size());
    }

    std::string dir, ini;
};

// ---- sending -------------------------------------------------------------------

TEST_F(Sounds, TargetsAreAllUnlessSomeAreMarked)
{
    ConnectionRecord *a = AddConnection("ann", "a.example", htonl(0x0A000001));
    ConnectionRecord *b = AddConnection("bob", "b.example", htonl(0x0A000002));
    // The third connection is still connecting, to show that its state doesn't keep a sound out of
    // its queue.
    ConnectionRecord *c = AddConnection("cid", "c.example", htonl(0x0A000003), 3005, CONN_CONNECTING_TALK);
    struct Case {
        uint32_t marks[3];
        bool sent[3];
    } cases[] = {
        {{0, 0, 0}, {true, true, true}}, // a connection not yet connected queues it too
        {{0, 1, 0}, {false, true, false}},
        {{1, 0, 1}, {true, false, true}},
    };
    // A value other than the fixture's 0, so the gender byte in the record is shown to come from
    // this setting.
    SoundGender = 1;
    const auto hi = SondFramed(SOUND_KIND_BUILTIN, 4, 1, nullptr);
    for (const Case &k : cases) {
        ConnectionRecord *rs[3] = {a, b, c};
        for (int i = 0; i < 3; i++) {
            rs[i]->soundTarget = k.marks[i];
            // Emptying the queue by hand leaves just this case's record to compare.
            rs[i]->sendUsed = 0;
        }
        // Built-in command codes start at 81: 85 gives index 4, and 81 in the full-queue test
        // gives index 0.
        SendBuiltinSound(MainWindow, 85);
        for (int i = 0; i < 3; i++)
            EXPECT_EQ(k.sent[i] ? hi : std::vector<uint8_t>(), Queue(rs[i])) << i;
    }
}

TEST_F(Sounds, UserSoundsSendBaseNamesCutToThirteen)
{
    ConnectionRecord *a = AddConnection("ann", "a.example", htonl(0x0A000001));
    // The three values cover a bare name, a full path that is reduced to FAR.WAV, and a name whose
    // first 13 characters end before its extension.
    SetSounds({{"Hello", "HELLO.WAV"},
               {"Far", "D:\\My Sounds\\FAR.WAV"},
               {"Long", "ABCDEFGHIJKLMNOPQRST.WAV"}});
    // User codes start at 801 for the first key, so 803 is the third. 804 lies past the last key
    // and 800 before the first, and both must leave the queue empty.
    struct Case {
        int code;
        const char *name; // none: nothing is sent
    } cases[] = {{801, "HELLO.WAV"}, {802, "FAR.WAV"}, {803, "ABCDEFGHIJKLM"}, {804, nullptr}, {800, nullptr}};
    for (const Case &k : cases) {
        a->sendUsed = 0;
        SendUserSound(MainWindow, k.code);
        EXPECT_EQ(k.name ? SondFramed(SOUND_KIND_USER, 0, 0, k.name) : std::vector<uint8_t>(), Queue(a)) << k.code;
    }
    // A SOUND_COUNT of 0 reaches no key at all.
    WriteSoundCount(0);
    // The keys are still in the section here, so it is the count alone that stops code 801.
    a->sendUsed = 0;
    SendUserSound(MainWindow, 801);
    EXPECT_TRUE(Queue(a).empty());
}

TEST_F(Sounds, FullQueueDropsTheRecordForThatConnectionOnly)
{
    ConnectionRecord *a = AddConnection("ann", "a.example", htonl(0x0A000001));
    ConnectionRecord *b = AddConnection("bob", "b.example", htonl(0x0A000002));
    // Leaves 21 bytes free, fewer than a framed record needs. The record must be dropped whole,
    // with the fill level unchanged, while the other connection still gets its copy.
    a->sendUsed = a->sendCapacity - 21;
    SendBuiltinSound(MainWindow, 81);
    EXPECT_EQ(a->sendCapacity - 21, a->sendUsed);
    EXPECT_EQ(SondFramed(SOUND_KIND_BUILTIN, 0, 0, nullptr), Queue(b));
}

// ---- receiving -------------------------------------------------------------------

TEST_F(Sounds, ReceivedRecordsFlashTheBarAndHostileOnesAreHarmless)
{
    ConnectionRecord *a = AddConnection("ann", "a.example", htonl(0x0A000001));
    a->bar = CreateWindowExA(0, "SoundTestBar", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, AppInstance, nullptr);
    const char *names[] = {"..\\..\\WIN.INI", "C:\\X\\Y.WAV", "../../a", "..", "", "HELLO.WAV"};
    // Each pass sends 6 names, 4 indexes and 1 unknown kind, which is 11 records, or 22 over both
    // passes. One record's flash requests add up to 2, so the bar must end at 44.
    int records = 0;
    for (int play : {0, 1}) {
        SoundPlay = play;
        for (const char *n : names) {
            uint8_t r[SOUND_RECORD_SIZE];
            BuildSoundRecord(r, SOUND_KIND_USER, 0, 0, "");
            // The name is copied straight into the record at offset 6, so directory parts and dots
            // reach the receiver exactly as written, whatever the builder would do with a path.
            std::memcpy(r + 6, n, std::strlen(n));
            EXPECT_TRUE(Dispatch(a, r, sizeof(r))) << n;
            records++;
        }
        // There are eight built-in sounds, so 0 and 7 are the first and last index and 9 and 255
        // lie outside. The gender of 200 is outside the range too, as the settings use 0 and 1.
        for (uint8_t index : {0, 7, 9, 255}) {
            uint8_t r[SOUND_RECORD_SIZE];
            BuildSoundRecord(r, SOUND_KIND_BUILTIN, index, 200, nullptr);
            EXPECT_TRUE(Dispatch(a, r, sizeof(r)));
            records++;
        }
        // A kind that is neither built-in nor user must still be accepted by the dispatcher and
        // flash the bar.
        uint8_t odd[SOUND_RECORD_SIZE];
        BuildSoundRecord(odd, 0xFFFF, 0, 0, nullptr);
        EXPECT_TRUE(Dispatch(a, odd, sizeof(odd)));
        records++;
    }
    // Every record flashes, whether or not sounds play; nothing is sent back.
    EXPECT_EQ(2 * records, FlashToggles);
    EXPECT_TRUE(Queue(a).empty());
    DestroyWindow(a->bar);
    // Clears the handle so that the record doesn't keep a window that no longer exists.
    a->bar = nullptr;
}

// ---- the two small dialogs -------------------------------------------------------------

TEST_F(Sounds, SoundAddReplacesAnIdAndStillCountsOneMore)
{
    SetSounds({{"Hello", "HELLO.WAV"}});
    // The cases build on each other. The first gives Hello a new path and raises the count from 1
    // to 2; the next two leave the ID or the path empty, so count and value must stay as the first
    // case left them.
    struct Case {
        const char *id, *path;
        int count;
        const char *value; // of "Hello" afterwards
    } cases[] = {
        {"Hello", "C:\\NEW.WAV", 2, "C:\\NEW.WAV"},
        {"", "X.WAV", 2, "C:\\NEW.WAV"},
        {"Other", "", 2, "C:\\NEW.WAV"},
    };
    for (const Case &k : cases) {
        DialogDriver driver({[&](HWND dlg) {
            if (!HasTitle(dlg, "Sound Add"))
                return false;
            SetDlgItemTextA(dlg, IDC_SOUND_ADD_ID, k.id);
            SetDlgItemTextA(dlg, IDC_SOUND_ADD_PATH, k.path);
            DialogDriver::Press(dlg, IDOK);
            return true;
        }});
        AddSound(MainWindow);
        EXPECT_TRUE(driver.finished());
        EXPECT_EQ(k.count, ReadSoundCount()) << k.id;
        EXPECT_EQ(k.value, ReadSoundValue("Hello"));
    }
    // The section holds one key although the count now says 2: the replaced ID was overwritten,
    // not added.
    EXPECT_EQ(1u, ReadSoundKeys(5).size());
}

TEST_F(Sounds, SoundAddRefusesAnIdTheSectionWouldNotGiveBack)
{
    SetSounds({{"Hello", "HELLO.WAV"}});
    // An INI file would split the first at its equals sign, read the second as a comment and the
    // third as a section header, and trim the blanks of the last to nothing.
    for (const char *id : {"He=llo", ";Hello", "[Hello", "  "}) {
        DialogDriver driver({[&](HWND dlg) {
            if (!HasTitle(dlg, "Sound Add"))
                return false;
            SetDlgItemTextA(dlg, IDC_SOUND_ADD_ID, id);
            SetDlgItemTextA(dlg, IDC_SOUND_ADD_PATH, "C:\\NEW.WAV");
            // OK is refused with a beep and the dialog stays for Cancel.
            DialogDriver::Press(dlg, IDOK);
            // Without Cancel the refused dialog would stay open and AddSound would not return.
            DialogDriver::Press(dlg, IDCANCEL);
            return true;
        }});
        AddSound(MainWindow);
        EXPECT_TRUE(driver.finished());
        EXPECT_EQ(1, ReadSoundCount()) << id;
        EXPECT_EQ(std::vector<std::string>{"Hello"}, ReadSoundKeys(5)) << id;
        EXPECT_EQ("HELLO.WAV", ReadSoundValue("Hello")) << id;
    }
}

TEST_F(Sounds, SoundOptionsSetsGenderAndPlayOnOkOnly)
{
    SoundPlay = 1;
    SoundGender = 0;
    // Cancel runs first. The second pass again expects Play and Male to be checked when the dialog
    // opens, which proves that Cancel changed neither setting.
    for (int button : {IDCANCEL, IDOK}) {
        DialogDriver driver({[&](HWND dlg) {
            if (!HasTitle(dlg, "Sound Options"))
                return false;
            EXPECT_EQ(BST_CHECKED, IsDlgButtonChecked(dlg, IDC_SOUND_PLAY));
            EXPECT_EQ(BST_CHECKED, IsDlgButtonChecked(dlg, IDC_SOUND_MALE));
            CheckDlgButton(dlg, IDC_SOUND_PLAY, BST_UNCHECKED);
            CheckRadioButton(dlg, IDC_SOUND_MALE, IDC_SOUND_FEMALE, IDC_SOUND_FEMALE);
            DialogDriver::Press(dlg, button);
            return true;
        }});
        EditSoundOptions(MainWindow);
        EXPECT_TRUE(driver.finished());
    }
    EXPECT_EQ(0, SoundPlay);
    EXPECT_EQ(1, SoundGender);
    EXPECT_NE(std::string::npos, ReadFileText(ini).find("SOUND_GNDR=1"));
}

// ---- Rename and Remove --------------------------------------------------------------------

TEST_F(Sounds, RenameKeepsThePlaceAndTheValuesAfterIt)
{
    // This value is 211 characters long and follows the renamed key, so a rename that cuts the
    // values it has to carry along would show here.
    const std::string longPath = "C:\\" + std::string(200, 'd') + "\\SIX.WAV";
    SetSounds({{"S1", "1.WAV"}, {"S2", "2.WAV"}, {"S3", "3.WAV"}, {"S4", "4.WAV"}, {"S5", "5.WAV"},
               {"S6", longPath}, {"S7", "7.WAV"}});
    RenameSoundKey("S5", "Fifth");
    const std::vector<std::string> expected = {"S1", "S2", "S3", "S4", "Fifth", "S6", "S7"};
    EXPECT_EQ(expected, ReadSoundKeys());
    EXPECT_EQ("5.WAV", ReadSoundValue("Fifth"));
    EXPECT_EQ(longPath, ReadSoundValue("S6"));
    EXPECT_EQ(7, ReadSoundCount());
}

TEST_F(Sounds, RemoveLowersTheCountButNeverBelowZero)
{
    SetSounds({{"A", "A.WAV"}, {"B", "B.WAV"}});
    RemoveSound("A");
    EXPECT_EQ(std::vector<std::string>{"B"}, ReadSoundKeys());
    EXPECT_EQ(1, ReadSoundCount());
    // Sets the count to 0 while B is still in the section, so that removing B would take it to -1
    // if nothing held it.
    WriteSoundCount(0);
    RemoveSound("B");
    EXPECT_EQ(0, ReadSoundCount());
}

// ---- installation ------------------------------------------------------------------------

struct InstallAnswers {
    const char *id;
    int moveAnswer;  // IDYES / IDNO, 0 when no move question is expected
    int clashAnswer; // likewise for a clash
};

// Runs one offer, answering its dialogs and boxes; the texts of the boxes
// shown are collected.
std::vector<std::string> RunInstall(const char *name, const InstallAnswers &a)
{
    std::vector<std::string> boxes;
    // The steps stand in the order the boxes appear: the offer, the move question, the clash
    // question, the confirmation. A question with answer 0 gets no step. After a refusal the
    // confirmation step stays unused, so callers judge the course by the number of texts:
    // {"Hello", 0, 0} gives two, and one question answered Yes gives three.
    std::vector<DialogStep> steps;
    steps.push_back([&](HWND dlg) {
        if (!HasTitle(dlg, "SnapInstall WAV Sound"))
            return false;
        boxes.push_back(DialogDriver::Text(dlg, IDC_INSTALL_TEXT));
        SetDlgItemTextA(dlg, IDC_INSTALL_ID, a.id);
        DialogDriver::Press(dlg, IDC_INSTALL_NOW);
        return true;
    });
    for (int answer : {a.moveAnswer, a.clashAnswer}) {
        if (!answer)
            continue;
        // The answer is captured by value because the loop variable is gone by the time the step
        // runs.
        steps.push_back([&boxes, answer](HWND dlg) {
            if (!HasTitle(dlg, "Yes or No?"))
                return false;
            boxes.push_back(DialogDriver::BoxText(dlg));
            // The answer doubles as the button's command ID. It is posted, so the box handles it
            // in its own message loop after this step has returned.
            PostMessageA(dlg, WM_COMMAND, answer, 0);
            return true;
        });
    }
    steps.push_back([&](HWND dlg) {
        if (!HasTitle(dlg, "Mirvak Sound Successfully Installed"))
            return false;
        // The confirmation uses the same text and button IDs as the offer, so the title is what
        // tells the two apart.
        boxes.push_back(DialogDriver::Text(dlg, IDC_INSTALL_TEXT));
        DialogDriver::Press(dlg, IDC_INSTALL_NOW);
        return true;
    });
    DialogDriver driver(steps);
    OfferSoundInstall(name, MainWindow);
    return boxes;
}

TEST_F(Sounds, InstallFromTheSoundDirectoryAsksNothingMore)
{
    Touch(dir + "\\HELLO.WAV");
    auto boxes = RunInstall("HELLO.WAV", {"Hello", 0, 0});
    ASSERT_EQ(2u, boxes.size());
    EXPECT_EQ("To do so just enter the Mirvak Sound ID for the file HELLO.WAV.", boxes[0]);
    EXPECT_EQ("The soundFile HELLO.WAV was installed to Mirvak with the ID Hello.", boxes[1]);
    EXPECT_EQ("HELLO.WAV", ReadSoundValue("Hello"));
    EXPECT_EQ(1, ReadSoundCount());
}

TEST_F(Sounds, InstallFromAnotherDirectoryMovesOnlyWhenAsked)
{
    const std::string download = dir + "\\dl";
    CreateDirectoryA(download.c_str(), nullptr);
    // With the download directory apart from the sounds directory, the installation has to ask
    // about moving the file.
    lstrcpyA(settings->DownloadDir, download.c_str());
    Touch(download + "\\STAY.WAV");
    Touch(download + "\\MOVE.WAV");
    // The answer No leaves the file where it is and stores its full path. Yes moves it into the
    // sounds directory, and the bare file name is stored.
    auto boxes = RunInstall("STAY.WAV", {"Stay", IDNO, 0});
    ASSERT_EQ(3u, boxes.size());
    EXPECT_EQ("Do you want to move the file STAY.WAV to your Mirvak sounds directory?", boxes[1]);
    EXPECT_EQ(download + "\\STAY.WAV", ReadSoundValue("Stay"));
    RunInstall("MOVE.WAV", {"Move", IDYES, 0});
    EXPECT_EQ("MOVE.WAV", ReadSoundValue("Move"));
    EXPECT_TRUE(Exists(dir + "\\MOVE.WAV"));
    EXPECT_FALSE(Exists(download + "\\MOVE.WAV"));
    // SOUND_COUNT counts the keys there are, even after it was wrong.
    EXPECT_EQ(2, ReadSoundCount());
    // Each file is deleted where its answer left it. The download directory must be empty before
    // it can be removed.
    DeleteFileA((download + "\\STAY.WAV").c_str());
    DeleteFileA((dir + "\\MOVE.WAV").c_str());
    RemoveDirectoryA(download.c_str());
}

TEST_F(Sounds, InstallClashesAskAndYesMovesTheEntryToTheEnd)
{
    Touch(dir + "\\NEW.WAV");
    SetSounds({{"Hello", "OLD.WAV"}, {"Mid", "MID.WAV"}});
    WriteSoundCount(9); // wrong on purpose
    // The ID differs from the installed Hello in case alone, and still counts as a clash. Yes
    // drops the old entry and appends the new one in the spelling typed, so Mid moves to the front
    // and the count of 9 is corrected to 2.
    auto boxes = RunInstall("NEW.WAV", {"hello", 0, IDYES});
    ASSERT_EQ(3u, boxes.size());
    EXPECT_EQ("A sound with the ID Hello is already installed for the file OLD.WAV.\n\nDo you want to reassign "
              "this sound ID to NEW.WAV?",
              boxes[1]);
    EXPECT_EQ((std::vector<std::string>{"Mid", "hello"}), ReadSoundKeys());
    EXPECT_EQ(2, ReadSoundCount());

    // The same file under another ID: No keeps everything as it was.
    boxes = RunInstall("NEW.WAV", {"Again", 0, IDNO});
    ASSERT_EQ(2u, boxes.size()) << "no confirmation after a refusal";
    EXPECT_EQ("A sound with the fileName NEW.WAV is already installed with the ID hello.\n\nDo you want to rename "
              "this sound to Again?",
              boxes[1]);
    EXPECT_EQ((std::vector<std::string>{"Mid", "hello"}), ReadSoundKeys());
    DeleteFileA((dir + "\\NEW.WAV").c_str());
}

TEST_F(Sounds, OnlyWavFilesAreOffered)
{
    // No dialog may open: the offer must return at once.
    for (const char *name : {"README.TXT", "NODOT", "SOUND.WAV.TXT"}) {
        DialogDriver driver({[](HWND dlg) {
            ADD_FAILURE() << "a dialog opened";
            // Skips a dialog that opened by mistake, so the test fails instead of waiting for
            // ever.
            PostMessageA(dlg, WM_COMMAND, IDC_INSTALL_SKIP, 0);
            return true;
        }});
        OfferSoundInstall(name, MainWindow);
    }
    EXPECT_TRUE(ReadSoundKeys(5).empty());
}

// ---- the panel ------------------------------------------------------------------------------

TEST_F(Sounds, PanelListsSoundsAndFollowsAddedOnes)
{
    SetSounds({{"Hello", "HELLO.WAV"}});
    ASSERT_EQ(1, ShowSnapSound(MainWindow));
    SnapSoundPanel *p = OpenSnapSoundPanel();
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(1, SnapSoundShown);
    // Eight built-in sounds come before the user's, so one user sound makes nine rows. The names
    // count from 0, which puts the last built-in at 7 and Hello at 8.
    EXPECT_EQ(9, p->totalRows);
    EXPECT_EQ("Still There?", p->names[7]);
    EXPECT_EQ("Hello", p->names[8]);
    RECT list;
    GetWindowRect(p->list, &list);
    // A row is 14 pixels high, so the list window is 126 pixels for nine rows and 140 for ten,
    // with no room to spare.
    EXPECT_EQ(9 * 14, list.bottom - list.top);

    WriteSoundValue("Bye", "BYE2.WAV");
    WriteSoundCount(2);
    // The key and the count written above reach the open panel through this message.
    SendMessageA(p->list, UM_REFRESHLIST, 1, 0);
    EXPECT_EQ(10, p->totalRows);
    GetWindowRect(p->list, &list);
    EXPECT_EQ(10 * 14, list.bottom - list.top);
    RECT cap;
    GetWindowRect(p->lowerCap, &cap);
    EXPECT_EQ(list.bottom, cap.top);

    // Home, End and the arrows keep the slider on the rows there are.
    SendMessageA(p->list, WM_KEYDOWN, VK_HOME, 0);
    // Slider rows count from 1, unlike the names, so Up on row 1 must stay there.
    EXPECT_EQ(1, p->sliderRow);
    SendMessageA(p->list, WM_KEYDOWN, VK_UP, 0);
    EXPECT_EQ(1, p->sliderRow);
    SendMessageA(p->list, WM_KEYDOWN, VK_DOWN, 0);
    EXPECT_EQ(2, p->sliderRow);
    // One page down from row 2 would pass the end and stops at row 10, the last; a second page
    // must not move it further.
    SendMessageA(p->list, WM_KEYDOWN, VK_NEXT, 0);
    EXPECT_EQ(10, p->sliderRow);
    SendMessageA(p->list, WM_KEYDOWN, VK_NEXT, 0);
    EXPECT_EQ(10, p->sliderRow);
    SendMessageA(p->list, WM_KEYDOWN, VK_END, 0);
    EXPECT_EQ(10, p->sliderRow);

    // Esc closes it and asks the main window to restore its top-most state.
    SendMessageA(p->upperCap, WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_EQ(nullptr, SnapSoundWindow);
    EXPECT_EQ(0, SnapSoundShown);
    EXPECT_EQ(1, Take(MainWindow, UM_RESTORETOPMOST));
}

TEST_F(Sounds, PanelPlaysTheRowUnderTheSliderAndReleaseDecidesTheZone)
{
    ConnectionRecord *a = AddConnection("ann", "a.example", htonl(0x0A000001));
    SetSounds({{"Hello", "HELLO.WAV"}});
    ASSERT_EQ(1, ShowSnapSound(MainWindow));
    SnapSoundPanel *p = OpenSnapSoundPanel();
    // End puts the slider on row 9, Hello, so Return sends a user sound. Home then puts it on row
    // 1, a built-in, for the mouse.
    SendMessageA(p->list, WM_KEYDOWN, VK_END, 0);
    SendMessageA(p->list, WM_KEYDOWN, VK_RETURN, 0);
    EXPECT_EQ(SondFramed(SOUND_KIND_USER, 0, 0, "HELLO.WAV"), Queue(a));
    a->sendUsed = 0;
    SendMessageA(p->list, WM_KEYDOWN, VK_HOME, 0);
    // Both points lie in the play zone of the left part, so this click plays the row under the
    // slider, just as Return does.
    SendMessageA(p->left, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(120, 34));
    SendMessageA(p->left, WM_LBUTTONUP, 0, MAKELPARAM(120, 34));
    EXPECT_EQ(SondFramed(SOUND_KIND_BUILTIN, 0, 0, nullptr), Queue(a)) << "play zone: Applause";
    a->sendUsed = 0;
    // Pressed on play, released on close: the panel closes, nothing is sent.
    SendMessageA(p->left, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(120, 34));
    // The point of release decides: had the press counted, Applause would be in the queue.
    SendMessageA(p->left, WM_LBUTTONUP, 0, MAKELPARAM(30, 60));
    EXPECT_TRUE(Queue(a).empty());
    EXPECT_EQ(nullptr, SnapSoundWindow);
}

TEST_F(Sounds, MenuOpensOnUserSoundsOnly)
{
    SetSounds({{"Hello", "C:\\Far\\HELLO.WAV"}});
    ASSERT_EQ(1, ShowSnapSound(MainWindow));
    SnapSoundPanel *p = OpenSnapSoundPanel();
    SendMessageA(p->list, WM_KEYDOWN, VK_HOME, 0);
    RECT list;
    GetWindowRect(p->list, &list);
    // Row 1 (a built-in sound), then row 9 (Hello), in client pixels.
    SendMessageA(p->list, WM_RBUTTONUP, 0, MAKELPARAM(20, 5));
    EXPECT_FALSE(IsWindowVisible(p->menu));
    SendMessageA(p->list, WM_RBUTTONUP, 0, MAKELPARAM(20, 8 * 14 + 5));
    EXPECT_TRUE(IsWindowVisible(p->menu));
    EXPECT_EQ("Hello", p->currentSound);
    // The stored value may be a full path or a bare name. The file name is taken from behind the
    // last directory, a full path is used as it stands, and a bare name gets the sounds directory
    // in front.
    EXPECT_EQ("HELLO.WAV", SoundFileNameOf(ReadSoundValue("Hello").c_str()));
    EXPECT_EQ("C:\\Far\\HELLO.WAV", SoundFilePath("C:\\Far\\HELLO.WAV"));
    EXPECT_EQ(dir + "\\X.WAV", SoundFilePath("X.WAV"));
    // A left click elsewhere on the list closes the menu again.
    SendMessageA(p->list, WM_LBUTTONUP, 0, MAKELPARAM(20, 5));
    EXPECT_FALSE(IsWindowVisible(p->menu));
}

// ---- SnapTransfer ------------------------------------------------------------------------------

TEST_F(Sounds, DropTargetsAndTheDropBlockDragQueryFileReads)
{
    ConnectionRecord *a = AddConnection("ann", "a.example", htonl(0x0A000001));
    EXPECT_TRUE(IsSnapTransferTarget(a->pane));
    EXPECT_FALSE(IsSnapTransferTarget(a->window));
    EXPECT_FALSE(IsSnapTransferTarget(nullptr));
    // This window belongs to no connection, so it is its accept-files style that makes it a
    // target.
    HWND local = CreateWindowExA(WS_EX_ACCEPTFILES, "SoundTestBar", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                 AppInstance, nullptr);
    EXPECT_TRUE(IsSnapTransferTarget(local));
    LocalWindow = local;
    EXPECT_FALSE(IsSnapTransferTarget(local)) << "the local typing pane takes no sound";
    // Reset before the window is destroyed, so that the global doesn't keep a dead handle.
    LocalWindow = nullptr;
    DestroyWindow(local);
    EXPECT_FALSE(IsSnapTransferTarget(GetDesktopWindow()));

    const char *path = "C:\\Sounds\\HELLO.WAV";
    const size_t size = DropFilesBlockSize(path);
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
    ASSERT_NE(nullptr, block);
    // The builder returns the number of bytes written, which must equal the size asked for
    // beforehand, or the block would be too small or carry unused bytes.
    ASSERT_EQ(size, BuildDropFilesBlock((uint8_t *)GlobalLock(block), size, 7, 9, false, path));
    GlobalUnlock(block);
    HDROP drop = (HDROP)block;
    // The index 0xFFFFFFFF asks for the number of files instead of a name.
    EXPECT_EQ(1u, DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0));
    char got[MAX_PATH] = {};
    DragQueryFileA(drop, 0, got, sizeof(got));
    EXPECT_STREQ(path, got);
    POINT pt = {};
    // The result is true when the drop lies in the client area, so this checks the flag in the
    // block as well as the point.
    EXPECT_TRUE(DragQueryPoint(drop, &pt));
    EXPECT_EQ(7, pt.x);
    EXPECT_EQ(9, pt.y);
    // Frees the block, so there must be no GlobalFree after it.
    DragFinish(drop);
}

// A window of another feature that takes dropped files: keeps the first
// file name of each drop.
std::string DroppedPath;
LRESULT CALLBACK DropTargetProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_DROPFILES) {
        char path[MAX_PATH] = {};
        DragQueryFileA((HDROP)wParam, 0, path, sizeof(path));
        DroppedPath = path;
        // Frees the memory that holds the name, so the name has to be copied out first.
        DragFinish((HDROP)wParam);
        return 0;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// Both points are in screen coordinates, as SetCursorPos needs them. The plan is read by another
// thread and must stay alive until that thread has ended.
struct DragPlan {
    POINT from, to;
};

// The user's hand: press on the icon, move over the target, release.
DWORD WINAPI DragHand(void *param)
{
    const DragPlan *plan = (const DragPlan *)param;
    INPUT in = {};
    in.type = INPUT_MOUSE;
    SetCursorPos(plan->from.x, plan->from.y);
    // The pauses let the window's thread handle one input before the next arrives. Together they
    // come to about 800 ms.
    Sleep(100);
    in.mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    SendInput(1, &in, sizeof(in));
    Sleep(200);
    // Moves in ten even steps. Multiplying before dividing keeps the error below a pixel and makes
    // the last step exact: from x = 205 to 80, step 1 gives 205 - 12 = 193 and step 10 gives 80.
    for (int step = 1; step <= 10; step++) {
        SetCursorPos(plan->from.x + (plan->to.x - plan->from.x) * step / 10,
                     plan->from.y + (plan->to.y - plan->from.y) * step / 10);
        Sleep(30);
    }
    Sleep(200);
    in.mi.dwFlags = MOUSEEVENTF_LEFTUP;
    SendInput(1, &in, sizeof(in));
    return 0;
}

TEST_F(Sounds, SnapTransferDropsTheWavOnTheTargetOnly)
{
    RegisterOnce("SoundDropTarget", DropTargetProc, 0);
    SetSounds({{"Hello", "C:\\Far\\HELLO.WAV"}});
    ASSERT_EQ(1, ShowSnapSound(MainWindow));
    SnapSoundPanel *p = OpenSnapSoundPanel();
    // Names the sound to transfer directly, in place of the right click that would set it.
    p->currentSound = "Hello";
    HWND target = CreateWindowExA(WS_EX_ACCEPTFILES | WS_EX_TOPMOST, "SoundDropTarget", "", WS_POPUP | WS_VISIBLE,
                                  20, 20, 120, 120, nullptr, nullptr, AppInstance, nullptr);
    ASSERT_NE(nullptr, target);
    struct Case {
        // The target covers 20 to 139 in both directions, so (80, 80) is its middle and (300, 300)
        // is well outside, where nothing may arrive.
        POINT to;
        const char *dropped;
    } cases[] = {{{80, 80}, "C:\\Far\\HELLO.WAV"}, {{300, 300}, ""}};
    for (const Case &k : cases) {
        DroppedPath.clear();
        DragPlan plan = {};
        HANDLE hand = nullptr;
        DialogDriver driver({[&](HWND dlg) {
            if (!HasTitle(dlg, "SnapTransfer WAV Sound"))
                return false;
            HWND icon = FindWindowA("MVKTWAVDropObject", nullptr);
            // The dialog can be up before its icon window is, so the step reports that it isn't
            // done yet.
            if (!icon)
                return false;
            RECT r;
            GetWindowRect(icon, &r);
            // Aims 16 pixels inside the icon's window and fills in the plan before the thread that
            // reads it starts. A separate thread is needed because this one is busy running the
            // dialog and the drag.
            plan = {{r.left + 16, r.top + 16}, k.to};
            hand = CreateThread(nullptr, 0, DragHand, &plan, 0, nullptr);
            return true;
        }});
        RunSnapTransfer(p);
        // The thread must have finished with the plan before the plan goes out of scope at the end
        // of this pass.
        if (hand) {
            WaitForSingleObject(hand, StretchedMs(5000));
            CloseHandle(hand);
        }
        MSG m;
        // WM_DROPFILES is a posted message and may still be waiting when the transfer returns, so
        // it is delivered here before the result is checked. The limit keeps the loop finite.
        for (int i = 0; i < 50 && PeekMessageA(&m, target, WM_DROPFILES, WM_DROPFILES, PM_REMOVE); i++)
            DispatchMessageA(&m);
        EXPECT_TRUE(driver.finished());
        EXPECT_EQ(k.dropped, DroppedPath) << k.to.x;
        WNDCLASSEXA info = {};
        info.cbSize = sizeof(info);
        EXPECT_FALSE(GetClassInfoExA(AppInstance, "MVKTWAVDropObject", &info)) << "drag classes unregistered";
        EXPECT_TRUE(IsWindowVisible(p->list)) << "the panel shows again";
    }
    DestroyWindow(target);
}

} // namespace
