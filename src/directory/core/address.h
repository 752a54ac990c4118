// Addresses of the form user@host: building, splitting and checking them,
// and the mirvak: links that ask for a call or a conference join.
#pragma once

#include <cstddef>
#include <cstdint>

// Capacities of the identity's fields (user and host of a UserRecord, the
// address block of a ConnectRequest, the password).
enum : size_t {
    USER_FIELD = 49,
    HOST_FIELD = 150,
    PASSWORD_FIELD = 8,
    HANDLE_FIELD = 31,
    ADDRESS_BLOCK = 200,
};

// user + "@" + host into dst (capacity cap), cut to cap - 1 characters.
void FormatAddress(char *dst, size_t cap, const char *user, const char *host);

// Splits an address at its first "@": the user part into user (cut to
// userCap - 1), the rest into host (cut to hostCap - 1).  False, with both
// left untouched, for a missing or empty address or one without "@".
bool SplitAddress(const char *address, char *user, size_t userCap, char *host, size_t hostCap);

// Strictly four dotted decimal numbers 0-255 and nothing else.  The
// address is stored as the socket functions hold it (network order in
// memory).  A host name, or a short form such as "10.1", is not one.
bool ParseDottedIPv4(const char *text, uint32_t *addressNet);

// What a mirvak: link asks for.
enum class MirvakLink {
    None, // not a mirvak: link
    Call, // "mirvak:" + address: open the Chat Connection dialog for it
    Join, // "mirvak:conference:" + address: join the conference there
};

// Reads a link: the scheme is matched without regard to case, the word
// "conference:" exactly.  The address after them goes into dst (capacity
// cap, so a 200-byte block keeps at most 199 characters).
MirvakLink ParseMirvakLink(const char *url, char *dst, size_t cap);
