// Profiles: the records GPRF and RPRF exchanged with chat peers, the
// pop-up that shows a peer's profile, and the entry of the local one.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

struct ConnectionRecord;
struct UserRecord;

// The profile the pop-up shows, owned by it; none when closed.
extern UserRecord *ProfileShown;

BOOL RegisterProfileClass();

// Queues a GPRF on the connection (dropped when the queue is full).
void SendProfileRequest(ConnectionRecord *connection);
// Answers a GPRF: queues an RPRF built from the local profile.
void SendProfileReply(ConnectionRecord *connection);
// A complete RPRF of size bytes received on the connection: shows it in
// the pop-up.  The caller keeps and releases the in-band block.
void ReceiveProfileRecord(ConnectionRecord *connection, const uint8_t *record, size_t size);

// Takes ownership of record and shows it; the window, or none (the record
// then freed) when the pop-up cannot be made.
HWND ShowProfileWindow(UserRecord *record);

// The Enter Profile Information dialog: 1 when OK replaced the profile of
// LocalUser, 0 on Cancel.
int EditProfile(HWND owner);
