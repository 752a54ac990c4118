// The web cruise's records (WEBN and NOWB), its roles, states and marks,
// and the follower's decision on a received WEBN.  No Windows here.
//
// The cruise id is held the way the chat code holds every id: the four
// bytes in network order, copied into a u32 unchanged.
#pragma once

#include <cstddef>
#include <cstdint>

enum : uint32_t {
    WEBN_RECORD_SIZE = 268,
    WEBN_URL_FIELD = 260,
    NOWB_RECORD_SIZE = 8,
};

// CruiseRole
enum : uint32_t {
    CRUISE_ROLE_NONE = 0,
    CRUISE_ROLE_LEADER = 2,
    CRUISE_ROLE_FOLLOWER = 4,
};
// CruiseState (0, before the first cruise, behaves as idle)
enum : uint32_t {
    CRUISE_IDLE = 1,
    CRUISE_REQUESTED = 8,
    CRUISE_ACTIVE = 32,
};
// The cruise mark of a connection
enum : uint32_t {
    CRUISE_MARK_NONE = 0,
    CRUISE_MARK_ASKED = 1,
    CRUISE_MARK_FOLLOWS = 4,
};

// WEBN with the id and the URL (none or empty: the cruise request) into out.
void BuildWebRecord(uint32_t netId, const char *url, uint8_t out[WEBN_RECORD_SIZE]);
// NOWB with the id into out.
void BuildNoWebRecord(uint32_t netId, uint8_t out[NOWB_RECORD_SIZE]);
// The id and URL of a received WEBN of length bytes; the URL always ends
// with NUL inside url.  False for a record too short to be a WEBN.
bool ParseWebRecord(const uint8_t *data, size_t length, uint32_t *netId, char url[WEBN_URL_FIELD]);

// What this copy knows when a WEBN arrives.
struct WebSituation {
    bool requestDialogOpen; // any Cruise Request dialog is up
    uint32_t role;          // CruiseRole
    bool fromLeader;        // the record came on CruiseLeader's connection
    bool urlEmpty;          // a cruise request rather than a page
    int requestMode;        // CruiseRequestMode: 2 refuses every request
};

enum WebAction {
    WEB_REFUSE,        // NACK 11
    WEB_OTHER_CRUISE,  // NACK 9
    WEB_CONFIRM,       // PORT with the current cruise id
    WEB_OPEN,          // open the URL, no reply
    WEB_ASK,           // ask the user in the Cruise Request dialog
};

// The follower's rules, in their order.
WebAction DecideWebRecord(const WebSituation &s);
