// Resource ids of the conference dialogs, display mode and the floating
// conference controller.  Shared by C++ and the resource script, so plain
// #defines only.
#pragma once

#define IDC_CONFUI_HELP 101

// Conference Start
#define IDD_CONF_START 3025
#define IDC_CONFSTART_HOST 650
#define IDC_CONFSTART_JOIN 651

// Conference Server Start
#define IDD_CONF_SERVER_START 3029
#define IDC_CONFSERVER_MODERATED 670
#define IDC_CONFSERVER_UNMODERATED 671

// Conference Server ID
#define IDD_CONF_SERVER_ID 3035
#define IDC_CONFID_PASSWORD 741
#define IDC_CONFID_HANDLE 742
#define IDC_CONFID_ADDRESS 743

// Conference Options
#define IDD_CONF_OPTIONS 3027
#define IDC_CONFOPT_AUTO_ACCEPT 660
#define IDC_CONFOPT_FOLLOW 661
#define IDC_CONFOPT_WELCOME 662
#define IDC_CONFOPT_COLORS 663
#define IDC_CONFOPT_ALL_AGES 664
#define IDC_CONFOPT_AUTO_START 665

// Help contexts
#define HELP_CONF_START 29
#define HELP_CONF_SERVER_ID 3035
#define HELP_CONF_OPTIONS 94

// The controller's frame icon and skins (its move cursor is the shared
// resource 135 of the sound panel)
#define IDI_CONF_CONTROLLER 1199
#define IDR_CONF_CURSOR_MOVE 135

// String table
#define IDS_CONFUI_BEGIN_DISPLAY 7702   // "Begin Display"
#define IDS_CONFUI_END_DISPLAY 7703     // "End Display"
#define IDS_CONFUI_CONTROLLER 7704      // "Conference Controller"
#define IDS_CONFUI_NO_WINDOWS 7705      // "Couldnt create all the windows"
#define IDS_CONFUI_MVDC_CAPTION 7706    // "MVDC Message"
#define IDS_CONFUI_TIP_FIRST 7710       // tooltips of regions 3 to 7, 7710 to 7714
