// The alert that a peer's request is waiting for the user's answer.  The
// sound code plays it (a wave, or a beep while the sound device is busy)
// through the player it registers at start-up; without one it beeps.
#pragma once

// mode 1: the chat request's two sounds, the second played after the
// first; any other mode: the alert alone.
void PlayAlertSound(int mode);

typedef void (*AlertPlayer)(int mode);
void SetAlertPlayer(AlertPlayer player);
