// The machine's memory as the system reports it (GlobalMemoryStatusEx): the
// physical memory and the part of it not in use, in bytes.
#pragma once

#include "platform/types.h"

struct MEMORYSTATUSEX {
    DWORD dwLength;     // set to sizeof(MEMORYSTATUSEX) before the call
    DWORD dwMemoryLoad; // percent of the physical memory in use
    ULONGLONG ullTotalPhys;
    ULONGLONG ullAvailPhys;
};

// FALSE (the record untouched) when the record's length is wrong or the
// system does not tell.
BOOL GlobalMemoryStatusEx(MEMORYSTATUSEX* status);
