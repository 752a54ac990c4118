// Sound effects and the SnapSound panel, as the main window reaches them.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

struct ConnectionRecord;

// The panel's owner pop-up while the panel exists.
extern HWND SnapSoundWindow;
// 1 from the panel's opening to its closing: the voice panel hides and
// shows the panel's windows while it is open.
extern int SnapSoundShown;

// Opens the panel: 1 when it is up, 0 after a failure.  Callers pass the
// main window and call it only when no panel exists.
int ShowSnapSound(HWND owner);
void CloseSnapSound();
// The panel's classes, registered at start-up.
BOOL RegisterSnapSoundClasses();
// The five visible windows and the sound menu hidden, or the five shown
// and repainted again (the menu stays hidden).
void HideSnapSoundWindows();
void ShowSnapSoundWindows();

void AddSound(HWND owner);
void EditSoundOptions(HWND owner);
// A file was received: offer to install it when it is a sound.
void OfferSoundInstall(const char *name, HWND mainWindow);
// The alert for incoming requests (base/alert.h's player): mode 1 the chat
// and conference join request dialogs, mode 0 every other request and
// refusal; only a beep while a call or speech holds the sound device.
void PlayAlertWave(int mode);

// Sound codes 81 to 88 (built-in) and 801 on (the [SOUNDS] keys in file
// order): sent to the sound targets and played here.
void SendBuiltinSound(HWND owner, int code);
void SendUserSound(HWND owner, int code);
// One SOND on the connection; dropped without a word when it does not fit.
void QueueSoundRecord(ConnectionRecord *record, int kind, int index, const char *name);
// Plays locally: kind 0 body = two bytes (index, gender), kind 1 body = a
// file name (in the sound directory) or a path.
void PlaySoundEffect(int kind, const void *body);

// A received SOND (length bytes from its word on).
void HandleSoundRecord(const uint8_t *data, uint32_t length, ConnectionRecord *record);

// ---- [SOUNDS] of the current user's settings file ---------------------------------

// The key names, in file order; none when SOUND_COUNT (plus extraKeys) is
// 0.  SOUND_COUNT x 30 bytes is the first size tried: the list is read
// whole however long its names are.
std::vector<std::string> ReadSoundKeys(int extraKeys = 0);
// The key's value (259 characters); empty when missing.
std::string ReadSoundValue(const char *key);
void WriteSoundValue(const char *key, const char *value);
void DeleteSoundKey(const char *key);
int ReadSoundCount();
// Every key of the section, however many SOUND_COUNT says there are.
int CountAllSoundKeys();
void WriteSoundCount(int count);
// Asks the panel's list, when the panel is up, to reload (and with relayout
// set to re-lay out) its rows.
void RefreshSoundList(int relayout);

// Hands the sound, macro and speech records, the peer bar's Sound button,
// the typing pane's macros and the speaking of peers' text to the chat
// connection, and plays the alerts.
void RegisterMedia();
