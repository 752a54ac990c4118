// A chat peer's home page.
#include "browser/home_page.h"

#include "base/core/shared.h"
#include "base/globals.h"
#include "base/helpers.h"
#include "base/settings.h"
#include "browser/core/browser_core.h"
#include "browser/dde_control.h"
#include "chat/connection.h"
#include "chat/core/inband.h"
#include "chat/inband.h"

namespace {

const size_t kHomePageBlock = 260;


} // namespace

BOOL HandleHomePageRecord(ConnectionRecord *record, const uint8_t *data, uint32_t length)
{
    if (!(record->flags & PEER_FLAG_PAGE_ASKED))
        return TRUE;
    record->flags &= ~PEER_FLAG_PAGE_ASKED;
    char received[kHomePageBlock], url[kHomePageBlock];
    ParseHomePage(data, length, received);
    // Only a page that may be opened is kept: the Home page button opens
    // what is kept without asking the peer again.
    if (!CleanPeerPage(received, url, sizeof(url)))
        return TRUE;
    if (!record->homePage && !(record->homePage = (char *)AllocGlobalMem(kHomePageBlock)))
        return TRUE;
    CopyText(record->homePage, kHomePageBlock, url);
    OpenPageInBrowser(MainWindow, url);
    return TRUE;
}

void OpenPeerHomePage(HWND window, ConnectionRecord *record)
{
    (void)window;
    // The kept page came from the peer: it is checked again where it is
    // opened, and one that fails is forgotten and asked for anew.
    if (record->homePage && !IsSafePeerUrl(record->homePage))
        record->homePage[0] = 0;
    if (record->homePage && record->homePage[0]) {
        char url[kHomePageBlock];
        CopyText(url, sizeof(url), record->homePage);
        OpenPageInBrowser(MainWindow, url);
        return;
    }
    SendHomePageRequest(record);
}
