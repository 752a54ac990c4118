// Browser control over DDE and the waits for a just-started browser, as the
// main window, its tick and the cruise and display code reach them.
#pragma once

#include <windows.h>

#include <cstdint>

// Why the browser was started: 1 lead or follow a cruise, 2 display mode,
// 0 just open a page.
extern int BrowserStartPurpose;
// Seconds left for reaching a just-started browser; 0 not waiting.
extern uint16_t BrowserWaitLeader;
extern uint16_t BrowserWaitFollower;
// 1 after the browser answered the mirvak: protocol registration.
extern int ProtocolRegistered;

// At the main window's creation, after the settings are loaded: 1 when DDE
// is usable.
int InitBrowserDde(HWND mainWindow);
// At the main window's destruction (and when its creation fails); safe to
// call more than once.
void ExitBrowserDde(HWND mainWindow);
// Moves the mirvak: protocol registration to the selected browser.
void ReRegisterBrowser();
// Reaches the browser (starting it when mayLaunch is set), registers the
// URL echo when asked and opens PendingUrl unless it is empty; 1 when
// reached.  A just-started browser leaves a 30-second retry to the tick.
int OpenBrowserUrl(HWND owner, int registerEcho, int mayLaunch);
// One "WWW_OpenURL" for url, only when the browser runs; says nothing.
void OpenUrlInBrowser(HWND owner, const char *url);
// The browser's current URL into out (260 bytes); empty when it does not
// answer.
void GetBrowserUrl(char *out);
void UnregisterUrlEcho();
// Withdraws the URL echo unless the cruise this copy leads or the display
// mode it moderates still takes the echoed URLs.
void ReleaseUrlEcho();
// Gives up the browser wait of that purpose, when one runs: the tick will
// not reach the browser for it and PendingUrl is emptied.
void CancelBrowserWait(int purpose);
// Every start of the browser asks first, before it sets its purpose and
// PendingUrl: a start for a cruise (1) or display mode (2) takes over a
// wait that runs, and the start it displaces ends as failed at once (a
// cruise leader to follow gets NACK 10, a cruise this copy was to lead
// ends, a display start fails); a page of the user's waiting is kept and
// opened once the browser answers.  A page (0) never takes over a cruise's
// or display's wait: false, and the caller leaves the browser alone.
bool TakeOverBrowserWait(int purpose);
// Opens a page the user asked for (purpose 0): at once when the browser
// answers, after starting it when it does not; while the browser is being
// started for a cruise or display mode, the page waits with that start.
// 1 when the page went to the browser now.
int OpenPageInBrowser(HWND owner, const char *url);
// The tick's wait for a just-started browser (leader: the one that asked
// for URL echoes) ran out: what the browser was started for ends.
void BrowserWaitExpired(bool leader);
// The tick's retry of a browser that was started a moment ago, the
// leader's wait first: once it answers, what it was started for goes on;
// after 30 seconds without an answer, that ends as failed.
void RetryBrowserStart(HWND mainWindow);
void RegisterUrlProtocol();
void UnregisterUrlProtocol();

// Display mode drives the browser for a conference this copy moderates or
// follows: it takes the URLs the browser echoes while no cruise leads
// (urlEchoed, while needsUrlEcho says so), and learns when the browser's
// service ended (browserGone), or when the browser it started answered on
// the tick's retry (reached: as the moderator, who asked for URL echoes,
// or as a member) or could not be reached for it (startFailed).  The
// conference code sets them once at start-up.
struct BrowserDisplayHooks {
    bool (*needsUrlEcho)();
    void (*urlEchoed)(const char *url);
    void (*browserGone)();
    void (*startFailed)();
    void (*reached)(int moderator);
};
void SetBrowserDisplayHooks(const BrowserDisplayHooks *hooks);
