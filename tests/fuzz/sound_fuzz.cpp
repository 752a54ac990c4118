// Received SOND records: any bytes parse into a name that ends within its
// field and holds no path separator, the path played from it stays inside
// the sound directory, and a parsed record built again parses the same.
#include "media/core/sound_core.h"
#include "fuzz_check.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    ReceivedSound s;
    if (!ParseSoundRecord(data, size, &s))
        return 0;
    Check(std::memchr(s.name, 0, sizeof(s.name)) != nullptr);
    Check(!std::strpbrk(s.name, "\\/:"));
    if (IsPlayablePeerSoundName(s.name)) {
        const char *dot = std::strrchr(s.name, '.');
        Check(dot && (dot[1] | 0x20) == 'w' && (dot[2] | 0x20) == 'a' && (dot[3] | 0x20) == 'v' && !dot[4]);
        Check(!std::strpbrk(s.name, "<>\"|?*"));
    }
    char path[260];
    const uint8_t body[2] = {s.index, s.gender};
    if (SoundEffectPath(path, sizeof(path), s.kind, body, s.name, "C:\\S", "LOON.WAV")) {
        if (s.kind == SOUND_KIND_USER)
            Check(std::strncmp(path, "C:\\S\\", 5) == 0 && !std::strpbrk(path + 5, "\\/:"));
    }
    uint8_t again[SOUND_RECORD_SIZE];
    BuildSoundRecord(again, s.kind, s.index, s.gender, s.name);
    ReceivedSound t;
    Check(ParseSoundRecord(again, sizeof(again), &t));
    Check(t.kind == s.kind);
    if (s.kind == SOUND_KIND_BUILTIN)
        Check(t.index == s.index && t.gender == s.gender);
    else
        Check(std::strcmp(t.name, s.name) == 0);
    return 0;
}
