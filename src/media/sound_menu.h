// The sound menu's actions and SnapTransfer's pieces, shared with the panel
// and reachable by the tests.
#pragma once

#include <windows.h>

#include <string>

struct SnapSoundPanel;

// The file name a [SOUNDS] value shows: behind its last backslash.
std::string SoundFileNameOf(const char *value);
// The WAV a [SOUNDS] value denotes: the value when it holds a backslash,
// else the file in the sound directory.
std::string SoundFilePath(const char *value);
// A window of this program that takes dropped files, other than the local
// typing pane: in practice a chat window's text pane.
BOOL IsSnapTransferTarget(HWND window);

// Gives the key a new name in its place of the list: it and the keys after
// it are written again in order.
void RenameSoundKey(const char *oldKey, const char *newKey);
// Removes the key and lowers SOUND_COUNT (not below 0); the WAV stays.
void RemoveSound(const char *key);

// The three items, on the panel's current sound.
void RunSnapTransfer(SnapSoundPanel *panel);
void RunSoundRename(SnapSoundPanel *panel);
void RunSoundRemove(SnapSoundPanel *panel);
