// What the speech engine decides about a phrase before any sound is made,
// free of Win32 and of the synthesiser, so it is tested natively: how the
// speech settings' pitch and speed become the synthesiser's, where a long
// text is cut into the pieces synthesised one after another, and which
// words open a phrase.
#pragma once

#include <cstddef>

enum {
    PHRASE_STEP_LOWEST = 0,     // the settings' picker runs from 0 to 15
    PHRASE_STEP_HIGHEST = 15,
    PHRASE_NATURAL_PITCH = 5,   // the defaults: the voice as recorded
    PHRASE_NATURAL_SPEED = 6,
    PHRASE_PIECE_CHARS = 240,   // the longest piece synthesised at once
    PHRASE_OPENING_CHARS = 64,  // the start of a phrase its opening is chosen from
    PHRASE_OPENING_SOUNDS = 12, // the sounds of an opening, at most (one word may have more)
};

// The factor on the voice's own mean pitch and on its spread: a tenth of
// an octave a step from 5, so 0 is 0.71 of the voice's pitch and 15 twice
// it.  Steps outside the picker's range count as its ends.
double PhrasePitchFactor(int pitch);

// The synthesiser's duration stretch (its durations are multiplied by
// it): an eighth of an octave of rate a step from 6, so 0 speaks 0.59
// times as fast as the voice and 15 2.18 times as fast.
double PhraseDurationStretch(int speed);

// The length of the first piece of text (length bytes, at most limit of
// them): all of it when it fits, else up to the last space behind a mark
// that ends a clause in the second half of the limit, else up to the last
// space, else limit bytes of one long word.  A synthesiser handles a
// whole piece before its first sample, and a stop is seen between pieces:
// short pieces keep both quick on long texts.
size_t PhrasePieceLength(const char *text, size_t length, size_t limit);

// One word of a phrase as the synthesiser reads it.
struct PhraseWord {
    size_t end;  // where its text ends in the phrase's
    int sounds;  // the sounds it is said with
};

// The length of a phrase's opening: the first words of the phrase, said
// on their own so that the phrase is heard as soon as a few words could
// be; the phrase is then said from where they end.  words are the
// phrase's first words in order (all of them when only blanks follow the
// last one).  All of the text when all of it fits the budget of sounds;
// else as many words as fit, up to the last one behind a mark that ends
// a clause with at least half the budget before it; at least one word.
// The synthesiser spends a time on a text before its first sample that
// grows with the sounds of it, however long the phrase.
size_t PhraseOpeningLength(const char *text, size_t length, const PhraseWord *words, size_t count, int budget);
