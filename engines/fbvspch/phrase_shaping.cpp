/*
 * Stateless arithmetic and scans over the caller's text. Pitch and speed steps are clamped, then
 * become powers of two that equal 1 at the natural step. Long text is cut by bytes, while an
 * opening is chosen by adding up its words' sounds.
 */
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
    // strchr also finds the terminator, so a zero byte is ruled out first.
    return c != '\0' && std::strchr(".,;:!?", c) != nullptr;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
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
    // Reading text[limit] is valid since length exceeds limit, and lets a piece fill the limit;
    // stopping before 0 avoids an empty piece.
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

size_t PhraseOpeningLength(const char *text, size_t length, const PhraseWord *words, size_t count, int budget)
{
    if (count == 0)
        return length;
    size_t fit = 0, clause = 0;
    int sounds = 0;
    for (size_t i = 0; i < count; i++) {
        sounds += words[i].sounds;
        if (sounds > budget)
            break;
        fit = i + 1;
        size_t end = words[i].end;
        // With a budget of 12, a mark counts once 6 sounds are reached; a later one replaces it.
        if (end > 0 && end <= length && EndsClause(text[end - 1]) && 2 * sounds >= budget)
            clause = fit;
    }
    if (fit == count) {
        // Nothing but blanks behind the last word: the phrase fits whole.
        size_t end = words[count - 1].end;
        while (end < length && IsBlank(text[end]))
            end++;
        if (end >= length)
            return length;
    }
    // A first word over budget leaves fit at 0 and is taken alone.
    size_t taken = clause ? clause : fit ? fit : 1;
    return words[taken - 1].end < length ? words[taken - 1].end : length;
}
