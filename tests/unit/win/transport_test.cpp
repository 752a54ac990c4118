// The chat connection's registration: that what the tables give to a
// subsystem reaches it once the subsystems registered, and that the calls
// through the registered features stop at a connection that went.
#include <gtest/gtest.h>

#include "chat/core/cmdport.h"
#include "chat/core/stream.h"
#include "chat/transport.h"
#include "stream_fixture.h"

using namespace stream_test;

namespace {

// A word the tables give to another subsystem but nobody routes is read
// through and dropped without a sign; a chat word with a route would never
// reach it, the chat code taking it first.
TEST(FeatureRegistration, EveryWordTheTablesGiveASubsystemHasItsRouteAndNoOtherHasOne)
{
    for (size_t i = 0; i < InbandWordCount; i++) {
        const InbandWordInfo &w = InbandWords[i];
        EXPECT_EQ(w.owner != OWNER_CHAT, FindInbandRoute((const uint8_t *)w.word) != nullptr)
            << "in-band " << w.word << " of owner " << w.owner;
    }
    for (size_t i = 0; i < RequestWordCount; i++) {
        const RequestWordInfo &r = RequestWords[i];
        EXPECT_EQ(r.owner != OWNER_CHAT, FindPortRoute((const uint8_t *)r.word) != nullptr)
            << "command-port " << r.word << " of owner " << r.owner;
    }
}

// Two features registered after the subsystems, idle unless a test arms
// them: the first replaces the armed connection (its record's memory taken
// by a new connection with a window of its own, as when a box's loop
// closes a connection and another opens), the second notes what reaches it.
ConnectionRecord *Armed;
bool Replace;
HWND ReplacedBy;
int ListenerCalls;
int ReplyOffers;

void ReplaceArmed(ConnectionRecord *record)
{
    if (record != Armed || !Replace || ReplacedBy)
        return;
    HWND old = record->window;
    ReplacedBy = CreateWindowExA(0, kChatClass, "", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, nullptr,
                                 AppInstance, nullptr);
    SetWindowLongPtrA(ReplacedBy, WND_LONG_OFFSET(0), (LONG_PTR)record);
    record->window = ReplacedBy;
    DestroyWindow(old);
}

void ReplacingListener(ConnectionEvent, ConnectionRecord *record)
{
    ReplaceArmed(record);
}

BOOL ReplacingTaker(ConnectionRecord *record, bool, uint32_t, uint32_t)
{
    ReplaceArmed(record);
    return FALSE;
}

void NotingListener(ConnectionEvent, ConnectionRecord *record)
{
    if (record == Armed)
        ListenerCalls++;
}

BOOL NotingTaker(ConnectionRecord *record, bool, uint32_t, uint32_t)
{
    if (record == Armed)
        ReplyOffers++;
    return FALSE;
}

class ConnectionGoesDuringACall : public StreamWorld {
protected:
    void SetUp() override
    {
        StreamWorld::SetUp();
        static ChatFeature replacing, noting;
        replacing.onConnection = ReplacingListener;
        replacing.takeReply = ReplacingTaker;
        noting.onConnection = NotingListener;
        noting.takeReply = NotingTaker;
        RegisterChatFeature(&replacing);
        RegisterChatFeature(&noting);
        Armed = AddConnection("ann", "a.example", htonl(0x0A000001));
    }
    void TearDown() override
    {
        Armed = nullptr;
        Replace = false;
        ReplacedBy = nullptr;
        ListenerCalls = ReplyOffers = 0;
        StreamWorld::TearDown();
    }
};

TEST_F(ConnectionGoesDuringACall, TheListenersAfterTheOneThatSawItGoAreNotTold)
{
    for (ConnectionEvent event : {CONNECTION_PEER_KNOWN, CONNECTION_CLOSING, CONNECTION_DROPPED}) {
        SCOPED_TRACE(event);
        Replace = false;
        ListenerCalls = 0;
        EXPECT_TRUE(TellConnectionEvent(event, Armed));
        EXPECT_EQ(1, ListenerCalls) << "the connection that stays reaches every listener";

        Replace = true;
        ReplacedBy = nullptr;
        ListenerCalls = 0;
        EXPECT_FALSE(TellConnectionEvent(event, Armed));
        ASSERT_NE(nullptr, ReplacedBy);
        EXPECT_EQ(0, ListenerCalls) << "the new connection in the same memory was told of the old one's event";
    }
}

TEST_F(ConnectionGoesDuringACall, AReplyIsNotOfferedOnToTheConnectionThatTookItsPlace)
{
    EXPECT_FALSE(OfferInbandReply(Armed, false, htonl(0x7777), 1));
    EXPECT_EQ(1, ReplyOffers);

    Replace = true;
    ReplyOffers = 0;
    EXPECT_TRUE(OfferInbandReply(Armed, true, htonl(0x7777), 1)) << "the reply went with its connection";
    ASSERT_NE(nullptr, ReplacedBy);
    EXPECT_EQ(0, ReplyOffers);
}

} // namespace
