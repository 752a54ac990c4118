// Display mode: the moderator's browser leads the browsers of the members
// that follow its links.  One conference at a time drives the browser.
#include <winsock2.h>
#include <windows.h>

#include "base/globals.h"
#include "base/helpers.h"
#include "base/settings.h"
#include "browser/dde_control.h"
#include "chat/inband.h"
#include "conference/conference_list.h"
#include "conference/conference_record.h"
#include "conference/conference_res.h"
#include "conference/conference_ui.h"
#include "conference/conference_ui_res.h"
#include "conference/core/conference_ui_core.h"

namespace {

bool IsModeratedHost(const ConferenceRecord *record) { return (record->mode & CONF_HOST_MODERATED) != 0; }

void SetDisplayButton(const ConferenceRecord *record, bool on)
{
    if (record->displayButton)
        SetWindowTextA(record->displayButton, LoadResString(on ? IDS_CONFUI_END_DISPLAY : IDS_CONFUI_BEGIN_DISPLAY));
}

// Every member connection that follows the moderator's links gets the
// packet; a full queue drops it for that member only.
template <typename Send> void ToFollowers(ConferenceRecord *record, Send send)
{
    for (ConfConnectionRecord *c = record->connections; c; c = c->next)
        if (c->followsDisplay == CONF_FOLLOWS_DISPLAY && (c->state & CONF_STATE_CONNECTED))
            send(c);
}

bool IsLiveConference(const ConferenceRecord *record)
{
    for (const ConferenceRecord *c = ConferenceList; c; c = c->next)
        if (c == record)
            return true;
    return false;
}

// A start of the record's display mode is under way: reaching the browser
// (its launch boxes, whose message loop may bring the next DBGN, perhaps
// up), or waiting for the browser it started.  The start under way must
// be display mode's: another start may have taken the browser over.
bool DisplayStartPending(const ConferenceRecord *record)
{
    return DisplayConference == record && !record->displayOn && BrowserStartUnderWay(BROWSER_FOR_DISPLAY);
}

// Display mode of the record is off and it drives the browser no more.
void DropDisplay(ConferenceRecord *record)
{
    if (DisplayConference == record) {
        DisplayConference = nullptr;
        CancelBrowserWait(BROWSER_FOR_DISPLAY);
    }
    record->displayOn = 0;
}

} // namespace

void SendDisplayMark(ConfConnectionRecord *connection, int begin)
{
    if (!connection)
        return;
    uint8_t packet[confui::DISPLAY_MARK_SIZE];
    size_t n = confui::BuildDisplayMark(packet, sizeof(packet), begin != 0);
    QueueConfPacket(connection->window, connection, packet, (uint32_t)n);
}

void SendDisplayUrl(ConfConnectionRecord *connection, const char *url)
{
    if (!connection)
        return;
    uint8_t packet[confui::DISPLAY_URL_SIZE];
    size_t n = confui::BuildDisplayUrl(packet, sizeof(packet), url);
    QueueConfPacket(connection->window, connection, packet, (uint32_t)n);
}

void ConfBeginDisplay(HWND window, int moderator, int browserReady)
{
    ConferenceRecord *record = ConferenceRecordOf(window);
    if (!record)
        return;
    // One start at a time: a DBGN (or the button) while the browser is
    // being reached or waited for changes nothing.
    if (!browserReady && DisplayStartPending(record))
        return;
    if (!browserReady) {
        // The browser is this conference's from here: a start under way
        // for it (a cruise's, or a display start this conference no longer
        // drives) ends as failed, before this conference drives display
        // mode, so that failure cannot reach this conference.
        TakeOverBrowserWait(BROWSER_FOR_DISPLAY);
        record = ConferenceRecordOf(window);
        if (!record)
            return;
    }
    DisplayConference = record;
    if (!browserReady) {
        int reached = StartBrowser(MainWindow, BROWSER_FOR_DISPLAY, moderator ? 1 : 0, "");
        // Reaching the browser may have run a dialog: the window may be gone.
        record = ConferenceRecordOf(window);
        if (!record)
            return;
        record->displayOn = reached ? 1 : 0;
        if (moderator)
            SetDisplayButton(record, reached != 0);
        // Not reached, and the start under way is not this conference's
        // (it failed, or another start took the browser over in the
        // launch's boxes): another conference may drive the browser.
        if (!reached && !DisplayStartPending(record))
            DropDisplay(record);
    }
    if (!record->displayOn || !moderator || !IsModeratedHost(record))
        return;
    SetDisplayButton(record, true);
    char url[260];
    GetBrowserUrl(url);
    url[sizeof(url) - 1] = 0;
    record = ConferenceRecordOf(window);
    if (!record)
        return;
    ToFollowers(record, [&](ConfConnectionRecord *c) {
        SendDisplayMark(c, 1);
        SendDisplayUrl(c, url);
    });
}

void ConfEndDisplay(HWND window, int notify)
{
    ConferenceRecord *record = ConferenceRecordOf(window);
    if (!record)
        return;
    DropDisplay(record);
    if (!notify)
        return;
    // A cruise this copy leads keeps the echo.
    ReleaseUrlEcho();
    if (!ConferenceRecordOf(window))
        return;
    ToFollowers(record, [&](ConfConnectionRecord *c) { SendDisplayMark(c, 0); });
    SetDisplayButton(record, false);
}

void ConfRelayBrowserUrl(HWND window, const char *url)
{
    ConferenceRecord *record = ConferenceRecordOf(window);
    if (!record || !url)
        return;
    ToFollowers(record, [&](ConfConnectionRecord *c) { SendDisplayUrl(c, url); });
}

void ConferenceBrowserEcho(ConferenceRecord *record, const char *url)
{
    if (!record || !IsLiveConference(record) || record != DisplayConference)
        return;
    if (IsModeratedHost(record) && record->displayOn)
        ConfRelayBrowserUrl(record->window, url);
}

void ConferenceBrowserGone(ConferenceRecord *record)
{
    if (record && IsLiveConference(record))
        ConfEndDisplay(record->window, 1);
}

void ConferenceDisplayFailed(ConferenceRecord *record)
{
    if (!record || !IsLiveConference(record)) {
        if (DisplayConference == record)
            DisplayConference = nullptr;
        return;
    }
    DropDisplay(record);
    if (IsModeratedHost(record))
        SetDisplayButton(record, false);
}

bool DisplayNeedsUrlEcho()
{
    ConferenceRecord *record = DisplayConference;
    return record && IsLiveConference(record) && IsModeratedHost(record) && record->displayOn;
}

void HandleDisplayPacket(HWND window, const uint8_t *packet, uint32_t length)
{
    ConferenceRecord *record = ConferenceRecordOf(window);
    if (!record || !ConfIsJoined(record->mode))
        return;
    char url[confui::DISPLAY_URL_FIELD];
    switch (confui::ParseDisplayPacket(packet, length, url, sizeof(url))) {
    case confui::DisplayPacket::Begin:
        // (While this conference's start is under way, ConfBeginDisplay
        // ignores it: a burst must not start the browser again and again.)
        if (!DisplayConference || DisplayConference == record)
            ConfBeginDisplay(window, 0, 0);
        break;
    case confui::DisplayPacket::End:
        if (!DisplayConference || DisplayConference == record)
            ConfEndDisplay(window, 0);
        break;
    case confui::DisplayPacket::Url: {
        // Even the moderator the user follows may only show web pages.
        char page[confui::DISPLAY_URL_FIELD];
        if (DisplayFollow != 1 || DisplayConference != record || !CleanPeerPage(url, page, sizeof(page)))
            break;
        if (record->displayOn) {
            OpenUrlInBrowser(MainWindow, page);
        } else {
            // The browser is still starting: the last URL wins when it
            // answers, and only a start of display mode takes it.
            SetBrowserStartUrl(BROWSER_FOR_DISPLAY, page);
        }
        break;
    }
    case confui::DisplayPacket::None: break;
    }
}
