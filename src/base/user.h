// The identity and profile of one user: the local user for the whole run,
// or a peer's profile while it is shown.  Each text is NUL-terminated
// within its capacity.
#pragma once

#include <cstdint>

struct UserRecord {
    char user[49];       // before the @
    char host[150];      // after the first @
    char password[8];    // directory-server password, plain in memory only
    char handle[31];     // display name
    char homePage[260];  // URL, may be empty
    char picture[260];   // full path of the user's JPEG, may be empty
    char city[50];
    char state[50];
    char country[50];
    char occupation[50];
    char comment[255];
    uint8_t age;         // 1-255, 0 = not given
    uint8_t gender;      // 0 not given, 1 female, 2 male
};
