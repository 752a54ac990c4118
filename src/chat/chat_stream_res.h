// Resource ids of the chat stream code: the Private Chat Request dialog.
// Shared by C++ and the resource script, so plain #defines only.
#pragma once

#define IDD_PRIVATE_REQUEST 3004
#define IDC_PRIVATE_REQUESTER 601 // static: "user@host" of the requester
#define IDC_PRIVATE_YES 602
#define IDC_PRIVATE_NO 603
