// Every parser of what a transfer peer sends: the request in either form
// (with the received name reduced to a base name and judged whether it
// could run as code), the reply on a data connection, and a picture
// receive's accounting of announced bytes; and the comparison of folder
// paths that judgement rests on.
#include "transfer/core/transfer_wire.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

namespace {

// COM1 to COM9 and LPT1 to LPT9, also with the superscript digits the
// system takes for 1 to 3, with or without an extension: a base name the
// program writes to or plays must never be one of them.
bool NamesSerialDevice(const char *base)
{
    const char *dot = std::strchr(base, '.');
    size_t stem = dot ? size_t(dot - base) : std::strlen(base);
    while (stem > 0 && base[stem - 1] == ' ')
        stem--;
    if (stem != 4 || (strncasecmp(base, "COM", 3) != 0 && strncasecmp(base, "LPT", 3) != 0))
        return false;
    unsigned char d = (unsigned char)base[3];
    return (d >= '0' && d <= '9') || d == 0xB9 || d == 0xB2 || d == 0xB3;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    TransferRequest request;
    if (ParseTransferRequest(data, size, &request)) {
        if (std::memchr(request.name, 0, sizeof(request.name)) == nullptr)
            abort();
        char base[XFER_NAME_FIELD];
        if (ReceivedBaseName(request.name, base, sizeof(base))) {
            if (std::strpbrk(base, "\\/:") || std::strcmp(base, "..") == 0 || std::strcmp(base, ".") == 0)
                abort();
            if (NamesSerialDevice(base))
                abort();
            // Whether the name could run does not hang on its letter case
            // or on what the file system drops at its end.
            char other[XFER_NAME_FIELD + 2];
            size_t n = std::strlen(base);
            for (size_t i = 0; i < n; i++)
                other[i] = (char)std::toupper((unsigned char)base[i]);
            std::memcpy(other + n, ". ", 3);
            if (IsCodeFileName(base) != IsCodeFileName(other))
                abort();
        } else if (base[0]) {
            abort();
        }
        // A receive fed the announced size never takes beyond it.
        uint32_t done = 0;
        for (int i = 0; i < 64 && done < request.size; i++) {
            uint32_t want = ReceiveBytesWanted(request.size, done, TRANSFER_PIECE);
            if (want == 0 || want > TRANSFER_PIECE || done + want > request.size)
                abort();
            done += want;
        }
        char key[256];
        PictureKey(request.name, request.name, key, sizeof(key));
        for (const char *p = key; *p; p++)
            if ((unsigned char)*p < 0x20 || std::strchr("=[];", *p))
                abort();
    }
    // Folder paths from outside: the comparison is symmetric.
    std::string left((const char *)data, size), right;
    size_t split = left.find('|');
    if (split != std::string::npos) {
        right = left.substr(split + 1);
        left.resize(split);
    }
    if (SameFolderPath(left.c_str(), right.c_str()) != SameFolderPath(right.c_str(), left.c_str()))
        abort();
    uint32_t id = 0;
    if (size >= 8)
        std::memcpy(&id, data + 4, 4);
    uint32_t reason;
    TransferReplyOutcome outcome = EvaluateTransferReply(data, size, id, &reason);
    if (outcome != TRANSFER_REPLY_BAD && size != 10 && size != 12)
        abort();
    // A reply gathered in pieces never asks for more than its whole form.
    if (TransferReplyMissing(data, size < 12 ? size : 12) > 10)
        abort();
    FileRefusalText(reason);
    PictureRefusalText(reason);
    return 0;
}
