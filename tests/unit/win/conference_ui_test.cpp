// The conference's person actions, display-mode packets, start and options
// dialogs, automatic start and the floating controller, in-process against
// a stand-in conference window that holds a record the test builds.
#include <winsock2.h>
#include <windows.h>

#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "base/core/shared.h"
#include "base/globals.h"
#include "base/helpers.h"
#include "base/messages.h"
#include "base/settings.h"
#include "base/user.h"
#include "browser/dde_control.h"
#include "chat/connection.h"
#include "conference/conference.h"
#include "conference/conference_list.h"
#include "conference/conference_record.h"
#include "conference/conference_ui.h"
#include "conference/conference_ui_res.h"
#include "desktop_lock.h"
#include "dialog_driver.h"
#include "shell/classes.h"
#include "shell/mainwnd.h"
#include "shell/tick.h"
#include "shell_records.h"
#include "test_deadline.h"

namespace {

// On a little-endian machine the low byte 0x0a is stored first, so memory reads 0a 00 00 01. The
// other ids in the tests are built the same way: 0x0200000a is 10.0.0.2.
const uint32_t kHostId = 0x0100000a; // 10.0.0.1 in network order, as held

// A conference window for the code under test: its first window long holds
// the record, and what is posted to it waits in its queue for the test.
LRESULT CALLBACK StandInConferenceProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // No private message is handled here, so calling the functions under test directly is what
    // produces an effect; a request posted to this window stays a plain queue entry until a test
    // peeks for it.
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// The record points into this same object, at the person entry and the queue bytes, so a
// Connection must not move or be copied once AddConnection has wired it.
struct Connection {
    ConfConnectionRecord record{};
    ConfPersonEntry person{};
    uint8_t queue[CONF_MEMBER_QUEUE_SIZE]{};
};

// There is no queue here, unlike in Connection: packets about a member are looked for in the queue
// of the host's Connection.
struct Member {
    ConfMemberRecord record{};
    ConfPersonEntry person{};
};

class ConfUi : public ShellRecords {
    // Taken before the fixture sets anything up, released after it is gone.
    DesktopInputLock desktopLock;

protected:
    void SetUp() override
    {
        ShellRecords::SetUp();
        // The base fixture's window plays the main window, and the tests look there for
        // UM_CONNECTREQUEST. The pointer is cleared again before the base fixture is torn down.
        MainWindow = window;
        WNDCLASSA wc = {};
        wc.lpfnWndProc = StandInConferenceProc;
        wc.hInstance = AppInstance;
        // Room for one pointer at index 0. Without these extra bytes SetWindowLongPtrA in
        // MakeConference could not store the record.
        wc.cbWndExtra = sizeof(LONG_PTR);
        wc.lpszClassName = "ConfUiTestConference";
        // The result is ignored because the class outlives a single test: when a later test in the
        // same process registers it again, the call fails and the class from the first time, with
        // the same procedure, goes on serving.
        RegisterClassA(&wc);
        RegisterConfControllerClasses();
        conference = MakeConference(CONF_HOST_MODERATED, &record);
        CopyText(LocalUser->user, sizeof(LocalUser->user), "me");
        CopyText(LocalUser->host, sizeof(LocalUser->host), "here.test");
        // DisplayFollow is a global that several tests change, so its value is kept here and put
        // back in TearDown.
        savedFollow = DisplayFollow;
    }
    void TearDown() override
    {
        DisplayFollow = savedFollow;
        // The globals let go of the records first, because a record local to a test has already
        // ended and the fixture's own ends soon after.
        DisplayConference = nullptr;
        ConferenceList = nullptr;
        // The controller goes while the conference windows still exist; only then are those
        // windows destroyed.
        DestroyConfController();
        for (HWND w : windows)
            DestroyWindow(w);
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
            // These two messages can carry an allocated block in lParam that belongs to whoever
            // takes the message. Requests a test left unread are freed here, or their blocks would
            // leak.
            if (m.message == UM_CONNECTREQUEST || m.message == UM_STARTCONFERENCE) {
                void *block = (void *)m.lParam;
                FreeGlobalMem(&block);
            }
        }
        MainWindow = nullptr;
        ShellRecords::TearDown();
    }

    HWND MakeConference(uint16_t mode, ConferenceRecord *r)
    {
        HWND w = CreateWindowA("ConfUiTestConference", "", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr, nullptr,
                               AppInstance, nullptr);
        windows.push_back(w);
        r->window = w;
        r->mode = mode;
        SetWindowLongPtrA(w, 0, (LONG_PTR)r);
        return w;
    }

    // Appends at the tail and links both directions. The order of the calls is therefore the order
    // of rows in the controller: the first person added is row one. The first entry keeps its null
    // prev from the zeroed struct.
    void LinkPerson(ConferenceRecord *r, ConfPersonEntry *p)
    {
        ConfPersonEntry *last = r->persons;
        if (!last) {
            r->persons = p;
            return;
        }
        while (last->next)
            last = last->next;
        last->next = p;
        p->prev = last;
    }

    // A connection with its person entry at the tail of the lists.
    Connection *AddConnection(ConferenceRecord *r, uint32_t id, const char *user, const char *handle,
                              uint32_t follows = 0)
    {
        // Each connection is allocated on its own, so the pointers held by the lists and returned
        // to the test stay valid when the vector grows, as it does in the tests with 60 and 200
        // persons.
        connections.emplace_back(new Connection);
        Connection *c = connections.back().get();
        c->record.memberId = id;
        CopyText(c->record.user, sizeof(c->record.user), user);
        CopyText(c->record.host, sizeof(c->record.host), "h.test");
        CopyText(c->record.handle, sizeof(c->record.handle), handle);
        // No real socket stands behind the connection. The tests judge what was sent by the bytes
        // left in the queue, which Words and U32At read.
        c->record.socket = INVALID_SOCKET;
        c->record.state = CONF_STATE_CONNECTED;
        c->record.window = r->window;
        // The queue is the array inside the same Connection, with its full size as capacity; the
        // record does not own separate memory for it.
        c->record.sendQueue = c->queue;
        c->record.queueCapacity = sizeof(c->queue);
        c->record.queueLineRoom = CONF_MEMBER_LINE_ROOM;
        c->record.followsDisplay = follows;
        // The walk goes over the links themselves rather than the records, so an empty list needs
        // no special case: tail then still points at r->connections and the new record becomes the
        // head.
        ConfConnectionRecord **tail = &r->connections;
        while (*tail)
            tail = &(*tail)->next;
        *tail = &c->record;
        // The count is kept by hand next to the list, so a connection linked without this line
        // would leave the two disagreeing.
        r->connectionCount++;
        c->person.record = &c->record;
        // The handle is shown when there is one and the user name otherwise: user "a" with handle
        // "Alice" is listed as Alice, and with an empty handle would be listed as a.
        CopyText(c->person.displayName, sizeof(c->person.displayName), handle[0] ? handle : user);
        c->record.person = &c->person;
        LinkPerson(r, &c->person);
        return c;
    }

    // A member is linked into the person list only. It is not in r->connections and does not raise
    // connectionCount, since the joined side reaches it through the host's connection.
    Member *AddMember(ConferenceRecord *r, uint32_t id, const char *handle)
    {
        members.emplace_back(new Member);
        Member *m = members.back().get();
        m->record.memberId = id;
        CopyText(m->record.user, sizeof(m->record.user), "member");
        CopyText(m->record.host, sizeof(m->record.host), "m.test");
        CopyText(m->record.handle, sizeof(m->record.handle), handle);
        m->person.record = &m->record;
        // The person's record field can point at either kind of record, and this flag marks it as
        // a member record instead of a connection record.
        m->person.isMember = 1;
        CopyText(m->person.displayName, sizeof(m->person.displayName), handle);
        m->record.person = &m->person;
        LinkPerson(r, &m->person);
        return m;
    }

    // The packets queued on a connection, as words.
    static std::vector<std::string> Words(const Connection *c)
    {
        // Each packet starts with a four-letter word and a four-byte length that counts these
        // eight bytes too. Packets of 12, 12 and 8 bytes are thus found at offsets 0, 12 and 24,
        // and the walk ends at 32.
        std::vector<std::string> words;
        for (uint32_t at = 0; at + 8 <= c->record.queued && words.size() < 64;) {
            words.emplace_back((const char *)c->queue + at, 4);
            uint32_t length;
            std::memcpy(&length, c->queue + at + 4, 4);
            // A length below the header size cannot be a whole packet, and a length of 0 would
            // keep the walk on the same spot, so reading ends here. The word itself has already
            // been added to the result.
            if (length < 8)
                break;
            at += length;
        }
        return words;
    }

    // The offset counts from the start of the whole queue, not of a packet. After a first packet
    // of 12 bytes, the second one's length is at 16 and its first value at 20.
    static uint32_t U32At(const Connection *c, size_t at)
    {
        uint32_t v;
        std::memcpy(&v, c->queue + at, 4);
        return v;
    }

    // The UM_CONF request waiting in the window's queue: its message and
    // lParam.  `expected` false: a short window in which none must come.
    static bool TakeRequest(HWND w, UINT *msg, LPARAM *lParam, bool expected = true)
    {
        MSG m;
        // A wanted request returns as soon as it is seen, so its long limit costs time only on
        // failure. An unwanted one uses up the whole wait on success, hence the short 100 ms.
        const DWORD limit = expected ? StretchedMs(1000) : 100;
        for (DWORD start = GetTickCount(); GetTickCount() - start < limit;) {
            // The two excluded messages are removed from the queue and dropped, and the loop goes
            // on waiting. Without the exclusion, a notice about changed persons could be mistaken
            // for the request the test wants.
            if (PeekMessageA(&m, w, UM_CONFDIRECTCONNECT, UM_CONFHEAR, PM_REMOVE) &&
                m.message != UM_CONFPERSONSCHANGED && m.message != UM_RESTORETOPMOST) {
                *msg = m.message;
                *lParam = m.lParam;
                return true;
            }
            Sleep(5);
        }
        // On a timeout msg and lParam keep their former values, so a caller may use them only
        // after a true result.
        return false;
    }

    ConferenceRecord record{};
    HWND conference = nullptr;
    std::vector<HWND> windows;
    std::vector<std::unique_ptr<Connection>> connections;
    std::vector<std::unique_ptr<Member>> members;
    int savedFollow = 1;
};

// ---- person actions -------------------------------------------------------------------

TEST_F(ConfUi, HostPrivateChooseRemoveAndResetMoveTheTargetAndChooseMode)
{
    Connection *a = AddConnection(&record, 0x0200000a, "a", "Alice");
    Connection *b = AddConnection(&record, 0x0300000a, "b", "Bob");

    ConfOnPersonAction(conference, UM_CONFPRIVATE, &a->person);
    EXPECT_EQ(&a->record, record.privateTarget);
    // The whole flag word is compared, not just one bit, so a stray extra mark would fail the
    // check as well.
    EXPECT_EQ((uint32_t)PERSON_PRIVATE, a->person.flags);

    // B takes the private mark from A; the host's own lines now go to B.
    b->person.flags = PERSON_HEAR;
    ConfOnPersonAction(conference, UM_CONFPRIVATE, &b->person);
    EXPECT_EQ(&b->record, record.privateTarget);
    EXPECT_EQ(0u, a->person.flags);
    EXPECT_EQ((uint32_t)(PERSON_PRIVATE | PERSON_HEAR), b->person.flags);

    // Choosing the private person ends the private line and starts choose mode.
    ConfOnPersonAction(conference, UM_CONFCHOOSE, &b->person);
    EXPECT_EQ(nullptr, record.privateTarget);
    // PERSON_HEAR was set by the test before the first action on Bob and has to survive each step:
    // private, chosen and removed replace one another, while hear stands apart from them.
    EXPECT_EQ((uint32_t)(PERSON_CHOSEN | PERSON_HEAR), b->person.flags);
    EXPECT_EQ((uint32_t)CONF_FILTER_CHOOSE, record.filter & CONF_FILTER_CHOOSE);

    // Removing the only chosen person ends choose mode.
    ConfOnPersonAction(conference, UM_CONFREMOVE, &b->person);
    EXPECT_EQ((uint32_t)(PERSON_REMOVED | PERSON_HEAR), b->person.flags);
    EXPECT_EQ(0u, record.filter & CONF_FILTER_CHOOSE);

    // Alice lost her private mark to Bob earlier and has no flags left, so the result is exactly
    // the hear mark.
    ConfOnPersonAction(conference, UM_CONFHEAR, &a->person);
    EXPECT_EQ((uint32_t)PERSON_HEAR, a->person.flags);

    ConfOnPersonAction(conference, UM_CONFPRIVATE, &a->person);
    ConfOnPersonAction(conference, UM_CONFCHOOSE, &b->person);
    // The reset takes no person. At this point Alice holds hear and private and Bob is chosen, so
    // person flags, private target and choose mode all have something to clear.
    ConfOnPersonAction(conference, UM_CONFRESETFLAGS, nullptr);
    EXPECT_EQ(0u, a->person.flags);
    EXPECT_EQ(0u, b->person.flags);
    EXPECT_EQ(nullptr, record.privateTarget);
    EXPECT_EQ(0u, record.filter);
}

TEST_F(ConfUi, RequestsForPersonsNoLongerListedAreIgnored)
{
    Connection *a = AddConnection(&record, 0x0200000a, "a", "Alice");
    // This entry is never linked into the person list, although it names a connection that is
    // listed. A check that looked only at the record behind the entry would wrongly accept it.
    ConfPersonEntry gone{};
    gone.record = &a->record;
    ConfOnPersonAction(conference, UM_CONFPRIVATE, &gone);
    ConfOnPersonAction(conference, UM_CONFPRIVATE, nullptr);
    ConfOnPersonAction(conference, UM_CONFDIRECTCONNECT, &gone);
    EXPECT_EQ(nullptr, record.privateTarget);
    EXPECT_EQ(0u, gone.flags);
    MSG m;
    // A direct connect for a listed person posts this message to the main window, so its absence
    // shows that the request for the unlisted entry stopped early.
    EXPECT_FALSE(PeekMessageA(&m, window, UM_CONNECTREQUEST, UM_CONNECTREQUEST, PM_REMOVE));
}

TEST_F(ConfUi, JoinedPrivateLineTravelsAsCprvAndCnpv)
{
    ConferenceRecord joined{};
    HWND w = MakeConference(CONF_JOINED | CONF_HOST_IS_UNMODERATED, &joined);
    Connection *host = AddConnection(&joined, kHostId, "conf", "Host");
    Member *m = AddMember(&joined, 0x0500000a, "Mia");

    ConfOnPersonAction(w, UM_CONFPRIVATE, &m->person);
    ConfOnPersonAction(w, UM_CONFPRIVATE, &host->person); // the host is named by id 0
    ConfOnPersonAction(w, UM_CONFCHOOSE, &host->person);  // ends the private line
    // Moving the private line from Mia to the host sends a second CPRV with no CNPV between them:
    // the new target simply replaces the old one. Only ending the line sends CNPV.
    ASSERT_EQ((std::vector<std::string>{"CPRV", "CPRV", "CNPV"}), Words(host));
    // The queue holds CPRV at 0, CPRV at 12 and CNPV at 24. Lengths are therefore read at 4 and
    // 28, and the ids of the two CPRV packets at 8 and 20.
    EXPECT_EQ(12u, U32At(host, 4));
    EXPECT_EQ(0x0500000au, U32At(host, 8));
    EXPECT_EQ(0u, U32At(host, 20));
    EXPECT_EQ(8u, U32At(host, 28));
    EXPECT_EQ((uint32_t)PERSON_CHOSEN, host->person.flags);
    // Mia's mark went when the private line moved to the host, before the host was chosen.
    EXPECT_EQ(0u, m->person.flags);
}

TEST_F(ConfUi, NameToInputAndDirectConnect)
{
    record.input = CreateWindowA("EDIT", "typed text", WS_CHILD, 0, 0, 100, 20, conference, nullptr, AppInstance,
                                 nullptr);
    Connection *a = AddConnection(&record, 0x0700000a, "anna", "Fourteen chars");
    ConfOnPersonAction(conference, UM_CONFNAMETOINPUT, &a->person);
    char text[64];
    GetWindowTextA(record.input, text, sizeof(text));
    // The display name is cut to ten characters and ": " is added, which replaces the text typed
    // before. "Fourteen chars" becomes "Fourteen c" plus two characters, 12 in all.
    EXPECT_STREQ("Fourteen c: ", text);
    DWORD start = 0, end = 0;
    SendMessageA(record.input, EM_GETSEL, (WPARAM)&start, (LPARAM)&end);
    // Start and end are equal, so nothing is selected and the caret stands after the name: what
    // the user types next follows it instead of overwriting it.
    EXPECT_EQ(12u, start);
    EXPECT_EQ(12u, end);

    ConfOnPersonAction(conference, UM_CONFDIRECTCONNECT, &a->person);
    MSG m;
    // The message goes to the main window, not to the conference, and its lParam is an allocated
    // PeerAddress. Whoever removes the message owns the block, so the test frees it at the end.
    ASSERT_TRUE(PeekMessageA(&m, window, UM_CONNECTREQUEST, UM_CONNECTREQUEST, PM_REMOVE));
    EXPECT_EQ(1u, m.wParam);
    PeerAddress *peer = (PeerAddress *)m.lParam;
    ASSERT_NE(nullptr, peer);
    EXPECT_STREQ("anna", peer->user);
    EXPECT_STREQ("h.test", peer->host);
    EXPECT_EQ(0x0700000au, peer->address);
    EXPECT_STREQ("", peer->subject);
    EXPECT_EQ(0u, peer->automatic);
    FreeGlobalMem(&peer);
}

// ---- display mode ---------------------------------------------------------------------

TEST_F(ConfUi, HostSendsDisplayPacketsToFollowersOnly)
{
    Connection *follower = AddConnection(&record, 0x0200000a, "f", "F", CONF_FOLLOWS_DISPLAY);
    Connection *other = AddConnection(&record, 0x0300000a, "o", "O", 0);
    // The relay needs this flag, the DisplayConference pointer and the moderated mode the fixture
    // gave the record. The test later takes away only the mode to show that the relay stops.
    record.displayOn = 1;
    DisplayConference = &record;
    ConferenceList = &record;

    ConferenceBrowserEcho(&record, "http://page.test/one");
    ASSERT_EQ((std::vector<std::string>{"DURL"}), Words(follower));
    // The packet has a fixed size whatever the length of the URL: the text starts at byte 12 and
    // has 260 bytes of room, which makes 272.
    EXPECT_EQ(272u, U32At(follower, 4));
    EXPECT_STREQ("http://page.test/one", (const char *)follower->queue + 12);
    EXPECT_TRUE(Words(other).empty());

    // Only a moderated host with display on relays what its browser shows.
    record.mode = CONF_HOST_UNMODERATED;
    ConferenceBrowserEcho(&record, "http://page.test/two");
    // Still one packet, the first DURL: the second page was not queued while the mode was
    // unmoderated.
    EXPECT_EQ(1u, Words(follower).size());
    record.mode = CONF_HOST_MODERATED;

    ConfEndDisplay(conference, 1);
    EXPECT_EQ(nullptr, DisplayConference);
    EXPECT_EQ(0, record.displayOn);
    // DEND is queued behind the 272 bytes of DURL, and again only for the connection that follows
    // the display.
    EXPECT_EQ((std::vector<std::string>{"DURL", "DEND"}), Words(follower));
    EXPECT_TRUE(Words(other).empty());
}

TEST_F(ConfUi, MemberKeepsTheLastUrlUntilItsBrowserAnswers)
{
    ConferenceRecord joined{};
    HWND w = MakeConference(CONF_JOINED, &joined);
    AddConnection(&joined, kHostId, "conf", "Host");
    auto durl = [](const char *url) {
        std::vector<uint8_t> p(272, 0);
        std::memcpy(p.data(), "DURL", 4);
        // The length field in little-endian order: bytes 0x10 and 0x01 make 0x0110, which is 272,
        // the size of the whole packet. The remaining bytes stay zero and so end the URL.
        p[4] = 0x10, p[5] = 0x01;
        std::memcpy(p.data() + 12, url, std::strlen(url));
        return p;
    };
    DisplayFollow = 1;
    DisplayConference = &joined;
    joined.displayOn = 0;
    // The browser started for display mode is on its way.
    BrowserStartPurpose = BROWSER_FOR_DISPLAY;
    // A start that is still waiting is set up by hand. In this state a page cannot be shown yet
    // and is kept in Settings->PendingUrl, where the test can read it.
    BrowserWaitFollower = 30;
    for (const char *url : {"http://a.test/1", "http://a.test/2", "http://a.test/3"}) {
        std::vector<uint8_t> p = durl(url);
        HandleDisplayPacket(w, p.data(), (uint32_t)p.size());
    }
    // There is one slot and no list of pages: each accepted DURL overwrites the one before, so of
    // three pages only the last remains.
    EXPECT_STREQ("http://a.test/3", Settings->PendingUrl);

    // Each row differs in one value from the state that has just accepted three pages, so a
    // dropped page can be put down to that value alone.
    struct Case {
        const char *name;
        int follow;
        ConferenceRecord *driving;
        int starting; // the purpose of the browser's start under way
    } dropped[] = {
        {"not following", 0, &joined, BROWSER_FOR_DISPLAY},
        {"another conference drives the browser", 1, &record, BROWSER_FOR_DISPLAY},
        {"no display conference", 1, nullptr, BROWSER_FOR_DISPLAY},
        {"the browser is being started for a cruise", 1, &joined, BROWSER_FOR_CRUISE},
    };
    for (const Case &c : dropped) {
        // The slot is emptied first, otherwise a page left from before would hide whether this
        // packet was dropped or stored.
        Settings->PendingUrl[0] = 0;
        DisplayFollow = c.follow;
        DisplayConference = c.driving;
        BrowserStartPurpose = c.starting;
        std::vector<uint8_t> p = durl("http://dropped.test/");
        HandleDisplayPacket(w, p.data(), (uint32_t)p.size());
        EXPECT_STREQ("", Settings->PendingUrl) << c.name;
    }
    BrowserStartPurpose = BROWSER_FOR_DISPLAY;

    // A short DURL is dropped; a hostile one without a NUL is cut.
    DisplayFollow = 1;
    DisplayConference = &joined;
    std::vector<uint8_t> shortUrl = durl("http://short.test/");
    // The length inside the packet still says 272 while only 271 bytes are handed over, so it is
    // the size actually received that must be checked.
    HandleDisplayPacket(w, shortUrl.data(), 271);
    EXPECT_STREQ("", Settings->PendingUrl);
    // The fill also covers the length field, so the packet is accepted on its received size. The
    // text area of 260 bytes holds no NUL; 259 characters are kept and the last place goes to the
    // terminator.
    std::vector<uint8_t> hostile(272, 'x');
    std::memcpy(hostile.data(), "DURL", 4);
    std::memcpy(hostile.data() + 12, "http://", 7);
    HandleDisplayPacket(w, hostile.data(), (uint32_t)hostile.size());
    EXPECT_EQ(259u, std::strlen(Settings->PendingUrl));

    // DEND from a conference that does not drive the browser changes nothing;
    // from the one that does, display ends without anything sent.
    const uint8_t dend[8] = {'D', 'E', 'N', 'D', 8, 0, 0, 0};
    DisplayConference = &record;
    HandleDisplayPacket(w, dend, sizeof(dend));
    EXPECT_EQ(&record, DisplayConference);
    DisplayConference = &joined;
    // Display is marked as on so that the check below sees it being switched off, not merely found
    // off.
    joined.displayOn = 1;
    HandleDisplayPacket(w, dend, sizeof(dend));
    EXPECT_EQ(nullptr, DisplayConference);
    EXPECT_EQ(0, joined.displayOn);
    // DBGN while another conference drives the browser is ignored.
    const uint8_t dbgn[8] = {'D', 'B', 'G', 'N', 8, 0, 0, 0};
    DisplayConference = &record;
    HandleDisplayPacket(w, dbgn, sizeof(dbgn));
    EXPECT_EQ(&record, DisplayConference);
    // With none driving it, DBGN starts display for this conference; the
    // browser cannot be reached here, and as no browser was started to wait
    // for, the start has failed: no conference drives the browser.
    DisplayConference = nullptr;
    HandleDisplayPacket(w, dbgn, sizeof(dbgn));
    EXPECT_EQ(nullptr, DisplayConference);
    EXPECT_EQ(0, joined.displayOn);
    // The first connection the test added is the link to the host. None of the packets handled
    // above, neither pages nor starts and ends, may have put an answer into its queue.
    EXPECT_TRUE(Words(connections[0].get()).empty()); // a member sends nothing back
    // TearDown does not restore these two globals, so the test does; a wait left running would
    // reach into the tests that follow.
    BrowserWaitFollower = 0;
    BrowserStartPurpose = BROWSER_FOR_PAGE;
}

TEST_F(ConfUi, AHostsPagesReachTheBrowserOnlyWhenTheyAreWebPages)
{
    ConferenceRecord joined{};
    HWND w = MakeConference(CONF_JOINED, &joined);
    AddConnection(&joined, kHostId, "conf", "Host");
    DisplayFollow = 1;
    DisplayConference = &joined;
    // As in the test before, a browser start is waiting, so an accepted page shows up in
    // Settings->PendingUrl instead of in a real browser.
    joined.displayOn = 0;
    BrowserStartPurpose = BROWSER_FOR_DISPLAY;
    BrowserWaitFollower = 30;
    auto receive = [&](const char *url) {
        std::vector<uint8_t> p(272, 0);
        std::memcpy(p.data(), "DURL", 4);
        p[4] = 0x10, p[5] = 0x01;
        std::memcpy(p.data() + 12, url, std::strlen(url));
        HandleDisplayPacket(w, p.data(), (uint32_t)p.size());
    };
    receive("http://x/a b");
    EXPECT_STREQ("http://x/a%20b", Settings->PendingUrl) << "a space is encoded, not a reason to drop the page";
    receive("http://x/\",\" -evil");
    // The comma stays as it is while both quote marks become %22 and the space %20, so the address
    // remains one quoted item when it is passed on.
    EXPECT_STREQ("http://x/%22,%22%20-evil", Settings->PendingUrl) << "quote marks are encoded: none ends the item";
    // The good page comes first on purpose. If one of the four later addresses were accepted, it
    // would overwrite the slot and the check after the loop would see it. The last one is an http
    // address too, but has a name and an at sign before its host.
    for (const char *url : {"http://192.0.2.2/ok.htm", "file:///C:/windows/win.ini", "javascript:alert(1)",
                            "mirvak:conference:x@y", "http://bank.example@x/"})
        receive(url);
    EXPECT_STREQ("http://192.0.2.2/ok.htm", Settings->PendingUrl) << "the one web page, kept for the browser";
    BrowserWaitFollower = 0;
    BrowserStartPurpose = BROWSER_FOR_PAGE;
}

TEST_F(ConfUi, AStartThatFailsOrRunsOutFreesTheBrowserForOthers)
{
    ConferenceList = &record;
    // Nothing answers here and no browser is started: the moderator's
    // Begin Display fails at once.
    ConfBeginDisplay(conference, 1, 0);
    EXPECT_EQ(nullptr, DisplayConference);
    EXPECT_EQ(0, record.displayOn);

    // A browser was started but never answers: on the 30th tick the wait
    // is over and so is the start.
    DisplayConference = &record;
    BrowserStartPurpose = 2;
    BrowserWaitLeader = 30;
    // Calling the timer handler directly makes the test independent of real time. The wait starts
    // at 30, so 29 calls must leave the start alive and the next one must end it.
    for (int second = 0; second < 29; second++)
        MainOnTimer(MainWindow, 1);
    EXPECT_EQ(&record, DisplayConference);
    MainOnTimer(MainWindow, 1);
    EXPECT_EQ(nullptr, DisplayConference);
    EXPECT_EQ(0, record.displayOn);
    EXPECT_EQ(0, BrowserStartPurpose);

    // A member's start waiting for its browser takes no further DBGN: a
    // burst neither restarts the browser nor forgets the last page.
    ConferenceRecord joined{};
    HWND w = MakeConference(CONF_JOINED, &joined);
    AddConnection(&joined, kHostId, "conf", "Host");
    DisplayConference = &joined;
    BrowserStartPurpose = 2;
    BrowserWaitFollower = 20;
    lstrcpyA(Settings->PendingUrl, "http://a.test/last");
    const uint8_t dbgn[8] = {'D', 'B', 'G', 'N', 8, 0, 0, 0};
    for (int i = 0; i < 5; i++)
        HandleDisplayPacket(w, dbgn, sizeof(dbgn));
    EXPECT_STREQ("http://a.test/last", Settings->PendingUrl);
    // The count is checked for exactly 20 because a restarted browser would begin a new wait; no
    // timer runs between the packets, so the value must not move at all.
    EXPECT_EQ(20, BrowserWaitFollower);
    EXPECT_EQ(&joined, DisplayConference);
    // Its end (DEND) ends the wait too.
    const uint8_t dend[8] = {'D', 'E', 'N', 'D', 8, 0, 0, 0};
    HandleDisplayPacket(w, dend, sizeof(dend));
    EXPECT_EQ(nullptr, DisplayConference);
    EXPECT_EQ(0, BrowserWaitFollower);
    BrowserStartPurpose = 0;
    ConferenceList = nullptr;
}

// ---- dialogs and settings ---------------------------------------------------------------

TEST_F(ConfUi, ConferenceStartPostsTheChosenMode)
{
    struct Case {
        const char *name;
        int startButton;  // 0: keep the preset (join)
        int serverButton; // 0: keep the preset (moderated), -1: cancel
        int posted;       // 0: nothing posted
    } cases[] = {
        {"join is preset", 0, 0, CONF_JOINED},
        {"host moderated", IDC_CONFSTART_HOST, 0, CONF_HOST_MODERATED},
        {"host unmoderated", IDC_CONFSTART_HOST, IDC_CONFSERVER_UNMODERATED, CONF_HOST_UNMODERATED},
        {"cancel in the second dialog", IDC_CONFSTART_HOST, -1, 0},
    };
    for (const Case &c : cases) {
        // The steps must be ready before ChooseConferenceMode is called, because that call returns
        // only after its dialogs are closed. The driver then works the dialogs from inside the
        // call.
        std::vector<DialogStep> steps = {[&](HWND d) {
            EXPECT_EQ(BST_CHECKED, IsDlgButtonChecked(d, IDC_CONFSTART_JOIN)) << c.name;
            if (c.startButton)
                CheckRadioButton(d, IDC_CONFSTART_HOST, IDC_CONFSTART_JOIN, c.startButton);
            DialogDriver::Press(d, IDOK);
            return true;
        }};
        if (c.startButton)
            steps.push_back([&](HWND d) {
                // The first dialog may still be the one found. It has no moderated button, so the
                // step declines it by returning false and does not press buttons in the wrong
                // dialog.
                if (!GetDlgItem(d, IDC_CONFSERVER_MODERATED))
                    return false;
                EXPECT_EQ(BST_CHECKED, IsDlgButtonChecked(d, IDC_CONFSERVER_MODERATED)) << c.name;
                if (c.serverButton > 0)
                    CheckRadioButton(d, IDC_CONFSERVER_MODERATED, IDC_CONFSERVER_UNMODERATED, c.serverButton);
                // Cancel comes after "host" was already confirmed in the first dialog, and still
                // nothing may be posted: the choice counts only when both dialogs end with OK.
                DialogDriver::Press(d, c.serverButton < 0 ? IDCANCEL : IDOK);
                return true;
            });
        DialogDriver driver(steps);
        ChooseConferenceMode(window);
        EXPECT_TRUE(driver.finished()) << c.name;
        MSG m;
        bool posted = PeekMessageA(&m, window, UM_STARTCONFERENCE, UM_STARTCONFERENCE, PM_REMOVE) != 0;
        EXPECT_EQ(c.posted != 0, posted) << c.name;
        if (posted) {
            EXPECT_EQ((WPARAM)c.posted, m.wParam) << c.name;
            // No identity block comes with a start chosen by hand. The automatic start uses the
            // same message but puts a PeerAddress in lParam.
            EXPECT_EQ(0, m.lParam) << c.name;
        }
    }
}

// The main settings file with a second local user whose own file holds a
// password and a handle.
class ConfUiSettings : public ConfUi {
protected:
    void SetUp() override
    {
        ConfUi::SetUp();
        dir = MakeTestDirectory("mirvak-confui-");
        userFile = dir + "\\MIRVAK.INI";
        ownFile = dir + "\\OWN.INI";
        CopyText(Settings->IniPath, sizeof(Settings->IniPath), ownFile.c_str());
        // A null key removes the whole section. The main file is shared with other runs, and
        // entries left there would appear as extra identities in the dialogs and the automatic
        // start.
        WritePrivateProfileStringA("USERS", nullptr, nullptr, MainIniFile());
        WritePrivateProfileStringA("CONFERENCES", nullptr, nullptr, MainIniFile());
        WritePrivateProfileStringA("Mirvak", "LOCALNAME", "me@here.test", MainIniFile());
        WritePrivateProfileStringA("USERS", "second@there.test", (dir + "\\").c_str(), MainIniFile());
        ASSERT_TRUE(WritePasswordSetting(userFile.c_str(), "pw2"));
        WritePrivateProfileStringA("Mirvak", "NAME_HANDLE", "Second Self", userFile.c_str());
        ASSERT_TRUE(WritePasswordSetting(ownFile.c_str(), "mine"));
        CopyText(LocalUser->password, sizeof(LocalUser->password), "mine");
        CopyText(LocalUser->handle, sizeof(LocalUser->handle), "Me Myself");
        ConferenceMessage = (char *)AllocGlobalMem(256);
    }
    void TearDown() override
    {
        // The main file lies outside the test directory and would keep these entries, so they are
        // removed one by one. The two user files are deleted before the directory, which can be
        // removed only when empty.
        WritePrivateProfileStringA("USERS", nullptr, nullptr, MainIniFile());
        WritePrivateProfileStringA("CONFERENCES", nullptr, nullptr, MainIniFile());
        WritePrivateProfileStringA("Mirvak", "LOCALNAME", nullptr, MainIniFile());
        DeleteFileA(userFile.c_str());
        DeleteFileA(ownFile.c_str());
        RemoveDirectoryA(dir.c_str());
        FreeGlobalMem(&ConferenceMessage);
        ConfUi::TearDown();
    }

    // As a member it is held from before SetUp until after TearDown, so the shared main file stays
    // locked during the cleaning at both ends as well.
    MainSettingsFileLock lock;
    std::string dir, userFile, ownFile;
};

TEST_F(ConfUiSettings, ServerIdNeedsAnAtAndLoadsTheChosenIdentity)
{
    // The steps only collect what the dialog shows; the comparisons follow once it has closed. The
    // variables live out here because the steps capture them by reference.
    std::string presetId, presetPassword, presetHandle, stillOpen;
    DialogDriver driver({
        [&](HWND d) {
            presetId = DialogDriver::Text(d, IDC_CONFID_ADDRESS);
            presetPassword = DialogDriver::Text(d, IDC_CONFID_PASSWORD);
            presetHandle = DialogDriver::Text(d, IDC_CONFID_HANDLE);
            SetDlgItemTextA(d, IDC_CONFID_ADDRESS, "no-at-sign");
            DialogDriver::Press(d, IDOK);
            return true;
        },
        [&](HWND d) {
            stillOpen = DialogDriver::Text(d, IDC_CONFID_ADDRESS);
            HWND combo = GetDlgItem(d, IDC_CONFID_ADDRESS);
            SendMessageA(combo, CB_SELECTSTRING, (WPARAM)-1, (LPARAM) "second@there.test");
            // Selecting an entry by message does not make the combo box notify its parent. The
            // notification is sent by hand, since it is what makes the dialog load the password
            // and handle of the chosen identity.
            SendMessageA(d, WM_COMMAND, MAKEWPARAM(IDC_CONFID_ADDRESS, CBN_SELENDOK), (LPARAM)combo);
            DialogDriver::Press(d, IDOK);
            return true;
        },
    });
    PeerAddress *id = AskConferenceServerId(window);
    EXPECT_TRUE(driver.finished());
    EXPECT_EQ("me@here.test", presetId);
    EXPECT_EQ("mine", presetPassword);
    EXPECT_EQ("Me Myself", presetHandle);
    // OK with an address that lacks an at sign left the dialog open with the text unchanged, so
    // the second step could still read it and correct it.
    EXPECT_EQ("no-at-sign", stillOpen);
    ASSERT_NE(nullptr, id);
    // The address is split at the at sign into user and host, while password and handle come from
    // the second user's own file. The returned block belongs to the caller; on Cancel there is
    // none.
    EXPECT_STREQ("second", id->user);
    EXPECT_STREQ("there.test", id->host);
    EXPECT_STREQ("pw2", id->password);
    EXPECT_STREQ("Second Self", id->handle);
    FreeGlobalMem(&id);

    DialogDriver cancel({[&](HWND d) {
        DialogDriver::Press(d, IDCANCEL);
        return true;
    }});
    EXPECT_EQ(nullptr, AskConferenceServerId(window));
}

TEST_F(ConfUiSettings, OptionsWriteTheirKeysAndTellJoinedHostsAboutFollowing)
{
    ConferenceRecord joined{};
    MakeConference(CONF_JOINED, &joined);
    Connection *host = AddConnection(&joined, kHostId, "conf", "Host");
    ConferenceList = &record;
    // The list now holds the hosted conference followed by the joined one. Only the connection to
    // the joined conference's host is expected to hear about the change in following.
    record.next = &joined;
    ConfAutoConnect = 1;
    DisplayFollow = 1;
    UseConfColors = 1;
    CopyText(ConferenceMessage, 256, "old welcome");
    DialogDriver driver({[&](HWND d) {
        EXPECT_EQ(BST_CHECKED, IsDlgButtonChecked(d, IDC_CONFOPT_AUTO_ACCEPT));
        EXPECT_EQ(BST_UNCHECKED, IsDlgButtonChecked(d, IDC_CONFOPT_AUTO_START));
        EXPECT_EQ("old welcome", DialogDriver::Text(d, IDC_CONFOPT_WELCOME));
        CheckDlgButton(d, IDC_CONFOPT_AUTO_ACCEPT, BST_UNCHECKED);
        CheckDlgButton(d, IDC_CONFOPT_FOLLOW, BST_UNCHECKED);
        CheckDlgButton(d, IDC_CONFOPT_COLORS, BST_UNCHECKED);
        CheckDlgButton(d, IDC_CONFOPT_ALL_AGES, BST_CHECKED);
        CheckDlgButton(d, IDC_CONFOPT_AUTO_START, BST_CHECKED);
        SetDlgItemTextA(d, IDC_CONFOPT_WELCOME, "Hello all");
        DialogDriver::Press(d, IDOK);
        return true;
    }});
    EditConferenceOptions(window);
    // The joined record is local to this test while the fixture's record lives on, so the link is
    // cut before it can point at a record that has ended.
    record.next = nullptr;
    EXPECT_TRUE(driver.finished());
    EXPECT_EQ(0, ConfAutoConnect);
    EXPECT_EQ(0, DisplayFollow);
    EXPECT_EQ(0, UseConfColors);
    EXPECT_STREQ("Hello all", ConferenceMessage);
    EXPECT_EQ(1, ReadSettingNumber(ownFile.c_str(), "CONF_AGE", 0));
    // The default of 9 tells a written 0 from a missing key; with 0 as the default, a setting that
    // was never saved would pass too.
    EXPECT_EQ(0, ReadSettingNumber(ownFile.c_str(), "CONF_AUTO_CONNECT", 9));
    EXPECT_EQ(0, ReadSettingNumber(ownFile.c_str(), "DISPLAY_FOLLOW", 9));
    char welcome[64];
    ReadSettingText(ownFile.c_str(), "CONFERENCE_MSG", "", welcome, sizeof(welcome));
    EXPECT_STREQ("Hello all", welcome);
    // The mark for automatic start is kept in the main file under the name of the identity, not in
    // the user's own file like the other options. AutoStartConferences reads these marks.
    EXPECT_EQ(1u, GetPrivateProfileIntA("CONFERENCES", "me@here.test", 0, MainIniFile()));
    ASSERT_EQ((std::vector<std::string>{"DFLW"}), Words(host));
    // The value after the header is 0 for "no longer following". It is the only packet, so the
    // other changed options were not reported to the host.
    EXPECT_EQ(0u, U32At(host, 8));

    // Clearing auto-start deletes the key; Cancel changes nothing.
    DialogDriver clear({[&](HWND d) {
        EXPECT_EQ(BST_CHECKED, IsDlgButtonChecked(d, IDC_CONFOPT_AUTO_START));
        EXPECT_EQ(BST_CHECKED, IsDlgButtonChecked(d, IDC_CONFOPT_ALL_AGES));
        CheckDlgButton(d, IDC_CONFOPT_AUTO_START, BST_UNCHECKED);
        DialogDriver::Press(d, IDOK);
        return true;
    }});
    EditConferenceOptions(window);
    char value[8];
    GetPrivateProfileStringA("CONFERENCES", "me@here.test", "<none>", value, sizeof(value), MainIniFile());
    EXPECT_STREQ("<none>", value);
    DialogDriver cancel({[&](HWND d) {
        CheckDlgButton(d, IDC_CONFOPT_AUTO_ACCEPT, BST_CHECKED);
        DialogDriver::Press(d, IDCANCEL);
        return true;
    }});
    EditConferenceOptions(window);
    EXPECT_EQ(0, ConfAutoConnect);
    EXPECT_EQ(1u, Words(host).size()); // following did not change again
}

TEST_F(ConfUiSettings, MarkedIdentitiesWithAPasswordStartUnmoderatedConferences)
{
    std::string thirdFile = dir + "\\THIRD.INI";
    // Four identities are marked, and two can start: one of the others has no password to be found
    // and the last has no at sign. Neither may stop the good ones from being started.
    WritePrivateProfileStringA("CONFERENCES", "me@here.test", "1", MainIniFile());
    WritePrivateProfileStringA("CONFERENCES", "second@there.test", "1", MainIniFile());
    WritePrivateProfileStringA("CONFERENCES", "nopass@nowhere.test", "1", MainIniFile()); // main file: no password
    WritePrivateProfileStringA("CONFERENCES", "not-an-address", "1", MainIniFile());
    AutoStartConferences(window);
    std::vector<std::string> started;
    MSG m;
    // Each start is its own message with its own block, which the test frees after reading. The
    // limit of ten ends the loop even if messages kept coming.
    while (started.size() < 10 && PeekMessageA(&m, window, UM_STARTCONFERENCE, UM_STARTCONFERENCE, PM_REMOVE)) {
        EXPECT_EQ((WPARAM)CONF_HOST_UNMODERATED, m.wParam);
        PeerAddress *a = (PeerAddress *)m.lParam;
        ASSERT_NE(nullptr, a);
        started.push_back(std::string(a->user) + "@" + a->host + " " + a->password + " " + a->handle);
        FreeGlobalMem(&a);
    }
    // The first entry ends in a space because its handle is empty: OWN.INI has no NAME_HANDLE, and
    // the handle in LocalUser, "Me Myself", is not used in its place.
    EXPECT_EQ((std::vector<std::string>{"me@here.test mine ", "second@there.test pw2 Second Self"}), started);
}

TEST_F(ConfUiSettings, HostedConferenceReadsWelcomeAndAgesFromItsIdentity)
{
    WritePrivateProfileStringA("Mirvak", "CONFERENCE_MSG", "Welcome to second", userFile.c_str());
    // Only the second user's file has this key, so the expected 0 for the local identity also
    // shows that a missing key counts as no and that nothing is carried over from the other file.
    WritePrivateProfileStringA("Mirvak", "CONF_AGE", "1", userFile.c_str());
    WritePrivateProfileStringA("Mirvak", "CONFERENCE_MSG", "Mine", ownFile.c_str());
    struct Case {
        const char *user, *host, *welcome;
        uint32_t ages;
    } cases[] = {
        {"second", "there.test", "Welcome to second", 1},
        {"me", "here.test", "Mine", 0}, // the local identity: the current user's file
    };
    for (const Case &c : cases) {
        ConferenceRecord r{};
        CopyText(r.confUser, sizeof(r.confUser), c.user);
        CopyText(r.confHost, sizeof(r.confHost), c.host);
        LoadConfIdentitySettings(&r);
        EXPECT_STREQ(c.welcome, r.welcome) << c.user;
        EXPECT_EQ(c.ages, r.permitAllAges) << c.user;
    }
}

// ---- the controller -------------------------------------------------------------------------

struct PieceSearch {
    const char *cls;
    HWND found;
};

// Returning FALSE ends the enumeration at the first match. When nothing matches, found keeps the
// null it was given by FindPiece.
BOOL CALLBACK MatchPiece(HWND w, LPARAM p)
{
    PieceSearch *s = (PieceSearch *)p;
    char name[32];
    GetClassNameA(w, name, sizeof(name));
    if (lstrcmpA(name, s->cls) == 0) {
        s->found = w;
        return FALSE;
    }
    return TRUE;
}

// A window of the controller by its class (they are top-level pop-ups).
HWND FindPiece(const char *cls)
{
    PieceSearch s = {cls, nullptr};
    EnumThreadWindows(GetCurrentThreadId(), MatchPiece, (LPARAM)&s);
    return s.found;
}

// The coordinates are relative to the window's client area. Both messages are sent, not posted, so
// the click is fully handled on return; the request it causes is posted and has to be fetched with
// TakeRequest.
void Click(HWND w, UINT down, UINT up, int x, int y)
{
    SendMessageA(w, down, MK_LBUTTON, MAKELPARAM(x, y));
    SendMessageA(w, up, 0, MAKELPARAM(x, y));
}

TEST_F(ConfUi, ControllerShowsOneConferenceAtATimeAndPostsTheRegionsRequests)
{
    record.controllerButton = CreateConfControllerButton(conference);
    ASSERT_NE(nullptr, record.controllerButton);
    ASSERT_NE(nullptr, ConfControllerFrame());
    HWND slider = FindPiece("MVDCLSlider"), list = FindPiece("MVDCPersonList");
    ASSERT_TRUE(slider && list);
    // Creating the button has already built the controller's windows, but hidden. They appear only
    // when the button is toggled.
    EXPECT_FALSE(IsWindowVisible(slider));

    // An empty conference: one empty row, and the person regions do nothing.
    ToggleConfController(record.controllerButton);
    EXPECT_TRUE(IsWindowVisible(slider));
    EXPECT_TRUE(IsWindowVisible(list));
    EXPECT_EQ(1, ConfControllerShows(conference));
    EXPECT_EQ(nullptr, SelectedConfPerson());
    // This point lies in the choose region, as the table further down shows. With no person
    // selected the click must end without a request to the conference.
    Click(slider, WM_LBUTTONDOWN, WM_LBUTTONUP, 70, 20);
    UINT msg;
    LPARAM lParam;
    EXPECT_FALSE(TakeRequest(conference, &msg, &lParam, false));

    // Persons arrive: the controller reloads them and the regions act on the
    // selected person.
    Connection *a = AddConnection(&record, 0x0200000a, "a", "Alice");
    Connection *b = AddConnection(&record, 0x0300000a, "b", "Bob");
    Connection *c = AddConnection(&record, 0x0400000a, "c", "Cyd");
    // Linking the entries does not tell the controller anything. This call makes it reload the
    // list, provided it is showing this conference.
    NotifyConfPersons(&record);
    // The slider stays where it pointed at the single empty row: the first.
    EXPECT_EQ(&a->person, SelectedConfPerson());
    struct Region {
        int x, y;
        UINT request;
    } regions[] = {
        {70, 20, UM_CONFCHOOSE}, {70, 70, UM_CONFPRIVATE}, {150, 20, UM_CONFREMOVE},
        {150, 70, UM_CONFDIRECTCONNECT}, {111, 47, UM_CONFHEAR},
    };
    for (const Region &r : regions) {
        Click(slider, WM_LBUTTONDOWN, WM_LBUTTONUP, r.x, r.y);
        ASSERT_TRUE(TakeRequest(conference, &msg, &lParam)) << r.request;
        EXPECT_EQ(r.request, msg);
        // The request carries the address of the person entry itself, which is what
        // ConfOnPersonAction looks up in the person list when the conference handles the message.
        EXPECT_EQ((LPARAM)&a->person, lParam);
    }
    SendMessageA(list, WM_KEYDOWN, VK_HOME, 0);
    EXPECT_EQ(&a->person, SelectedConfPerson());
    SendMessageA(list, WM_KEYDOWN, VK_END, 0);
    EXPECT_EQ(&c->person, SelectedConfPerson());
    SendMessageA(list, WM_KEYDOWN, VK_UP, 0);
    EXPECT_EQ(&b->person, SelectedConfPerson());
    // The coordinates are 0,0, yet the request must name Bob: what counts is the row the slider
    // points at.
    SendMessageA(list, WM_LBUTTONDBLCLK, 0, 0);
    ASSERT_TRUE(TakeRequest(conference, &msg, &lParam));
    EXPECT_EQ((UINT)UM_CONFNAMETOINPUT, msg);
    EXPECT_EQ((LPARAM)&b->person, lParam);

    // The reset strip of the button.
    Click(record.controllerButton, WM_LBUTTONDOWN, WM_LBUTTONUP, 50, 85);
    MSG m;
    EXPECT_TRUE(PeekMessageA(&m, conference, UM_CONFRESETFLAGS, UM_CONFRESETFLAGS, PM_REMOVE));

    // A second conference's button takes the controller over.
    ConferenceRecord second{};
    HWND other = MakeConference(CONF_HOST_UNMODERATED, &second);
    // The second button joins the controller that already exists. Its record is local to this
    // test, and the button is destroyed further down before that record ends.
    second.controllerButton = CreateConfControllerButton(other);
    ASSERT_NE(nullptr, second.controllerButton);
    ToggleConfController(second.controllerButton);
    EXPECT_EQ(0, ConfControllerShows(conference));
    EXPECT_EQ(1, ConfControllerShows(other));
    EXPECT_EQ(nullptr, SelectedConfPerson());
    // A change in the hidden conference does not reload the list.
    NotifyConfPersons(&record);
    EXPECT_EQ(nullptr, SelectedConfPerson());

    // Esc hides the controller; the hide region too.
    SendMessageA(list, WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_EQ(0, ConfControllerShows(other));
    EXPECT_FALSE(IsWindowVisible(slider));
    ToggleConfController(record.controllerButton);
    // Toggling the first button brings its conference back with its three persons, and the slider
    // again points at the first.
    EXPECT_EQ(&a->person, SelectedConfPerson());
    Click(slider, WM_LBUTTONDOWN, WM_LBUTTONUP, 40, 80);
    EXPECT_EQ(0, ConfControllerShows(conference));

    // Destroying a shown conference's button hides the controller.
    ToggleConfController(second.controllerButton);
    DestroyWindow(second.controllerButton);
    EXPECT_FALSE(IsWindowVisible(slider));
    EXPECT_EQ(nullptr, SelectedConfPerson());

    DestroyConfController();
    EXPECT_EQ(nullptr, ConfControllerFrame());
    EXPECT_FALSE(IsWindow(slider));
}

TEST_F(ConfUi, DraggingAnEndCapMovesTheWholeControllerAndKeepsTheRow)
{
    record.controllerButton = CreateConfControllerButton(conference);
    ASSERT_NE(nullptr, record.controllerButton);
    AddConnection(&record, 0x0200000a, "a", "Alice");
    Connection *b = AddConnection(&record, 0x0300000a, "b", "Bob");
    ToggleConfController(record.controllerButton);
    HWND list = FindPiece("MVDCPersonList");
    SendMessageA(list, WM_KEYDOWN, VK_DOWN, 0);
    ASSERT_EQ(&b->person, SelectedConfPerson());
    // The frame, the slider, the list and the end cap are separate top-level windows, so nothing
    // moves them together by itself; their positions are recorded to compare each one after the
    // drag.
    HWND pieces[] = {ConfControllerFrame(), FindPiece("MVDCLSlider"), list, FindPiece("MVDCEnd")};
    RECT before[4];
    for (int i = 0; i < 4; i++)
        GetWindowRect(pieces[i], &before[i]);
    HWND cap = pieces[3];
    // The screen point is the cap's corner plus 20,10, the same place the button message names in
    // client coordinates, so real cursor and message agree.
    POINT start = {before[3].left + 20, before[3].top + 10};
    if (!SetCursorPos(start.x, start.y))
        GTEST_SKIP() << "the cursor cannot be placed here";
    SendMessageA(cap, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 10));
    SetCursorPos(start.x + 30, start.y + 25);
    POINT now;
    GetCursorPos(&now);
    if (now.x != start.x + 30 || now.y != start.y + 25) {
        // The button is released before the test is skipped, so that the drag does not stay active
        // into TearDown.
        SendMessageA(cap, WM_LBUTTONUP, 0, 0);
        GTEST_SKIP() << "the cursor did not move";
    }
    // The cap has not moved yet, so the cursor, 30 to the right and 25 down, is at 50,35 in its
    // client area: 20 + 30 and 10 + 25.
    SendMessageA(cap, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(50, 35));
    SendMessageA(cap, WM_LBUTTONUP, 0, MAKELPARAM(50, 35));
    for (int i = 0; i < 4; i++) {
        RECT after;
        GetWindowRect(pieces[i], &after);
        EXPECT_EQ(before[i].left + 30, after.left) << i;
        EXPECT_EQ(before[i].top + 25, after.top) << i;
        EXPECT_EQ(before[i].right - before[i].left, after.right - after.left) << i;
    }
    // The slider moved with the list: it still points at Bob, and the keys
    // keep working from there.
    EXPECT_EQ(&b->person, SelectedConfPerson());
    SendMessageA(list, WM_KEYDOWN, VK_UP, 0);
    EXPECT_STREQ("Alice", SelectedConfPerson()->displayName);
}

TEST_F(ConfUi, ControllerReadsTheListTheConferenceHoldsNow)
{
    record.controllerButton = CreateConfControllerButton(conference);
    ASSERT_NE(nullptr, record.controllerButton);
    char names[60][8];
    for (int i = 0; i < 60; i++) {
        wsprintfA(names[i], "P%02d", i + 1);
        AddConnection(&record, (uint32_t)(0x0a000000 + i), names[i], names[i]);
    }
    ToggleConfController(record.controllerButton);
    HWND list = FindPiece("MVDCPersonList");
    SendMessageA(list, WM_KEYDOWN, VK_HOME, 0);
    EXPECT_STREQ("P01", SelectedConfPerson()->displayName);

    // The first person leaves while the conference tells the controller
    // nothing yet (as at teardown): the controller never walks the old head.
    ConfPersonEntry *second = record.persons->next;
    second->prev = nullptr;
    record.persons = second;
    EXPECT_EQ(second, SelectedConfPerson());
    NotifyConfPersons(&record);

    // Scrolled to the end, the list then shrinks to three: the first shown
    // person stays within the list.
    SendMessageA(list, WM_KEYDOWN, VK_END, 0);
    ASSERT_NE(nullptr, SelectedConfPerson());
    EXPECT_STREQ("P60", SelectedConfPerson()->displayName);
    // From P02 two steps lead to P04, whose next is cut, so three persons remain. The entries
    // behind it still exist in the fixture but are no longer listed.
    second->next->next->next = nullptr;
    NotifyConfPersons(&record);
    ConfPersonEntry *selected = SelectedConfPerson();
    ASSERT_NE(nullptr, selected);
    EXPECT_STREQ("P04", selected->displayName); // the last of P02, P03, P04
}

// Pumps this thread's messages for about ms milliseconds.
void Pump(DWORD ms)
{
    DWORD until = GetTickCount() + ms;
    MSG m;
    for (int i = 0; i < 1000 && GetTickCount() < until; i++) {
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&m);
        Sleep(10);
    }
}

TEST_F(ConfUi, RestingOverARegionShowsItsTipAndDraggingTheSliderPicksARow)
{
    record.controllerButton = CreateConfControllerButton(conference);
    ASSERT_NE(nullptr, record.controllerButton);
    AddConnection(&record, 0x0200000a, "a", "Alice");
    Connection *b = AddConnection(&record, 0x0300000a, "b", "Bob");
    AddConnection(&record, 0x0400000a, "c", "Cyd");
    ToggleConfController(record.controllerButton);
    HWND slider = FindPiece("MVDCLSlider"), tip = FindPiece("DiaConToolTip");
    ASSERT_TRUE(slider && tip);

    // Real cursor and sent message name the same point, once in screen and once in client
    // coordinates; the tip's expected place is worked out from the screen point.
    POINT over = {150, 70}; // region 6, direct connect
    ClientToScreen(slider, &over);
    if (!SetCursorPos(over.x, over.y))
        GTEST_SKIP() << "the cursor cannot be placed here";
    SendMessageA(slider, WM_MOUSEMOVE, 0, MAKELPARAM(150, 70));
    EXPECT_FALSE(IsWindowVisible(tip)); // not before 800 ms
    // Waits well past the 800 ms delay, so that a slow machine still gets the timer message
    // handled.
    Pump(1300);
    ASSERT_TRUE(IsWindowVisible(tip));
    RECT r;
    GetWindowRect(tip, &r);
    EXPECT_EQ(over.x - 20, r.left);
    EXPECT_EQ(over.y + 20, r.top);
    EXPECT_GT(r.right - r.left, 8);
    // Moving on hides it.
    SetCursorPos(over.x + 5, over.y);
    SendMessageA(slider, WM_MOUSEMOVE, 0, MAKELPARAM(155, 70));
    EXPECT_FALSE(IsWindowVisible(tip));

    // Dragging the slider 15 pixels down from the first row points it at
    // the second; letting go over the choose region chooses that person.
    POINT grab = {70, 20};
    ClientToScreen(slider, &grab);
    SetCursorPos(grab.x, grab.y);
    SendMessageA(slider, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(70, 20));
    SetCursorPos(grab.x, grab.y + 15);
    // The client coordinates are still 70,20 although the cursor went 15 pixels down, because the
    // slider window travels with it. The release below thus lands in the choose region again.
    SendMessageA(slider, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(70, 20));
    EXPECT_EQ(&b->person, SelectedConfPerson());
    SendMessageA(slider, WM_LBUTTONUP, 0, MAKELPARAM(70, 20));
    // A capture left behind would keep sending mouse input to the slider after the drag is over.
    EXPECT_EQ(nullptr, GetCapture());
    UINT msg;
    LPARAM lParam;
    ASSERT_TRUE(TakeRequest(conference, &msg, &lParam));
    EXPECT_EQ((UINT)UM_CONFCHOOSE, msg);
    EXPECT_EQ((LPARAM)&b->person, lParam);
}

TEST_F(ConfUi, ManyPersonsScrollWithTheKeysAndAutoScroll)
{
    record.controllerButton = CreateConfControllerButton(conference);
    ASSERT_NE(nullptr, record.controllerButton);
    char names[200][8];
    for (int i = 0; i < 200; i++) {
        wsprintfA(names[i], "P%03d", i + 1);
        AddConnection(&record, (uint32_t)(0x0a000000 + i), names[i], names[i]);
    }
    ToggleConfController(record.controllerButton);
    HWND list = FindPiece("MVDCPersonList");
    ASSERT_NE(nullptr, list);
    SendMessageA(list, WM_KEYDOWN, VK_END, 0);
    ConfPersonEntry *last = SelectedConfPerson();
    ASSERT_NE(nullptr, last);
    EXPECT_STREQ("P200", last->displayName);
    SendMessageA(list, WM_KEYDOWN, VK_HOME, 0);
    EXPECT_STREQ("P001", SelectedConfPerson()->displayName);
    SendMessageA(list, WM_KEYDOWN, VK_NEXT, 0);
    // Page Down moved the selection by eight rows, from person 1 to person 9.
    EXPECT_STREQ("P009", SelectedConfPerson()->displayName);
    // Scrolling the list down three rows moves what the slider points at.
    SendMessageA(list, UM_SCROLLTHREEROWS, 1, 0);
    EXPECT_STREQ("P012", SelectedConfPerson()->displayName);
    // The first parameter gives the direction: 1 scrolls towards the end, 9 + 3 = 12, and 0
    // towards the start, 12 - 1 = 11.
    SendMessageA(list, UM_SCROLLONEROW, 0, 0);
    EXPECT_STREQ("P011", SelectedConfPerson()->displayName);

    // Holding the slider at the first row scrolls up until the first person
    // shows (bounded: the auto-scroll timer runs every 70 ms).
    SendMessageA(list, WM_KEYDOWN, VK_END, 0);
    // End and then Home bring both list and slider to a known start. Two scrolls of three rows
    // then put person 1 + 3 + 3 = 7 under the slider, which itself stays at the first row.
    SendMessageA(list, WM_KEYDOWN, VK_HOME, 0);
    SendMessageA(list, UM_SCROLLTHREEROWS, 1, 0);
    SendMessageA(list, UM_SCROLLTHREEROWS, 1, 0);
    EXPECT_STREQ("P007", SelectedConfPerson()->displayName);
    SendMessageA(list, WM_KEYDOWN, VK_DOWN, 0);
    SendMessageA(list, WM_KEYDOWN, VK_UP, 0); // decides auto-scroll at row 1
    // Six rows at one step every 70 ms take about 420 ms, so three seconds leave ample room, and a
    // list that never scrolls ends in a failed check instead of a hang.
    DWORD until = GetTickCount() + StretchedMs(3000);
    MSG m;
    while (strcmp(SelectedConfPerson()->displayName, "P001") != 0 && GetTickCount() < until) {
        // The scrolling is driven by timer messages, so they must be dispatched here; without this
        // inner loop the selection would stay at P007.
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&m);
        Sleep(10);
    }
    EXPECT_STREQ("P001", SelectedConfPerson()->displayName);
}

} // namespace
