// Web cruise in-process: what the leader queues for its peers, the send
// room rule, and the follower's answers to WEBN records with and without
// the Cruise Request dialog.  In the Cruise tests no browser runs (DDE is
// not initialised), so reaching one always fails at once; in the
// CruiseWithBrowser tests the browser is one in this process, which the
// test keeps starting or brings up.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

#include "base/request_lists.h"
#include "browser/browser.h"
#include "browser/browser_res.h"
#include "browser/core/cruise_core.h"
#include "browser/cruise.h"
#include "browser/dde_control.h"
#include "chat/core/cmdport.h"
#include "chat/core/nack_reasons.h"
#include "desktop_lock.h"
#include "dialog_driver.h"
#include "fake_browser.h"
#include "shell/tick.h"
#include "stream_fixture.h"

using namespace stream_test;

namespace {

std::vector<uint8_t> Web(uint32_t id, const char *url)
{
    uint8_t out[WEBN_RECORD_SIZE];
    BuildWebRecord(id, url, out);
    return std::vector<uint8_t>(out, out + sizeof(out));
}

std::vector<uint8_t> NoWeb(uint32_t id)
{
    uint8_t out[NOWB_RECORD_SIZE];
    BuildNoWebRecord(id, out);
    return std::vector<uint8_t>(out, out + sizeof(out));
}

std::vector<uint8_t> Reply(bool nack, uint32_t id, uint32_t value)
{
    uint8_t out[NACK_REPLY_SIZE];
    if (nack)
        BuildNackReply(out, id, value);
    else
        BuildPortReply(out, id, (uint16_t)value);
    return Framed(out, nack ? NACK_REPLY_SIZE : PORT_REPLY_SIZE);
}

class Cruise : public StreamWorld {
    // The Cruise Request dialogs take the activation: a test of another
    // process that drags with the mouse meanwhile would lose its drag.
    DesktopInputLock desktopLock;

protected:
    void SetUp() override
    {
        StreamWorld::SetUp();
        ResetCruise();
        CruiseRequestMode = 1;
        DdeInstance = 0;
    }
    void TearDown() override
    {
        ResetCruise();
        StreamWorld::TearDown();
    }
    static void ResetCruise()
    {
        CruiseRole = CRUISE_ROLE_NONE;
        CruiseState = 0;
        CruiseLeader = nullptr;
        CruiseId = 0;
        CruiseWaitTicks = 0;
        BrowserWaitFollower = BrowserWaitLeader = 0;
    }
    static void Clear(ConnectionRecord *r) { r->sendUsed = 0; }
    BOOL Receive(ConnectionRecord *r, const std::vector<uint8_t> &record)
    {
        return Dispatch(r, record.data(), record.size());
    }
};

TEST_F(Cruise, RequestGoesToEveryConnectedPeerAndEachRestartTakesAFreshId)
{
    ConnectionRecord *ann = AddConnection("ann", "a.example", htonl(0x0A000001));
    ConnectionRecord *setting = AddConnection("sal", "s.example", htonl(0x0A000002), 3005, 8);
    ConnectionRecord *bob = AddConnection("bob", "b.example", htonl(0x0A000003));

    RelayCruiseUrl(MainWindow, nullptr);
    const uint32_t first = CruiseId;
    EXPECT_EQ(CRUISE_REQUESTED, CruiseState);
    EXPECT_EQ(Framed(Web(first, "").data(), WEBN_RECORD_SIZE), Queue(ann));
    EXPECT_EQ(Framed(Web(first, "").data(), WEBN_RECORD_SIZE), Queue(bob));
    EXPECT_TRUE(Queue(setting).empty()) << "a connection still being set up has no stream yet";
    EXPECT_EQ(CRUISE_MARK_ASKED, ann->cruise);
    EXPECT_EQ(CRUISE_MARK_NONE, setting->cruise);

    // Stopped and started again: a new request with a new id.
    CruiseRole = CRUISE_ROLE_LEADER;
    StopCruise(MainWindow);
    EXPECT_EQ(CRUISE_IDLE, CruiseState);
    EXPECT_EQ(CRUISE_ROLE_NONE, CruiseRole);
    Clear(ann);
    RelayCruiseUrl(MainWindow, nullptr);
    EXPECT_NE(first, CruiseId);
    EXPECT_EQ(Framed(Web(CruiseId, "").data(), WEBN_RECORD_SIZE), Queue(ann));
}

TEST_F(Cruise, PagesGoOnlyToPeersThatFollow)
{
    ConnectionRecord *ann = AddConnection("ann", "a.example", htonl(0x0A000001));
    ConnectionRecord *bob = AddConnection("bob", "b.example", htonl(0x0A000002));
    RelayCruiseUrl(MainWindow, nullptr);
    Clear(ann);
    Clear(bob);
    ann->cruise = CRUISE_MARK_FOLLOWS;
    RelayCruiseUrl(MainWindow, "http://example.com/a.htm");
    EXPECT_EQ(Framed(Web(CruiseId, "http://example.com/a.htm").data(), WEBN_RECORD_SIZE), Queue(ann));
    EXPECT_TRUE(Queue(bob).empty());
}

TEST_F(Cruise, RecordsAreDroppedWhenTheQueueLacksRoom)
{
    struct Case {
        bool noWeb;
        uint32_t used;
        bool queued;
    } cases[] = {
        {false, SEND_QUEUE_CAPACITY - 271, true},
        {false, SEND_QUEUE_CAPACITY - 270, false},
        {true, SEND_QUEUE_CAPACITY - 11, true},
        {true, SEND_QUEUE_CAPACITY - 10, false},
    };
    ConnectionRecord *ann = AddConnection("ann", "a.example", htonl(0x0A000001));
    for (const Case &c : cases) {
        ann->sendUsed = c.used;
        if (c.noWeb)
            SendNoWebRecord(ann);
        else
            SendWebRecord(ann, "http://example.com/");
        EXPECT_EQ(c.queued, ann->sendUsed != c.used) << c.noWeb << " " << c.used;
    }
}

// WEBN records answered without asking the user.
TEST_F(Cruise, FollowerAnswersWithoutTheDialogByRoleAndSender)
{
    const uint32_t id = htonl(0x55667788);
    struct Case {
        const char *what;
        uint32_t role;
        bool fromLeader;
        const char *url;
        int mode;
        std::vector<uint8_t> expected;
    } cases[] = {
        {"page while not cruising", CRUISE_ROLE_NONE, false, "http://example.com/", 1,
         Reply(true, id, NACK_CRUISE_DECLINED)},
        {"request refused by setting", CRUISE_ROLE_NONE, false, "", 2, Reply(true, id, NACK_CRUISE_DECLINED)},
        {"page from another peer", CRUISE_ROLE_FOLLOWER, false, "http://example.com/", 1,
         Reply(true, id, NACK_CRUISE_FOLLOWING)},
        {"request while leading", CRUISE_ROLE_LEADER, false, "", 1, Reply(true, id, NACK_CRUISE_FOLLOWING)},
        {"leader's repeated request", CRUISE_ROLE_FOLLOWER, true, "", 1, Reply(false, 0x0BADF00D, 0)},
        {"leader's page", CRUISE_ROLE_FOLLOWER, true, "http://example.com/", 1, {}},
        {"leader's hostile page", CRUISE_ROLE_FOLLOWER, true, "file:///c:/windows/win.ini", 1, {}},
    };
    ConnectionRecord *leader = AddConnection("lee", "l.example", htonl(0x0A000001));
    ConnectionRecord *other = AddConnection("oto", "o.example", htonl(0x0A000002));
    for (const Case &c : cases) {
        CruiseRole = c.role;
        CruiseLeader = leader;
        CruiseId = 0x0BADF00D;
        CruiseRequestMode = c.mode;
        ConnectionRecord *from = c.fromLeader ? leader : other;
        Clear(from);
        EXPECT_TRUE(Receive(from, Web(id, c.url))) << c.what;
        EXPECT_EQ(c.expected, Queue(from)) << c.what;
        EXPECT_EQ(nullptr, CruiseRequestList) << c.what;
    }
}

TEST_F(Cruise, AnotherRequestWhileTheDialogIsUpIsRefused)
{
    ConnectionRecord *ann = AddConnection("ann", "a.example", htonl(0x0A000001));
    PendingDialog *entry = AddPendingDialog(&CruiseRequestList, PENDING_OTHER, 90, ann, INVALID_SOCKET);
    ASSERT_NE(nullptr, entry);
    EXPECT_TRUE(Receive(ann, Web(7, "")));
    RemovePendingDialog(&CruiseRequestList, &entry);
    EXPECT_EQ(Reply(true, 7, NACK_CRUISE_DECLINED), Queue(ann));
}

TEST_F(Cruise, DialogAnswersDecideTheReply)
{
    struct Case {
        int radio;
        std::vector<uint8_t> expected;
    } cases[] = {
        // Without a browser the yes cannot be kept: the leader hears 10.
        {IDC_CRUISE_YES, Reply(true, 9, NACK_CRUISE_NO_BROWSER)},
        {IDC_CRUISE_NO, Reply(true, 9, NACK_CRUISE_DECLINED)},
    };
    ConnectionRecord *ann = AddConnection("ann", "a.example", htonl(0x0A000001));
    for (const Case &c : cases) {
        Clear(ann);
        ScopedAnswer answer(c.radio, IDOK);
        EXPECT_TRUE(Receive(ann, Web(9, "")));
        EXPECT_EQ(1, answer.seen());
        EXPECT_EQ(c.expected, Queue(ann)) << c.radio;
        EXPECT_EQ(nullptr, CruiseLeader) << "a refused cruise leaves nothing pointing at the peer";
        EXPECT_EQ(CRUISE_ROLE_NONE, CruiseRole);
        EXPECT_EQ(nullptr, CruiseRequestList);
    }
}

ConnectionRecord *NoWebTarget;

void CALLBACK SendNoWebDuringDialog(HWND, UINT, UINT_PTR timer, DWORD)
{
    if (!CruiseRequestList || !CruiseRequestList->dialog)
        return;
    KillTimer(nullptr, timer);
    uint8_t nowb[NOWB_RECORD_SIZE];
    BuildNoWebRecord(21, nowb);
    DispatchInbandRecord(NoWebTarget->window, NoWebTarget, nowb, sizeof(nowb));
}

TEST_F(Cruise, LeadersNoWebClosesTheOpenDialogAsDeclined)
{
    NoWebTarget = AddConnection("ann", "a.example", htonl(0x0A000001));
    UINT_PTR timer = SetTimer(nullptr, 0, 30, SendNoWebDuringDialog);
    EXPECT_TRUE(Receive(NoWebTarget, Web(21, "")));
    KillTimer(nullptr, timer);
    EXPECT_EQ(Reply(true, 21, NACK_CRUISE_DECLINED), Queue(NoWebTarget));
    EXPECT_EQ(nullptr, CruiseRequestList);
}

TEST_F(Cruise, TruncatedOrUnterminatedRecordsAreSafe)
{
    ConnectionRecord *ann = AddConnection("ann", "a.example", htonl(0x0A000001));
    CruiseRole = CRUISE_ROLE_FOLLOWER;
    CruiseLeader = ann;
    // A URL field without any NUL: taken cut to the field, never read past.
    std::vector<uint8_t> full = Web(3, "");
    std::fill(full.begin() + 8, full.end(), 'A');
    EXPECT_TRUE(Receive(ann, full));
    // Shorter than a WEBN: ignored, no reply.
    std::vector<uint8_t> shorter(full.begin(), full.begin() + 20);
    EXPECT_TRUE(HandleCruiseRecord(ann, shorter.data(), (uint32_t)shorter.size()));
    EXPECT_TRUE(Queue(ann).empty());
}

int StopCommands;

LRESULT CALLBACK CountStopCommands(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_COMMAND && LOWORD(wParam) == 62)
        StopCommands++;
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// The main tick counts the wait for followers: the 91st second finds 90
// and stops the cruise through the Stop Cruising command.
TEST_F(Cruise, RequestNobodyAnswersIsStoppedAfterNinetySeconds)
{
    AddConnection("ann", "a.example", htonl(0x0A000001));
    SetWindowLongPtrA(MainWindow, GWLP_WNDPROC, (LONG_PTR)CountStopCommands);
    StopCommands = 0;
    RelayCruiseUrl(MainWindow, nullptr);
    CruiseRole = CRUISE_ROLE_LEADER;
    for (int second = 0; second < 90; second++)
        MainOnTimer(MainWindow, 1);
    EXPECT_EQ(0, StopCommands);
    EXPECT_EQ(90, CruiseWaitTicks);
    MainOnTimer(MainWindow, 1);
    EXPECT_EQ(1, StopCommands);
    // An accepted cruise is no longer waiting: the tick leaves it alone.
    CruiseState = CRUISE_ACTIVE;
    CruiseWaitTicks = 0;
    for (int second = 0; second < 100; second++)
        MainOnTimer(MainWindow, 1);
    EXPECT_EQ(1, StopCommands);
    SetWindowLongPtrA(MainWindow, GWLP_WNDPROC, (LONG_PTR)DefWindowProcA);
    DrainAll();
}

TEST_F(Cruise, GoneConnectionIsReported)
{
    ConnectionRecord *ann = AddConnection("ann", "a.example", htonl(0x0A000001));
    Unlink(ann);
    std::vector<uint8_t> web = Web(3, "");
    EXPECT_FALSE(HandleCruiseRecord(ann, web.data(), (uint32_t)web.size()));
    EXPECT_TRUE(Queue(ann).empty());
}

TEST_F(Cruise, ALeaderThatHangsUpLeavesNoPointerBehindWhateverTheRole)
{
    // A follower still waiting for its browser has no role yet, but holds
    // its leader.
    ConnectionRecord *ann = AddConnection("ann", "a.example", htonl(0x0A000001));
    CruiseLeader = ann;
    CruiseRole = CRUISE_ROLE_NONE;
    DropConnection(ann);
    EXPECT_EQ(nullptr, CruiseLeader);
}

// A follower whose browser was started but never answers: what an accepted
// request leaves while the tick waits for it.
void WaitForFollowersBrowser(ConnectionRecord *leader, uint32_t id)
{
    CruiseLeader = leader;
    CruiseId = id;
    CruiseState = CRUISE_ACTIVE;
    BrowserStartPurpose = 1;
    lstrcpyA(Settings->PendingUrl, "http://maker.test/ccentral.htm");
    BrowserWaitFollower = 30;
}

TEST_F(Cruise, AFollowersBrowserWaitThatRunsOutEndsThatCruise)
{
    ConnectionRecord *ann = AddConnection("ann", "a.example", htonl(0x0A000001));
    WaitForFollowersBrowser(ann, htonl(31));
    for (int second = 0; second < 29; second++)
        MainOnTimer(MainWindow, 1);
    EXPECT_TRUE(Queue(ann).empty());
    MainOnTimer(MainWindow, 1);
    EXPECT_EQ(Reply(true, htonl(31), NACK_CRUISE_NO_BROWSER), Queue(ann));
    EXPECT_EQ(nullptr, CruiseLeader);
    EXPECT_EQ(CRUISE_IDLE, CruiseState);
    EXPECT_EQ(0, BrowserStartPurpose);
    EXPECT_STREQ("", Settings->PendingUrl);
    EXPECT_EQ(0, BrowserWaitFollower);

    // The next request, from that leader too, is asked like any other.
    Clear(ann);
    ScopedAnswer answer(IDC_CRUISE_NO, IDOK);
    EXPECT_TRUE(Receive(ann, Web(32, "")));
    EXPECT_EQ(1, answer.seen());
    EXPECT_EQ(Reply(true, 32, NACK_CRUISE_DECLINED), Queue(ann));
    DrainAll();
}

TEST_F(Cruise, AWaitForTheFollowersBrowserEndsWithItsCruise)
{
    // The leader hangs up meanwhile: nothing is waited for, and no tick
    // starts a cruise without a leader.
    ConnectionRecord *ann = AddConnection("ann", "a.example", htonl(0x0A000001));
    WaitForFollowersBrowser(ann, htonl(41));
    MainOnTimer(MainWindow, 1);
    DropConnection(ann);
    MainOnTimer(MainWindow, 1);
    EXPECT_EQ(0, BrowserWaitFollower);
    EXPECT_EQ(CRUISE_IDLE, CruiseState);
    EXPECT_EQ(0, BrowserStartPurpose);
    EXPECT_STREQ("", Settings->PendingUrl);
    EXPECT_EQ(CRUISE_ROLE_NONE, CruiseRole);

    // The user stops cruising meanwhile: the wait ends with it, the
    // follower's as well as a leader's whose cruise has not begun yet.
    ConnectionRecord *ben = AddConnection("ben", "b.example", htonl(0x0A000002));
    WaitForFollowersBrowser(ben, htonl(42));
    StopCruise(MainWindow);
    EXPECT_EQ(0, BrowserWaitFollower);
    EXPECT_EQ(0, BrowserStartPurpose);
    EXPECT_STREQ("", Settings->PendingUrl);
    BrowserStartPurpose = 1;
    BrowserWaitLeader = 30;
    StopCruise(MainWindow);
    EXPECT_EQ(0, BrowserWaitLeader);
    DrainAll();
}

// One browser is started at a time: a start for a cruise or display mode
// takes over a wait that runs, and the start it displaces ends as failed at
// once; a page of the user's waits with whatever start runs.
TEST_F(Cruise, AStartThatTakesTheBrowserOverEndsTheOneItDisplaces)
{
    ConnectionRecord *ann = AddConnection("ann", "a.example", htonl(0x0A000001));
    WaitForFollowersBrowser(ann, htonl(51));
    // A page of the user's does not displace the cruise's start.
    EXPECT_FALSE(TakeOverBrowserWait(0));
    EXPECT_TRUE(Queue(ann).empty());
    EXPECT_EQ(ann, CruiseLeader);
    EXPECT_EQ(1, BrowserStartPurpose);
    EXPECT_STREQ("http://maker.test/ccentral.htm", Settings->PendingUrl);

    // Display mode does: the leader hears at once that this copy will not
    // follow, and the browser on its way is waited for still.
    EXPECT_TRUE(TakeOverBrowserWait(2));
    EXPECT_EQ(Reply(true, htonl(51), NACK_CRUISE_NO_BROWSER), Queue(ann));
    EXPECT_EQ(nullptr, CruiseLeader);
    EXPECT_EQ(CRUISE_IDLE, CruiseState);
    EXPECT_EQ(0, BrowserStartPurpose);
    EXPECT_STREQ("", Settings->PendingUrl);
    EXPECT_NE(0, BrowserWaitFollower);

    // A cruise's start over a page of the user's keeps nothing stuck: the
    // page's wait becomes the cruise's.
    Clear(ann);
    CruiseState = CRUISE_IDLE;
    BrowserStartPurpose = 0;
    lstrcpyA(Settings->PendingUrl, "http://maker.test/wpsearch.htm");
    EXPECT_TRUE(TakeOverBrowserWait(1));
    EXPECT_STREQ("", Settings->PendingUrl);
    EXPECT_TRUE(Queue(ann).empty());
    // The user stops that cruise: the page waiting with it waits on alone
    // for the browser on its way.
    BrowserStartPurpose = 1;
    CancelBrowserWait(1);
    EXPECT_NE(0, BrowserWaitFollower);
    EXPECT_EQ(0, BrowserStartPurpose);
    EXPECT_STREQ("http://maker.test/wpsearch.htm", Settings->PendingUrl);
    CancelBrowserWait(0);
    EXPECT_EQ(0, BrowserWaitFollower);
    DrainAll();
}

// The last tick of the leader's wait first makes its attempt; only when that
// fails is the wait given up, and then wholly.
TEST_F(Cruise, TheLeadersLastTickCancelsOnlyAfterItsLastAttempt)
{
    BrowserStartPurpose = 1;
    lstrcpyA(Settings->PendingUrl, "http://maker.test/ccentral.htm");
    BrowserWaitLeader = 2;
    MainOnTimer(MainWindow, 1);
    EXPECT_EQ(1, BrowserWaitLeader);
    EXPECT_EQ(1, BrowserStartPurpose);
    MainOnTimer(MainWindow, 1);
    EXPECT_EQ(0, BrowserWaitLeader);
    EXPECT_EQ(0, BrowserStartPurpose);
    EXPECT_STREQ("", Settings->PendingUrl);
    EXPECT_EQ(CRUISE_ROLE_NONE, CruiseRole);
    DrainAll();
}

// ---- with a browser ----------------------------------------------------------------

const char kPage[] = "http://peer.test/home.htm";

std::string StartPage()
{
    char page[260];
    GetCruiseStartPage(page, sizeof(page));
    return page;
}

class CruiseWithBrowser : public Cruise {
protected:
    void SetUp() override
    {
        Cruise::SetUp();
        // Starting the browser succeeds at once (a program that exits);
        // the browser answers only once the test brings it up.
        lstrcpyA(Settings->BrowserPath, "C:\\windows\\system32\\hostname.exe");
        ASSERT_TRUE(browser.Ready());
        dde = std::make_unique<ProgramDde>(MainWindow, browser);
        ASSERT_TRUE(dde->Ready());
    }
    void TearDown() override
    {
        EndEveryStart();
        dde.reset();
        Cruise::TearDown();
    }
    static void EndEveryStart()
    {
        for (int purpose : {BROWSER_FOR_CRUISE, BROWSER_FOR_DISPLAY, BROWSER_FOR_PAGE})
            CancelBrowserWait(purpose);
    }
    // The user answers Yes to the peer's cruise request.
    void Follow(ConnectionRecord *leader, uint32_t id)
    {
        ScopedAnswer yes(IDC_CRUISE_YES, IDOK);
        EXPECT_TRUE(Receive(leader, Web(id, "")));
        EXPECT_EQ(1, yes.seen());
    }
    static void Ticks(int seconds)
    {
        for (int i = 0; i < seconds; i++)
            MainOnTimer(MainWindow, 1);
    }
    FakeBrowser browser;
    std::unique_ptr<ProgramDde> dde;
};

// A start that reaches the browser at once ends every wait that runs: a
// wait left behind would fire on the next tick for the new purpose (the
// echo asked for again, the start page opened over the leader's pages, a
// cruise of this copy's own started, or a second PORT).
TEST_F(CruiseWithBrowser, AStartThatReachesTheBrowserAtOnceEndsEveryWait)
{
    struct Case {
        const char *what;
        int purpose;
        int echo;
        const char *url;
        std::vector<std::string> opened;
    } cases[] = {
        {"a moderator's display start", BROWSER_FOR_DISPLAY, 1, "", {StartPage()}},
        {"a page of the user's", BROWSER_FOR_PAGE, 0, kPage, {kPage, StartPage()}},
    };
    ConnectionRecord *ann = AddConnection("ann", "a.example", htonl(0x0A000001));
    for (const Case &c : cases) {
        // Started a moment ago; its service comes up before the next tick.
        EXPECT_EQ(0, StartBrowser(MainWindow, c.purpose, c.echo, c.url)) << c.what;
        ASSERT_TRUE(BrowserStartUnderWay(c.purpose)) << c.what;
        browser.Up();
        browser.opened.clear();
        browser.echoes = 0;
        Clear(ann);
        Follow(ann, htonl(71));
        EXPECT_EQ(Reply(false, htonl(71), 0), Queue(ann)) << c.what;
        EXPECT_EQ(CRUISE_ROLE_FOLLOWER, CruiseRole) << c.what;
        Clear(ann);
        Ticks(3);
        EXPECT_TRUE(Queue(ann).empty()) << c.what << ": no second PORT, no request of a cruise of this copy's own";
        EXPECT_EQ(CRUISE_ROLE_FOLLOWER, CruiseRole) << c.what;
        EXPECT_EQ(0, browser.echoes) << c.what;
        EXPECT_EQ(c.opened, browser.opened) << c.what;
        ResetCruise();
        browser.Down();
    }
    DrainAll();
}

// Taking over the wait of a browser already on its way does not start it
// again, but the start that takes it over has its own 30 seconds: a
// leader is not refused because a page had waited 28 seconds before.
TEST_F(CruiseWithBrowser, AStartThatTakesOverAWaitGetsThirtySecondsOfItsOwn)
{
    ConnectionRecord *ann = AddConnection("ann", "a.example", htonl(0x0A000001));
    EXPECT_EQ(0, OpenPageInBrowser(MainWindow, kPage));
    ASSERT_EQ(30, BrowserWaitFollower);
    Ticks(28);
    ASSERT_EQ(2, BrowserWaitFollower);
    Follow(ann, htonl(72));
    EXPECT_EQ(30, BrowserWaitFollower);
    Ticks(29);
    EXPECT_TRUE(Queue(ann).empty());
    Ticks(1);
    EXPECT_EQ(Reply(true, htonl(72), NACK_CRUISE_NO_BROWSER), Queue(ann));
    EXPECT_EQ(nullptr, CruiseLeader);
    DrainAll();
}

// The leader's NOWB while this copy's browser is still starting ends the
// cruise it was to follow: no PORT later to a leader that has stopped, and
// no cruise shown as running that no page will ever come to.
TEST_F(CruiseWithBrowser, ALeadersNoWebWhileTheFollowersBrowserStartsEndsThatWait)
{
    ConnectionRecord *ann = AddConnection("ann", "a.example", htonl(0x0A000001));
    ConnectionRecord *oto = AddConnection("oto", "o.example", htonl(0x0A000002));
    Follow(ann, htonl(73));
    ASSERT_TRUE(BrowserStartUnderWay(BROWSER_FOR_CRUISE));
    // Another cruise's NOWB, or one from another peer, is not the leader's
    // end of this one.
    EXPECT_TRUE(Receive(ann, NoWeb(htonl(74))));
    EXPECT_TRUE(Receive(oto, NoWeb(htonl(73))));
    EXPECT_EQ(ann, CruiseLeader);
    EXPECT_TRUE(BrowserStartUnderWay(BROWSER_FOR_CRUISE));

    EXPECT_TRUE(Receive(ann, NoWeb(htonl(73))));
    EXPECT_EQ(nullptr, CruiseLeader);
    EXPECT_EQ(CRUISE_IDLE, CruiseState);
    EXPECT_FALSE(BrowserStartUnderWay(BROWSER_FOR_CRUISE));
    browser.Up();
    Ticks(2);
    EXPECT_TRUE(Queue(ann).empty());
    EXPECT_TRUE(Queue(oto).empty());
    EXPECT_EQ(CRUISE_ROLE_NONE, CruiseRole);
    EXPECT_TRUE(browser.opened.empty());
    DrainAll();
}

// The user's own Stop while the browser is still starting tells the leader,
// which would otherwise keep this peer marked as asked for good.
TEST_F(CruiseWithBrowser, StoppingWhileTheFollowersBrowserStartsTellsTheLeader)
{
    ConnectionRecord *ann = AddConnection("ann", "a.example", htonl(0x0A000001));
    ConnectionRecord *oto = AddConnection("oto", "o.example", htonl(0x0A000002));
    Follow(ann, htonl(75));
    StopCruising(MainWindow);
    std::vector<uint8_t> nowb = NoWeb(htonl(75));
    EXPECT_EQ(Framed(nowb.data(), nowb.size()), Queue(ann));
    EXPECT_TRUE(Queue(oto).empty());
    EXPECT_EQ(nullptr, CruiseLeader);
    EXPECT_FALSE(BrowserStartUnderWay(BROWSER_FOR_CRUISE));
    browser.Up();
    Clear(ann);
    Ticks(2);
    EXPECT_TRUE(Queue(ann).empty()) << "no PORT after the stop";
    DrainAll();
}

// A page the user opened while the browser was starting for a cruise or
// display mode waits on alone when that start ends early: the browser is
// still on its way, and the page is what the user asked for.
TEST_F(CruiseWithBrowser, APageWaitingWithAStartThatEndsEarlyWaitsOnAlone)
{
    enum How { USER_STOPS, LEADER_STOPS, LEADER_HANGS_UP, DISPLAY_ENDS };
    struct Case {
        const char *what;
        How how;
    } cases[] = {
        {"the user stops cruising", USER_STOPS},
        {"the leader stops", LEADER_STOPS},
        {"the leader hangs up", LEADER_HANGS_UP},
        {"the host ends display mode", DISPLAY_ENDS},
    };
    for (const Case &c : cases) {
        ConnectionRecord *ann = AddConnection("ann", "a.example", htonl(0x0A000001));
        if (c.how == DISPLAY_ENDS)
            StartBrowser(MainWindow, BROWSER_FOR_DISPLAY, 0, "");
        else
            Follow(ann, htonl(76));
        EXPECT_EQ(0, OpenPageInBrowser(MainWindow, kPage)) << c.what;
        switch (c.how) {
        case USER_STOPS: StopCruising(MainWindow); break;
        case LEADER_STOPS: Receive(ann, NoWeb(htonl(76))); break;
        case LEADER_HANGS_UP: DropConnection(ann); break;
        case DISPLAY_ENDS: CancelBrowserWait(BROWSER_FOR_DISPLAY); break;
        }
        EXPECT_TRUE(BrowserStartUnderWay(BROWSER_FOR_PAGE)) << c.what;
        browser.Up();
        Ticks(1);
        EXPECT_EQ(std::vector<std::string>{kPage}, browser.opened) << c.what;
        EXPECT_FALSE(BrowserStartUnderWay(BROWSER_FOR_PAGE)) << c.what;
        browser.Down();
        browser.opened.clear();
        ResetCruise();
    }
    DrainAll();
}

// The launch's boxes (the browser not found) run a message loop: a start
// made while they are up finds the start under way, takes it over or waits
// with it as any start does, and is served by that launch rather than make
// one more, with boxes of its own inside the first.
HWND NestedStarter;
std::function<void()> NestedStart;

LRESULT CALLBACK NestedStartProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_APP && NestedStart) {
        NestedStart();
        return 0;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

TEST_F(CruiseWithBrowser, AStartMadeWhileTheLaunchBoxesAreUpIsServedByThatLaunch)
{
    ConnectionRecord *ann = AddConnection("ann", "a.example", htonl(0x0A000001));
    lstrcpyA(Settings->BrowserPath, "C:\\nowhere\\NETSCAPE.EXE");
    stream_test::RegisterOnce("NestedStarter", NestedStartProc, 0);
    NestedStarter = CreateWindowA("NestedStarter", "", 0, 0, 0, 1, 1, HWND_MESSAGE, nullptr, AppInstance, nullptr);
    bool displayUnderWay = false;
    NestedStart = [&] {
        // A member's display start takes the browser over from the cruise
        // the user is starting; a page waits with it.
        StartBrowser(MainWindow, BROWSER_FOR_DISPLAY, 0, "");
        OpenPageInBrowser(MainWindow, kPage);
        displayUnderWay = BrowserStartUnderWay(BROWSER_FOR_DISPLAY);
    };
    std::vector<std::pair<HWND, std::string>> boxes;
    auto answer = [&](HWND d) {
        boxes.push_back({d, DialogDriver::BoxText(d)});
        bool question = boxes.back().second.find("browse for it") != std::string::npos;
        DialogDriver::Press(d, question ? IDNO : IDOK);
        return true;
    };
    DialogDriver driver({[&](HWND d) {
                             boxes.push_back({d, DialogDriver::BoxText(d)});
                             PostMessageA(NestedStarter, WM_APP, 0, 0);
                             return true;
                         },
                         answer, answer, answer, answer, answer});
    ToggleCruise(MainWindow);
    NestedStart = nullptr;
    DestroyWindow(NestedStarter);
    const std::string question = "The application could not be found.  Do you want to browse for it?";
    ASSERT_EQ(3u, boxes.size());
    EXPECT_EQ(question, boxes[0].second);
    EXPECT_EQ(boxes[0], boxes[1]) << "the first box, answered: no box of the nested start";
    EXPECT_EQ("'C:\\nowhere\\NETSCAPE.EXE' could not be found.", boxes[2].second);
    EXPECT_TRUE(displayUnderWay);
    // The launch failed: the start that took it over has failed, the page
    // waiting with it is gone, and the cruise the user started never
    // began.
    for (int purpose : {BROWSER_FOR_CRUISE, BROWSER_FOR_DISPLAY, BROWSER_FOR_PAGE})
        EXPECT_FALSE(BrowserStartUnderWay(purpose)) << purpose;
    EXPECT_EQ(CRUISE_ROLE_NONE, CruiseRole);
    EXPECT_TRUE(Queue(ann).empty());
    browser.Up();
    Ticks(2);
    EXPECT_TRUE(browser.opened.empty());
    EXPECT_TRUE(Queue(ann).empty());
    DrainAll();
}

} // namespace
