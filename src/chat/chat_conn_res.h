// Resource ids of the chat connections and the chat window.  Shared by C++
// and the resource script, so plain #defines only.
#pragma once

// String table
#define IDS_CONNECT_SELF 3540          // "Cannot connect to yourself."
#define IDS_ALREADY_CONNECTED 3541     // "Already connected to %s@%s."
#define IDS_NO_CONNECTION_MEMORY 3542  // "Cannot allocate enough memory for connection."
#define IDS_WINDOW_TOO_LARGE 3543      // "Window too large.  Cannot allocate enough memory."
#define IDS_KEYBOARD_BUFFER 3544       // "Keyboard buffer too large.  Cannot allocate enough memory."
#define IDS_NO_REPLY_SOCKET 3545       // "Cannot create reply socket for remote host %s, error %d: %s"
#define IDS_CANNOT_INITIATE 3546       // "Cannot initiate connection with remote host %s, error %d: %s"
#define IDS_CANNOT_SEND_TALK 3547      // "Cannot send TALK command to remote host %s, error %d: %s"
#define IDS_CONNECT_TIMEOUT 3548       // "Timeout waiting for connection to remote host %s."
#define IDS_REPLY_TIMEOUT 3549         // "Timeout waiting for Mirvak at remote host %s to respond."
#define IDS_NOT_RUNNING 3550           // "Mirvak not running on remote host %s."
#define IDS_CANNOT_TALK 3551           // "Cannot talk to remote host %s, error %d: %s"
#define IDS_REMOTE_CLOSED_CHAT 3552    // "Remote host %s closed chat connection."
#define IDS_BAD_TALK_REPLY 3553        // "Bad TALK port packet received."
#define IDS_NACK_NO_USER 3554          // NACK 12
#define IDS_NACK_NO_ROOM 3555          // NACK 13
#define IDS_NACK_GROUP 3556            // NACK 14
#define IDS_NACK_UNABLE 3557           // NACK 16
#define IDS_NACK_NO_ANSWER 3558        // any other NACK: "%s@%s did not answer."
#define IDS_CHAT_ACCEPTED 3559         // "Chat request accepted.  Chatting with %s@%s."
#define IDS_CANNOT_SEND_DATA 3560      // "Cannot send data to remote host %s, error %d: %s.  Connection closed."
#define IDS_CANNOT_RECEIVE 3561        // "Cannot receive from remote host %s, error %d: %s"
