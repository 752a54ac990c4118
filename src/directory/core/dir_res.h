// String ids of the texts that the directory servers' replies lead to.
// Shared by C++ and the resource script, so plain #defines only.
#pragma once

// Registration with the global directory server
#define IDS_REG_ACCEPTED 3100            // "Registration accepted by Mirvak server."
#define IDS_REG_ACCEPTED_OLD 3101        // "... accepted ...  Out of date version detected."
#define IDS_REG_DECLINED_OLD 3102        // "... declined ...  Out-of-date version."
#define IDS_REG_DECLINED_PASSWORD 3103   // "... declined ...  Password invalid."
#define IDS_REG_DECLINED_BAD_PACKET 3104 // "... declined ...  Bad packet received."
#define IDS_REG_SERVER_ERROR 3105        // "Error - Unable to register with Mirvak server. ..."
#define IDS_REG_DECLINED 3106            // "Registration declined by Mirvak server."
#define IDS_VERSION_OUT_OF_DATE 3107     // box: "Your version of Mirvak is out of date, ..."
#define IDS_PASSWORD_REFUSED_BOX 3108    // box, %s = the password help page

// Registration with the local (VELD) directory server
#define IDS_VELD_ACCEPTED 3110
#define IDS_VELD_ACCEPTED_OLD 3111
#define IDS_VELD_DECLINED_OLD 3112
#define IDS_VELD_DECLINED_PASSWORD 3113
#define IDS_VELD_DECLINED_BAD_PACKET 3114
#define IDS_VELD_DECLINED_ERROR 3115

// Address lookup
#define IDS_LOOKUP_FOUND 3120            // "Lookup request succeeded.  Contacting host."
#define IDS_LOOKUP_NOT_IN_DATABASE 3121  // "Lookup request failed.  User not in database."
#define IDS_LOOKUP_CHECK_ADDRESS 3122    // "Lookup request failed.  Please check Mirvak address."
#define IDS_VELD_LOOKUP_FOUND 3123
#define IDS_VELD_LOOKUP_NOT_IN_DATABASE 3124
#define IDS_VELD_LOOKUP_FAILED 3125
