// The profile records exchanged in a chat stream: the request GPRF and the
// reply RPRF that carries city, state, country, occupation, comment, age
// and gender (never the address or handle: the receiver takes the handle
// from its connection).
#pragma once

#include <cstddef>
#include <cstdint>

struct UserRecord;

enum : size_t {
    GPRF_SIZE = 8,
    RPRF_SIZE = 466,
};

// GPRF into buf; returns GPRF_SIZE, or 0 when buf is too small.
size_t BuildProfileRequest(uint8_t *buf, size_t size);

// RPRF from a user's profile, each text cut to its field; returns
// RPRF_SIZE, or 0 when buf is too small.
size_t BuildProfileRecord(uint8_t *buf, size_t size, const UserRecord &user);

// Fills the profile fields of out from a received RPRF of n bytes; every
// text ends at its field's end whatever the peer sent.  The other fields of
// out are left alone.  False for a record shorter than RPRF_SIZE.
bool ReadProfileRecord(const uint8_t *data, size_t n, UserRecord *out);
