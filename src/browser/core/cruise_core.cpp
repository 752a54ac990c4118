// The web cruise's records and the follower's decision.
#include "browser/core/cruise_core.h"

#include "base/core/wire.h"
#include "chat/core/cmdport.h"

// Writes and reads the fixed-size cruise records and picks the reply to a received WEBN. A WEBN is
// a 4-byte word, the id at 4 and the URL field at 8, which makes 8 + 260 = 268 bytes; an empty URL
// marks it as a request. DecideWebRecord only returns an action and changes nothing, so its caller
// carries it out.
void BuildWebRecord(uint32_t netId, const char *url, uint8_t out[WEBN_RECORD_SIZE])
{
    wire::Writer w(out, WEBN_RECORD_SIZE);
    w.word(0, "WEBN");
    WriteNetU32(w, 4, netId);
    w.text(8, WEBN_URL_FIELD, url ? url : "");
}

void BuildNoWebRecord(uint32_t netId, uint8_t out[NOWB_RECORD_SIZE])
{
    wire::Writer w(out, NOWB_RECORD_SIZE);
    w.word(0, "NOWB");
    WriteNetU32(w, 4, netId);
}

bool ParseWebRecord(const uint8_t *data, size_t length, uint32_t *netId, char url[WEBN_URL_FIELD])
{
    url[0] = 0;
    *netId = 0;
    if (!data || length < WEBN_RECORD_SIZE)
        return false;
    wire::Reader r(data, length);
    if (!r.isWord(0, "WEBN"))
        return false;
    *netId = ReadNetU32(r, 4);
    r.text(8, WEBN_URL_FIELD, url, WEBN_URL_FIELD);
    return r.ok();
}

WebAction DecideWebRecord(const WebSituation &s)
{
    if (s.requestDialogOpen)
        return WEB_REFUSE;
    if (s.role != CRUISE_ROLE_NONE) {
        // Tested before the follower case, or an empty URL from the leader would be opened as a
        // page.
        if (s.urlEmpty && s.fromLeader)
            return WEB_CONFIRM;
        if (s.role == CRUISE_ROLE_FOLLOWER && s.fromLeader)
            return WEB_OPEN;
        return s.fromLeader ? WEB_REFUSE : WEB_OTHER_CRUISE;
    }
    if (!s.urlEmpty || s.requestMode == 2)
        return WEB_REFUSE;
    return WEB_ASK;
}
