// The alert sound and the player that the sound code registers for it.
#include "base/alert.h"

#include <windows.h>

static AlertPlayer Player;

void SetAlertPlayer(AlertPlayer player)
{
    Player = player;
}

void PlayAlertSound(int mode)
{
    if (Player)
        Player(mode);
    else
        MessageBeep(MB_ICONHAND);
}
