// Resource ids of the conference window, its join and its panes.  Shared by
// C++ and the resource script, so plain #defines only.
#pragma once

// Mirvak Conference Request
#define IDD_CONF_JOIN 3024
#define IDC_CONFJOIN_ADDRESS 640
#define IDC_CONFJOIN_YES 641
#define IDC_CONFJOIN_NO 642
#define IDC_CONFJOIN_HANDLE 643

// String table
#define IDS_CONF_NO_MEMORY 7600          // "Cannot allocate enough memory for conference."
#define IDS_CONF_TITLE 7601              // "Mirvak [Conference]"
#define IDS_CONF_VISITORS_ASK 7602       // "Conference has had %ld visitors ..."
#define IDS_CONF_LOG_CAUTION 7603
#define IDS_CONF_LOG_TITLE 7604          // "Log File Select"
#define IDS_CONF_LOG_FILTER 7605         // "Log File (*.log)|*.log|"
#define IDS_CONF_DISPLAY_ELSEWHERE 7606
#define IDS_CONF_CONNECT_TIMEOUT 7607
#define IDS_CONF_REPLY_TIMEOUT 7608
#define IDS_CONF_NOT_RUNNING 7609
#define IDS_CONF_CANNOT_TALK 7610
#define IDS_CONF_HOST_CLOSED 7611
#define IDS_CONF_NO_CONNECTION_MEMORY 7612
#define IDS_CONF_NO_QUEUE_MEMORY 7613
#define IDS_CONF_NO_REPLY_SOCKET 7614
#define IDS_CONF_CANNOT_INITIATE 7615
#define IDS_CONF_CANNOT_SEND_CONF 7616
#define IDS_CONF_BAD_PORT 7617
#define IDS_CONF_NACK_WRONG_USER 7618
#define IDS_CONF_NACK_FULL 7619
#define IDS_CONF_NACK_NO_CONFERENCE 7620
#define IDS_CONF_NACK_SETUP 7621
#define IDS_CONF_NACK_OTHER 7622
#define IDS_CONF_ACCEPTED 7623
#define IDS_CONF_JOINED 7624
#define IDS_CONF_NO_PERSON_MEMORY 7625
#define IDS_CONF_MODE_CHANGED 7626
#define IDS_CONF_SEND_ERROR 7627
#define IDS_CONF_RECV_ERROR 7628
#define IDS_CONF_NO_MEMBER_MEMORY 7629
#define IDS_CONF_PANE_MEMORY 7630
#define IDS_CONF_WELCOME_NAME 7631       // "Welcome Message"
#define IDS_CONF_MODERATOR 7632          // "Moderator"
#define IDS_CONF_MODERATOR_DISCONNECTED 7633
#define IDS_CONF_VISITORS 7634           // "Visitors"
#define IDS_CONF_DISPLAY_REQUESTED 7635
#define IDS_CONF_DISPLAY_STARTED 7636
#define IDS_CONF_FELL_BEHIND 7637
