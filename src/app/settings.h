// The current user's paths and server addresses, filled from the settings
// files.  Every field is a NUL-terminated text of fixed capacity; every copy
// into a field is cut to its capacity less one.
#pragma once

struct SettingsBlock {
    char AlertWave[260];      // WAV played for incoming requests (ALERTWAV)
    char DownloadDir[260];    // received files (DOWNLOAD_DIR)
    char BrowserPath[260];    // the web browser's program (BROWSE_DIR)
    char InstallDir[260];     // the program directory; never saved
    char BookDir[260];        // address book and call-blocking book (BOOK_DIR)
    char SoundsDir[260];      // sound files (SOUNDS_DIR)
    char BrowserService[260]; // DDE service of the selected browser
    char EchoedUrl[255];      // the last URL the browser echoed
    char PendingUrl[260];     // the URL to open next in the browser
    char VeldServer[150];     // local directory server (LOCAL_SERVER)
    char VornServer[200];     // user-group host URL (VORN_SERVER)
    // The current user's settings file: "MIRVAK.INI" for the default user,
    // a full path for an added one.  Between the /L switch and the first
    // LoadSettings it holds that user's address instead.
    char IniPath[260];
};

// Carries the previous version's settings over on the first run of this
// version.
void UpgradeSettings();
