// The Call Blocking Book dialog: the book's entries by type; every change is
// written to the book at once.
#include "shell/block_book_dialog.h"

#include <cstring>
#include <string>

#include "base/base_res.h"
#include "base/block_book.h"
#include "base/core/blockbook.h"
#include "base/core/shared.h"
#include "base/globals.h"
#include "base/help.h"
#include "base/helpers.h"
#include "shell/block_book_res.h"

namespace {

// Lists the blocked addresses, IPs and domains in one modal dialog and lets the user add or remove
// entries. Each list item carries its type as item data, because the list mixes all three. Adding
// and removing write to the book first and touch the list only if that succeeded, so the two stay
// in step. The radio buttons set the type of a new entry and the label, not the type used for
// removal.
const int kBlockTextLimit = 200;

int CheckedBlockType(HWND dialog)
{
    if (IsDlgButtonChecked(dialog, IDC_BLOCK_IP) == BST_CHECKED)
        return BLOCK_IP;
    if (IsDlgButtonChecked(dialog, IDC_BLOCK_DOMAIN) == BST_CHECKED)
        return BLOCK_DOMAIN;
    // The address type is also the answer when no button is checked.
    return BLOCK_ADDRESS;
}

void ShowBlockLabel(HWND dialog, int type)
{
    static const UINT labels[] = {IDS_BLOCK_LABEL_ADDRESS, IDS_BLOCK_LABEL_IP, IDS_BLOCK_LABEL_DOMAIN};
    // The type indexes the table, so the BLOCK_ constants must stay consecutive in the order
    // address, IP, domain. The loop that fills the list counts on that too.
    SetDlgItemTextA(dialog, IDC_BLOCK_LABEL, LoadResString(labels[type - BLOCK_ADDRESS]));
}

void AddBlockListItem(HWND dialog, const char *text, int type)
{
    LRESULT i = SendDlgItemMessageA(dialog, IDC_BLOCK_LIST, LB_ADDSTRING, 0, (LPARAM)text);
    // LB_ADDSTRING returns the item's actual position, which in a sorted list need not be the end,
    // or a negative error; the type must go to that very item.
    if (i >= 0)
        SendDlgItemMessageA(dialog, IDC_BLOCK_LIST, LB_SETITEMDATA, (WPARAM)i, (LPARAM)type);
}

void BlockBookOnInitDialog(HWND dialog)
{
    SendDlgItemMessageA(dialog, IDC_BLOCK_EDIT, EM_LIMITTEXT, kBlockTextLimit, 0);
    CheckRadioButton(dialog, IDC_BLOCK_MIRVAK, IDC_BLOCK_DOMAIN, IDC_BLOCK_MIRVAK);
    ShowBlockLabel(dialog, BLOCK_ADDRESS);
    for (int type = BLOCK_ADDRESS; type <= BLOCK_DOMAIN; type++) {
        DWORD size = 0;
        char *keys = ReadBlockedKeys(type, &size);
        if (!keys)
            continue;
        const char *end = keys + size;
        // The keys lie one after another, each with its null, up to an empty one or the block's
        // end. With "a@b\0c@d\0\0", p moves from 0 to 4 to 8 and stops at the empty string.
        for (const char *p = keys; p < end && *p;) {
            size_t n = strnlen(p, (size_t)(end - p));
            // No null before the end of the block: the key is incomplete, and adding it would read
            // past the block.
            if (n == (size_t)(end - p))
                break;
            AddBlockListItem(dialog, p, type);
            p += n + 1;
        }
        FreeGlobalMem(&keys);
    }
}

void BlockBookOnAdd(HWND dialog)
{
    // Room for the edit control's limit and the null.
    char text[kBlockTextLimit + 1];
    GetDlgItemTextA(dialog, IDC_BLOCK_EDIT, text, sizeof(text));
    int type = CheckedBlockType(dialog);
    // Shown as it is stored: control characters become spaces.
    if (!SanitizeFileText(text, FileText::Address))
        return;
    // Only the address type needs an '@'; an IP or a domain goes on without this test.
    if (type == BLOCK_ADDRESS && !strchr(text, '@'))
        return;
    if (WriteBlockEntry(1, type, kBlockFile, text))
        AddBlockListItem(dialog, text, type);
}

void BlockBookOnRemove(HWND dialog)
{
    LRESULT i = SendDlgItemMessageA(dialog, IDC_BLOCK_LIST, LB_GETCURSEL, 0, 0);
    if (i == LB_ERR)
        return;
    LRESULT length = SendDlgItemMessageA(dialog, IDC_BLOCK_LIST, LB_GETTEXTLEN, (WPARAM)i, 0);
    // Stored entries may be longer than the edit control allows, so up to 800 characters are
    // accepted here.
    if (length == LB_ERR || length > kBlockTextLimit * 4)
        return;
    // LB_GETTEXT also writes the null, which LB_GETTEXTLEN does not count.
    std::string text((size_t)length + 1, '\0');
    SendDlgItemMessageA(dialog, IDC_BLOCK_LIST, LB_GETTEXT, (WPARAM)i, (LPARAM)&text[0]);
    // Taken from the item, since the radio buttons may show another type by now.
    int type = (int)SendDlgItemMessageA(dialog, IDC_BLOCK_LIST, LB_GETITEMDATA, (WPARAM)i, 0);
    // The entry leaves the list only with its key: one still in the book
    // still blocks, and would be back the next time the book is shown.
    if (WriteBlockEntry(2, type, kBlockFile, text.c_str()))
        SendDlgItemMessageA(dialog, IDC_BLOCK_LIST, LB_DELETESTRING, (WPARAM)i, 0);
}

void BlockBookOnCommand(HWND dialog, int id)
{
    switch (id) {
    case IDC_BLOCK_ADD: BlockBookOnAdd(dialog); break;
    case IDC_BLOCK_REMOVE: BlockBookOnRemove(dialog); break;
    case IDC_BLOCK_MIRVAK:
    case IDC_BLOCK_IP:
    case IDC_BLOCK_DOMAIN: ShowBlockLabel(dialog, CheckedBlockType(dialog)); break;
    case IDC_BLOCK_HELP: ShowHelp(dialog, HELP_CONTEXT, IDM_BLOCK_BOOK); break;
    case IDOK:
    // Both only close the dialog: changes are already in the book, so Cancel undoes nothing.
    case IDCANCEL: EndDialog(dialog, id); break;
    default: break;
    }
}

INT_PTR CALLBACK BlockBookDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam)
{
    (void)lParam;
    // The message number is a run-time variable and cannot be a case label. While it is 0 the test
    // is skipped, or WM_NULL would open the help.
    if (HelpHookMsg && msg == HelpHookMsg) {
        BlockBookOnCommand(dialog, IDC_BLOCK_HELP);
        return TRUE;
    }
    switch (msg) {
    case WM_INITDIALOG: BlockBookOnInitDialog(dialog); return TRUE;
    case WM_COMMAND: BlockBookOnCommand(dialog, LOWORD(wParam)); return TRUE;
    default: return FALSE;
    }
}

} // namespace

// Returns once the dialog is closed; its result is not needed, as each change was stored when
// made.
void EditBlockBook(HWND owner)
{
    DialogBoxParamA(AppInstance, MAKEINTRESOURCEA(IDD_BLOCK_BOOK), owner, BlockBookDlgProc, 0);
}
