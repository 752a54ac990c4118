// Directory server replies: the global server's register and lookup
// replies and the VELD server's length-prefixed replies, fed in pieces
// whose sizes come from the input itself.
#include "directory/core/dir_wire.h"
#include "fuzz_check.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

// Feeds data in pieces of 1 to 16 bytes chosen by the input's first byte.
template <class Reader>
size_t FeedInPieces(Reader *r, const uint8_t *data, size_t size, uint8_t seed)
{
    size_t off = 0;
    while (off < size && r->Need() > 0) {
        size_t piece = size_t(seed % 16) + 1;
        seed = uint8_t(seed * 33 + 7);
        if (piece > size - off)
            piece = size - off;
        size_t need = r->Need();
        size_t took = r->Feed(data + off, piece);
        // All of what the reader asked for is taken; more only when the
        // stated length has just told it to want more.
        Check(took <= piece && (piece > need || took == piece));
        off += took;
        if (took < piece)
            break;
    }
    return off;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    uint8_t seed = data[0];
    data++;
    size--;

    GlobalReplyReader reg;
    reg.Start(GLOBAL_REPLY_SIZE, GLOBAL_REPLY_SIZE);
    FeedInPieces(&reg, data, size, seed);
    Check(reg.have <= GLOBAL_REPLY_SIZE);
    RegReply rr = ReadGlobalRegisterReply(reg);
    Check((rr == RegReply::Malformed) == !reg.Done());
    RegReplyStatusText(rr, false);
    RegReplyBoxText(rr, false);

    GlobalReplyReader look;
    look.Start(GLOBAL_REPLY_SIZE, GLOBAL_LOOKUP_REPLY_MAX);
    FeedInPieces(&look, data, size, seed);
    Check(look.have <= GLOBAL_LOOKUP_REPLY_MAX);
    LookupResult lr = ReadGlobalLookupReply(look);
    LookupReplyText(lr.reply, false);

    VeldReplyReader veld;
    veld.Start();
    size_t taken = FeedInPieces(&veld, data, size, seed);
    if (veld.Done())
        Check(taken == (veld.length < 2 ? 2u : size_t(veld.length)));
    VeldRegisterResult vr = ReadVeldRegisterReply(veld);
    if (vr.reply == RegReply::Malformed)
        Check(vr.refreshInterval == 0);
    RegReplyStatusText(vr.reply, true);
    LookupResult vl = ReadVeldLookupReply(veld);
    LookupReplyText(vl.reply, true);
    return 0;
}
