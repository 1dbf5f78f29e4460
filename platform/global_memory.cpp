#include "platform/global_memory.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <map>
#include <mutex>
#include <new>

#include <sys/mman.h>
#include <unistd.h>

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

// Blocks from 128 KiB up would each get a fresh mapping from the C library
// (and page faults on every touch) until it happens to raise its threshold
// on some release; movable blocks come and go in such sizes all the time,
// so the heap keeps serving and reusing them, up to 32 MiB, from the start.
void keepLargeBlocksOnTheHeap()
{
    static const bool once = [] {
        ::mallopt(M_MMAP_THRESHOLD, 32 << 20);
        ::mallopt(M_TRIM_THRESHOLD, 64 << 20);
        return true;
    }();
    (void)once;
}

} // namespace

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes)
{
    if (bytes > SIZE_MAX - kHeader)
        return nullptr;
    keepLargeBlocksOnTheHeap();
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

namespace {

// Bases and lengths of the live reservations: the system needs the length
// to release one, the caller only passes the base.
std::mutex& reservationsLock()
{
    static std::mutex lock;
    return lock;
}

std::map<uintptr_t, SIZE_T>& reservations()
{
    static std::map<uintptr_t, SIZE_T> map;
    return map;
}

SIZE_T pageBytes()
{
    static const SIZE_T page = static_cast<SIZE_T>(::sysconf(_SC_PAGESIZE));
    return page;
}

// The pages covering [address, address + bytes), or false when empty.
bool pageSpan(LPVOID address, SIZE_T bytes, uintptr_t& start, SIZE_T& length)
{
    if (address == nullptr || bytes == 0)
        return false;
    const uintptr_t page = pageBytes();
    const auto a = reinterpret_cast<uintptr_t>(address);
    if (bytes > UINTPTR_MAX - a - page)
        return false;
    start = a & ~(page - 1);
    length = static_cast<SIZE_T>(((a + bytes + page - 1) & ~(page - 1)) - start);
    return true;
}

} // namespace

LPVOID VirtualAlloc(LPVOID address, SIZE_T bytes, DWORD type, DWORD protect)
{
    const int prot = protect == PAGE_READWRITE ? PROT_READ | PROT_WRITE : PROT_NONE;
    if ((type & MEM_RESERVE) != 0) {
        if (address != nullptr || bytes == 0)
            return nullptr;
        const SIZE_T page = pageBytes();
        if (bytes > SIZE_MAX - page)
            return nullptr;
        const SIZE_T length = (bytes + page - 1) & ~(page - 1);
        // Reserved pages take no memory and count against no commit limit
        // until they are made writable.
        void* base = ::mmap(nullptr, length, (type & MEM_COMMIT) != 0 ? prot : PROT_NONE,
                            MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (base == MAP_FAILED)
            return nullptr;
        if ((type & MEM_LARGE_PAGES) != 0)
            ::madvise(base, length, MADV_HUGEPAGE);
        try {
            std::lock_guard<std::mutex> hold(reservationsLock());
            reservations()[reinterpret_cast<uintptr_t>(base)] = length;
        } catch (...) {
            ::munmap(base, length);
            return nullptr;
        }
        return base;
    }
    if ((type & MEM_COMMIT) == 0)
        return nullptr;
    uintptr_t start = 0;
    SIZE_T length = 0;
    if (!pageSpan(address, bytes, start, length))
        return nullptr;
    if (::mprotect(reinterpret_cast<void*>(start), length, prot) != 0)
        return nullptr;
    return address;
}

BOOL VirtualFree(LPVOID address, SIZE_T bytes, DWORD type)
{
    if (type == MEM_RELEASE) {
        if (address == nullptr || bytes != 0)
            return FALSE;
        SIZE_T length = 0;
        {
            std::lock_guard<std::mutex> hold(reservationsLock());
            auto it = reservations().find(reinterpret_cast<uintptr_t>(address));
            if (it == reservations().end())
                return FALSE;
            length = it->second;
            reservations().erase(it);
        }
        return ::munmap(address, length) == 0 ? TRUE : FALSE;
    }
    if (type != MEM_DECOMMIT)
        return FALSE;
    uintptr_t start = 0;
    SIZE_T length = 0;
    if (!pageSpan(address, bytes, start, length))
        return FALSE;
    // Dropping the pages first makes them read 0 when committed again.
    auto* p = reinterpret_cast<void*>(start);
    if (::madvise(p, length, MADV_DONTNEED) != 0 || ::mprotect(p, length, PROT_NONE) != 0)
        return FALSE;
    return TRUE;
}
