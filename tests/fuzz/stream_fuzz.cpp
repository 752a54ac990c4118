// The receiving side of a chat stream: the escape state machine and the
// assembly of in-band records, fed hostile bytes one at a time, with every
// complete record handed to the parser of its word.  Checks the promises
// that the window code relies on: a record is never longer than the block
// nor shorter than 8 bytes, a fixed word has its size, and after an error
// the machine is back in text mode.
#include "chat/core/cmdport.h"
#include "chat/core/inband.h"
#include "chat/core/stream.h"

#include <cstdlib>
#include <cstring>

static void ParseRecord(const StreamEvent &ev)
{
    const uint8_t *r = ev.record;
    size_t n = ev.length;
    const InbandWordInfo *info = FindInbandWord(r);
    if (!info || n < 8 || n > INBAND_BLOCK_SIZE || (info->size && n != info->size))
        abort();
    ListRecord list;
    RemoteInfo rinf;
    ConferenceInfo conf;
    Reply reply;
    char text[260];
    uint16_t u16;
    uint8_t u8;
    bool end;
    uint32_t id;
    const uint8_t *msg;
    if (ParseListRecord(r, n, &list) && (std::strlen(list.user) > 48 || std::strlen(list.host) > 150))
        abort();
    if (ParseRemoteInfo(r, n, &rinf) && std::strlen(rinf.handle) > 31)
        abort();
    if (ParseConferenceInfo(r, n, &conf) && std::strlen(conf.address) > 199)
        abort();
    if (ParseHomePage(r, n, text) && std::strlen(text) > 259)
        abort();
    if (ParseAnswerRecord(r, n, text) && std::strlen(text) > 255)
        abort();
    (void)ParseAgeInfo(r, n, &u16);
    (void)ParseColorRecord(r, n, &u8);
    (void)ParsePrivRecord(r, n, &end, &id);
    (void)ParseReply(r, n, &reply);
    if (ParseWBData(r, n, &msg, &u16) && (msg != r + 8 || u16 != n - 8))
        abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    ChatStreamState s;
    ResetChatStream(&s);
    for (size_t i = 0; i < size; i++) {
        StreamEvent ev = FeedChatByte(&s, data[i]);
        switch (ev.kind) {
        case STREAM_RECORD:
            ParseRecord(ev);
            if (s.escape != ESCAPE_NONE)
                abort();
            break;
        case STREAM_ERROR:
            if (ev.length <= MAX_INBAND_LENGTH || s.escape != ESCAPE_NONE)
                abort();
            break;
        case STREAM_SKIPPED:
            if (ev.length < 8 || s.escape != ESCAPE_NONE)
                abort();
            break;
        default:
            break;
        }
        if (s.escape > ESCAPE_IN_RECORD)
            abort();
    }

    // What the sending side queues, the receiving side reads back as the
    // same text: typed bytes, 0xFF included, never leak an escape.
    uint8_t queue[SEND_QUEUE_CAPACITY];
    uint32_t used = 0;
    size_t typed = 0;
    for (size_t i = 0; i < size && QueueTypedByte(queue, SEND_QUEUE_CAPACITY, &used, data[i]); i++)
        typed++;
    ChatStreamState back;
    ResetChatStream(&back);
    size_t shown = 0;
    for (uint32_t i = 0; i < used; i++) {
        StreamEvent ev = FeedChatByte(&back, queue[i]);
        if (ev.kind == STREAM_TEXT) {
            while (shown < typed && data[shown] == 0xFF)
                shown++; // a typed 0xFF is dropped by the peer
            if (shown >= typed || ev.byte != data[shown])
                abort();
            shown++;
        } else if (ev.kind != STREAM_NOTHING) {
            abort();
        }
    }
    return 0;
}
