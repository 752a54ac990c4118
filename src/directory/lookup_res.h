// Resource ids of the Chat Connection dialog and the address book.  Shared
// by C++ and the resource script, so plain #defines only.
#pragma once

// Chat Connection dialog
#define IDD_CHAT_CONNECTION 3010
#define IDC_CHATCONN_ADDRESS 121  // edit: user@host
#define IDC_CHATCONN_DIRECT 123   // check box "&Direct Connection"
#define IDC_CHATCONN_HELP 101     // button "&Help"
// Labels have ids of their own: id -1 (0xFFFF) is a message box's text.
#define IDC_CHATCONN_LABEL 122
#define HELP_CONTEXT_CHATCONN 21

// Mirvak Book (modeless)
#define IDD_BOOK 3007
#define IDC_BOOK_ADDRESS 151      // edit, limit 200
#define IDC_BOOK_ADD 152          // button "&Add"
#define IDC_BOOK_REMOVE 153       // button "&Remove"
#define IDC_BOOK_LIST 154         // sorted list box of the entries
#define IDC_BOOK_DIRECT 155       // check box "&Direct Connection": mark D
#define IDC_BOOK_NAME 156         // edit, limit 31
#define IDC_BOOK_CONNECT 157      // default button "C&onnect"
#define IDC_BOOK_SUBJECT 158      // edit, limit 50; disabled in join mode
#define IDC_BOOK_HELP 101         // button "&Help"
#define IDC_BOOK_ADDRESS_LABEL 159
#define IDC_BOOK_NAME_LABEL 160
#define IDC_BOOK_SUBJECT_LABEL 161
#define HELP_CONTEXT_BOOK 33

// Texts
#define IDS_BOOK_FILE 2100                  // "MIRBOOK.DAT"
#define IDS_LOOKUP_SEARCH_FAILED 3160       // "Cannot initiate search for host %s, error %d: %s"
#define IDS_LOOKUP_SOCKET_FAILED 3161       // "Cannot create reply socket for lookup server, ..."
#define IDS_LOOKUP_CONNECT_FAILED 3162      // "Cannot initiate connection with lookup server, ..."
#define IDS_LOOKUP_REQUESTED 3163           // "Address lookup requested. Waiting for response."
#define IDS_LOOKUP_NO_RESPONSE 3164         // "Cannot get response from lookup server, ..."
#define IDS_LOOKUP_SEND_FAILED 3165         // "Cannot send REQUEST command to lookup server, ..."
#define IDS_VELD_LOOKUP_SEARCH_FAILED 3166  // "Cannot initiate search on local server for host %s, ..."
#define IDS_LOOKUP_HOST_NOT_FOUND 3167      // "Cannot locate host %s, error %d: %s"
#define IDS_LOOKUP_TIMEOUT 3168             // "Timeout waiting for lookup server to respond."
#define IDS_BOOK_ADDRESS_REFUSED 3169       // box: an address the book file cannot hold
