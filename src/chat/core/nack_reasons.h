// The reason codes that a NACK carries: one table for every protocol of the
// program (command-port replies and in-band replies alike), so a code means
// the same thing whichever feature sends or shows it.  Little-endian u32 on
// the wire.
#pragma once

#include <cstdint>

enum NackReason : uint32_t {
    NACK_FILE_BUSY = 6,          // a file transfer exists or a File Request dialog is open
    NACK_FILE_DECLINED = 7,      // file requests refused by the setting, or the user said No
    NACK_FILE_CANNOT_START = 8,  // sender not a chat peer, or the file or window cannot be made
    NACK_CRUISE_FOLLOWING = 9,   // this copy already follows another leader
    NACK_CRUISE_NO_BROWSER = 10, // the browser cannot be reached
    NACK_CRUISE_DECLINED = 11,   // cruise declined or busy
    NACK_WRONG_USER = 12,        // the requested user is not the user of this copy
    NACK_NO_ROOM = 13,           // no room for another chat connection
    NACK_GROUP_TOO_BIG = 14,     // caller's group and our connections together exceed the limit
    NACK_CHAT_REFUSED = 15,      // blocked, refused by setting or user, or automatic while answering
    NACK_CHAT_SETUP_FAILED = 16, // the accepted chat connection cannot be set up
    NACK_VOICE_BUSY = 17,        // a voice call exists or a Voice Request dialog is open
    NACK_VOICE_REFUSED = 18,     // voice refused; also every old-style VOIC request
    NACK_VOICE_CANNOT_START = 19, // no output device, or the call cannot be set up
    NACK_PRIVATE_BUSY = 20,      // a private chat or private chat request is already open
    NACK_PRIVATE_DECLINED = 21,  // private chat declined
    NACK_PICTURE_BUSY = 22,      // picture transfer busy; for a conference join: conference full
    NACK_CONF_REFUSED = 23,      // conference: caller blocked, declined, or a minor not permitted
    NACK_CANNOT_SET_UP = 24,     // picture transfer or conference join cannot be set up
    NACK_NO_SUCH_CONFERENCE = 25,
};

// The conference join shares codes with the picture transfer.
constexpr NackReason NACK_CONF_FULL = NACK_PICTURE_BUSY;

constexpr uint32_t NACK_REASON_FIRST = NACK_FILE_BUSY;
constexpr uint32_t NACK_REASON_LAST = NACK_NO_SUCH_CONFERENCE;

// A short name of a reason code for diagnostics and tests ("no room"), or
// "unknown" for a code outside the table.
const char *NackReasonName(uint32_t code);
