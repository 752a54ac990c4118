// The Windows-free rules of the local users and of the settings dialogs'
// small edits: which addresses and directories a new local user may have,
// the levels in which its directory is made, the key lists that the
// profile functions hand over, and the digits-only buffer-size edits.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// The main settings file's name, appended to a user's directory.
extern const char kUserIniName[];

enum : size_t {
    kUserAddressCap = 150, // the Add User address edit: 149 characters
    kUserDirCap = 260,     // the Add User directory edit: 259 characters
    // A directory must leave room for "MIRVAK.INI" in a 260-byte settings
    // path, and fit the 256 bytes in which the [USERS] value is read back.
    kMaxUserDirLength = 259 - 10,
    kUserKeyListSize = 10000, // the [USERS] key list is read into this
};

// A local user's address: "@" neither first nor last.  Characters that
// would break the [USERS] line it becomes a key of ('=', '[', ']' and
// control characters) are refused too.
bool IsUserAddress(const char *address);

// The keys of a key-list block as the profile functions hand it over:
// NUL-ended texts, the last followed by an empty one.  len bounds the
// block, so a block that lost its final NULs is still read safely.
std::vector<std::string> SplitKeyList(const char *block, size_t len);

// True when address is the default user's or one of the added users'
// (letters compared without regard to case).
bool IsKnownUser(const char *address, const char *defaultUser, const std::vector<std::string> &users);

enum class UserDirCheck {
    Ok,
    Invalid, // no drive letter, no directory part, or characters a path cannot hold
    TooLong, // no room for the settings file's name behind it
};

// Checks the directory as typed and writes it into dir (capacity cap) with
// a "\" at its end.  A directory is a drive letter, ":", "\" and levels
// separated by "\" or "/".
UserDirCheck NormaliseUserDir(const char *typed, char *dir, size_t cap);

// The levels of a normalised directory below its drive's root, left to
// right ("C:\a\b\" gives "a", "b").
std::vector<std::string> UserDirLevels(const char *dir);

// The length of the run of decimal digits that text begins with: where a
// digits-only edit cuts what was typed.
size_t LeadingDigits(const char *text);

// The kilobytes of a digits-only edit's text, saturating far above any
// buffer size instead of overflowing.
long KbFromDigits(const char *text);
