// Resource ids of the chat code.  Shared by C++ and the resource script,
// so plain #defines only.
#pragma once

// String table
#define IDS_DROP_NO_MEMORY 3400 // "Insufficient memory to drop file."
