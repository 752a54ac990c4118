// Resource ids of the sound effects, the SnapSound panel, its sound menu,
// SnapTransfer and the sound installation.  Shared by C++ and the resource
// script, so plain #defines only.
#pragma once

// Sound Options
#define IDD_SOUND_OPTIONS 3017
#define IDC_SOUND_MALE 621
#define IDC_SOUND_FEMALE 622
#define IDC_SOUND_PLAY 623
#define HELP_CONTEXT_SOUND_OPTIONS 701

// Sound Add
#define IDD_SOUND_ADD 3016
#define IDC_SOUND_ADD_ID 631
#define IDC_SOUND_ADD_PATH 632
#define IDC_SOUND_ADD_BROWSE 633
#define HELP_CONTEXT_SOUND_ADD 66

// The dialogs' Help buttons
#define IDC_SOUND_HELP 101

// SnapInstall WAV Sound and its confirmation
#define IDD_SOUND_INSTALL 8004
#define IDD_SOUND_INSTALLED 8005
#define IDC_INSTALL_ID 1000
#define IDC_INSTALL_NOW 1001      // also the confirmation's "OK"
#define IDC_INSTALL_SKIP 1002
#define IDC_INSTALL_TEXT 1003
#define IDC_INSTALL_PLAY 1006

// The sound menu's dialogs
#define IDD_SNAP_TRANSFER 143
#define IDD_SOUND_RENAME 144
#define IDD_SOUND_REMOVE 145
#define IDC_RENAME_OLD 1010
#define IDC_RENAME_NEW 1011
#define IDC_REMOVE_TEXT 1012

// The panel's help
#define HELP_CONTEXT_SNAPSOUND 81

// Icons and cursors
#define IDI_SNAPSOUND 310
#define IDI_WAV_DRAG 311
#define IDC_CURSOR_MOVE_PANEL 135 // shared with the whiteboard
#define IDC_CURSOR_NO_DROP 140
#define IDC_CURSOR_DROP 143
#define IDC_CURSOR_ARROW_SKIN 9942 // shared with the whiteboard

// Shipped WAV files, kept in the program for a sound directory that lacks
// them (resource type "WAVE").
#define IDW_APPLAUSE 6201
#define IDW_BOO 6202
#define IDW_BYE 6203
#define IDW_BYE_F 6204
#define IDW_COOL 6205
#define IDW_COOL_F 6206
#define IDW_HI 6207
#define IDW_HI_F 6208
#define IDW_LAUGH 6209
#define IDW_SIGH 6210
#define IDW_STILLTHR 6211
#define IDW_CHATREQ 6212
#define IDW_LOON 6213
