/*
 * Grants movable blocks through geoMovableAlloc, which array requests also pass, so one shared
 * countdown can refuse either kind.
 */
#include "shapecore/kernel/movable_memory.h"

namespace {

int32_t g_allowed = -1; // requests still granted; negative: no limit

} // namespace

HGLOBAL geoMovableAlloc(size_t bytes)
{
    if (g_allowed == 0)
        return nullptr;
    HGLOBAL block = GlobalAlloc(GHND, bytes == 0 ? 1 : bytes);
    // A failed GlobalAlloc uses up no grant.
    if (block != nullptr && g_allowed > 0)
        --g_allowed;
    return block;
}

HGLOBAL geoMovableAllocArray(int64_t count, size_t size)
{
    // Dividing avoids overflowing the product; size 0 must be ruled out first.
    if (count < 0 || size == 0 || static_cast<uint64_t>(count) > SIZE_MAX / size)
        return nullptr;
    return geoMovableAlloc(static_cast<size_t>(count) * size);
}

void geoMovableFree(HGLOBAL& block)
{
    if (block != nullptr)
        GlobalFree(block);
    block = nullptr;
}

void geoMovableRefuseAfter(int32_t allowed)
{
    g_allowed = allowed < 0 ? -1 : allowed;
}
