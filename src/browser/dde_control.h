// Browser control over DDE and the waits for a just-started browser, as the
// main window, its tick and the cruise and display code reach them.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

// Why the browser is being started.
enum : int {
    BROWSER_FOR_PAGE = 0,    // just open a page
    BROWSER_FOR_CRUISE = 1,  // lead or follow a web cruise
    BROWSER_FOR_DISPLAY = 2, // conference display mode
};
// The purpose of the start under way (or of the last one).
extern int BrowserStartPurpose;
// Seconds left for reaching a just-started browser; 0 not waiting.  The
// leader's countdown runs for a start that asked for URL echoes.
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
// One "WWW_OpenURL" for url, only when the browser runs; says nothing
// unless the URL is too long for the browser.
void OpenUrlInBrowser(HWND owner, const char *url);
// "...too long for the browser." on the status line: a page that will not
// be opened for its length is not dropped without a word.
void ReportPageTooLong();
// A page from a peer or a conference host as it may go to the browser
// (CleanPeerUrl) into out; one whose encoded form does not fit is reported
// too long, a refused one is dropped without a word.  False for either.
bool CleanPeerPage(const char *url, char *out, size_t cap);
// The browser's current URL into out (260 bytes); empty when it does not
// answer.
void GetBrowserUrl(char *out);
void UnregisterUrlEcho();
// Withdraws the URL echo unless the cruise this copy leads or the display
// mode it moderates still takes the echoed URLs.
void ReleaseUrlEcho();
void RegisterUrlProtocol();
void UnregisterUrlProtocol();
// Connects to the browser and registers the URL echo when asked, without
// starting the browser: true when the browser answered.
bool ReachBrowser(int registerEcho);

// ---- one start of the browser at a time ----
//
// A cruise, display mode and the pages the user opens share the one
// browser.  A start is under way from the moment it is made (the browser's
// program may have to be started first, with boxes that run a message
// loop) until it reaches the browser, ends, or has waited 30 seconds on the
// tick for a browser that was started and never answered.  One start is
// under way at a time: a start for a cruise or display mode takes the
// browser over, and the start it displaces ends as failed at once (a
// cruise leader to follow hears NACK 10, a cruise this copy was to lead
// never begins, a display start fails); a start that reaches the browser
// at once ends every wait, and only one that finds the browser still on
// its way takes its wait over, with 30 seconds of its own.  A page the user
// opens never displaces a cruise's or display's start: it waits with it
// and is opened once the browser answers, and waits on alone when that
// start is cancelled.

// Starts using the browser for purpose: reaches it (starting its program
// when it does not answer), registers the URL echo when asked and opens url
// unless it is empty.  1 when the browser was reached now; the caller then
// goes on with what it wanted.  Otherwise the start waits for the browser
// it started (the tick goes on with it once the browser answers), or it
// has ended as failed and what it was for has been told, or a page waits
// with another start.
int StartBrowser(HWND owner, int purpose, int registerEcho, const char *url);
// A page the user asked for: StartBrowser for BROWSER_FOR_PAGE.
int OpenPageInBrowser(HWND owner, const char *url);
// True while a start of that purpose is under way, being made or waiting.
bool BrowserStartUnderWay(int purpose);
// True while the start under way asked for URL echoes.
bool BrowserStartAsksEcho();
// The URL a start of that purpose under way opens once the browser
// answers; false, changing nothing, when no such start is under way.
bool SetBrowserStartUrl(int purpose, const char *url);
// Gives up the start of that purpose under way, if any: the tick will not
// reach the browser for it.  A page of the user's that waited with it
// waits on alone for the browser on its way.
void CancelBrowserWait(int purpose);
// The one-start rule, which every start applies first (StartBrowser does):
// a start for a cruise or display mode takes over the start under way, and
// the one it displaces ends as failed at once; a page of the user's waiting
// is kept and opened once the browser answers.  A page (purpose 0) never
// takes over a cruise's or display's start: false, and the caller leaves
// the browser alone.
bool TakeOverBrowserWait(int purpose);
// Reaches the browser for the start under way (starting its program when
// mayLaunch is set and it does not answer), registers the URL echo when
// asked and opens PendingUrl, and a page waiting with it, unless empty; 1
// when reached.  A browser started and not yet answering leaves the start
// a 30-second wait on the tick.
int OpenBrowserUrl(HWND owner, int registerEcho, int mayLaunch);
// The tick's retry of a browser that was started a moment ago, the
// leader's wait first: once it answers, what it was started for goes on;
// after 30 seconds without an answer, that ends as failed.
void RetryBrowserStart(HWND mainWindow);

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
