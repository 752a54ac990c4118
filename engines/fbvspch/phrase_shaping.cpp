#include "phrase_shaping.h"

#include <cmath>
#include <cstring>

namespace {

int ClampStep(int step)
{
    return step < PHRASE_STEP_LOWEST ? PHRASE_STEP_LOWEST : step > PHRASE_STEP_HIGHEST ? PHRASE_STEP_HIGHEST : step;
}

bool EndsClause(char c)
{
    return c != '\0' && std::strchr(".,;:!?", c) != nullptr;
}

} // namespace

double PhrasePitchFactor(int pitch)
{
    return std::pow(2.0, (ClampStep(pitch) - PHRASE_NATURAL_PITCH) / 10.0);
}

double PhraseDurationStretch(int speed)
{
    return std::pow(2.0, -(ClampStep(speed) - PHRASE_NATURAL_SPEED) / 8.0);
}

size_t PhrasePieceLength(const char *text, size_t length, size_t limit)
{
    if (limit == 0 || length <= limit)
        return length;
    // A cut at a space leaves the space to the next piece, which the
    // synthesiser skips.
    size_t lastSpace = 0;
    for (size_t i = limit; i > 0; i--) {
        if (text[i] != ' ')
            continue;
        if (EndsClause(text[i - 1]) && i >= limit / 2)
            return i;
        if (!lastSpace)
            lastSpace = i;
        if (i < limit / 2)
            break;
    }
    return lastSpace ? lastSpace : limit;
}
