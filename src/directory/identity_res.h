// Resource ids of the local identity, the registration workers and the
// profiles.  Shared by C++ and the resource script, so plain #defines only.
#pragma once

// Local Configuration
#define IDD_LOCAL_CONFIG 3009
#define IDC_CONFIG_ADD_USER 110
#define IDC_CONFIG_ADDRESS 111
#define IDC_CONFIG_PASSWORD 112
#define IDC_CONFIG_KEEP_PASSWORD 113
#define IDC_CONFIG_HOME_PAGE 115
#define IDC_CONFIG_PICTURE 116
#define IDC_CONFIG_HANDLE 117
#define IDC_CONFIG_BROWSE 118
#define IDC_CONFIG_MORE 119
#define IDC_CONFIG_USERS 120
#define IDC_HELP_BUTTON 101
#define HELP_CONTEXT_LOCAL_INFO 32
#define HELP_CONTEXT_VELD 95
#define HELP_CONTEXT_PROFILE 5002

// VELD Server Configuration
#define IDD_VELD_SERVER 3030
#define IDC_VELD_ADDRESS 680

// Enter Profile Information
#define IDD_PROFILE_ENTRY 9946
#define IDC_PROFILE_AGE 1001
#define IDC_PROFILE_GENDER 1002
#define IDC_PROFILE_CITY 1003
#define IDC_PROFILE_OCCUPATION 1004
#define IDC_PROFILE_COMMENT 1005
#define IDC_PROFILE_STATE 1006
#define IDC_PROFILE_COUNTRY 1007

// The profile pop-up
#define IDB_PROFILE_SKIN 9944
#define IDI_PROFILE 9945

// Texts with the numbers the system gives them
#define IDS_PICTURE_SELECT_TITLE 2809 // "Picture File Select"
#define IDS_PICTURE_FILTER 2          // "JPG - JPEG - JFIF Compliant|*.jpg|"
#define IDS_PICTURE_EXTENSION 5       // "jpg"
#define IDS_PROFILE_FONT 9131         // "Arial"
#define IDS_PROFILE_FEMALE 9400
#define IDS_PROFILE_MALE 9401
#define IDS_PROFILE_TITLE 9402        // "Mirvak Profile"
#define IDS_PROFILE_NO_GENDER 9404    // "None Specified"
#define IDS_PROFILE_SEPARATOR 9408    // ", "

// Texts of the identity and the registration workers
#define IDS_PICTURE_NOT_FOUND 3200
#define IDS_PICTURE_TOO_BIG 3201
#define IDS_INVALID_AGE 3202
#define IDS_PROFILE_ENTRY_ERROR 3203
#define IDS_REG_CANNOT_SEARCH 3210
#define IDS_REG_CANNOT_LOCATE 3211
#define IDS_REG_CANNOT_CREATE_SOCKET 3212
#define IDS_REG_CANNOT_CONNECT 3213
#define IDS_REG_ERROR 3214
#define IDS_REG_WAITING 3215
#define IDS_REG_NO_RESPONSE 3216
#define IDS_REG_CANNOT_SEND 3217
#define IDS_REG_CONNECT_TIMEOUT 3218
#define IDS_REG_REPLY_TIMEOUT 3219
#define IDS_VELD_CANNOT_SEARCH 3220
#define IDS_VELD_CANNOT_LOCATE 3221
#define IDS_VELD_CANNOT_CREATE_SOCKET 3222
#define IDS_VELD_CANNOT_CONNECT 3223
#define IDS_VELD_ERROR 3224
#define IDS_VELD_WAITING 3225
#define IDS_VELD_NO_RESPONSE 3226
#define IDS_VELD_CANNOT_SEND 3227
#define IDS_VELD_CONNECT_TIMEOUT 3228
#define IDS_VELD_REPLY_TIMEOUT 3229
#define IDS_VELD_OUT_OF_MEMORY 3230

// Add User Information
#define IDD_ADD_USER 3034
#define IDC_USER_ADDRESS 730
#define IDC_USER_DIR 731
#define IDC_USER_BROWSE 732
#define IDS_BAD_ADDRESS 2736          // "Mirvak ID needs to be in user@host format."
#define IDS_USER_ENTRY_FAILED 2737    // "Unable to create user information in specified directory."
#define IDS_USER_DIR_FAILED 2738      // "Unable to create directory, please check information entered."
#define IDS_USER_FILE_EXISTS 2739     // "Mirvak file already exists in specified directory."
#define IDS_BAD_USER_DIR 2740         // "Invalid directory specified.  Enter drive and directory, ..."
#define IDS_USER_EXISTS 2742          // the address is already a local user
