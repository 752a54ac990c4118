// Resource ids of the voice subsystem.
#pragma once

#define IDB_VOICE_PANEL 101          // the voice panel's skin, 389 x 208, 255 colours
#define IDI_VOICE_PANEL 320          // the voice panel's class icon
#define IDR_VOICE_EXPAND 4000        // RCDATA: code to linear sample, 256 x s16
#define IDR_VOICE_COMPRESS 4001      // RCDATA: 13-bit index to code, 8192 x u16

#define IDD_VOICE_CONFIG 3020        // "Voice Configuration"
#define IDD_VOICE_SPEED 3021         // "Voice Communication Information"
#define IDD_VOICE_REQUEST 3022       // "Voice Request"

#define IDC_VOICE_REQ_ADDRESS 421    // static "User@host"
#define IDC_VOICE_REQ_YES 422        // radio "Yes"
#define IDC_VOICE_REQ_NO 423         // radio "No"
#define IDC_VOICE_HIGH 431           // radio "H&igh-Resolution"
#define IDC_VOICE_LOW 433            // radio "&Low-Resolution (default)"
#define IDC_VOICE_FULL_DUPLEX 434    // check box "&Use Full-Duplex"
#define IDC_VOICE_CONFIG_HELP 101    // button "&Help"
#define IDC_VOICE_SPEED_SHOW 481     // check box "&Show This Message Next Time"

// Help contexts.
#define HELP_VOICE_PANEL 5001
#define HELP_VOICE_CONFIG 39
