// Replays arbitrary bytes as a text pane's history at two widths, then
// draws and trims over it: nothing may leave the buffers, the history must
// keep its header and stay below its size, and the cursor inside the grid.
//
// Input: byte 0 the buffer size (16 to 527), byte 1 and 2 two column
// counts, the rest split in half: the first half becomes the history behind
// the header, the second half is drawn as received bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "chat/core/text_record.h"

namespace {

void Check(const TextRecord &t)
{
    if (t.used >= t.size || t.used < TEXT_HEADER_SIZE || t.history[0] != 0xFF || t.history[1] != 0x01 ||
        t.history[3] != 0xFE)
        std::abort();
    for (uint32_t i = t.used; i < t.size; i++)
        if (t.history[i] != 0)
            std::abort();
    if (t.columns < 1 || t.columns > t.size || t.cursorRow >= TextRows(&t) || t.cursorColumn > t.columns)
        std::abort();
    if (t.flags != 0)
        std::abort();
}

void NoPaint(void *, uint32_t, uint32_t, uint32_t) {}
void NoPaintAll(void *) {}
void NoSpeech(void *, int) {}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 3)
        return 0;
    const uint32_t bufSize = TEXT_MIN_SIZE + data[0] * 2u;
    std::vector<uint8_t> grid(bufSize), colours(bufSize), history(bufSize);
    TextRecord t;
    if (!InitTextRecord(&t, grid.data(), colours.data(), history.data(), bufSize, 128))
        std::abort();
    TextView v = {};
    v.lineHeight = 15;
    v.paintCells = NoPaint;
    v.paintAll = NoPaintAll;
    v.speech = NoSpeech;
    t.clientHeight = 100;

    const uint8_t *rest = data + 3;
    size_t n = size - 3;
    size_t half = n / 2;
    size_t stored = half < bufSize - 1 - TEXT_HEADER_SIZE ? half : bufSize - 1 - TEXT_HEADER_SIZE;
    std::memcpy(t.history + TEXT_HEADER_SIZE, rest, stored);
    t.used = TEXT_HEADER_SIZE + uint32_t(stored);

    SetTextColumns(&t, data[1]);
    t.vScrollMax = TextScrollMaximum(&t, v.lineHeight);
    ReplayTextHistory(&t, &v);
    Check(t);
    SetTextColumns(&t, data[2]);
    t.vScrollMax = TextScrollMaximum(&t, v.lineHeight);
    ReplayTextHistory(&t, &v);
    Check(t);

    for (size_t i = half; i < n; i++) {
        uint8_t b = rest[i];
        if (b == 0x01 && i + 1 < n) {
            t.colour = rest[++i];
            AppendColorCode(&t);
        } else if (b == 0x02 && i + 1 < n) {
            TrimTextHistory(rest[++i], &t);
        } else {
            TextOnChar(&t, &v, b, 1 + (b & 1));
        }
        Check(t);
    }
    SetTextColumns(&t, data[1] ^ data[2]);
    ReplayTextHistory(&t, &v);
    Check(t);
    char text[64];
    TextPaneContent(&t, text, sizeof(text));
    return 0;
}
