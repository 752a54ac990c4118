// File and picture transfers, as the main window reaches them.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <cstdint>

struct TransferRecord;

extern TransferRecord *FileTransfer;    // the file transfer, or none
extern TransferRecord *PictureTransfer; // the picture transfer, or none

HWND TransferWindowOf(TransferRecord *record);
uint32_t TransferStateOf(TransferRecord *record);

// Creates a transfer worker window of the class; path block or none.
HWND CreateTransferWindow(HWND parent, const char *className, char *path);

// A transfer request that arrived on the command port, in its XFER form
// (size bytes, at least 34).  1 when the socket was taken or closed here,
// 0 when it is left open for the caller to hang up (after a NACK).
int HandleTransferRequest(HWND mainWindow, SOCKET socket, const uint8_t *xfer, uint32_t size);
// A connect-back for the file send or the picture send: 0 when the id (network
// order) is not that transfer's or the caller (IPv4, network order) is not
// its peer, 1 when the transfer took the socket, 2 when it matched but took
// nothing (the transfer waits for no reply).
int TakeFileConnectBack(SOCKET socket, uint32_t id, uint32_t callerAddress);
int TakePictureConnectBack(SOCKET socket, uint32_t id, uint32_t callerAddress);

struct ConnectionRecord;

// The in-band records of the transfers from a chat peer: the older file
// request (FILE), a file or picture request (XFER) and the question for
// this copy's picture (GPIC).  FALSE when the connection went away while it
// was handled.
BOOL HandleFileRecord(ConnectionRecord *record, const uint8_t *data, uint32_t length);
BOOL HandleXferRecord(ConnectionRecord *record, const uint8_t *data, uint32_t length);
BOOL HandlePictureAsk(ConnectionRecord *record, const uint8_t *data, uint32_t length);
// A FILE request on the command port, handled as the XFER it converts to.
int HandlePortFileRequest(HWND mainWindow, SOCKET socket, const uint8_t *file, uint32_t size);
// An in-band PORT or NACK (id in network order): TRUE when it answered a
// transfer request sent on this connection.
BOOL HandleTransferReply(ConnectionRecord *record, bool nack, uint32_t id, uint32_t value);
// The chat connection is closing: transfers bound to it end.
void EndTransfersOf(ConnectionRecord *record);
// The program or the session ends: every transfer ends, a receive removing
// its partial file.
void EndAllTransfers();
// Removes the partial files that receives killed or crashed in the middle
// left behind, as this copy recorded them; a running receive's own stays.
void RemoveTransferLeftovers();
// Shows a picture saved earlier; FALSE when it cannot be shown.
BOOL ShowSavedPicture(HWND owner, const char *path);
// A GPIC went to the peer: its picture is taken for a while.  A picture
// request from any other peer is refused.
void NotePictureAsked(ConnectionRecord *connection);
// The key of the peer's saved picture in the settings file's [PICTURES],
// made safe for the file (at most 200 characters).
void SavedPictureKey(const ConnectionRecord *connection, char *out, size_t cap);
// The peer bar's Picture button: the saved copy of the peer's picture when
// the user wants it, else the peer is asked for it.
void ShowPeerPicture(HWND window, ConnectionRecord *record);

// Hands the transfers' records, requests, buttons and connection events to
// the chat connection, and their tick step.
void RegisterTransfer();

// The transfers' window classes: the file send and receive workers, the
// picture viewer and the picture send and receive workers; the progress
// pop-up's class is registered by its own function.
LRESULT CALLBACK TransmitWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK ReceiveWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK PicsWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK PicsXmitWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK PicsRecvWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
BOOL RegisterFileXferClass();
