// The rules of the local identity and the profile that need no window:
// the refused-identity mark, the address typed without spaces, the age
// entered, the picture's size limit and the profile's location line.
#pragma once

#include <cstddef>
#include <cstdint>

struct UserRecord;

enum : uint32_t { MAX_PICTURE_BYTES = 10240 };
// How much of a typed address is looked at for a space.
enum : size_t { ADDRESS_SPACE_WINDOW = 19 };

// Removes every leading "*".
void StripLeadingStars(char *text);

// text as peers see it: with a leading "*" while the directory server
// refuses the identity.  The mark is added here, never stored, so the
// text keeps every one of its characters in the record; dst is cut to
// its capacity.
void MarkedText(char *dst, size_t cap, const char *text, bool refused);

// Cuts text at a space found among its first ADDRESS_SPACE_WINDOW
// characters; true when it did.
bool CutAddressAtSpace(char *text);

// An entered age: empty is 0 (not given), else a number 1-255.  False for
// anything else.
bool ParseProfileAge(const char *text, uint8_t *age);

// True when any of the seven profile fields is set.
bool HasProfile(const UserRecord &user);

// City, state and country, the non-empty ones joined by sep.
void FormatProfileLocation(char *dst, size_t cap, const UserRecord &user, const char *sep);
