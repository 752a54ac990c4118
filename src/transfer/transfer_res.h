// Resource ids of the file and picture transfers.
#pragma once

// The File Request dialog.
#define IDD_FILE_REQUEST 3003
#define IDC_FILEREQ_PEER 141
#define IDC_FILEREQ_NAME 142
#define IDC_FILEREQ_SIZE 143
#define IDC_FILEREQ_YES 144
#define IDC_FILEREQ_NO 145

// The open-file dialog of a send.
#define IDS_SEND_FILE_TITLE 4100  // "File Transfer File Select"
#define IDS_SEND_FILE_FILTER 4101 // "All Files (*.*)|*.*|"
#define IDS_SEND_FILE_EXT 4102    // "*"

// The status line when a whole received file cannot take its name.
#define IDS_KEPT_CHANGED 4103 // the file the user agreed to replace changed meanwhile
#define IDS_KEPT_IN_USE 4104  // the file the user agreed to replace is held open

// The picture viewer: its menu and the section of saved pictures.
#define IDM_PICS_SAVE 721
#define IDM_PICS_CLOSE 722
#define IDS_PICTURES_SECTION 2243 // "PICTURES"
#define IDS_SHOW_SAVED_PICTURE 3562 // the peer bar's Picture button: show the saved copy?

// The progress pop-up.
#define IDI_FILE_XFER 330
// The open hand over the frame is the shared move cursor 135 of the sound
// panel's resources.
#define IDC_XFER_HAND 135
#define IDC_XFER_PERCENT 138
#define IDS_POPUP_FONT 8022          // "MS Sans Serif"
#define IDS_LABEL_RECIPIENT 8068     // "Recipient:"
#define IDS_LABEL_SENDING 8069       // "Sending:"
#define IDS_LABEL_BYTES_SENT 8070    // "Bytes Sent:"
#define IDS_LABEL_SENDER 8071        // "Sender:"
#define IDS_LABEL_RECEIVING 8072     // "Receiving:"
#define IDS_LABEL_BYTES_RECEIVED 8073 // "Bytes Received:"
#define IDS_LABEL_BYTES_TOTAL 8074   // "Bytes Total:"
#define IDS_POPUP_TITLE 8077         // "Mirvak - File Transfer"
#define IDS_POPUP_CLASS 8078         // "MVFileXfer"
// The pop-up's cancel button, sent to the transfer's worker window.
#define IDC_POPUP_CANCEL 51
