// Resource ids of the Call Blocking Book dialog.  Shared by C++ and the
// resource script, so plain #defines only.
#pragma once

// Mirvak Call Blocking Book
#define IDD_BLOCK_BOOK 3028
#define IDC_BLOCK_HELP 101
#define IDC_BLOCK_EDIT 400
#define IDC_BLOCK_ADD 401
#define IDC_BLOCK_REMOVE 402
#define IDC_BLOCK_LIST 403
#define IDC_BLOCK_MIRVAK 404
#define IDC_BLOCK_IP 405
#define IDC_BLOCK_DOMAIN 406
#define IDC_BLOCK_LABEL 407

// String table
#define IDS_BLOCK_LABEL_ADDRESS 2746 // "Mirvak Address (User@Host):"
#define IDS_BLOCK_LABEL_IP 2747      // "Specific IP Address (123.45.67.89):"
#define IDS_BLOCK_LABEL_DOMAIN 2748  // "Domain IP Address (123.45.67):"
