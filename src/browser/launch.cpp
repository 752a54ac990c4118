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

void OpenVornHostPage(HWND owner)
{
    // placeholder: the user-group page comes with the browser subsystem
    (void)owner;
}
