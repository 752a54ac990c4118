// Resource ids of the speech settings and the macros.
#pragma once

// Configure Text-to-Speech dialog.
#define IDD_SPEECH_SETTINGS 101
#define IDC_SPEECH_FONT 1000    // drop-down list of the installed voice fonts
#define IDC_SPEECH_GRAPH 1004   // hidden static: the xyGraph's place
#define IDC_SPEECH_HELP 101     // "&Help"

// Macro Definition dialog.
#define IDD_MACRO_DEFINITION 3037
#define IDC_MACRO_KEYS 750      // list box "F1" to "F12"
#define IDC_MACRO_TEXT 751      // multi-line edit of the text
#define IDC_MACRO_LABEL 752     // edit of the label
#define IDC_MACRO_TEST 6523     // "&Test Speech"
#define IDC_MACRO_ALLOW 6524    // "&Allow spoken macros from others"
#define IDC_MACRO_HELP 101      // "&Help"

// Help contexts.
#define HELP_SPEECH_SETTINGS 96
#define HELP_MACROS 98

// Strings.
#define IDS_T2S_ERROR 6530          // the box when speech is unavailable
#define IDS_T2S_ERROR_CAPTION 6531
#define IDS_MACRO_KEY_FIRST 6540    // "F1" ... "F12": keys of [MACROS], list and menu
