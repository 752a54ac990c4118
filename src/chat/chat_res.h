// Resource ids of the chat code.  Shared by C++ and the resource script,
// so plain #defines only.
#pragma once

// Pick a Party
#define IDD_PICK_PARTY 3015
#define IDC_PARTY_LIST 411

// String table
#define IDS_DROP_NO_MEMORY 3400 // "Insufficient memory to drop file."
