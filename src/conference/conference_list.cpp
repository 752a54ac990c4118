// The conferences, as the main window and the chat stream reach them.
#include "conference/conference_list.h"

#include <cstring>

#include "base/core/placement.h"
#include "base/core/shared.h"
#include "base/globals.h"
#include "base/helpers.h"
#include "base/messages.h"
#include "base/settings.h"
#include "base/user.h"
#include "chat/connection.h"
#include "chat/core/inband.h"
#include "chat/core/peer_versions.h"
#include "chat/inband.h"
#include "conference/conference_record.h"
#include "conference/conference_res.h"
#include "conference/conference_ui.h"

// Opens conference windows, remembers where they stood on the screen, and tells chat peers about
// the conference at the head of the list or joins the one they name. FirstConferenceActive and
// AnswerConferenceQuery look only at that first record: a hosting one is described by its own
// identity, a joined one by its first connection, the host. OpenConferenceWindow hands mode and
// address to the new window through the create parameter, which ConfCreateMode unpacks.
// JoinToldConference either opens the window itself or posts to the main window, depending on the
// peer's version.
ConferenceRecord *ConferenceList;
ConferenceRecord *DisplayConference;

namespace {

// The conference address a peer of an older version tells.
const size_t kConferenceBlock = 200;

const char kSection[] = "Mirvak";
const char kPlacementKey[] = "CONF_WINDOW";

// What WM_CREATE receives: the mode and the address it was opened for.
struct ConfCreateParams {
    uint16_t mode;
    const PeerAddress *address;
};

// Hosting windows keep their placement with the identity they host under;
// joined ones, and the local identity's own conference, with the user.
void PlacementFile(int mode, const PeerAddress *address, char *file)
{
    if ((mode & (CONF_HOST_MODERATED | CONF_HOST_UNMODERATED)) && address)
        ConfIdentityIniPath(file, address->user, address->host);
    else
        CopyText(file, 260, Settings->IniPath);
}

} // namespace

ConferenceRecord *NextConference(ConferenceRecord *record)
{
    return record ? record->next : nullptr;
}

HWND ConferenceWindowOf(ConferenceRecord *record)
{
    return record ? record->window : nullptr;
}

void SaveConferencePlacement(ConferenceRecord *record)
{
    if (!record || !record->window)
        return;
    PeerAddress identity = {};
    CopyText(identity.user, sizeof(identity.user), record->confUser);
    CopyText(identity.host, sizeof(identity.host), record->confHost);
    char file[260];
    PlacementFile(record->mode, &identity, file);
    WINDOWPLACEMENT wp;
    wp.length = sizeof(wp);
    if (!GetWindowPlacement(record->window, &wp))
        return;
    // The text holds left, top, width and height, so a rectangle from (100, 50) to (740, 530) is
    // saved with width 640 and height 480. The normal position is taken, so a maximised window
    // still saves its restored size.
    const RECT &r = wp.rcNormalPosition;
    char text[64];
    FormatPlacement(text, sizeof(text), {r.left, r.top, r.right - r.left, r.bottom - r.top}, (int)wp.showCmd);
    WritePrivateProfileStringA(kSection, kPlacementKey, text, file);
}

void ConferenceDisplayReady(ConferenceRecord *record, int moderator)
{
    if (!record || !record->window)
        return;
    record->displayOn = 1;
    ConfStatus(record->window, "%s", LoadResString(moderator ? IDS_CONF_DISPLAY_REQUESTED : IDS_CONF_DISPLAY_STARTED));
    ConfBeginDisplay(record->window, moderator, 1);
}

int OpenConferenceWindow(int mode, const PeerAddress *address)
{
    char file[260];
    PlacementFile(mode, address, file);
    int x = CW_USEDEFAULT, y = CW_USEDEFAULT;
    int width = GetSystemMetrics(SM_CXSCREEN) / 2, height = GetSystemMetrics(SM_CYSCREEN) / 2;
    char text[25];
    GetPrivateProfileStringA(kSection, kPlacementKey, "", text, sizeof(text), file);
    if (text[0]) {
        WindowPlacementText p;
        if (ParsePlacement(text, &p)) {
            x = (int)p.left, y = (int)p.top, width = (int)p.width, height = (int)p.height;
        } else {
            // A text that does not parse is blanked, so the next opening goes straight to the
            // default position and size.
            WritePrivateProfileStringA(kSection, kPlacementKey, "", file);
        }
    }
    // This block and the address live only as long as the call: CreateWindowExA sends WM_CREATE
    // before it returns, so the window must take what it needs then.
    ConfCreateParams params = {(uint16_t)mode, address};
    HWND window = CreateWindowExA(0, "MirvakConference", LoadResString(IDS_CONF_TITLE), WS_OVERLAPPEDWINDOW, x, y,
                                  width, height, nullptr, nullptr, AppInstance, &params);
    if (!window)
        return 0;
    ShowWindow(window, SW_SHOW);
    UpdateWindow(window);
    return 1;
}

// The create parameter as the window procedure reads it.
uint16_t ConfCreateMode(const void *params, const PeerAddress **address)
{
    const ConfCreateParams *p = (const ConfCreateParams *)params;
    *address = p ? p->address : nullptr;
    return p ? p->mode : 0;
}

BOOL FirstConferenceActive()
{
    ConferenceRecord *first = ConferenceList;
    if (!first)
        return FALSE;
    if (ConfIsHosting(first->mode))
        return TRUE;
    // A joined conference without a connection yet counts as not active.
    ConfConnectionRecord *host = first->connections;
    return host && (host->state & CONF_STATE_CONNECTED) ? TRUE : FALSE;
}

void AnswerConferenceQuery(ConnectionRecord *record)
{
    if (!record || !FirstConferenceActive())
        return;
    ConferenceRecord *first = ConferenceList;
    char address[200];
    if (ConfIsHosting(first->mode)) {
        // At most 48 + 1 + 149 characters and the ending NUL, 199 bytes, go into the 200 of
        // address; raising either limit needs a larger buffer.
        wsprintfA(address, "%.48s@%.149s", first->confUser, first->confHost);
        SendConferenceInfo(record, address, 0);
        return;
    }
    // Cannot be null here: FirstConferenceActive has already required a connected host for a
    // joined conference.
    ConfConnectionRecord *host = first->connections;
    wsprintfA(address, "%.48s@%.149s", host->user, host->host);
    SendConferenceInfo(record, address, host->memberId);
}

BOOL JoinToldConference(ConnectionRecord *record, const uint8_t *data, uint32_t length)
{
    if (!(record->flags & PEER_FLAG_CONF_ASKED))
        return TRUE;
    // Cleared before the answer is looked at, so one question admits one answer, even when that
    // answer turns out unusable.
    record->flags &= ~PEER_FLAG_CONF_ASKED;
    ConferenceInfo info;
    ParseConferenceInfo(data, length, &info);
    if (record->version < PEER_VERSION_RCNF_ADDRESS) {
        char *block = (char *)AllocGlobalMem(kConferenceBlock);
        if (!block)
            return TRUE;
        CopyText(block, kConferenceBlock, info.address);
        // A posted block belongs to the receiver of the message; it is freed here only when
        // posting fails.
        if (!PostMessageA(MainWindow, UM_STARTCONFERENCE, 2, (LPARAM)block))
            FreeGlobalMem(&block);
        return TRUE;
    }
    const char *at = std::strchr(info.address, '@');
    if (!at)
        return TRUE;
    PeerAddress peer = {};
    // For "ann@box" this is 3, and the host is "box". A longer user name is cut to leave the last
    // byte of the zeroed field as its NUL.
    size_t userLength = (size_t)(at - info.address);
    if (userLength > sizeof(peer.user) - 1)
        userLength = sizeof(peer.user) - 1;
    std::memcpy(peer.user, info.address, userLength);
    CopyText(peer.host, sizeof(peer.host), at + 1);
    peer.address = info.hostAddress ? info.hostAddress : record->peerAddress;
    OpenConferenceWindow(2, &peer);
    return TRUE;
}
