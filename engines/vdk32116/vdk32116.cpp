// The low-rate voice codec library: six operations, each taking one
// parameter record and answering 0 for success, exported by ordinal only
// (vdk32116.def).  The work is lowrate_engine.cpp's.
//
// The record's pointers sit in its 4-byte fields on a 32-bit build and in
// the 8-byte fields at 142 and 150 on a 64-bit one (size 158).
#include <windows.h>

#include "lowrate_engine.h"

extern "C" {

WORD WINAPI CodecOpenEncoder(void *params)
{
    return EngineOpenEncoder(static_cast<uint8_t *>(params));
}

WORD WINAPI CodecEncode(void *params)
{
    return EngineEncode(static_cast<uint8_t *>(params));
}

WORD WINAPI CodecCloseEncoder(void *params)
{
    return EngineCloseEncoder(static_cast<uint8_t *>(params));
}

WORD WINAPI CodecOpenDecoder(void *params)
{
    return EngineOpenDecoder(static_cast<uint8_t *>(params));
}

WORD WINAPI CodecDecode(void *params)
{
    return EngineDecode(static_cast<uint8_t *>(params));
}

WORD WINAPI CodecCloseDecoder(void *params)
{
    return EngineCloseDecoder(static_cast<uint8_t *>(params));
}

} // extern "C"
