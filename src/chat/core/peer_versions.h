// Protocol versions of peers at which features begin.  Each copy tells its
// peers one version number; a feature is offered to a peer only when that
// peer's number reaches the feature's threshold, so older copies never see
// records they cannot read.
#pragma once

#include <cstdint>

enum : uint32_t {
    // Old copies whose group may hold only four connections in all.
    PEER_VERSION_SMALL_GROUP_A = 140,
    PEER_VERSION_SMALL_GROUP_B = 150,
    // From here the caller's group and ours together are held to the limit.
    PEER_VERSION_GROUP_LIMIT = 153,
    // The answering machine may take the call and answer with ANSR.
    PEER_VERSION_ANSWER = 154,
    // RINF, and file requests in the XFER form inside the stream.
    PEER_VERSION_RINF = 172,
    PEER_VERSION_WHITEBOARD = 2202,
    PEER_VERSION_COLOR = 2204,
    PEER_VERSION_LOWRES_HEADER = 2324,
    // RCNF carries the host's address at offset 208.
    PEER_VERSION_RCNF_ADDRESS = 2328,
    PEER_VERSION_SPOKEN_MACRO = 3004,
};

// The protocol version of this build.
constexpr uint32_t THIS_PROTOCOL_VERSION = 3005;
