// The shell's settings dialogs.
#include "app/setup_dialogs.h"

void EditRuntimeSettings(HWND owner)
{
    // placeholder: the Runtime Configuration dialog comes with the settings dialogs
    (void)owner;
}

void EditFileDirs(HWND owner)
{
    // placeholder: the Files and Directories dialog comes with the settings dialogs
    (void)owner;
}

void EditAnswerMessage(HWND owner)
{
    // placeholder: the Answering Machine Message dialog comes with the settings dialogs
    (void)owner;
}

void EditVornHost(HWND owner)
{
    // placeholder: the Vorn Host dialog comes with the settings dialogs
    (void)owner;
}

void ShowWhitePagesNotice(HWND owner)
{
    // placeholder: the WhitePages notice comes with the settings dialogs
    (void)owner;
}

void ShowAboutDialog(HWND owner)
{
    // placeholder: the About dialog comes with the settings dialogs
    (void)owner;
}

void AddConnectionsToBook(HWND owner)
{
    // placeholder: Add Connections comes with the settings dialogs
    (void)owner;
}

ConnectionRecord *PickParty(HWND owner, int offerAll)
{
    // placeholder: the Pick a Party chooser comes with the settings dialogs
    (void)owner, (void)offerAll;
    return nullptr;
}
