/* Included before every file of flite.  flite finds each feature by its
   name: a path such as "R:SylStructure.parent.parent.stress" is cut at
   every ':' and '.' by asking strchr about each character, and each name
   is then compared with strcmp against a list's names until one matches
   (the feature functions alone are a list of 69).  Its trees ask such a
   question at every node for every frame of speech, so these two calls
   come millions of times a sentence, and under Wine each goes through a
   call into a C library that compares a byte at a time: in a profile of
   the engine, half of what flite spent modelling a sentence before its
   first sample.  Inline, most comparisons end at their first byte, and
   the samples made are the same. */
#ifndef MIRVAK_FLITE_INLINE_STRINGS_H
#define MIRVAK_FLITE_INLINE_STRINGS_H

#include <string.h>

static inline int flite_inline_strcmp(const char *a, const char *b)
{
    const unsigned char *x = (const unsigned char *)a;
    const unsigned char *y = (const unsigned char *)b;
    while (*x && *x == *y) {
        x++;
        y++;
    }
    return (*x > *y) - (*x < *y);
}

static inline char *flite_inline_strchr(const char *s, int c)
{
    for (;; s++) {
        if (*s == (char)c)
            return (char *)s;
        if (!*s)
            return NULL;
    }
}

#define strcmp flite_inline_strcmp
#define strchr flite_inline_strchr

#endif
