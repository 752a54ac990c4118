// The settings files.
#include "app/settings.h"

void UpgradeSettings()
{
    // placeholder: the settings files are built with the main window
}
