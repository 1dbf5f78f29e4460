#include "platform/global_memory.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// A handle points at this header; the data follows it directly, so a lock
// is an address computation and a reallocation may move the whole block.
struct BlockHeader {
    SIZE_T size;
    UINT locks;
    UINT pad;
};

constexpr SIZE_T kHeader = sizeof(BlockHeader) + (16 - sizeof(BlockHeader) % 16) % 16;

// Zero-filled blocks up to this size are taken from malloc's per-thread
// caches and cleared here (calloc bypasses those caches, which makes the
// many small work blocks of the fitters slow); larger ones come from calloc,
// which can hand out fresh zero pages without touching them.
constexpr SIZE_T kClearedHere = 64 * 1024;

BlockHeader* header(HGLOBAL block) { return static_cast<BlockHeader*>(block); }

} // namespace

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes)
{
    if (bytes > SIZE_MAX - kHeader)
        return nullptr;
    const SIZE_T total = kHeader + bytes;
    void* raw;
    if ((flags & GMEM_ZEROINIT) != 0 && total > kClearedHere) {
        raw = std::calloc(1, total);
    } else {
        raw = std::malloc(total);
        if (raw != nullptr && (flags & GMEM_ZEROINIT) != 0) {
            // Keeps the compiler from folding malloc and memset back into calloc.
            asm volatile("" : : "r"(raw) : "memory");
            std::memset(raw, 0, total);
        }
    }
    if (raw == nullptr)
        return nullptr;
    auto* h = static_cast<BlockHeader*>(raw);
    h->size = bytes;
    h->locks = 0;
    h->pad = 0;
    return raw;
}

void* GlobalLock(HGLOBAL block)
{
    if (block == nullptr)
        return nullptr;
    header(block)->locks++;
    return static_cast<char*>(block) + kHeader;
}

BOOL GlobalUnlock(HGLOBAL block)
{
    if (block == nullptr)
        return FALSE;
    BlockHeader* h = header(block);
    if (h->locks > 0)
        h->locks--;
    return h->locks > 0 ? TRUE : FALSE;
}

HGLOBAL GlobalReAlloc(HGLOBAL block, SIZE_T bytes, UINT flags)
{
    if (block == nullptr || bytes > SIZE_MAX - kHeader)
        return nullptr;
    SIZE_T old = header(block)->size;
    void* raw = std::realloc(block, kHeader + bytes);
    if (raw == nullptr)
        return nullptr;
    auto* h = static_cast<BlockHeader*>(raw);
    if ((flags & GMEM_ZEROINIT) && bytes > old)
        std::memset(static_cast<char*>(raw) + kHeader + old, 0, bytes - old);
    h->size = bytes;
    return raw;
}

SIZE_T GlobalSize(HGLOBAL block)
{
    return block == nullptr ? 0 : header(block)->size;
}

HGLOBAL GlobalFree(HGLOBAL block)
{
    std::free(block);
    return nullptr;
}
