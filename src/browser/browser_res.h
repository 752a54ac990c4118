// Resource ids of browser control, web cruise and browser selection.
#pragma once

// Browser Selection
#define IDD_BROWSER_SELECT 3006
#define IDC_BROWSER_LIST 611   // the four browsers in table order
#define IDC_BROWSER_PATH 612   // the browser's program file
#define IDC_BROWSER_BROWSE 613 // "&Browse..."

// Cruise Request
#define IDD_CRUISE_REQUEST 3011
#define IDC_CRUISE_REQUESTER 171 // static: "user@host" of the leader
#define IDC_CRUISE_YES 172
#define IDC_CRUISE_NO 173

// Locate: the template of the open-file dialog that looks for the browser
#define IDD_LOCATE_BROWSER 3012
#define IDC_LOCATE_STATUS 614 // "(found)" or "(not found)"
#define IDC_LOCATE_ICON 615   // the icon beside it
#define IDI_LOCATE_FOUND 302
#define IDI_LOCATE_NOT_FOUND 303

// The browser table: names and default program files, in index order
#define IDS_BROWSER_NAME_FIRST 9160 // "Netscape Navigator" ... "Attachmate Emissary"
#define IDS_BROWSER_FILE_FIRST 9164 // "NETSCAPE.EXE" ... "EMISSARY.EXE"
#define IDS_BROWSER_SELECT_TITLE 9172  // "Browser File Select"
#define IDS_BROWSER_SELECT_FILTER 9173 // "Programs (*.exe)|*.exe|"
#define IDS_BROWSER_SELECT_EXT 9174    // "exe"
#define IDS_LOCATE_TITLE 9175          // "Browse for Application"
#define IDS_LOCATE_FILTER 9176         // "Applications (*.exe)|*.exe|"
#define IDS_LOCATE_FOUND 9177          // "(found)"
#define IDS_LOCATE_NOT_FOUND 9178      // "(not found)"

// The cruise's and the browser wait's status texts
#define IDS_CRUISE_REQUESTED 2627    // "Cruise requested. Waiting for response."
#define IDS_CRUISE_TIMEOUT 2630      // "Timeout waiting for cruise request target to respond."
#define IDS_BROWSER_UNREACHABLE 2631 // "Unable to establish conversation with browser.  Cancelling cruise."
#define IDS_BROWSER_CONTACTED 2632   // "Browser contacted - requesting location."
#define IDS_CRUISE_STARTED 2633      // "Cruise mode started."

// Help context of the Browser Selection dialog
#define HELP_BROWSER_SELECT 93
