// Private chat: the request with its dialog and 90-second limit, the
// answers to this copy's request, and the ends from either side.
#include "base/request_lists.h"
#include "chat/chat_stream_res.h"
#include "chat/core/cmdport.h"
#include "chat/core/inband.h"
#include "chat/core/nack_reasons.h"
#include "chat/private_chat.h"
#include "shell/tick.h"
#include "stream_fixture.h"

#include <gtest/gtest.h>

using namespace stream_test;

namespace {

// Drives the private chat code over queued connections and checks the bytes it leaves in a
// connection's send queue along with the shared PrivateChatState, PrivateChatPeer and
// PrivateChatId. Send hands Dispatch a bare record, while Reply returns the framed form found in a
// queue, so SendReply drops the two leading length bytes before dispatching. Incoming requests run
// through Send and a dialog that a ScopedAnswer or a timer must end; own requests start with
// TogglePrivateChat and are settled by SendReply. Tests that need a chat already on set the
// globals by hand.
class PrivateChat : public StreamWorld {
protected:
    static std::vector<uint8_t> Priv(bool end, uint32_t id)
    {
        uint8_t out[PRIV_RECORD_SIZE];
        BuildPrivRecord(end, id, out);
        return std::vector<uint8_t>(out, out + sizeof(out));
    }
    static std::vector<uint8_t> Reply(bool nack, uint32_t id, uint32_t value)
    {
        uint8_t out[NACK_REPLY_SIZE];
        if (nack)
            BuildNackReply(out, id, value);
        else
            BuildPortReply(out, id, (uint16_t)value);
        return Framed(out, nack ? NACK_REPLY_SIZE : PORT_REPLY_SIZE);
    }
    void Send(ConnectionRecord *r, const std::vector<uint8_t> &record) { Dispatch(r, record.data(), record.size()); }
    void SendReply(ConnectionRecord *r, bool nack, uint32_t id, uint32_t value = 0)
    {
        std::vector<uint8_t> framed = Reply(nack, id, value);
        Dispatch(r, framed.data() + 2, framed.size() - 2);
    }
};

// Its four bytes all differ, so an id written or compared in the wrong byte order does not match.
const uint32_t kPeerId = 0x11223344;

TEST_F(PrivateChat, AnsweredRequestsGetPortOrNack)
{
    struct Case {
        int button;
        std::vector<uint8_t> reply;
        uint32_t state;
    } cases[] = {
        {IDC_PRIVATE_YES, Reply(false, kPeerId, 0), PRIVATE_ACTIVE},
        {IDC_PRIVATE_NO, Reply(true, kPeerId, NACK_PRIVATE_DECLINED), PRIVATE_NONE},
    };
    for (const Case &c : cases) {
        ConnectionRecord *r = AddConnection("ann", "a.example", htonl(0x0A000001));
        {
            // The answer has to be in place before Send, because the request's dialog is opened
            // and answered inside that call.
            ScopedAnswer answer(c.button, IDOK);
            Send(r, Priv(false, kPeerId));
            EXPECT_EQ(1, answer.seen());
        }
        EXPECT_EQ(c.reply, Queue(r)) << c.button;
        EXPECT_EQ(c.state, PrivateChatState);
        EXPECT_EQ(c.state == PRIVATE_ACTIVE ? r : nullptr, PrivateChatPeer);
        EXPECT_EQ(nullptr, PrivateRequestList);
        // Puts the state back to PRIVATE_NONE before the next case. Without it the chat accepted
        // in the first case would still be on, and the second request would be refused as busy
        // without a dialog.
        PrivateChatConnectionClosed(r);
        Unlink(r);
    }
}

int TicksGiven;
// Timer callback that does nothing until the request's dialog exists, then gives all its ticks in
// one go. A nonzero TicksGiven keeps later timer messages from counting down again.
void CALLBACK RunOutTheClock(HWND, UINT, UINT_PTR, DWORD)
{
    if (!PrivateRequestList || !PrivateRequestList->dialog || TicksGiven)
        return;
    for (TicksGiven = 0; TicksGiven < OTHER_REQUEST_TICKS + 1; TicksGiven++)
        CountDownRequestDialogs();
}

TEST_F(PrivateChat, UnansweredRequestIsDeclinedAfterNinetySeconds)
{
    ConnectionRecord *r = AddConnection("ann", "a.example", htonl(0x0A000001));
    TicksGiven = 0;
    // The timer has no window, so its callback runs when some message loop dispatches it. Here
    // that is the loop of the open dialog inside Send, which is why TicksGiven can be checked
    // right after Send without pumping.
    UINT_PTR timer = SetTimer(nullptr, 0, 50, RunOutTheClock);
    Send(r, Priv(false, kPeerId));
    KillTimer(nullptr, timer);
    EXPECT_EQ(OTHER_REQUEST_TICKS + 1, TicksGiven);
    EXPECT_EQ(Reply(true, kPeerId, NACK_PRIVATE_DECLINED), Queue(r));
    EXPECT_EQ(PRIVATE_NONE, PrivateChatState);
}

TEST_F(PrivateChat, BusyCopyRefusesWithoutAsking)
{
    // No ScopedAnswer is set up here: both refusals must come from state alone, first from an
    // entry in PrivateRequestList, then from an active chat with another peer.
    ConnectionRecord *a = AddConnection("ann", "a.example", htonl(0x0A000001));
    ConnectionRecord *b = AddConnection("bob", "b.example", htonl(0x0A000002));
    // Another peer's request dialog is open.
    PendingDialog *open = AddPendingDialog(&PrivateRequestList, PENDING_OTHER, 90, a, INVALID_SOCKET);
    Send(b, Priv(false, kPeerId));
    EXPECT_EQ(Reply(true, kPeerId, NACK_PRIVATE_BUSY), Queue(b));
    RemovePendingDialog(&PrivateRequestList, &open);

    // A private chat is on with another peer.
    b->sendUsed = 0;
    PrivateChatPeer = a;
    PrivateChatState = PRIVATE_ACTIVE;
    Send(b, Priv(false, kPeerId));
    EXPECT_EQ(Reply(true, kPeerId, NACK_PRIVATE_BUSY), Queue(b));
    EXPECT_EQ(a, PrivateChatPeer);
}

TEST_F(PrivateChat, OwnRequestIsSettledOnlyByThePartnersReplyWithItsId)
{
    ConnectionRecord *a = AddConnection("ann", "a.example", htonl(0x0A000001));
    ConnectionRecord *b = AddConnection("bob", "b.example", htonl(0x0A000002));
    // The same call starts a request when no chat is on and, further down, ends the active one.
    TogglePrivateChat(MainWindow, a);
    ASSERT_EQ(PRIVATE_REQUESTED, PrivateChatState);
    ASSERT_EQ(a, PrivateChatPeer);
    std::vector<uint8_t> priv = Priv(false, PrivateChatId);
    EXPECT_EQ(Framed(priv.data(), priv.size()), Queue(a));

    // Flipping the lowest bit gives an id that is sure to differ from the real one. The next line
    // has the right id but comes from the other connection, so each half of the check is tried
    // alone.
    SendReply(a, false, PrivateChatId ^ 1);
    SendReply(b, false, PrivateChatId);
    EXPECT_EQ(PRIVATE_REQUESTED, PrivateChatState) << "wrong id or wrong connection";
    SendReply(a, false, PrivateChatId);
    EXPECT_EQ(PRIVATE_ACTIVE, PrivateChatState);

    // Ending from this side tells the partner.
    a->sendUsed = 0;
    TogglePrivateChat(MainWindow, nullptr);
    // The expected record is built after the chat has ended, so this relies on PrivateChatId
    // keeping its value when the state goes back to PRIVATE_NONE.
    std::vector<uint8_t> nprv = Priv(true, PrivateChatId);
    EXPECT_EQ(Framed(nprv.data(), nprv.size()), Queue(a));
    EXPECT_EQ(PRIVATE_NONE, PrivateChatState);
    EXPECT_EQ(nullptr, PrivateChatPeer);
}

TEST_F(PrivateChat, DeclinedRequestFreesThePartner)
{
    ConnectionRecord *a = AddConnection("ann", "a.example", htonl(0x0A000001));
    TogglePrivateChat(MainWindow, nullptr); // the only connection is the partner
    ASSERT_EQ(a, PrivateChatPeer);
    SendReply(a, true, PrivateChatId, NACK_PRIVATE_BUSY);
    EXPECT_EQ(PRIVATE_NONE, PrivateChatState);
    EXPECT_EQ(nullptr, PrivateChatPeer);
}

TEST_F(PrivateChat, FullQueueSendsNoRequestAndWaitsForNothing)
{
    ConnectionRecord *a = AddConnection("ann", "a.example", htonl(0x0A000001));
    // Leaves four bytes of room, less than the two length bytes and the 32-bit id alone take. The
    // request cannot be queued, so the state must not move to PRIVATE_REQUESTED, where it would
    // wait for a reply to something never sent.
    a->sendUsed = SEND_QUEUE_CAPACITY - 4;
    TogglePrivateChat(MainWindow, a);
    EXPECT_EQ(PRIVATE_NONE, PrivateChatState);
    EXPECT_EQ(nullptr, PrivateChatPeer);
}

TEST_F(PrivateChat, OnlyThePartnersEndWithTheIdEndsIt)
{
    ConnectionRecord *a = AddConnection("ann", "a.example", htonl(0x0A000001));
    ConnectionRecord *b = AddConnection("bob", "b.example", htonl(0x0A000002));
    PrivateChatPeer = a;
    PrivateChatId = kPeerId;
    PrivateChatState = PRIVATE_ACTIVE;
    // The right id from the wrong connection, then the partner with id 0x11223345 instead of
    // 0x11223344; neither may clear the peer.
    Send(b, Priv(true, kPeerId));
    Send(a, Priv(true, kPeerId + 1));
    EXPECT_EQ(a, PrivateChatPeer);
    {
        ScopedAnswer answer(0, IDOK);
        Send(a, Priv(true, kPeerId));
        EXPECT_EQ(1, answer.seen()) << "the end is told in a box";
    }
    EXPECT_EQ(nullptr, PrivateChatPeer);
    EXPECT_EQ(PRIVATE_NONE, PrivateChatState);
}

TEST_F(PrivateChat, ClosingThePartnersConnectionEndsIt)
{
    ConnectionRecord *a = AddConnection("ann", "a.example", htonl(0x0A000001));
    PrivateChatPeer = a;
    PrivateChatState = PRIVATE_REQUESTED;
    PrivateChatConnectionClosed(a);
    EXPECT_EQ(nullptr, PrivateChatPeer);
    EXPECT_EQ(PRIVATE_NONE, PrivateChatState);
    // Nothing may be queued for a connection that is going away, even though a request was still
    // waiting on it.
    EXPECT_EQ(0u, a->sendUsed);
}

} // namespace
