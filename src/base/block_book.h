// The call-blocking book MIRBLOCK.DAT in the book directory, the request log
// MIRVAK.LOG in the program directory, and the appending of a line to a text
// file of the book directory.
#pragma once

#include <windows.h>

// The call-blocking book's file name in the book directory.
#define kBlockFile "MIRBLOCK.DAT"

// 1 when the text is blocked: type 1 a user@host address, 2 a dotted IPv4
// address (its own entry or any shorter dotted prefix in the domain
// section), 3 a dotted address tried by its shorter prefixes only.  A
// missing book blocks nothing.
int IsAddressBlocked(const char *text, int type);

// In the section of the type (1-3) of BookDir\fileName: operation 1 blocks
// the key (value "1"), 2 deletes it, 3 unblocks it (value "0"); any other
// operation does nothing and gives 1.  0 for a type other than 1-3, a key
// that cannot be written safely (empty, or holding a TAB, comma, "=", "["
// or "]"), or a write that failed; a delete takes the key exactly as the
// book holds it, whatever it contains, and gives 1 once the key is gone.
int WriteBlockEntry(int operation, int type, const char *fileName, const char *key);

// Appends a request's line (the caller's address, handle and subject) to
// InstallDir\MIRVAK.LOG, creating the file.
// A log that can be neither opened nor created, or that has reached its
// limit of 1 MB, loses the line quietly.
void WriteLogEntry(const char *address, const char *handle, const char *subject);

// Appends text, a TAB and the comment (when one is given), CR LF to
// BookDir\fileName, creating the file.  0 when it can be neither opened nor
// created.
int AppendBookLine(const char *fileName, const char *text, const char *comment);

// The keys of the type's section (1-3), each NUL-ended, the last followed
// by an empty one, within *size bytes; the block is the caller's
// (FreeGlobalMem).  None when the type is unknown or memory is short.
char *ReadBlockedKeys(int type, DWORD *size);
