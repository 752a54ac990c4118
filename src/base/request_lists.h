// The lists of open request dialogs.  The part of the program that asks
// the user about a peer's request keeps its dialog in one of these lists
// while it runs; the one-second tick counts every entry down and ends a
// dialog whose time has run out as the user's No.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <cstdint>

// One open request dialog.  The Part that asks the user allocates the entry
// (zero-filled), appends it to its list, passes it to the modal dialog as
// its parameter and unlinks and frees it when the dialog returns.
struct PendingDialog {
    PendingDialog *next;
    uint32_t kind;       // PENDING_CHAT, PENDING_OTHER or PENDING_CONF_JOIN
    uint16_t countdown;  // seconds left before the request is declined
    HWND dialog;         // stored by the dialog procedure when it initialises
    void *request;       // what the dialog shows
    SOCKET socket;       // the requesting socket (chat requests, joins)
    uint16_t yesPreset;  // conference joins
};

enum : uint32_t {
    PENDING_CHAT = 1,
    PENDING_OTHER = 4, // file, cruise, voice or private chat request
    PENDING_CONF_JOIN = 32,
};

// Seconds a request dialog stays open unanswered.
enum : uint16_t {
    CHAT_REQUEST_TICKS = 45,
    OTHER_REQUEST_TICKS = 90,
};

extern PendingDialog *ChatRequestList;
extern PendingDialog *CruiseRequestList;
extern PendingDialog *FileRequestList;
extern PendingDialog *VoiceRequestList;
extern PendingDialog *PrivateRequestList;

// A zero-filled entry appended at the tail of the list with the kind, the
// list's time-out, the request and the socket; none when out of memory.
PendingDialog *AddPendingDialog(PendingDialog **list, uint32_t kind, uint16_t countdown, void *request,
                                SOCKET socket);
// Unlinks the entry (when it is in the list) and frees it.
void RemovePendingDialog(PendingDialog **list, PendingDialog **entry);
int CountPendingDialogs(const PendingDialog *list);
// Ends the first open dialog of the list about that request as if
// declined; the lists hold one dialog per request at most.
void EndRequestDialogOf(PendingDialog *list, const void *request);

// The tick's counting down of the five lists, in their order: an entry
// whose time has run out has its dialog ended with 0, exactly as the
// user's No.
void CountDownRequestDialogs();
