// The companding tables of a call, loaded from the program's data
// resources when the call is created and freed when it ends.
#include "base/globals.h"
#include "base/helpers.h"
#include "voice/core/companding.h"
#include "voice/voice_internal.h"
#include "voice/voice_res.h"

// Keeps a call's two lookup tables in buffers that a pair of globals point to. A load succeeds
// only when both tables are filled; any failure releases both and returns 0.
int16_t *VoiceExpandTable;
uint8_t *VoiceCompressTable;

namespace {

const uint8_t *ResourceBytes(int id, uint32_t *size)
{
    // RT_RCDATA is a small integer carried in a pointer, so the cast changes only its type to suit
    // the A call.
    HRSRC found = FindResourceA(AppInstance, MAKEINTRESOURCEA(id), (LPCSTR)RT_RCDATA);
    if (!found)
        return nullptr;
    HGLOBAL loaded = LoadResource(AppInstance, found);
    *size = SizeofResource(AppInstance, found);
    // The bytes belong to the loaded module, so callers copy from them and never free them.
    return loaded ? (const uint8_t *)LockResource(loaded) : nullptr;
}

} // namespace

int LoadVoiceCompressionTables()
{
    FreeVoiceCompressionTables();
    // A resource that isn't found leaves its size unwritten, hence the zeros.
    uint32_t expandSize = 0, compressSize = 0;
    const uint8_t *expand = ResourceBytes(IDR_VOICE_EXPAND, &expandSize);
    const uint8_t *compress = ResourceBytes(IDR_VOICE_COMPRESS, &compressSize);
    VoiceExpandTable = (int16_t *)AllocGlobalMem(VOICE_EXPAND_ENTRIES * sizeof(int16_t));
    VoiceCompressTable = (uint8_t *)AllocGlobalMem(VOICE_COMPRESS_ENTRIES);
    // Both allocations are tested first, so neither reader gets a null destination.
    if (!VoiceExpandTable || !VoiceCompressTable || !ReadVoiceExpandResource(expand, expandSize, VoiceExpandTable) ||
        !ReadVoiceCompressResource(compress, compressSize, VoiceCompressTable)) {
        FreeVoiceCompressionTables();
        return 0;
    }
    return 1;
}

void FreeVoiceCompressionTables()
{
    FreeGlobalMem(&VoiceExpandTable);
    FreeGlobalMem(&VoiceCompressTable);
}
