// Browser launch and selection.
#include "browser/launch.h"

void OpenWhitePages(HWND owner)
{
    // placeholder: the white pages come with the browser subsystem
    (void)owner;
}

void SelectBrowser(HWND owner)
{
    // placeholder: the Browser Selection dialog comes with the browser subsystem
    (void)owner;
}
