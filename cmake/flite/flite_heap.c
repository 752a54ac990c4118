/* The heap flite allocates from on Windows (flite_heap.h says why).  It
   lives as long as the process, as flite's voices in it do. */
#include <windows.h>
#include <stdint.h>

#include "flite_heap.h"

/* Committed when the heap is made, and kept: flite made a phrase's opening
   as fast with four megabytes as with eight, with one hardly faster than
   with none. */
#define FLITE_HEAP_KEPT (4u << 20)

static HANDLE Heap;

static HANDLE flite_heap(void)
{
    HANDLE heap = Heap;
    if (!heap) {
        /* Engines on several threads may make the first call together: the
           first heap made is kept and any other is destroyed. */
        heap = HeapCreate(0, FLITE_HEAP_KEPT, 0);
        if (!heap)
            heap = GetProcessHeap();
        HANDLE made = InterlockedCompareExchangePointer(&Heap, heap, NULL);
        if (made) {
            if (heap != GetProcessHeap())
                HeapDestroy(heap);
            heap = made;
        }
    }
    return heap;
}

void *flite_heap_malloc(size_t size)
{
    return HeapAlloc(flite_heap(), 0, size ? size : 1);
}

void *flite_heap_calloc(size_t count, size_t size)
{
    if (size && count > SIZE_MAX / size)
        return NULL;
    return HeapAlloc(flite_heap(), HEAP_ZERO_MEMORY, count * size ? count * size : 1);
}

void *flite_heap_realloc(void *p, size_t size)
{
    if (!p)
        return flite_heap_malloc(size);
    return HeapReAlloc(flite_heap(), 0, p, size ? size : 1);
}

void flite_heap_free(void *p)
{
    if (p)
        HeapFree(flite_heap(), 0, p);
}
