// The address book: the modeless Mirvak Book dialog over MIRBOOK.DAT.
#include "directory/book_dialog.h"

#include <cstring>
#include <vector>

#include "base/block_book.h"
#include "base/core/blockbook.h"
#include "base/core/shared.h"
#include "base/globals.h"
#include "base/help.h"
#include "base/helpers.h"
#include "base/messages.h"
#include "base/settings.h"
#include "chat/connection.h"
#include "directory/core/address.h"
#include "directory/core/book.h"
#include "directory/core/book_edit.h"
#include "directory/lookup_res.h"

// OpenBook sets this before it creates the dialog, because WM_INITDIALOG already reads it;
// PostConnectRequest later copies it into the request.
uint16_t BookJoinMode;

namespace {

// A book longer than this is no address book; reading stops there.
const DWORD kMaxBookBytes = 4u << 20;

// As buffer sizes these include the NUL: a 31-byte name holds 30 characters, as many as BookEntry
// keeps.
enum : int {
    NAME_FIELD = 31,
    SUBJECT_FIELD = 50,
};

// An empty file is a success with empty data. False means the file could not be opened, measured
// or read.
bool ReadBookFile(const std::string &path, std::string *data)
{
    // Sharing for writing lets the book be read while another handle has it open to add a line.
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD size = GetFileSize(file, nullptr);
    bool ok = size != INVALID_FILE_SIZE;
    if (ok) {
        if (size > kMaxBookBytes)
            size = kMaxBookBytes;
        data->assign(size, '\0');
        DWORD got = 0;
        ok = size == 0 || (ReadFile(file, &(*data)[0], size, &got, nullptr) && got <= size);
        // A file that shrank after its size was taken yields fewer bytes than asked for. Cutting
        // to the count read keeps the NUL filling out of the parser's input.
        data->resize(ok ? got : 0);
    }
    CloseHandle(file);
    return ok;
}

bool WriteNewFile(const std::string &path, const std::string &text)
{
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD put = 0;
    // A write that succeeds but stores fewer bytes than asked counts as a failure, so
    // ReplaceBookFile does not rename a partial file over the book.
    bool ok = text.empty() || (WriteFile(file, text.data(), (DWORD)text.size(), &put, nullptr) && put == text.size());
    // CloseHandle stands first in the test so that the handle is closed even when the write has
    // failed. A failed close also fails the whole write.
    ok = CloseHandle(file) && ok;
    return ok;
}

// Rewrites the book through a new file renamed over the old one, so a
// failed write leaves the old book whole.
bool ReplaceBookFile(const std::string &path, const std::string &text)
{
    // The new file lies beside the book, so the rename stays on one volume; MoveFileEx without the
    // copy flag cannot cross volumes.
    std::string temp = path + ".new";
    if (!WriteNewFile(temp, text)) {
        DeleteFileA(temp.c_str());
        return false;
    }
    if (!MoveFileExA(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        DeleteFileA(temp.c_str());
        return false;
    }
    return true;
}

HWND BookList(HWND dialog)
{
    return GetDlgItem(dialog, IDC_BOOK_LIST);
}

// Each item's data is a pointer to a heap block that the item owns. The result is null for a bad
// index and for an item whose data is zero, so callers test it before use.
BookEntry *EntryAt(HWND list, LRESULT index)
{
    LRESULT data = SendMessageA(list, LB_GETITEMDATA, (WPARAM)index, 0);
    return data == LB_ERR ? nullptr : (BookEntry *)data;
}

// Gives the list its own copy of the entry. That block lives until BookOnRemove or BookOnDestroy
// frees it; the list box does not do so itself.
void AddBookItem(HWND list, const BookEntry &entry)
{
    BookEntry *item = (BookEntry *)AllocGlobalMem(sizeof(BookEntry));
    if (!item)
        return;
    *item = entry;
    // The fields go to window messages as C strings, so both are closed off whatever the caller
    // passed.
    item->address[sizeof(item->address) - 1] = 0;
    item->name[sizeof(item->name) - 1] = 0;
    LRESULT index = SendMessageA(list, LB_ADDSTRING, 0, (LPARAM)BookEntryText(*item));
    // No item took the block, so it is freed here or it would have no owner.
    if (index == LB_ERR || index == LB_ERRSPACE) {
        FreeGlobalMem(&item);
        return;
    }
    // The list is sorted, so the new item may land anywhere; the index that LB_ADDSTRING returned
    // is the one to attach the block to.
    SendMessageA(list, LB_SETITEMDATA, (WPARAM)index, (LPARAM)item);
}

void ShowEntry(HWND dialog, const BookEntry *entry)
{
    SetDlgItemTextA(dialog, IDC_BOOK_ADDRESS, entry->address);
    SetDlgItemTextA(dialog, IDC_BOOK_NAME, entry->name);
    // Only the mark D checks the box. L and any unknown mark from the file leave it clear.
    CheckDlgButton(dialog, IDC_BOOK_DIRECT, entry->mark == BOOK_DIRECT ? BST_CHECKED : BST_UNCHECKED);
}

// A book file that is missing or cannot be read leaves the list empty, and the dialog still opens.
BOOL BookOnInitDialog(HWND dialog)
{
    EnableWindow(GetDlgItem(dialog, IDC_BOOK_SUBJECT), !BookJoinMode);
    SendDlgItemMessageA(dialog, IDC_BOOK_ADDRESS, EM_LIMITTEXT, 200, 0);
    SendDlgItemMessageA(dialog, IDC_BOOK_NAME, EM_LIMITTEXT, NAME_FIELD, 0);
    SendDlgItemMessageA(dialog, IDC_BOOK_SUBJECT, EM_LIMITTEXT, SUBJECT_FIELD, 0);
    std::string data;
    if (ReadBookFile(BookFilePath(), &data)) {
        HWND list = BookList(dialog);
        for (const BookEntry &entry : ParseBook(data.data(), data.size()))
            AddBookItem(list, entry);
    }
    return TRUE;
}

// The line goes to the file first and to the list only when that worked, so the list does not show
// an entry that was not stored. An address that is empty or lacks "@" is ignored without a
// message.
void BookOnAdd(HWND dialog)
{
    char name[NAME_FIELD];
    char address[ADDRESS_BLOCK];
    GetDlgItemTextA(dialog, IDC_BOOK_NAME, name, sizeof(name));
    GetDlgItemTextA(dialog, IDC_BOOK_ADDRESS, address, sizeof(address));
    if (!address[0] || !std::strchr(address, '@'))
        return;
    // A TAB, comma or line break would split the line into other fields
    // or other entries the next time the book is read.
    if (std::strpbrk(address, "\r\n") || !SanitizeFileText(address, FileText::Address)) {
        ReportMessage(dialog, REPORT_BOX, MB_OK | MB_ICONSTOP, "%s", LoadResString(IDS_BOOK_ADDRESS_REFUSED));
        return;
    }
    SanitizeFileText(name, FileText::Plain);
    bool direct = IsDlgButtonChecked(dialog, IDC_BOOK_DIRECT) == BST_CHECKED;
    // For user@host with the direct box checked the text is "user@host,D", and the name follows as
    // the line's comment.
    if (!AppendBookLine(LoadResString(IDS_BOOK_FILE), BookLineText(address, direct).c_str(), name))
        return;
    AddBookItem(BookList(dialog), MakeBookEntry(address, name, direct));
}

void BookOnRemove(HWND dialog)
{
    HWND list = BookList(dialog);
    LRESULT index = SendMessageA(list, LB_GETCURSEL, 0, 0);
    BookEntry *entry = index == LB_ERR ? nullptr : EntryAt(list, index);
    if (!entry)
        return;
    // The copy outlives the item's block, which is freed before the file is searched for the same
    // mark, address and name.
    BookEntry gone = *entry;
    // The item goes before its block is freed, so no item is left pointing at freed memory.
    SendMessageA(list, LB_DELETESTRING, (WPARAM)index, 0);
    FreeGlobalMem(&entry);
    // The file, not the list, is the source: lines that another part added
    // while the book was open, or that this reader skips, stay in it.
    std::string path = BookFilePath();
    std::string data;
    if (!ReadBookFile(path, &data))
        return;
    bool found = false;
    std::string text = RemoveBookLine(data.data(), data.size(), gone, &found);
    if (found)
        ReplaceBookFile(path, text);
}

// The address to connect to: the edit's, or the selected entry's when the
// edit is empty.  False when there is neither.
bool ConnectAddress(HWND dialog, char *address, int cap)
{
    GetDlgItemTextA(dialog, IDC_BOOK_ADDRESS, address, cap);
    if (address[0])
        return true;
    HWND list = BookList(dialog);
    LRESULT index = SendMessageA(list, LB_GETCURSEL, 0, 0);
    const BookEntry *entry = index == LB_ERR ? nullptr : EntryAt(list, index);
    if (!entry)
        return false;
    // Showing the entry also sets the direct box, which PostConnectRequest reads from the dialog.
    // Without this step the request would carry the box's earlier state instead of the entry's
    // mark.
    ShowEntry(dialog, entry);
    CopyText(address, (size_t)cap, entry->address);
    return true;
}

// The request is posted, so it is handled after the dialog and the caller's stack buffer are gone;
// that is why its texts are in heap blocks of their own.
void PostConnectRequest(HWND dialog, const char *address)
{
    ConnectRequest *request = (ConnectRequest *)AllocGlobalMem(sizeof(ConnectRequest));
    char *addressBlock = (char *)AllocGlobalMem(ADDRESS_BLOCK);
    char *subject = (char *)AllocGlobalMem(SUBJECT_FIELD);
    if (request && addressBlock && subject) {
        CopyText(addressBlock, ADDRESS_BLOCK, address);
        GetDlgItemTextA(dialog, IDC_BOOK_SUBJECT, subject, SUBJECT_FIELD);
        request->address = addressBlock;
        request->subject = subject;
        request->direct = IsDlgButtonChecked(dialog, IDC_BOOK_DIRECT) == BST_CHECKED;
        request->join = BookJoinMode;
        // A successful post hands the three blocks to the receiver, so nothing is freed here. A
        // failed allocation or post falls through to the frees below.
        if (PostMessageA(MainWindow, UM_CONNECTREQUEST, 0, (LPARAM)request))
            return;
    }
    FreeGlobalMem(&subject);
    FreeGlobalMem(&addressBlock);
    FreeGlobalMem(&request);
}

void BookOnConnect(HWND dialog)
{
    char address[ADDRESS_BLOCK];
    if (!ConnectAddress(dialog, address, sizeof(address)) || !std::strchr(address, '@'))
        return;
    PostConnectRequest(dialog, address);
    // The window goes last because PostConnectRequest still reads the subject and the direct box
    // from its controls.
    DestroyWindow(dialog);
}

void BookOnCommand(HWND dialog, int id, int code)
{
    switch (id) {
    case IDC_BOOK_CONNECT: BookOnConnect(dialog); break;
    case IDC_BOOK_ADD: BookOnAdd(dialog); break;
    case IDC_BOOK_REMOVE: BookOnRemove(dialog); break;
    case IDC_BOOK_LIST:
        // A double click only fills the fields from the entry; connecting takes the Connect
        // button.
        if (code == LBN_DBLCLK) {
            HWND list = BookList(dialog);
            LRESULT index = SendMessageA(list, LB_GETCURSEL, 0, 0);
            const BookEntry *entry = index == LB_ERR ? nullptr : EntryAt(list, index);
            if (entry)
                ShowEntry(dialog, entry);
        }
        break;
    // Both ids just close the book. A modeless dialog is ended with DestroyWindow, not EndDialog.
    case IDOK:
    case IDCANCEL: DestroyWindow(dialog); break;
    case IDC_BOOK_HELP: ShowHelp(dialog, HELP_CONTEXT, HELP_CONTEXT_BOOK); break;
    }
}

// WM_DESTROY reaches the dialog while its child windows still exist, so the list can still be
// walked for the blocks its items own.
void BookOnDestroy(HWND dialog)
{
    HWND list = BookList(dialog);
    LRESULT count = SendMessageA(list, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; count != LB_ERR && i < count; i++) {
        BookEntry *entry = EntryAt(list, i);
        if (entry) {
            // The item's data is cleared before the block is freed, so a later EntryAt finds null
            // and not a stale pointer.
            SendMessageA(list, LB_SETITEMDATA, (WPARAM)i, 0);
            FreeGlobalMem(&entry);
        }
    }
    // OpenBook looks at this handle to choose between focusing the open book and creating one, and
    // to see whether Connect closed it.
    if (ModelessDialog == dialog)
        ModelessDialog = nullptr;
}

} // namespace

// With an empty BookDir the result is the bare file name, which Windows resolves against the
// current directory.
std::string BookFilePath()
{
    std::string path = Settings->BookDir;
    if (!path.empty() && path.back() != '\\')
        path += '\\';
    return path + LoadResString(IDS_BOOK_FILE);
}

INT_PTR CALLBACK BookDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM)
{
    // The zero test matters: while the hook message is unset, a plain comparison would take
    // WM_NULL, which is 0, for a help request.
    if (HelpHookMsg && msg == HelpHookMsg) {
        PostMessageA(dialog, WM_COMMAND, IDC_BOOK_HELP, 0);
        return TRUE;
    }
    switch (msg) {
    case WM_INITDIALOG: return BookOnInitDialog(dialog);
    case WM_COMMAND: BookOnCommand(dialog, LOWORD(wParam), HIWORD(wParam)); return TRUE;
    case WM_DESTROY: BookOnDestroy(dialog); return FALSE;
    }
    return FALSE;
}

// A book that is already open does not get WM_INITDIALOG again, so the subject field is enabled or
// disabled once more at the end to follow the new mode.
void OpenBook(HWND parent, const char *address, int join)
{
    BookJoinMode = join ? 1 : 0;
    if (ModelessDialog && IsWindow(ModelessDialog)) {
        SetFocus(ModelessDialog);
    } else {
        ModelessDialog = CreateDialogParamA(AppInstance, MAKEINTRESOURCEA(IDD_BOOK), parent, BookDlgProc, 0);
        if (!ModelessDialog)
            return;
    }
    HWND book = ModelessDialog;
    if (address && address[0]) {
        SetDlgItemTextA(book, IDC_BOOK_ADDRESS, address);
        // Sent, not posted, so the connect has run by the time the lines below test whether the
        // book still exists.
        SendMessageA(book, WM_COMMAND, IDC_BOOK_CONNECT, 0);
    }
    // Connect closes the book.
    if (ModelessDialog == book && IsWindow(book))
        EnableWindow(GetDlgItem(book, IDC_BOOK_SUBJECT), !BookJoinMode);
}
