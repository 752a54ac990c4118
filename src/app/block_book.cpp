// The call-blocking book.
#include "app/block_book.h"

int IsAddressBlocked(const char *text, int type)
{
    // placeholder: blocking by address comes with the call-blocking book
    (void)text, (void)type;
    return 0;
}

void EditBlockBook(HWND owner)
{
    // placeholder: the Call Blocking Book dialog comes with the book itself
    (void)owner;
}
