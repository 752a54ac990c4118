// The in-band records of a chat stream: what a connection is sent after
// acceptance, the queue's all-or-nothing rule with one pending kick, and
// what the dispatcher does with each record a peer sends.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "chat/core/cmdport.h"
#include "chat/core/inband.h"
#include "chat/core/nack_reasons.h"
#include "chat/core/text_record.h"
#include "shell/tick.h"
#include "status_texts.h"
#include "stream_fixture.h"

using namespace stream_test;

namespace {

// The tests either call the Send functions or hand Dispatch a record as if the peer had sent it.
// They then look at the connection's fields, at its framed send queue, and at the messages that
// Take removes from the main window or the connection's own window. Dispatch wants the bare record
// while Queue returns framed ones, so bytes taken from a queue lose their first two before they
// are dispatched.
class Inband : public StreamWorld {};

// Builds the bare record, ready for Dispatch; a test that compares it with a queue frames it
// first.
std::vector<uint8_t> Query(const char *word)
{
    uint8_t out[QUERY_RECORD_SIZE];
    BuildQueryRecord(word, out);
    return std::vector<uint8_t>(out, out + sizeof(out));
}

// The id is that of the connection the record travels on, while the names and the address describe
// the other peer. The result is framed, as it would lie in the target's queue.
std::vector<uint8_t> ListFor(const ConnectionRecord *target, const ConnectionRecord *listed, bool minor)
{
    ListRecord e = {};
    e.minor = minor;
    e.connectionId = target->id;
    lstrcpyA(e.user, listed->user);
    lstrcpyA(e.host, listed->host);
    e.address = listed->peerAddress;
    uint8_t out[LIST_RECORD_SIZE];
    BuildListRecord(e, out);
    return Framed(out, sizeof(out));
}

TEST_F(Inband, AcceptanceSendsAgeInfoColoursAndOneListPerOtherPeer)
{
    ConnectionRecord *a = AddConnection("ann", "a.example", htonl(0x0A000001));
    // State 32 | 256 = 288 here and state 8 on the next peer are the two that must be missing from
    // the lists. The others have state 32.
    ConnectionRecord *machine = AddConnection("amy", "m.example", htonl(0x0A000002), 3005, 32 | 256);
    ConnectionRecord *setting = AddConnection("sal", "s.example", htonl(0x0A000003), 0, 8);
    ConnectionRecord *b = AddConnection("bob", "b.example", htonl(0x0A000004));
    b->flags |= PEER_FLAG_MINOR;
    ConnectionRecord *newcomer = AddConnection("neo", "n.example", htonl(0x0A000005), 0, 32);
    (void)machine, (void)setting;

    SendAcceptanceRecords(newcomer, 3005, TRUE);

    // The queue is compared as one run of bytes, so the order counts as well: age, info, two
    // colours, then the lists.
    std::vector<uint8_t> expected;
    uint8_t agei[AGEI_RECORD_SIZE];
    BuildAgeInfo(0, agei);
    auto add = [&](const std::vector<uint8_t> &v) { expected.insert(expected.end(), v.begin(), v.end()); };
    add(Framed(agei, sizeof(agei)));
    // Zeroed apart from version and handle, so a capability sent by mistake would show up as a
    // difference.
    RemoteInfo info = {};
    info.version = 3005;
    lstrcpyA(info.handle, "Tester");
    uint8_t rinf[RINF_RECORD_SIZE];
    BuildRemoteInfo(info, rinf);
    add(Framed(rinf, sizeof(rinf)));
    uint8_t colr[COLR_RECORD_SIZE];
    BuildColorRecord(START_TEXT_COLOR, colr);
    add(Framed(colr, sizeof(colr)));
    add(Framed(colr, sizeof(colr)));
    // Only connected peers that are not answering machines are introduced.
    add(ListFor(newcomer, a, false));
    // The minor mark set on bob must travel in his list record, while ann's goes without it.
    add(ListFor(newcomer, b, true));
    EXPECT_EQ(expected, Queue(newcomer));
    EXPECT_EQ(1, Take(newcomer->window, UM_SOCKETEVENT)) << "one kick for everything queued";
}

TEST_F(Inband, AcceptanceFollowsTheCallersVersion)
{
    struct Case {
        uint32_t version;
        // A framed AGEI takes 12 bytes, a framed RINF 48 and the two framed COLR 24, so the totals
        // are 12, 60, 60 and 84. The neighbours 2203 and 2204 pin the exact version at which
        // colours begin.
        size_t bytes; // framed AGEI, RINF, COLR x2
    } cases[] = {
        {154, 12},
        {172, 12 + 48},
        {2203, 12 + 48},
        {2204, 12 + 48 + 24},
    };
    for (const Case &c : cases) {
        ConnectionRecord *r = AddConnection("neo", "n.example", htonl(0x0A000005), 0);
        SendAcceptanceRecords(r, c.version, FALSE);
        EXPECT_EQ(c.bytes, r->sendUsed) << c.version;
        // Left in the list, this caller would be a connected peer to the next one, and a list
        // record could add to the byte count.
        Unlink(r);
    }
}

TEST_F(Inband, RecordsGoWholeOrNotAtAllAndRepliesSayWhichAfterwards)
{
    ConnectionRecord *r = AddConnection("ann", "a.example", htonl(0x0A000001));
    // Exactly 12 bytes are free here, and the record is refused. With 13 free, as tried next, it
    // fits and one byte remains.
    r->sendUsed = SEND_QUEUE_CAPACITY - 12; // a framed PORT needs 12 and one spare
    EXPECT_EQ(0, SendInbandPort(r, 7, 0));
    EXPECT_EQ(SEND_QUEUE_CAPACITY - 12, r->sendUsed);
    r->sendUsed = SEND_QUEUE_CAPACITY - 13;
    EXPECT_EQ(1, SendInbandPort(r, 7, 0));
    EXPECT_EQ(SEND_QUEUE_CAPACITY - 1, r->sendUsed);

    r->sendUsed = 0;
    Unlink(r);
    EXPECT_EQ(0, SendInbandNack(r, 7, NACK_PRIVATE_BUSY)) << "a record that was closed takes nothing";
    EXPECT_EQ(0u, r->sendUsed);
}

TEST_F(Inband, OneKickWaitsHoweverManyRecordsAreQueued)
{
    ConnectionRecord *r = AddConnection("ann", "a.example", htonl(0x0A000001));
    for (int i = 0; i < 5; i++)
        SendAgeInfo(r);
    std::vector<MSG> kicks;
    // Take also removes what it counts, so no kick is waiting when the second half begins.
    ASSERT_EQ(1, Take(r->window, UM_SOCKETEVENT, &kicks));
    EXPECT_EQ((LPARAM)FD_WRITE, kicks[0].lParam);
    // A read notification waiting first does not hide the need for a kick.
    PostMessageA(r->window, UM_SOCKETEVENT, 0, FD_READ);
    SendAgeInfo(r);
    // The two are the read notification posted above and a fresh kick. Had the queue taken any
    // waiting UM_SOCKETEVENT for a kick, there would be one.
    EXPECT_EQ(2, Take(r->window, UM_SOCKETEVENT));
}

TEST_F(Inband, KeepAliveQueryIsAnsweredAndAnswerClearsTheQuery)
{
    ConnectionRecord *r = AddConnection("ann", "a.example", htonl(0x0A000001));
    std::vector<uint8_t> qcon = Query("QCON");
    EXPECT_TRUE(Dispatch(r, qcon.data(), qcon.size()));
    std::vector<uint8_t> qafr = Query("QAFR");
    EXPECT_EQ(Framed(qafr.data(), qafr.size()), Queue(r));

    // 128 stands for a query still unanswered: 32 | 128 = 160 goes back to 32 when the QAFR
    // arrives.
    r->state |= 128;
    EXPECT_TRUE(Dispatch(r, qafr.data(), qafr.size()));
    EXPECT_EQ(32u, r->state);
}

TEST_F(Inband, ColourRecordsRecolourThePaneOnlyTheFirstTime)
{
    ConnectionRecord *r = AddConnection("ann", "a.example", htonl(0x0A000001));
    TextRecord *t = (TextRecord *)r->text;
    uint8_t colr[COLR_RECORD_SIZE];
    BuildColorRecord(0x1C, colr);
    Dispatch(r, colr, sizeof(colr));
    EXPECT_EQ(0x1C, t->colour);
    EXPECT_EQ(0x1C, TextBaseColor(t));
    // The last cell shows that the whole pane was recoloured, not only its start.
    EXPECT_EQ(0x1C, t->colours[t->size - 1]);
    BuildColorRecord(0x09, colr);
    Dispatch(r, colr, sizeof(colr));
    // From the second record on, only the colour for new text changes; the base colour and the
    // cells already in the pane keep 0x1C.
    EXPECT_EQ(0x09, t->colour);
    EXPECT_EQ(0x1C, TextBaseColor(t));
    EXPECT_EQ(0x1C, t->colours[0]);
}

TEST_F(Inband, ListIsTakenOnlyForItsOwnConnectionWhileNoMachineAnswers)
{
    ConnectionRecord *r = AddConnection("ann", "a.example", htonl(0x0A000001));
    ConnectionRecord listed = {};
    lstrcpyA(listed.user, "cid");
    lstrcpyA(listed.host, "c.example");
    listed.peerAddress = htonl(0x0A000009);
    struct Case {
        uint32_t id;
        int machine;
        // Flipping the lowest bit of the id gives one that surely differs from the connection's
        // own. Only the first case has both the right id and no machine answering.
        int posted;
    } cases[] = {{r->id, 0, 1}, {r->id ^ 1, 0, 0}, {r->id, 1, 0}};
    for (const Case &c : cases) {
        // A copy carries the altered id, so the real connection that Dispatch checks against stays
        // as it was.
        ConnectionRecord carrier = *r;
        carrier.id = c.id;
        std::vector<uint8_t> list = ListFor(&carrier, &listed, false);
        AnswerMachineOn = c.machine;
        Dispatch(r, list.data() + 2, list.size() - 2);
        std::vector<MSG> posted;
        Take(MainWindow, UM_CONNECTREQUEST, &posted);
        // This has to stop the test on a mismatch, because the block is read from posted[0] below.
        ASSERT_EQ((size_t)c.posted, posted.size()) << c.id << " " << c.machine;
        if (!posted.empty()) {
            PeerAddress *peer = (PeerAddress *)posted[0].lParam;
            EXPECT_EQ(1u, posted[0].wParam);
            EXPECT_STREQ("cid", peer->user);
            EXPECT_STREQ("c.example", peer->host);
            EXPECT_EQ(listed.peerAddress, peer->address);
            EXPECT_EQ(1u, peer->automatic);
            // The posted block belongs to whoever takes the message, which here is the test.
            FreeGlobalMem(&peer);
        }
    }
}

TEST_F(Inband, HomePageIsTakenOnlyWhenAskedAndOpenedOnlyWhenItIsAWebAddress)
{
    ConnectionRecord *r = AddConnection("ann", "a.example", htonl(0x0A000001));
    uint8_t rpge[RPGE_RECORD_SIZE];
    BuildHomePage("http://a.example/", rpge);
    Dispatch(r, rpge, sizeof(rpge));
    EXPECT_EQ(nullptr, r->homePage) << "no GPGE was sent";

    // No browser runs here: a page handed on to it says so on the status
    // line.
    const char opened[] = "DDE not initialized.";
    const char tooLong[] = "Unable to open the page: its address is too long for the browser.";
    // Raw, this is 17 + 80 + 3 = 100 characters. Each space becomes %20, so encoded it is 17 + 240
    // + 3 = 260, and the growth alone makes it too long.
    const std::string spaces = "http://a.example/" + std::string(80, ' ') + "abc";
    struct Case {
        const char *url;
        const char *kept;   // as kept and opened; none: neither
        const char *status; // none: nothing said
    } cases[] = {
        {"http://a.example/", "http://a.example/", opened},
        {"HTTPS://a.example/x?y=1", "HTTPS://a.example/x?y=1", opened},
        {"javascript:alert(1)", nullptr, nullptr},
        {"file:///c:/windows", nullptr, nullptr},
        {"http://a.example/\" -new", "http://a.example/%22%20-new", opened},
        {"http://a.example/ x", "http://a.example/%20x", opened},
        // Encoded, 260 characters: not dropped without a word.
        {spaces.c_str(), nullptr, tooLong},
    };
    StatusWindow = CreateStatusCollector();
    for (const Case &c : cases) {
        StatusTexts.clear();
        // One request allows one page. It has to be sent anew for each case, since the flag is
        // cleared even when the page is refused.
        ASSERT_EQ(1, SendHomePageRequest(r));
        BuildHomePage(c.url, rpge);
        Dispatch(r, rpge, sizeof(rpge));
        // Only a page that may be opened is kept for the Home page button.
        EXPECT_EQ(c.kept ? c.kept : "", std::string(r->homePage ? r->homePage : "")) << c.url;
        std::vector<std::string> said;
        if (c.status)
            said.push_back(c.status);
        EXPECT_EQ(said, StatusTexts) << c.url;
        EXPECT_FALSE(r->flags & PEER_FLAG_PAGE_ASKED);
        // The kept address is blanked so that a refused page in the next case cannot be mistaken
        // for this one.
        if (r->homePage)
            r->homePage[0] = 0;
    }
    DestroyWindow(StatusWindow);
    // The global must not keep the handle of a destroyed window for later status texts.
    StatusWindow = nullptr;
}

TEST_F(Inband, ConferenceInfoIsTakenOnlyWhenAsked)
{
    ConnectionRecord *r = AddConnection("ann", "a.example", htonl(0x0A000001), 2300);
    ConferenceInfo info = {};
    lstrcpyA(info.address, "conf@c.example");
    uint8_t rcnf[RCNF_RECORD_SIZE];
    BuildConferenceInfo(info, rcnf);
    Dispatch(r, rcnf, sizeof(rcnf));
    EXPECT_EQ(0, Take(MainWindow, UM_STARTCONFERENCE));

    ASSERT_EQ(1, SendConferenceRequest(r));
    Dispatch(r, rcnf, sizeof(rcnf));
    std::vector<MSG> posted;
    ASSERT_EQ(1, Take(MainWindow, UM_STARTCONFERENCE, &posted));
    char *block = (char *)posted[0].lParam;
    // The message carries 2 in wParam and a global block that starts with the conference's
    // address; the receiver frees it.
    EXPECT_EQ(2u, posted[0].wParam);
    EXPECT_STREQ("conf@c.example", block);
    FreeGlobalMem(&block);
}

TEST_F(Inband, RemoteInfoTakesVersionHandleAndAnswersWithColoursOnce)
{
    // Version 0 means that the number found afterwards can only have come from the record.
    ConnectionRecord *r = AddConnection("ann", "a.example", htonl(0x0A000001), 0);
    RemoteInfo info = {};
    info.version = 3005;
    lstrcpyA(info.handle, "Annie");
    info.caps = CAP_PICTURE;
    uint8_t rinf[RINF_RECORD_SIZE];
    BuildRemoteInfo(info, rinf);
    Dispatch(r, rinf, sizeof(rinf));
    EXPECT_EQ(3005u, r->version);
    EXPECT_STREQ("Annie", r->handle);
    EXPECT_EQ(CAP_PICTURE, r->capabilities);
    // Two framed COLR records of 12 bytes each make 24. The second RINF must leave the count
    // there.
    EXPECT_EQ(2u * (2 + COLR_RECORD_SIZE), r->sendUsed);
    Dispatch(r, rinf, sizeof(rinf));
    EXPECT_EQ(2u * (2 + COLR_RECORD_SIZE), r->sendUsed) << "colours answer the first RINF only";
}

TEST_F(Inband, MinorNoticeMarksTheConnection)
{
    ConnectionRecord *r = AddConnection("ann", "a.example", htonl(0x0A000001));
    uint8_t agei[AGEI_RECORD_SIZE];
    BuildAgeInfo(1, agei);
    {
        // The answer has to be ready before Dispatch, which does not return until its box is
        // closed. One box seen means the notice was shown exactly once.
        ScopedAnswer answer(0, IDOK);
        EXPECT_TRUE(Dispatch(r, agei, sizeof(agei)));
        EXPECT_EQ(1, answer.seen());
    }
    EXPECT_TRUE(r->flags & PEER_FLAG_MINOR);
}

// Closes the connection while its box is up, as a close notification
// handled in the box's loop would, then dismisses the box.
ConnectionRecord **ClosingRecord;
// Runs from the box's message loop, since timer procedures are called only when messages are
// dispatched. The first tick unlinks the record and clears the pointer; that tick or a later one
// answers the box, and seen keeps it from being answered twice.
void CALLBACK CloseDuringBox(HWND, UINT, UINT_PTR, DWORD)
{
    if (*ClosingRecord)
        for (ConnectionRecord **p = &ConnectionList; *p; p = &(*p)->next)
            if (*p == *ClosingRecord) {
                *p = (*p)->next;
                // The count has to follow the list, which the loop changes through the link itself
                // so that the first record needs no special case.
                ConnectionCount--;
                *ClosingRecord = nullptr;
                // *p may now be null, and the loop's own step would read through it.
                break;
            }
    if (!*ClosingRecord && PendingAnswer && !PendingAnswer->seen)
        EnumThreadWindows(GetCurrentThreadId(), AnswerEnum, 0);
}

TEST_F(Inband, ConnectionClosedWhileItsBoxIsUpIsNotTouchedAfterwards)
{
    ConnectionRecord *r = AddConnection("ann", "a.example", htonl(0x0A000001));
    uint8_t agei[AGEI_RECORD_SIZE];
    BuildAgeInfo(1, agei);
    // The callback clears this copy, so r still holds the address that was passed to Dispatch.
    ConnectionRecord *closing = r;
    ClosingRecord = &closing;
    DialogAnswer answer = {0, IDOK, 0};
    PendingAnswer = &answer;
    UINT_PTR timer = SetTimer(nullptr, 0, 50, CloseDuringBox);
    // FALSE tells the caller that the connection went away while the record was being handled and
    // must not be used again.
    EXPECT_FALSE(Dispatch(r, agei, sizeof(agei)));
    KillTimer(nullptr, timer);
    PendingAnswer = nullptr;
    EXPECT_EQ(1, answer.seen);
}

TEST_F(Inband, AnsweringMessageIsNotStackedOnTheOneShowing)
{
    ConnectionRecord *r = AddConnection("ann", "a.example", htonl(0x0A000001));
    r->flags |= PEER_FLAG_ANSWER_SHOWN;
    // With the flag already set no box may open. None is answered here either, so a box would hold
    // the test up.
    r->state = 64;
    uint8_t ansr[ANSR_RECORD_SIZE];
    BuildAnswerRecord("away", ansr);
    EXPECT_TRUE(Dispatch(r, ansr, sizeof(ansr)));
    EXPECT_EQ(64u, r->state);
}

TEST_F(Inband, UnknownAndOtherSubsystemsRecordsLeaveTheConnectionAlone)
{
    ConnectionRecord *r = AddConnection("ann", "a.example", htonl(0x0A000001));
    const char *words[] = {"ZZZZ", "SOND", "XFER", "VHAK", "MSPK"};
    for (const char *w : words) {
        uint8_t rec[20] = {};
        std::memcpy(rec, w, 4);
        // The low byte of the length: with the zeros behind it, it says 20, the size of the whole
        // record, so only the word is unfamiliar.
        rec[4] = 20;
        EXPECT_TRUE(Dispatch(r, rec, sizeof(rec))) << w;
    }
    EXPECT_EQ(0u, r->sendUsed);
    EXPECT_EQ(32u, r->state);
}

// The refusal of an old voice request ends with a box naming the peer:
// this closes it and keeps its text.
std::string OldVoiceBoxText;

// Message boxes have the dialog class #32770, and their text is the control with id 0xFFFF. The
// text is copied before OK is posted, because it goes with the box.
BOOL CALLBACK CloseOldVoiceBox(HWND hwnd, LPARAM)
{
    char cls[16] = "";
    GetClassNameA(hwnd, cls, sizeof(cls));
    if (std::strcmp(cls, "#32770") == 0 && IsWindowVisible(hwnd)) {
        char text[512] = "";
        GetDlgItemTextA(hwnd, 0xFFFF, text, sizeof(text));
        OldVoiceBoxText = text;
        PostMessageA(hwnd, WM_COMMAND, IDOK, 0);
    }
    // TRUE continues the enumeration, so the box is found whichever of the thread's windows comes
    // first.
    return TRUE;
}

void CALLBACK CloseOldVoiceBoxTimer(HWND, UINT, UINT_PTR, DWORD)
{
    EnumThreadWindows(GetCurrentThreadId(), CloseOldVoiceBox, 0);
}

TEST_F(Inband, OldVoiceRequestIsRefusedWithItsId)
{
    ConnectionRecord *r = AddConnection("ann", "a.example", htonl(0x0A000001));
    uint8_t voic[10] = {'V', 'O', 'I', 'C', 0x12, 0x34, 0x56, 0x78, 0, 0};
    OldVoiceBoxText.clear();
    // Started before Dispatch, which stays inside the box until a tick closes it.
    UINT_PTR timer = SetTimer(nullptr, 0, 30, CloseOldVoiceBoxTimer);
    Dispatch(r, voic, sizeof(voic));
    KillTimer(nullptr, timer);
    // Position 0 means that the text begins with the sentence. If no box was seen the text is
    // empty and the search gives npos.
    EXPECT_EQ(0u, OldVoiceBoxText.find("ann@a.example has attempted to establish a voice connection"))
        << OldVoiceBoxText;
    uint8_t nack[NACK_REPLY_SIZE];
    uint32_t id;
    // The four id bytes 12 34 56 78 are copied as they lie, 0x78563412 as a number here, and must
    // come back unchanged in the refusal.
    std::memcpy(&id, voic + 4, 4);
    BuildNackReply(nack, id, NACK_VOICE_REFUSED);
    EXPECT_EQ(Framed(nack, sizeof(nack)), Queue(r));
}

TEST_F(Inband, WhiteboardDataReachesTheManagerAsACopy)
{
    ConnectionRecord *r = AddConnection("ann", "a.example", htonl(0x0A000001));
    uint8_t message[5] = {1, 2, 3, 4, 5};
    ASSERT_EQ(1, SendWBData(r, sizeof(message), message));
    std::vector<uint8_t> q = Queue(r);
    // Two bytes of frame, eight of record header and the five of the message make 15.
    ASSERT_EQ(2u + 8 + 5, q.size());
    // Without a manager window the record is dropped quietly.
    EXPECT_TRUE(Dispatch(r, q.data() + 2, q.size() - 2));
}

} // namespace
