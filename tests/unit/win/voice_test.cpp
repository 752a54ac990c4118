// The voice subsystem in-process: the shipped companding tables, the
// signalling records that arrive without a call (this test process has no
// sound device), the dialogs, the panel's clicks, the low-rate codec's
// headers and talk spurts, and the capture through a stand-in device.
#include <gtest/gtest.h>

#include <cstring>

#include "base/request_lists.h"
#include "chat/core/nack_reasons.h"
#include "desktop_lock.h"
#include "dialog_driver.h"
#include "shell/tick.h"
#include "stream_fixture.h"
#include "voice/core/companding.h"
#include "voice/core/voice_audio.h"
#include "voice/core/voice_wire.h"
#include "voice/voice_internal.h"
#include "voice/voice_res.h"
#include "wave_in_stand_in.h"

using namespace stream_test;

INT_PTR CALLBACK VoiceReqDlgProc(HWND, UINT, WPARAM, LPARAM);

namespace {

class Voice : public StreamWorld {
    // Taken before the fixture sets anything up, released after it is gone.
    DesktopInputLock desktopLock;

protected:
    void SetUp() override
    {
        StreamWorld::SetUp();
        // One file per test process: ctest runs the tests side by side.
        char dir[MAX_PATH];
        GetTempPathA(sizeof(dir), dir);
        wsprintfA(ini, "%svoice_test_%lu.ini", dir, GetCurrentProcessId());
        DeleteFileA(ini);
        lstrcpyA(Settings->IniPath, ini);
        VoiceConfig = 1;
        VoiceDuplex = 0;
        VoiceThreshold = 6;
        VoiceRequestMode = 1;
        VoiceSpeedMsg = 2;
    }
    void TearDown() override
    {
        VoiceCall = nullptr;
        DeleteFileA(ini);
        StreamWorld::TearDown();
    }

    std::vector<uint8_t> Record(size_t (*build)(uint8_t *, size_t, uint32_t), uint32_t id)
    {
        uint8_t buf[32];
        size_t n = build(buf, sizeof(buf), id);
        return std::vector<uint8_t>(buf, buf + n);
    }

    BOOL Give(ConnectionRecord *r, const std::vector<uint8_t> &record)
    {
        return HandleVoiceRecord(r, record.data(), record.data(), (uint32_t)record.size());
    }

    std::string Ini(const char *key)
    {
        char value[64];
        GetPrivateProfileStringA("Mirvak", key, "", value, sizeof(value), ini);
        return value;
    }

    char ini[MAX_PATH];
};

size_t VendOf(uint8_t *out, size_t cap, uint32_t id)
{
    return BuildVoiceEnd(out, cap, id);
}

size_t VudpOf(uint8_t *out, size_t cap, uint32_t id)
{
    return BuildVoiceRequest(out, cap, id, 3);
}

} // namespace

TEST_F(Voice, TheShippedTablesAreTheBuiltOnes)
{
    ASSERT_EQ(1, LoadVoiceCompressionTables());
    int16_t expand[VOICE_EXPAND_ENTRIES];
    uint8_t compress[VOICE_COMPRESS_ENTRIES];
    BuildVoiceExpandTable(expand);
    BuildVoiceCompressTable(expand, compress);
    EXPECT_EQ(0, std::memcmp(expand, VoiceExpandTable, sizeof(expand)));
    EXPECT_EQ(0, std::memcmp(compress, VoiceCompressTable, sizeof(compress)));
    FreeVoiceCompressionTables();
    EXPECT_EQ(nullptr, VoiceExpandTable);
    EXPECT_EQ(nullptr, VoiceCompressTable);
    FreeVoiceCompressionTables(); // a second free does nothing
}

TEST_F(Voice, WithoutACallRecordsAndRepliesChangeNothingAndNoDeviceRefuses)
{
    ConnectionRecord *a = AddConnection("ann", "a.example", htonl(0x0A000001));
    ASSERT_EQ(0u, waveOutGetNumDevs()) << "this test wants a process without sound devices";

    // A request with no output device is refused "cannot start".
    EXPECT_TRUE(Give(a, Record(VudpOf, 0x01020304)));
    uint8_t nack[NACK_REPLY_SIZE];
    BuildNackReply(nack, 0x01020304, NACK_VOICE_CANNOT_START);
    EXPECT_EQ(Framed(nack, sizeof(nack)), Queue(a));
    a->sendUsed = 0;

    // An end, an acknowledgement or a header with no call: nothing.
    EXPECT_TRUE(Give(a, Record(VendOf, 0x01020304)));
    uint8_t vhak[8];
    BuildLowResAck(vhak, sizeof(vhak));
    EXPECT_TRUE(Give(a, std::vector<uint8_t>(vhak, vhak + 8)));
    EXPECT_EQ(0u, LowResHeaderAcked);
    uint8_t vxhd[40];
    uint8_t blob[16] = {'M', 'V', 'L', 'R', 16};
    size_t n = BuildLowResHeader(vxhd, sizeof(vxhd), blob, sizeof(blob));
    EXPECT_TRUE(Give(a, std::vector<uint8_t>(vxhd, vxhd + n)));
    EXPECT_TRUE(Queue(a).empty());
    EXPECT_FALSE(HandleVoiceReply(a, false, 0x01020304, 1));
    EXPECT_EQ(0, TakeVoiceConnectBack(INVALID_SOCKET, 0x01020304, a->peerAddress));
    // A truncated request is no request.
    std::vector<uint8_t> shortRequest = Record(VudpOf, 5);
    shortRequest.resize(13);
    EXPECT_TRUE(Give(a, shortRequest));
    EXPECT_TRUE(Queue(a).empty());
}

TEST_F(Voice, ARepliesAndEndsOnlyFromItsOwnConnectionWithItsId)
{
    ConnectionRecord *a = AddConnection("ann", "a.example", htonl(0x0A000001));
    ConnectionRecord *b = AddConnection("bob", "b.example", htonl(0x0A000002));
    VoiceSession *call = (VoiceSession *)AllocGlobalMem(sizeof(VoiceSession));
    call->id = htonl(77);
    call->state = VOICE_STATE_REQUESTED;
    call->connection = a;
    call->socket = INVALID_SOCKET;
    VoiceCall = call;
    EXPECT_FALSE(HandleVoiceReply(b, false, htonl(77), 1)) << "another connection";
    EXPECT_FALSE(HandleVoiceReply(a, false, htonl(78), 1)) << "another id";
    EXPECT_EQ(0, TakeVoiceConnectBack(INVALID_SOCKET, htonl(77), b->peerAddress)) << "another caller";
    // The VHAK of another peer does not switch our coding.
    uint8_t vhak[8];
    BuildLowResAck(vhak, sizeof(vhak));
    Give(b, std::vector<uint8_t>(vhak, vhak + 8));
    EXPECT_EQ(0u, LowResHeaderAcked);
    Give(a, std::vector<uint8_t>(vhak, vhak + 8));
    EXPECT_EQ(1u, LowResHeaderAcked);
    LowResHeaderAcked = 0;
    // Busy: a second request while the call exists.
    EXPECT_TRUE(Give(b, Record(VudpOf, 0x0B0B0B0B)));
    uint8_t nack[NACK_REPLY_SIZE];
    BuildNackReply(nack, 0x0B0B0B0B, NACK_VOICE_BUSY);
    EXPECT_EQ(Framed(nack, sizeof(nack)), Queue(b));
    VoiceCall = nullptr;
    FreeGlobalMem(&call);
}

TEST_F(Voice, ConfigurationDialogShowsAndStoresTheTwoChoices)
{
    struct Case {
        int config, duplex;
        int clickHigh, clickFull; // 1: click it
        int wantConfig, wantDuplex;
    } cases[] = {
        {1, 0, 1, 1, 3, 1}, // to high resolution and half duplex
        {3, 1, 0, 1, 3, 0}, // back to full duplex
        {3, 2, 0, 0, 3, 2}, // the devices' limit stays whatever the box says
    };
    for (const Case &c : cases) {
        VoiceConfig = c.config;
        VoiceDuplex = c.duplex;
        bool highShown = false, fullShown = false;
        DialogDriver driver({[&](HWND d) {
            if (!HasTitle(d, "Voice Configuration"))
                return false;
            highShown = IsDlgButtonChecked(d, IDC_VOICE_HIGH) == BST_CHECKED;
            fullShown = IsDlgButtonChecked(d, IDC_VOICE_FULL_DUPLEX) == BST_CHECKED;
            if (c.clickHigh)
                SendDlgItemMessageA(d, IDC_VOICE_HIGH, BM_CLICK, 0, 0);
            if (c.clickFull)
                SendDlgItemMessageA(d, IDC_VOICE_FULL_DUPLEX, BM_CLICK, 0, 0);
            DialogDriver::Press(d, IDOK);
            return true;
        }});
        DoVoiceConfigDialog(MainWindow);
        EXPECT_TRUE(driver.finished());
        EXPECT_EQ(c.config == 3, highShown);
        EXPECT_EQ((c.duplex & 1) == 0, fullShown);
        EXPECT_EQ(c.wantConfig, VoiceConfig);
        EXPECT_EQ(c.wantDuplex, VoiceDuplex);
        // OK writes the settings file, resolution and duplex among them.
        EXPECT_EQ(std::to_string(c.wantConfig), Ini("VOICE_CONFIG"));
        EXPECT_EQ(std::to_string(c.wantDuplex & 1), Ini("VOICE_DUPLEX"));
    }

    // Cancel changes nothing.
    VoiceConfig = 1;
    DeleteFileA(ini);
    DialogDriver cancel({[&](HWND d) {
        SendDlgItemMessageA(d, IDC_VOICE_HIGH, BM_CLICK, 0, 0);
        DialogDriver::Press(d, IDCANCEL);
        return true;
    }});
    DoVoiceConfigDialog(MainWindow);
    EXPECT_EQ(1, VoiceConfig);
    EXPECT_EQ("", Ini("VOICE_CONFIG"));
}

TEST_F(Voice, ConfigurationIsRefusedWhileTheUserSpeaks)
{
    VoiceSession *call = (VoiceSession *)AllocGlobalMem(sizeof(VoiceSession));
    call->capturing = 1;
    VoiceCall = call;
    std::string box;
    DialogDriver driver({[&](HWND d) {
        box = DialogDriver::BoxText(d);
        DialogDriver::Press(d, IDOK);
        return true;
    }});
    DoVoiceConfigDialog(MainWindow);
    EXPECT_EQ("Cannot configure voice compression while speaking.", box);
    VoiceCall = nullptr;
    FreeGlobalMem(&call);
}

TEST_F(Voice, SpeedNoticeIsSavedOffOnlyWhenTheBoxIsCleared)
{
    struct Case {
        bool clear;
        int button;
        const char *saved;
    } cases[] = {{true, IDOK, "2"}, {false, IDOK, ""}, {true, IDCANCEL, ""}};
    for (const Case &c : cases) {
        DeleteFileA(ini);
        VoiceSpeedMsg = 0;
        bool checkedAtStart = false;
        DialogDriver driver({[&](HWND d) {
            if (!HasTitle(d, "Voice Communication Information"))
                return false;
            checkedAtStart = IsDlgButtonChecked(d, IDC_VOICE_SPEED_SHOW) == BST_CHECKED;
            if (c.clear)
                CheckDlgButton(d, IDC_VOICE_SPEED_SHOW, BST_UNCHECKED);
            DialogDriver::Press(d, c.button);
            return true;
        }});
        ShowVoiceSpeedNotice(MainWindow);
        EXPECT_TRUE(checkedAtStart);
        EXPECT_EQ(2, VoiceSpeedMsg) << "shown once per run";
        EXPECT_EQ(c.saved, Ini("VOICE_SPEED_MSG"));
    }
}

TEST_F(Voice, RequestDialogNamesThePeerAndAnswersYesNoOrNothing)
{
    ConnectionRecord *a = AddConnection("ann", "a.example", htonl(0x0A000001));
    struct Case {
        int radio; // 0: neither, then Cancel
        int result;
    } cases[] = {{IDC_VOICE_REQ_YES, 1}, {IDC_VOICE_REQ_NO, 0}, {0, 0}};
    for (const Case &c : cases) {
        std::string shown;
        HWND listed = nullptr;
        bool stillOpen = false;
        DialogDriver driver({
            [&](HWND d) {
                if (!HasTitle(d, "Voice Request"))
                    return false;
                shown = DialogDriver::Text(d, IDC_VOICE_REQ_ADDRESS);
                listed = VoiceRequestList ? VoiceRequestList->dialog : nullptr;
                if (c.radio)
                    CheckRadioButton(d, IDC_VOICE_REQ_YES, IDC_VOICE_REQ_NO, c.radio);
                DialogDriver::Press(d, IDOK);
                return true;
            },
            [&](HWND d) {
                if (c.radio)
                    return true;
                // OK with neither choice leaves the dialog up.
                stillOpen = HasTitle(d, "Voice Request");
                DialogDriver::Press(d, IDCANCEL);
                return true;
            },
        });
        EXPECT_EQ(c.result, AskVoiceRequest(MainWindow, a));
        EXPECT_EQ("ann@a.example", shown);
        EXPECT_NE(nullptr, listed) << "the dialog is in the list the tick counts down";
        EXPECT_EQ(nullptr, VoiceRequestList) << "and leaves it";
        if (!c.radio) {
            EXPECT_TRUE(stillOpen);
        }
    }
}

TEST_F(Voice, TheTickDeclinesAnUnansweredRequest)
{
    ConnectionRecord *a = AddConnection("ann", "a.example", htonl(0x0A000001));
    int ticks = 0;
    DialogDriver driver({[&](HWND d) {
        if (!HasTitle(d, "Voice Request") || !VoiceRequestList)
            return false;
        // EndDialog hides the dialog at once.
        for (; ticks < 200 && IsWindowVisible(d); ticks++)
            CountDownRequestDialogs();
        return true;
    }});
    EXPECT_EQ(0, AskVoiceRequest(MainWindow, a));
    EXPECT_EQ(OTHER_REQUEST_TICKS, ticks);
}

namespace {

// The panel's owner: collects the notices.
std::vector<std::pair<UINT, LPARAM>> Notices;
LRESULT CALLBACK OwnerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg >= UM_VOICETALK && msg <= UM_VOICEHANGUP)
        Notices.push_back({msg, lParam});
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

void Pump()
{
    MSG m;
    for (int i = 0; i < 500 && PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE); i++)
        DispatchMessageA(&m);
}

// The registered panel classes and a window to own the panel.
HWND PanelOwnerWindow()
{
    RegisterVoiceClasses();
    RegisterOnce("VoiceTestOwner", OwnerProc, 0);
    return CreateWindowExA(0, "VoiceTestOwner", "", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr, nullptr,
                           AppInstance, nullptr);
}

void Click(HWND panel, int x, int y)
{
    SendMessageA(panel, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    SendMessageA(panel, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
    Pump();
}

} // namespace

TEST_F(Voice, PanelClicksBecomeNoticesToItsOwner)
{
    HWND owner = PanelOwnerWindow();
    HWND panel = OpenVoicePanel(owner, 127, 1, 0);
    ASSERT_NE(nullptr, panel);
    EXPECT_EQ(panel, VoicePanel);
    char title[64];
    GetWindowTextA(panel, title, sizeof(title));
    EXPECT_STREQ("Mirvak - Voice Connection", title);
    RECT client;
    GetClientRect(panel, &client);
    EXPECT_EQ(306, client.right);
    EXPECT_EQ(208, client.bottom);
    Notices.clear();

    Click(panel, 20, 30);   // talk: full duplex mutes
    Click(panel, 20, 30);   // and records again
    Click(panel, 20, 150);  // replay
    Click(panel, 20, 150);  // ignored while the light is on
    SendMessageA(panel, UM_VOICEREPLAYDONE, 0, 0);
    Click(panel, 20, 150);  // on again
    Click(panel, 200, 195); // resolution: to high
    Click(panel, 50, 195);  // duplex: to half
    Click(panel, 20, 30);   // half duplex talk is ignored while replaying
    SendMessageA(panel, UM_VOICEREPLAYDONE, 0, 0);
    Click(panel, 20, 30);   // and records after it
    Click(panel, 260, 20);  // hang-up pressed and released on it
    // Pressed on hang-up, released outside: nothing.
    SendMessageA(panel, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(260, 20));
    SendMessageA(panel, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(100, 150));
    SendMessageA(panel, WM_LBUTTONUP, 0, MAKELPARAM(100, 150));
    // The threshold knob dragged to the track's right end.
    SendMessageA(panel, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(100, 70));
    SendMessageA(panel, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(240, 70));
    SendMessageA(panel, WM_LBUTTONUP, 0, MAKELPARAM(240, 70));
    SendMessageA(panel, WM_CLOSE, 0, 0); // the close box hangs up
    Pump();

    const std::vector<std::pair<UINT, LPARAM>> expected = {
        {UM_VOICETALK, 1},      {UM_VOICETALK, 0},       {UM_VOICEREPLAY, 0},   {UM_VOICEREPLAY, 0},
        {UM_VOICERESOLUTION, 1}, {UM_VOICEDUPLEX, 1},    {UM_VOICETALK, 0},     {UM_VOICEHANGUP, 0},
        {UM_VOICETHRESHOLD, 33}, {UM_VOICETHRESHOLD, 125}, {UM_VOICEHANGUP, 0},
    };
    std::string got;
    for (const auto &n : Notices)
        got += std::to_string(n.first - WM_USER) + ":" + std::to_string(n.second) + " ";
    ASSERT_EQ(expected.size(), Notices.size()) << got;
    SCOPED_TRACE(got);
    for (size_t i = 0; i < expected.size(); i++) {
        EXPECT_EQ(expected[i].first, Notices[i].first) << i;
        EXPECT_EQ(expected[i].second, Notices[i].second) << i;
    }
    EXPECT_TRUE(IsWindow(panel)) << "the owner, not the close box, destroys the panel";
    CloseVoicePanel();
    EXPECT_FALSE(IsWindow(panel));
    EXPECT_EQ(nullptr, VoicePanel);
    DestroyWindow(owner);
}

TEST_F(Voice, APanelWithTheDevicesLimitIgnoresTheDuplexSwitch)
{
    HWND owner = PanelOwnerWindow();
    HWND panel = OpenVoicePanel(owner, 6, 3, 2);
    ASSERT_NE(nullptr, panel);
    Notices.clear();
    Click(panel, 50, 195);
    EXPECT_TRUE(Notices.empty());
    // Levels of any size go to the meters without harm.
    for (LPARAM level : {0, 64, 127, 256, -5})
        SendMessageA(panel, UM_VOICEINLEVEL, 0, level);
    SendMessageA(panel, UM_VOICEOUTLEVEL, 0, 300);
    UpdateWindow(panel);
    CloseVoicePanel();
    DestroyWindow(owner);
}

namespace {

// A call whose window runs the voice window's procedure but skips its
// creation (which wants sound devices): what follows is the call's own.
LRESULT CALLBACK FakeCallProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_CREATE)
        return 0;
    return VoiceWndProc(hwnd, msg, wParam, lParam);
}

VoiceSession *FakeCall(ConnectionRecord *connection, uint32_t state, uint32_t id)
{
    RegisterOnce("VoiceTestCall", FakeCallProc, 0);
    VoiceSession *s = (VoiceSession *)AllocGlobalMem(sizeof(VoiceSession));
    s->socket = INVALID_SOCKET;
    s->state = state;
    s->id = id;
    s->connection = connection;
    VoiceCall = s;
    s->window = CreateWindowExA(0, "VoiceTestCall", "", WS_OVERLAPPEDWINDOW, 0, 0, 10, 10, nullptr, nullptr,
                                GetModuleHandleA(nullptr), nullptr);
    return s;
}

} // namespace

TEST_F(Voice, AnUnansweredRequestEndsOnThe46thTick)
{
    ConnectionRecord *a = AddConnection("ann", "a.example", htonl(0x0A000001));
    VoiceSession *call = FakeCall(a, VOICE_STATE_REQUESTED, htonl(5));
    HWND window = call->window;
    for (int tick = 1; tick <= 45; tick++)
        SendMessageA(window, WM_TIMER, 1, 0);
    EXPECT_TRUE(IsWindow(window));
    EXPECT_EQ(call, VoiceCall);
    EXPECT_TRUE(Queue(a).empty());
    SendMessageA(window, WM_TIMER, 1, 0);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(nullptr, VoiceCall);
    // The peer's user may still be asked: the end tells its copy that the
    // caller gave up, so that a late Yes begins no call.
    EXPECT_EQ(Framed(Record(VendOf, htonl(5)).data(), VOICE_END_SIZE), Queue(a));
    EXPECT_EQ(1, Take(MainWindow, UM_RESTORETOPMOST));
}

TEST_F(Voice, TheCallEndsOnItsOwnPeersEndOrRefusalAndHangUpSendsTheEnd)
{
    ConnectionRecord *a = AddConnection("ann", "a.example", htonl(0x0A000001));
    ConnectionRecord *b = AddConnection("bob", "b.example", htonl(0x0A000002));

    // An end from another peer, or with another id, leaves the call alone.
    VoiceSession *call = FakeCall(a, VOICE_STATE_CONNECTED, htonl(9));
    Give(b, Record(VendOf, htonl(9)));
    Give(a, Record(VendOf, htonl(10)));
    EXPECT_EQ(call, VoiceCall);
    Give(a, Record(VendOf, htonl(9)));
    EXPECT_EQ(nullptr, VoiceCall);
    EXPECT_TRUE(Queue(a).empty());

    // Each refusal ends a waiting call.
    for (uint32_t reason : {17u, 18u, 19u, 25u}) {
        FakeCall(a, VOICE_STATE_REQUESTED, htonl(11));
        EXPECT_TRUE(HandleVoiceReply(a, true, htonl(11), reason)) << reason;
        EXPECT_EQ(nullptr, VoiceCall) << reason;
    }

    // The chat connection's close ends the call without an end record.
    FakeCall(a, VOICE_STATE_CONNECTED, htonl(12));
    EndVoiceOf(b);
    EXPECT_NE(nullptr, VoiceCall);
    EndVoiceOf(a);
    EXPECT_EQ(nullptr, VoiceCall);
    EXPECT_TRUE(Queue(a).empty());

    // Hanging up queues VEND with the call's id.
    call = FakeCall(a, VOICE_STATE_CONNECTED, htonl(13));
    SendMessageA(call->window, UM_VOICEHANGUP, 0, 0);
    EXPECT_EQ(nullptr, VoiceCall);
    EXPECT_EQ(Framed(Record(VendOf, htonl(13)).data(), VOICE_END_SIZE), Queue(a));
}

TEST_F(Voice, PanelSettingsAreStoredAtOnce)
{
    ConnectionRecord *a = AddConnection("ann", "a.example", htonl(0x0A000001));
    VoiceSession *call = FakeCall(a, VOICE_STATE_CONNECTED, htonl(21));
    HWND w = call->window;
    SendMessageA(w, UM_VOICETHRESHOLD, 0, 42);
    EXPECT_EQ(42, VoiceThreshold);
    EXPECT_EQ("42", Ini("VOICE_THRESHOLD"));
    SendMessageA(w, UM_VOICETHRESHOLD, 0, 500);
    EXPECT_EQ(127, VoiceThreshold);

    const struct {
        LPARAM lParam;
        int config;
    } resolutions[] = {{1, 3}, {7, 3}, {0, 1}};
    for (const auto &r : resolutions) {
        SendMessageA(w, UM_VOICERESOLUTION, 0, r.lParam);
        EXPECT_EQ(r.config, VoiceConfig) << r.lParam;
        EXPECT_EQ(std::to_string(r.config), Ini("VOICE_CONFIG"));
    }

    SendMessageA(w, UM_VOICEDUPLEX, 0, 1);
    EXPECT_EQ(1, VoiceDuplex);
    EXPECT_EQ("1", Ini("VOICE_DUPLEX"));
    // A device that cannot do both keeps its limit.
    VoiceDuplex = 2;
    WritePrivateProfileStringA("Mirvak", "VOICE_DUPLEX", "x", ini);
    SendMessageA(w, UM_VOICEDUPLEX, 0, 0);
    EXPECT_EQ(2, VoiceDuplex);
    EXPECT_EQ("x", Ini("VOICE_DUPLEX"));
    VoiceDuplex = 0;
    DestroyWindow(w);
    EXPECT_EQ(nullptr, VoiceCall);
}

TEST_F(Voice, TheCodecLibraryCodesAToneAndItsHeaderOpensAPeersDecoder)
{
    ConnectionRecord *a = AddConnection("ann", "a.example", htonl(0x0A000001));
    ConnectionRecord *b = AddConnection("bob", "b.example", htonl(0x0A000002));
    ASSERT_EQ(1, OpenLowResEncoder()) << "VDK32116.DLL beside the tests";

    // Our header, as the peer gets it.
    SendLowResHeader(a);
    std::vector<uint8_t> q = Queue(a);
    ASSERT_GE(q.size(), 2u + 10);
    const uint8_t *vxhd = q.data() + 2;
    const uint8_t *blob;
    uint16_t n;
    ASSERT_TRUE(ParseLowResHeader(vxhd, q.size() - 2, &blob, &n));
    EXPECT_EQ(n, blob[4] | blob[5] << 8) << "the blob carries its own length at its offset 4";

    // A whole packet's worth of samples (20 frames of 160 bits: 429 / 21)
    // codes into at most a packet.
    std::vector<uint8_t> samples(20 * 160 * 2);
    for (size_t i = 0; i < samples.size() / 2; i++) {
        int16_t v = int16_t(10000 * ((i / 9) % 2 ? 1 : -1));
        samples[i * 2] = uint8_t(v & 0xFF);
        samples[i * 2 + 1] = uint8_t(uint16_t(v) >> 8);
    }
    uint16_t coded = 0;
    uint8_t *frames = LowResEncode(samples.data(), (uint32_t)samples.size(), &coded);
    ASSERT_NE(nullptr, frames);
    EXPECT_GT(coded, 0);
    EXPECT_LE(coded, 429);

    // Our own header opens a decoder here too, which turns the frames
    // back into as many samples.
    VoiceSession *call = FakeCall(b, VOICE_STATE_CONNECTED, htonl(3));
    HandleLowResHeader(b, vxhd, (uint32_t)(q.size() - 2));
    uint8_t vhak[8];
    BuildLowResAck(vhak, sizeof(vhak));
    EXPECT_EQ(Framed(vhak, sizeof(vhak)), Queue(b)) << "the decoder opened and VHAK went back";
    uint16_t decoded = 0;
    uint8_t *pcm = LowResDecode(frames, coded, &decoded);
    ASSERT_NE(nullptr, pcm);
    EXPECT_EQ(samples.size(), decoded);
    FreeGlobalMem(&pcm);
    FreeGlobalMem(&frames);

    // A damaged header opens nothing and is not acknowledged; a header
    // from another peer is not the call's.
    b->sendUsed = 0;
    std::vector<uint8_t> bad(vxhd, vxhd + (q.size() - 2));
    bad[10] ^= 0xFF;
    HandleLowResHeader(b, bad.data(), (uint32_t)bad.size());
    EXPECT_TRUE(Queue(b).empty());
    HandleLowResHeader(a, vxhd, (uint32_t)(q.size() - 2));
    EXPECT_EQ(q, Queue(a)) << "no VHAK to a peer outside the call";
    DestroyWindow(call->window); // closes the encoder and the decoder
    EXPECT_EQ(nullptr, VoiceCall);
    uint16_t none = 1;
    EXPECT_EQ(nullptr, LowResDecode(vxhd, 10, &none));
    EXPECT_EQ(0, none);
}

TEST_F(Voice, AChangeOfCodingQueuesThePacketBegunInTheOther)
{
    ConnectionRecord *a = AddConnection("ann", "a.example", htonl(0x0A000001));
    ASSERT_EQ(1, OpenLowResEncoder()) << "VDK32116.DLL beside the tests";
    VoiceSession *call = FakeCall(a, VOICE_STATE_CONNECTED, htonl(21));
    call->send.data = (uint8_t *)AllocGlobalMem(VOICE_SEND_QUEUE_BYTES);
    call->send.capacity = VOICE_SEND_QUEUE_BYTES;
    ResetVoiceEngine();

    // Five GSM frames wait in a packet (at 11025 Hz a capture buffer leaves
    // such a rest), then the peer's acknowledgement switches the coding.
    uint8_t frame[GSM_FRAME_BYTES];
    std::memset(frame, 0xD5, sizeof(frame));
    BeginPacket(&VoicePacket, VOICE_FLAG_GSM, &VoiceSequence);
    for (int i = 0; i < 5; i++)
        AppendPayload(&VoicePacket, frame, sizeof(frame), VOICE_PAYLOAD_MAX);
    // Enough speech for several low-resolution packets, whatever the
    // codec's frames.
    std::vector<uint8_t> samples(200000);
    for (size_t i = 0; i < samples.size() / 2; i++) {
        int16_t v = int16_t(8000 * ((i / 7) % 2 ? 1 : -1));
        samples[i * 2] = uint8_t(v & 0xFF);
        samples[i * 2 + 1] = uint8_t(uint16_t(v) >> 8);
    }
    PacketizeLowResFrames(samples.data(), (uint32_t)samples.size());

    ASSERT_GE(call->send.queued, 2u * VOICE_PACKET_SIZE);
    VoicePacketView first;
    ASSERT_TRUE(ParseVoicePacket(call->send.data, VOICE_PACKET_SIZE, &first));
    EXPECT_EQ(uint32_t(VOICE_FLAG_GSM), first.flags);
    EXPECT_EQ(5 * GSM_FRAME_BYTES, first.payloadLength) << "the GSM frames went out alone";
    for (uint32_t at = VOICE_PACKET_SIZE; at < call->send.queued; at += VOICE_PACKET_SIZE) {
        VoicePacketView v;
        ASSERT_TRUE(ParseVoicePacket(call->send.data + at, VOICE_PACKET_SIZE, &v));
        EXPECT_EQ(uint32_t(VOICE_FLAG_LOWRES), v.flags) << "datagram at " << at;
        EXPECT_EQ(first.sequence + at / VOICE_PACKET_SIZE, v.sequence);
    }
    DestroyWindow(call->window);
    EXPECT_EQ(nullptr, VoiceCall);
}

TEST_F(Voice, StoppingCaptureReleasesTheInputEvenWhenItsResetFails)
{
    ConnectionRecord *a = AddConnection("ann", "a.example", htonl(0x0A000001));
    VoiceSession *call = FakeCall(a, VOICE_STATE_CONNECTED, htonl(22));
    call->send.data = (uint8_t *)AllocGlobalMem(VOICE_SEND_QUEUE_BYTES);
    call->send.capacity = VOICE_SEND_QUEUE_BYTES;
    ResetVoiceEngine();
    // A device handle the system no longer knows: its reset fails.
    call->capturing = 1;
    call->waveIn = (HWAVEIN)(INT_PTR)0xDEAD;
    StopCapture(false);
    EXPECT_EQ(0u, call->capturing);
    EXPECT_EQ(nullptr, call->waveIn) << "the input is let go, so a later call can open it";
    // The talk spurt still ends with its empty last packet.
    ASSERT_EQ(uint32_t(VOICE_PACKET_SIZE), call->send.queued);
    VoicePacketView last;
    ASSERT_TRUE(ParseVoicePacket(call->send.data, VOICE_PACKET_SIZE, &last));
    EXPECT_EQ(uint32_t(VOICE_FLAG_LAST), last.flags);
    DestroyWindow(call->window);
    EXPECT_EQ(nullptr, VoiceCall);
}

namespace {

// A call with its send queue, as the voice window's creation leaves it.
VoiceSession *CallWithQueue(ConnectionRecord *connection, uint32_t id)
{
    VoiceSession *call = FakeCall(connection, VOICE_STATE_CONNECTED, id);
    call->send.data = (uint8_t *)AllocGlobalMem(VOICE_SEND_QUEUE_BYTES);
    call->send.capacity = VOICE_SEND_QUEUE_BYTES;
    ResetVoiceEngine();
    return call;
}

// Runs the device notices waiting for the call's window (and nothing
// else: the call has no socket to send on).
void TakeCaptureNotices(HWND window)
{
    MSG m;
    for (int i = 0; i < 50 && PeekMessageA(&m, window, MM_WIM_DATA, MM_WIM_DATA, PM_REMOVE); i++)
        DispatchMessageA(&m);
}

std::vector<uint8_t> Tone16(size_t bytes)
{
    std::vector<uint8_t> samples(bytes);
    for (size_t i = 0; i < samples.size() / 2; i++) {
        int16_t v = int16_t(9000 * ((i / 11) % 2 ? 1 : -1));
        samples[i * 2] = uint8_t(v & 0xFF);
        samples[i * 2 + 1] = uint8_t(uint16_t(v) >> 8);
    }
    return samples;
}

} // namespace

TEST_F(Voice, AHeaderThatDoesNotOpenLeavesTheCallTheDecoderItHas)
{
    ConnectionRecord *b = AddConnection("bob", "b.example", htonl(0x0A000002));
    ASSERT_EQ(1, OpenLowResEncoder()) << "VDK32116.DLL beside the tests";
    SendLowResHeader(b);
    const std::vector<uint8_t> queued = Queue(b);
    ASSERT_GT(queued.size(), 2u);
    const std::vector<uint8_t> vxhd(queued.begin() + 2, queued.end());
    b->sendUsed = 0;
    std::vector<uint8_t> samples = Tone16(20 * 160 * 2);
    uint16_t coded = 0;
    uint8_t *frames = LowResEncode(samples.data(), (uint32_t)samples.size(), &coded);
    ASSERT_NE(nullptr, frames);
    auto plays = [&] {
        uint16_t decoded = 0;
        uint8_t *pcm = LowResDecode(frames, coded, &decoded);
        bool whole = pcm != nullptr && decoded == samples.size();
        if (pcm)
            FreeGlobalMem(&pcm);
        return whole;
    };
    uint8_t vhak[8];
    BuildLowResAck(vhak, sizeof(vhak));

    VoiceSession *call = FakeCall(b, VOICE_STATE_CONNECTED, htonl(4));
    HandleLowResHeader(b, vxhd.data(), (uint32_t)vxhd.size());
    EXPECT_EQ(Framed(vhak, sizeof(vhak)), Queue(b));
    EXPECT_TRUE(plays());
    // A second header that does not open: no VHAK, and the peer's frames
    // still play with the decoder the call had.
    b->sendUsed = 0;
    std::vector<uint8_t> bad = vxhd;
    bad[10] ^= 0xFF;
    HandleLowResHeader(b, bad.data(), (uint32_t)bad.size());
    EXPECT_TRUE(Queue(b).empty());
    EXPECT_TRUE(plays()) << "the working decoder was closed for a header that did not open";
    // Good headers open their decoders before the working one is closed:
    // the call plays on with each new one.
    for (int i = 0; i < 3; i++) {
        b->sendUsed = 0;
        HandleLowResHeader(b, vxhd.data(), (uint32_t)vxhd.size());
        EXPECT_EQ(Framed(vhak, sizeof(vhak)), Queue(b)) << i;
        EXPECT_TRUE(plays()) << i;
    }
    DestroyWindow(call->window); // closes the encoder and the decoder
    EXPECT_FALSE(plays());
    FreeGlobalMem(&frames);
}

TEST_F(Voice, ALowResolutionSpurtEndsWithAllOfItsSpeech)
{
    WaveInStandIn device;
    ASSERT_EQ(7u, device.patched());
    const WAVEFORMATEX saved = VoiceInputFormat;
    VoiceInputFormat = {WAVE_FORMAT_PCM, 1, 8000, 16000, 2, 16, 0};
    ConnectionRecord *a = AddConnection("ann", "a.example", htonl(0x0A000001));
    ASSERT_EQ(1, OpenLowResEncoder()) << "VDK32116.DLL beside the tests";
    VoiceSession *call = CallWithQueue(a, htonl(24));
    LowResHeaderAcked = 1;
    const std::vector<uint8_t> speech = Tone16(VOICE_BUFFER_BYTES);
    // A capture buffer holds 26 frames of 160 samples; a datagram carries
    // 20 of them.
    const uint32_t frameBytes = 20, framesPerBuffer = VOICE_BUFFER_BYTES / 2 / 160;
    // Spurts of one, two and again one buffer: the rest of each (6, 12
    // and 6 frames) ends it, and the next spurt starts without it.
    for (uint32_t buffers : {1u, 2u, 1u}) {
        SCOPED_TRACE(buffers);
        call->send.queued = 0;
        ASSERT_EQ(1, StartCapture(call->window));
        for (uint32_t i = 0; i < buffers; i++) {
            ASSERT_TRUE(device.Record(speech.data(), speech.size()));
            TakeCaptureNotices(call->window);
        }
        const uint32_t whole = buffers * framesPerBuffer / 20;
        ASSERT_EQ(whole * VOICE_PACKET_SIZE, call->send.queued) << "a datagram's worth goes at once";
        StopCapture(false);
        ASSERT_EQ((whole + 1) * VOICE_PACKET_SIZE, call->send.queued);
        for (uint32_t p = 0; p <= whole; p++) {
            VoicePacketView v;
            ASSERT_TRUE(ParseVoicePacket(call->send.data + p * VOICE_PACKET_SIZE, VOICE_PACKET_SIZE, &v));
            if (p < whole) {
                EXPECT_EQ(uint32_t(VOICE_FLAG_LOWRES), v.flags) << p;
                EXPECT_EQ(20 * frameBytes, v.payloadLength) << p;
                continue;
            }
            // The rest of the spurt is in the packet that ends it.
            EXPECT_EQ(uint32_t(VOICE_FLAG_LOWRES | VOICE_FLAG_LAST), v.flags);
            EXPECT_EQ((buffers * framesPerBuffer - whole * 20) * frameBytes, v.payloadLength);
        }
        EXPECT_FALSE(device.open);
    }
    LowResHeaderAcked = 0;
    DestroyWindow(call->window);
    EXPECT_EQ(nullptr, VoiceCall);
    VoiceInputFormat = saved;
}

TEST_F(Voice, AnInputThatCannotBeClosedIsClosedOnceItGivesItsBuffersBack)
{
    WaveInStandIn device;
    ASSERT_EQ(7u, device.patched());
    ConnectionRecord *a = AddConnection("ann", "a.example", htonl(0x0A000001));
    VoiceSession *call = CallWithQueue(a, htonl(25));

    ASSERT_EQ(1, StartCapture(call->window));
    ASSERT_TRUE(device.open);
    EXPECT_EQ(3u, device.queued.size());
    // The reset fails: the device keeps its buffers and cannot be closed.
    device.resetFailures = 1;
    StopCapture(false);
    EXPECT_EQ(0u, call->capturing);
    EXPECT_EQ(nullptr, call->waveIn);
    EXPECT_TRUE(device.open);
    // It gives them back: the close is tried again.
    device.ReturnBuffers();
    TakeCaptureNotices(call->window);
    EXPECT_FALSE(device.open) << "the input was forgotten, open";
    EXPECT_EQ(1, device.closes);

    // Stuck once more, and the buffers do not come back by themselves: the
    // next talk resets and closes the input before it opens it.
    ASSERT_EQ(1, StartCapture(call->window));
    device.resetFailures = 1;
    StopCapture(false);
    EXPECT_TRUE(device.open);
    ASSERT_EQ(1, StartCapture(call->window)) << "the input opens again";
    EXPECT_EQ(2, device.closes);
    EXPECT_EQ(3, device.opens);

    // A device that will not let go even then is not opened a second time;
    // it is closed when it gives its buffers back.
    device.resetFailures = 2;
    StopCapture(false);
    EXPECT_EQ(0, StartCapture(call->window));
    EXPECT_EQ(0u, call->capturing);
    EXPECT_EQ(3, device.opens);
    device.ReturnBuffers();
    TakeCaptureNotices(call->window);
    EXPECT_FALSE(device.open);
    EXPECT_EQ(3, device.closes);
    ASSERT_EQ(1, StartCapture(call->window));
    StopCapture(false);
    EXPECT_FALSE(device.open);

    DestroyWindow(call->window);
    EXPECT_EQ(nullptr, VoiceCall);
}
