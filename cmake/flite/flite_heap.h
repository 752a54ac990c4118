/* Included before every file of flite: on Windows its memory comes from a
   heap of its own (flite_heap.c), made with a few megabytes committed.  A
   sentence's synthesis allocates and frees megabytes (tracks of every frame,
   the parameters' matrices, the items of each relation), and the C library's
   heap under Wine gives back the memory at its end each time it is freed,
   so that the next sentence maps it again and faults on every page: in a
   profile of the engine up to a phrase's first sample, half of the time.
   Wine keeps a heap's first commit mapped for as long as the heap lives, so
   those pages are made once.  flite calls the C library's allocator in one
   file alone (cst_alloc.c), so nothing of it is freed by the other heap. */
#ifndef MIRVAK_FLITE_HEAP_H
#define MIRVAK_FLITE_HEAP_H

#ifdef _WIN32
#include <stdlib.h>

void *flite_heap_malloc(size_t size);
void *flite_heap_calloc(size_t count, size_t size);
void *flite_heap_realloc(void *p, size_t size);
void flite_heap_free(void *p);

#define malloc flite_heap_malloc
#define calloc flite_heap_calloc
#define realloc flite_heap_realloc
#define free flite_heap_free
#endif

#endif
