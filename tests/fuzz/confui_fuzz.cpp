// A display-mode packet from the host: any bytes give a kind, and a URL
// that ends within its buffer and survives being sent on again unchanged.
// Key-name lists of any shape are walked without reading past their end.
#include "conference/core/conference_ui_core.h"
#include "fuzz_check.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    char url[260];
    confui::DisplayPacket kind = confui::ParseDisplayPacket(data, size, url, sizeof(url));
    Check(std::memchr(url, 0, sizeof(url)) != nullptr);
    if (kind == confui::DisplayPacket::Url) {
        uint8_t again[confui::DISPLAY_URL_SIZE];
        Check(confui::BuildDisplayUrl(again, sizeof(again), url) == sizeof(again));
        char back[260];
        Check(confui::ParseDisplayPacket(again, sizeof(again), back, sizeof(back)) == confui::DisplayPacket::Url);
        Check(std::strcmp(url, back) == 0);
    } else if (kind != confui::DisplayPacket::None) {
        Check(url[0] == 0);
    }

    size_t visited = 0;
    size_t keys = confui::ForEachKeyName(reinterpret_cast<const char *>(data), size, [&](const char *key) {
        Check(std::strlen(key) < 256);
        char user[49], host[150];
        if (confui::SplitServerId(key, user, sizeof(user), host, sizeof(host)))
            Check(std::strlen(user) < sizeof(user) && std::strlen(host) < sizeof(host));
        visited++;
    });
    Check(keys == visited);
    return 0;
}
