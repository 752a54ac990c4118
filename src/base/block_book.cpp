// The call-blocking book, the request log and the book directory's line
// files.
#include "base/block_book.h"

#include <cstring>
#include <string>

#include "base/base_res.h"
#include "base/core/blockbook.h"
#include "base/core/settings_core.h"
#include "base/core/shared.h"
#include "base/globals.h"
#include "base/helpers.h"
#include "base/settings.h"

namespace {

const char kLogFile[] = "MIRVAK.LOG";
// The most the request log grows to: some ten thousand requests.
const DWORD kLogLimit = 1024 * 1024;
// The profile functions cannot say how big a section is: the buffer grows
// while they report it full, within a bound no real book comes near.
const DWORD kSectionStep = 4192;
const DWORD kSectionLimit = 64000;

const char *const kSections[] = {"MIRVAK_ADDR", "IP_ADDR", "DOMAIN_ADDR"};

// The section name of a type, or none for a type the book does not have.
const char *BlockSectionName(int type)
{
    return type >= BLOCK_ADDRESS && type <= BLOCK_DOMAIN ? kSections[type - BLOCK_ADDRESS] : nullptr;
}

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
        if (n < cap - 2 || cap == kSectionLimit) {
            *size = cap;
            return block;
        }
        FreeGlobalMem(&block);
    }
}

// Appends the bytes at the end of the file, creating it.
// Appends data unless the file would grow past limit bytes (0: no limit).
bool AppendToFile(const char *path, const std::string &data, DWORD limit = 0)
{
    HANDLE file = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD high = 0;
    DWORD size = GetFileSize(file, &high);
    if (limit && (size == INVALID_FILE_SIZE || high || size > limit || data.size() > limit - size)) {
        CloseHandle(file);
        return false;
    }
    DWORD written = 0;
    bool ok = SetFilePointer(file, 0, nullptr, FILE_END) != INVALID_SET_FILE_POINTER &&
              WriteFile(file, data.data(), (DWORD)data.size(), &written, nullptr) && written == data.size();
    CloseHandle(file);
    return ok;
}

} // namespace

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
    for (int i = 0; i < 3; i++) {
        if (!wanted[i])
            continue;
        DWORD size = 0;
        blocks[i] = ReadBlockSection(path, kSections[i], false, &size);
        if (blocks[i])
            *sections[i] = {blocks[i], size};
    }
    int blocked = IsAddressBlocked(text, type, book);
    for (char *&block : blocks)
        FreeGlobalMem(&block);
    return blocked;
}

namespace {

// Deletes the key exactly as the book holds it, whatever it contains (a
// carried-over or hand-edited book may hold keys that the dialog would
// never write); true once the key is gone.
bool DeleteBlockKey(const char *path, const char *section, const char *key)
{
    if (!key[0] || !WritePrivateProfileStringA(section, key, nullptr, path))
        return false;
    // A missing key reads as whichever default is asked for; a key that is
    // still there (a second line of the same key) reads as its value both
    // times.
    char first[4], second[4];
    GetPrivateProfileStringA(section, key, "0", first, sizeof(first), path);
    GetPrivateProfileStringA(section, key, "1", second, sizeof(second), path);
    return std::strcmp(first, "0") == 0 && std::strcmp(second, "1") == 0;
}

} // namespace

int WriteBlockEntry(int operation, int type, const char *fileName, const char *key)
{
    const char *section = BlockSectionName(type);
    if (!section || !key)
        return 0;
    char path[MAX_PATH];
    BookFilePath(path, sizeof(path), fileName);
    if (operation == 2)
        return DeleteBlockKey(path, section, key) ? 1 : 0;
    if (operation != 1 && operation != 3)
        return 1;
    // Addresses reach the book from peers too: a key that would split its
    // line or open a section is refused rather than written.
    char safeKey[256];
    CopyText(safeKey, sizeof(safeKey), key);
    if (!safeKey[0] || !SanitizeFileText(safeKey, FileText::Address))
        return 0;
    return WritePrivateProfileStringA(section, safeKey, operation == 1 ? "1" : "0", path) ? 1 : 0;
}

void WriteLogEntry(const char *address, const char *handle, const char *subject)
{
    if (!Settings)
        return;
    SYSTEMTIME now;
    GetLocalTime(&now);
    LogTime time = {now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond};
    char path[MAX_PATH];
    // A cut path would be another file, which View Log never shows.
    if (!JoinPathWhole(path, sizeof(path), Settings->InstallDir, kLogFile))
        return;
    // Every caller who gets as far as the log adds a line to it, as often as
    // it likes: the log stops at a size no flood of requests can pass.
    AppendToFile(path, FormatLogLine(time, address, handle, subject), kLogLimit);
}

int AppendBookLine(const char *fileName, const char *text, const char *comment)
{
    char path[MAX_PATH];
    BookFilePath(path, sizeof(path), fileName);
    return AppendToFile(path, FormatFileLine(text, comment)) ? 1 : 0;
}

char *ReadBlockedKeys(int type, DWORD *size)
{
    if (!BlockSectionName(type) || !Settings)
        return nullptr;
    char path[MAX_PATH];
    BookFilePath(path, sizeof(path), kBlockFile);
    return ReadBlockSection(path, BlockSectionName(type), true, size);
}
