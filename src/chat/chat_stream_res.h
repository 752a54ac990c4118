// Resource ids of the chat stream code: the Private Chat Request dialog and
// the peer's answering-machine message.
// Shared by C++ and the resource script, so plain #defines only.
#pragma once

#define IDD_PRIVATE_REQUEST 3004
#define IDC_PRIVATE_REQUESTER 601 // static: "user@host" of the requester
#define IDC_PRIVATE_YES 602
#define IDC_PRIVATE_NO 603

// Remote Answering Machine Message
#define IDD_REMOTE_ANSWER 3001
#define IDC_REMOTE_ANSWER_FROM 461
#define IDC_REMOTE_ANSWER_TEXT 462
