/*
 * Answers the memory query from sysconf page counts, and refuses a record whose dwLength the
 * caller has not set first.
 */
#include "platform/memory_status.h"

#include <algorithm>

#include <unistd.h>

BOOL GlobalMemoryStatusEx(MEMORYSTATUSEX* status)
{
    if (status == nullptr || status->dwLength != sizeof(MEMORYSTATUSEX))
        return FALSE;
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long available = ::sysconf(_SC_AVPHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0)
        return FALSE;
    const ULONGLONG total = static_cast<ULONGLONG>(pages) * static_cast<ULONGLONG>(pageSize);
    const ULONGLONG free = available > 0 ? static_cast<ULONGLONG>(available) * static_cast<ULONGLONG>(pageSize) : 0;
    status->ullTotalPhys = total;
    status->ullAvailPhys = std::min(free, total);
    // The total is at least one page here, so the division is defined: 16 GB with 4 GB free gives
    // 75.
    status->dwMemoryLoad = static_cast<DWORD>((total - status->ullAvailPhys) * 100 / total);
    return TRUE;
}
