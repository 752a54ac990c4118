// Web cruise, as the main window reaches it.
#include "browser/cruise.h"

uint32_t CruiseRole;
uint32_t CruiseState;
uint16_t CruiseWaitTicks;
ConnectionRecord *CruiseLeader;
uint32_t CruiseId;

void GetCruiseStartPage(char *dst, size_t cap)
{
    // placeholder: the cruise start page comes with the browser subsystem
    if (dst && cap)
        dst[0] = 0;
}

void RelayCruiseUrl(HWND mainWindow, ConnectionRecord *record)
{
    // placeholder: web cruise comes with the browser subsystem
    (void)mainWindow, (void)record;
}

void SendNoWebRecord(ConnectionRecord *record)
{
    // placeholder: web cruise comes with the browser subsystem
    (void)record;
}

void StopCruise(HWND mainWindow)
{
    // placeholder: web cruise comes with the browser subsystem
    (void)mainWindow;
}

BOOL HandleCruiseRecord(ConnectionRecord *record, const uint8_t *data, uint32_t length)
{
    // placeholder: cruise records come with the browser subsystem
    (void)record, (void)data, (void)length;
    return TRUE;
}
