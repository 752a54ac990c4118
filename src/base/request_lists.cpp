// The lists of open request dialogs.
#include "base/request_lists.h"

#include "base/core/settings_core.h"
#include "base/helpers.h"

// Keeps request dialogs in five linked lists so that code outside a dialog can end it. An entry
// joins its list before its window handle is known; the tick and EndRequestDialogOf only end
// dialogs, and unlinking is left to RemovePendingDialog.
PendingDialog *ChatRequestList;
PendingDialog *CruiseRequestList;
PendingDialog *FileRequestList;
PendingDialog *VoiceRequestList;
PendingDialog *PrivateRequestList;

PendingDialog *AddPendingDialog(PendingDialog **list, uint32_t kind, uint16_t countdown, void *request,
                                SOCKET socket)
{
    PendingDialog *entry = (PendingDialog *)AllocGlobalMem(sizeof(PendingDialog));
    if (!entry)
        return nullptr;
    entry->kind = kind;
    entry->countdown = countdown;
    entry->request = request;
    entry->socket = socket;
    // Walking the links themselves lets an empty list take the entry through its head without a
    // special case.
    PendingDialog **tail = list;
    while (*tail)
        tail = &(*tail)->next;
    *tail = entry;
    return entry;
}

void RemovePendingDialog(PendingDialog **list, PendingDialog **entry)
{
    // The null result of a failed AddPendingDialog may be passed here.
    if (!*entry)
        return;
    for (PendingDialog **p = list; *p; p = &(*p)->next) {
        if (*p == *entry) {
            *p = (*entry)->next;
            break;
        }
    }
    FreeGlobalMem(entry);
}

int CountPendingDialogs(const PendingDialog *list)
{
    int n = 0;
    for (; list; list = list->next)
        n++;
    return n;
}

void CountDownRequestDialogs()
{
    PendingDialog *const lists[] = {ChatRequestList, CruiseRequestList, FileRequestList, VoiceRequestList,
                                    PrivateRequestList};
    // EndDialog only marks a dialog to close, so the walk's next links stay valid. Entries count
    // down even before their handle is stored.
    for (PendingDialog *list : lists)
        for (PendingDialog *e = list; e; e = e->next)
            if (TickCountdown(&e->countdown) && e->dialog)
                EndDialog(e->dialog, 0);
}

void EndRequestDialogOf(PendingDialog *list, const void *request)
{
    for (PendingDialog *e = list; e; e = e->next) {
        if (e->request == request) {
            // A match without a handle still stops the search, ending nothing.
            if (e->dialog)
                EndDialog(e->dialog, 0);
            return;
        }
    }
}
