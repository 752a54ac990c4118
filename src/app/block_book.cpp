// The call-blocking book, the request log and the book directory's line
// files.
#include "app/block_book.h"

#include <cstring>
#include <string>

#include "app/app_res.h"
#include "app/core/blockbook.h"
#include "app/core/settings_core.h"
#include "app/core/shared.h"
#include "app/globals.h"
#include "app/help.h"
#include "app/helpers.h"
#include "app/settings.h"
#include "chat/chat_port_res.h"
#include "chat/core/cmdport.h"

namespace {

const char kBlockFile[] = "MIRBLOCK.DAT";
const char kLogFile[] = "MIRVAK.LOG";
// The profile functions cannot say how big a section is: the buffer grows
// while they report it full, within a bound no real book comes near.
const DWORD kSectionStep = 4192;
// The growing size is clamped to this: fifteen steps of 4192 reach 62880, and the sixteenth read
// uses 64000 instead of 67072.
const DWORD kSectionLimit = 64000;
const int kBlockTextLimit = 200;

// Kept in the order of the BLOCK_ type values, since BlockSectionName and IsAddressBlocked both
// pick a section by its index here.
const char *const kSections[] = {"MIRVAK_ADDR", "IP_ADDR", "DOMAIN_ADDR"};

// The section name of a type, or none for a type the book does not have.
const char *BlockSectionName(int type)
{
    return type >= BLOCK_ADDRESS && type <= BLOCK_DOMAIN ? kSections[type - BLOCK_ADDRESS] : nullptr;
}

// Settings must already be set, because its BookDir is read without a check.
void BookFilePath(char *path, size_t cap, const char *fileName)
{
    JoinPath(path, cap, Settings->BookDir, fileName);
}

// A section of the file: with keysOnly its key names, else its "key=value"
// lines; each NUL-ended, the last followed by an empty one.  The block is
// the caller's (FreeGlobalMem); none when out of memory.  *size bounds it.
char *ReadBlockSection(const char *path, const char *section, bool keysOnly, DWORD *size)
{
    for (DWORD cap = kSectionStep;; cap += kSectionStep) {
        if (cap > kSectionLimit)
            cap = kSectionLimit;
        char *block = (char *)AllocGlobalMem(cap);
        if (!block)
            return nullptr;
        DWORD n = keysOnly ? GetPrivateProfileStringA(section, nullptr, "", block, cap, path)
                           : GetPrivateProfileSectionA(section, block, cap, path);
        // The profile function returns the size less two when it had to cut the list short, so
        // only a smaller count is complete. With 4192 bytes, 4189 ends the loop, while 4190 frees
        // the block and tries again with 8384. At the limit the block is returned even if it was
        // cut.
        if (n < cap - 2 || cap == kSectionLimit) {
            *size = cap;
            return block;
        }
        FreeGlobalMem(&block);
    }
}

// Appends the bytes at the end of the file, creating it.
bool AppendToFile(const char *path, const std::string &data)
{
    HANDLE file = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    // The file opens with its pointer at the start, so without the move to the end a write would
    // land on the oldest lines. A short write counts as a failure too.
    bool ok = SetFilePointer(file, 0, nullptr, FILE_END) != INVALID_SET_FILE_POINTER &&
              WriteFile(file, data.data(), (DWORD)data.size(), &written, nullptr) && written == data.size();
    CloseHandle(file);
    return ok;
}

// ---- the Call Blocking Book dialog ---------------------------------------------

int CheckedBlockType(HWND dialog)
{
    if (IsDlgButtonChecked(dialog, IDC_BLOCK_IP) == BST_CHECKED)
        return BLOCK_IP;
    if (IsDlgButtonChecked(dialog, IDC_BLOCK_DOMAIN) == BST_CHECKED)
        return BLOCK_DOMAIN;
    return BLOCK_ADDRESS;
}

// The type indexes the labels unchecked, so it must be one of the three the book has;
// CheckedBlockType returns no other.
void ShowBlockLabel(HWND dialog, int type)
{
    static const UINT labels[] = {IDS_BLOCK_LABEL_ADDRESS, IDS_BLOCK_LABEL_IP, IDS_BLOCK_LABEL_DOMAIN};
    SetDlgItemTextA(dialog, IDC_BLOCK_LABEL, LoadResString(labels[type - BLOCK_ADDRESS]));
}

// The type travels as the item's data, so that a removal knows which section the text came from. A
// negative index means the list refused the string, and there is no item to mark.
void AddBlockListItem(HWND dialog, const char *text, int type)
{
    LRESULT i = SendDlgItemMessageA(dialog, IDC_BLOCK_LIST, LB_ADDSTRING, 0, (LPARAM)text);
    if (i >= 0)
        SendDlgItemMessageA(dialog, IDC_BLOCK_LIST, LB_SETITEMDATA, (WPARAM)i, (LPARAM)type);
}

void BlockBookOnInitDialog(HWND dialog)
{
    SendDlgItemMessageA(dialog, IDC_BLOCK_EDIT, EM_LIMITTEXT, kBlockTextLimit, 0);
    CheckRadioButton(dialog, IDC_BLOCK_MIRVAK, IDC_BLOCK_DOMAIN, IDC_BLOCK_MIRVAK);
    ShowBlockLabel(dialog, BLOCK_ADDRESS);
    char path[MAX_PATH];
    BookFilePath(path, sizeof(path), kBlockFile);
    // Only key names are read here, so an entry is listed whether its value is "1" or "0". A
    // section that cannot be read is skipped and the others still load.
    for (int type = BLOCK_ADDRESS; type <= BLOCK_DOMAIN; type++) {
        DWORD size = 0;
        char *keys = ReadBlockSection(path, BlockSectionName(type), true, &size);
        if (!keys)
            continue;
        const char *end = keys + size;
        for (const char *p = keys; p < end && *p;) {
            size_t n = strnlen(p, (size_t)(end - p));
            // No NUL before the end of the block means the name is not terminated, and adding it
            // would read past the block.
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
    char text[kBlockTextLimit + 1];
    GetDlgItemTextA(dialog, IDC_BLOCK_EDIT, text, sizeof(text));
    int type = CheckedBlockType(dialog);
    // Shown as it is stored: control characters become spaces.
    if (!SanitizeFileText(text, FileText::Address))
        return;
    if (type == BLOCK_ADDRESS && !strchr(text, '@'))
        return;
    // The list gains the item only once the entry has passed WriteBlockEntry's own checks, so a
    // refused text never shows up as blocked.
    if (WriteBlockEntry(1, type, kBlockFile, text))
        AddBlockListItem(dialog, text, type);
}

void BlockBookOnRemove(HWND dialog)
{
    LRESULT i = SendDlgItemMessageA(dialog, IDC_BLOCK_LIST, LB_GETCURSEL, 0, 0);
    if (i == LB_ERR)
        return;
    LRESULT length = SendDlgItemMessageA(dialog, IDC_BLOCK_LIST, LB_GETTEXTLEN, (WPARAM)i, 0);
    if (length == LB_ERR || length > kBlockTextLimit * 4)
        return;
    // LB_GETTEXTLEN does not count the closing NUL that LB_GETTEXT writes, hence the extra byte.
    std::string text((size_t)length + 1, '\0');
    SendDlgItemMessageA(dialog, IDC_BLOCK_LIST, LB_GETTEXT, (WPARAM)i, (LPARAM)&text[0]);
    int type = (int)SendDlgItemMessageA(dialog, IDC_BLOCK_LIST, LB_GETITEMDATA, (WPARAM)i, 0);
    // Text and type are fetched before this point, because after the deletion the index belongs to
    // the following item or to none.
    SendDlgItemMessageA(dialog, IDC_BLOCK_LIST, LB_DELETESTRING, (WPARAM)i, 0);
    WriteBlockEntry(2, type, kBlockFile, text.c_str());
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
    // Both only close the dialog: Add and Remove write to the file at once, so Cancel takes
    // nothing back.
    case IDOK:
    case IDCANCEL: EndDialog(dialog, id); break;
    default: break;
    }
}

INT_PTR CALLBACK BlockBookDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam)
{
    (void)lParam;
    // This message number is known only at run time, so it cannot be a case label. Without the
    // test for zero, a failed registration would make WM_NULL, which is 0, open the help.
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

// Loads the sections and leaves the matching to the overload that takes a book. Null text, an
// unknown type or missing Settings answers 0, the same as not blocked.
int IsAddressBlocked(const char *text, int type)
{
    if (!text || !BlockSectionName(type) || !Settings)
        return 0;
    char path[MAX_PATH];
    BookFilePath(path, sizeof(path), kBlockFile);
    BlockBook book = {};
    char *blocks[3] = {};
    BlockSection *sections[3] = {&book.addresses, &book.ips, &book.domains};
    // Only the sections the type consults are read.
    const bool wanted[3] = {type == BLOCK_ADDRESS, type == BLOCK_IP, type != BLOCK_ADDRESS};
    // An address reads only the first section, an IP address the second and third, and a domain
    // only the third. A section not read, or not readable, stays zeroed in the book.
    for (int i = 0; i < 3; i++) {
        if (!wanted[i])
            continue;
        DWORD size = 0;
        blocks[i] = ReadBlockSection(path, kSections[i], false, &size);
        if (blocks[i])
            *sections[i] = {blocks[i], size};
    }
    // The sections are set from the blocks, so these are released only after the check. The loop
    // that follows also passes the pointers of unread sections, which are still null.
    int blocked = IsAddressBlocked(text, type, book);
    for (char *&block : blocks)
        FreeGlobalMem(&block);
    return blocked;
}

// Operation 1 stores the key as "1", 2 deletes it and 3 stores it as "0"; another number writes
// nothing but still answers 1. The answer 0 means an unknown type or a refused key.
int WriteBlockEntry(int operation, int type, const char *fileName, const char *key)
{
    const char *section = BlockSectionName(type);
    if (!section || !key)
        return 0;
    // Addresses reach the book from peers too: a key that would split its
    // line or open a section is refused rather than written.
    char safeKey[256];
    // Sanitizing changes the text in place, so it works on a copy and the caller's key stays as it
    // was.
    CopyText(safeKey, sizeof(safeKey), key);
    if (!safeKey[0] || !SanitizeFileText(safeKey, FileText::Address))
        return 0;
    char path[MAX_PATH];
    BookFilePath(path, sizeof(path), fileName);
    switch (operation) {
    case 1: WritePrivateProfileStringA(section, safeKey, "1", path); break;
    // A null value makes the profile function delete the key instead of storing an empty one.
    case 2: WritePrivateProfileStringA(section, safeKey, nullptr, path); break;
    case 3: WritePrivateProfileStringA(section, safeKey, "0", path); break;
    default: break;
    }
    return 1;
}

void WriteLogEntry(const TalkRequest *request)
{
    if (!request || !Settings)
        return;
    SYSTEMTIME now;
    GetLocalTime(&now);
    LogTime time = {now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond};
    char path[MAX_PATH];
    // The log lies in InstallDir, while the book files go to BookDir.
    JoinPath(path, sizeof(path), Settings->InstallDir, kLogFile);
    AppendToFile(path, FormatLogLine(time, request->address, request->handle, request->subject));
}

// Answers 1 only when the whole line was written; fileName is taken relative to BookDir.
int AppendBookLine(const char *fileName, const char *text, const char *comment)
{
    char path[MAX_PATH];
    BookFilePath(path, sizeof(path), fileName);
    return AppendToFile(path, FormatFileLine(text, comment)) ? 1 : 0;
}

void EditBlockBook(HWND owner)
{
    DialogBoxParamA(AppInstance, MAKEINTRESOURCEA(IDD_BLOCK_BOOK), owner, BlockBookDlgProc, 0);
}
