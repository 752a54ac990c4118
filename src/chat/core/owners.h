// Who reads a record that reaches the chat code: the chat code itself, or
// the subsystem that registers the record's handler with the chat
// connection (chat/transport.h).  The tables of the in-band words and of
// the command port's requests name one for each word.
#pragma once

enum RecordOwner {
    OWNER_CHAT,
    OWNER_DIRECTORY,  // identity and profiles
    OWNER_TRANSFER,   // files and pictures
    OWNER_VOICE,
    OWNER_CONFERENCE, // conference look-ups and joins
    OWNER_WHITEBOARD,
    OWNER_MEDIA,      // sounds, speech and macros
    OWNER_BROWSER,    // web cruise and home pages
};
