#include "platform/chunk_pool.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include <sys/mman.h>

#if ORVEX_ASAN
#include <sanitizer/asan_interface.h>
#include <sanitizer/lsan_interface.h>
#define POOL_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define POOL_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define POOL_POISON(p, n) ((void)(p), (void)(n))
#define POOL_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace platform {

namespace {

// A slab is a 2 MiB stretch of address space on a 2 MiB boundary, so that a
// chunk finds its slab by rounding its address down. Only the pages a slab
// hands out are touched, so a pool used a little holds little memory. The
// second and later slabs of a pool are asked to be backed by huge pages
// (where the system offers them on request): a large drawing then takes a
// page fault per 2 MiB instead of one per 4 KiB.
constexpr std::size_t kSlabBytes = std::size_t{2} << 20;
constexpr std::size_t kStep = 8;
constexpr std::size_t kPoolCount = kLargestPooledSize / kStep;

class ChunkPool;

// The head of a slab, at its start; the chunks follow it.
struct Slab {
    ChunkPool* owner;
    Slab* prev; // neighbours in the owner's list of slabs with room
    Slab* next;
    void* freeChunks; // released chunks, linked through their first bytes
    char* unused;     // the chunks never handed out start here
    char* end;
    std::size_t live;
    std::size_t capacity;
};

constexpr std::size_t kHeadBytes = (sizeof(Slab) + 15) / 16 * 16;

Slab* slabOf(void* chunk)
{
    return reinterpret_cast<Slab*>(reinterpret_cast<std::uintptr_t>(chunk) & ~(kSlabBytes - 1));
}

class ChunkPool {
public:
    void setSize(std::size_t size) { m_size = size; }

    void* allocate()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Slab* slab = m_open;
        if (slab == nullptr) {
            slab = newSlab();
            if (slab == nullptr)
                return nullptr;
        }
        void* chunk;
        if (slab->freeChunks != nullptr) {
            chunk = slab->freeChunks;
            POOL_UNPOISON(chunk, sizeof(void*));
            slab->freeChunks = *static_cast<void**>(chunk);
        } else {
            chunk = slab->unused;
            slab->unused += m_size;
        }
        ++m_live;
        if (++slab->live == slab->capacity)
            unlinkOpen(slab);
        POOL_UNPOISON(chunk, m_size);
        return chunk;
    }

    void release(Slab* slab, void* chunk)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
#if ORVEX_ASAN
        if (__asan_address_is_poisoned(chunk)) {
            std::fprintf(stderr, "pooled chunk %p of %zu bytes released twice\n", chunk, m_size);
            std::abort();
        }
#endif
        *static_cast<void**>(chunk) = slab->freeChunks;
        slab->freeChunks = chunk;
        POOL_POISON(chunk, m_size);
        --m_live;
        if (slab->live-- == slab->capacity)
            linkOpen(slab);
        // An empty slab goes back unless the pool would be left without room.
        if (slab->live == 0 && !(m_open == slab && slab->next == nullptr)) {
            unlinkOpen(slab);
            --m_slabs;
            POOL_UNPOISON(slab, kSlabBytes);
#if ORVEX_ASAN
            __lsan_unregister_root_region(slab, kSlabBytes);
#endif
            ::munmap(slab, kSlabBytes);
        }
    }

    std::size_t slabCount()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_slabs;
    }
    std::size_t liveBytes()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_live * m_size;
    }

private:
    static void* mapSlab()
    {
        // Twice the size mapped, the unaligned ends given back.
        void* mapped = ::mmap(nullptr, 2 * kSlabBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED)
            return nullptr;
        const auto start = reinterpret_cast<std::uintptr_t>(mapped);
        const std::uintptr_t aligned = (start + kSlabBytes - 1) & ~(kSlabBytes - 1);
        if (aligned > start)
            ::munmap(mapped, aligned - start);
        if (aligned + kSlabBytes < start + 2 * kSlabBytes)
            ::munmap(reinterpret_cast<void*>(aligned + kSlabBytes), start + 2 * kSlabBytes - aligned - kSlabBytes);
        return reinterpret_cast<void*>(aligned);
    }

    Slab* newSlab()
    {
        void* memory = mapSlab();
        if (memory == nullptr)
            return nullptr;
#ifdef MADV_HUGEPAGE
        if (m_slabs > 0)
            ::madvise(memory, kSlabBytes, MADV_HUGEPAGE);
#endif
        auto* slab = static_cast<Slab*>(memory);
        char* first = static_cast<char*>(memory) + kHeadBytes;
        const std::size_t capacity = (kSlabBytes - kHeadBytes) / m_size;
        *slab = Slab{this, nullptr, nullptr, nullptr, first, first + capacity * m_size, 0, capacity};
        // Nothing past the head is handed out yet.
        POOL_POISON(first, kSlabBytes - kHeadBytes);
#if ORVEX_ASAN
        // The leak checker does not look into mapped memory by itself: what
        // the pooled objects point to is reachable through them. (A pooled
        // object never released is not reported as a leak, though.)
        __lsan_register_root_region(slab, kSlabBytes);
#endif
        ++m_slabs;
        linkOpen(slab);
        return slab;
    }
    void linkOpen(Slab* slab)
    {
        slab->prev = nullptr;
        slab->next = m_open;
        if (m_open != nullptr)
            m_open->prev = slab;
        m_open = slab;
    }
    void unlinkOpen(Slab* slab)
    {
        if (slab->prev != nullptr)
            slab->prev->next = slab->next;
        else
            m_open = slab->next;
        if (slab->next != nullptr)
            slab->next->prev = slab->prev;
        slab->prev = slab->next = nullptr;
    }

    std::mutex m_mutex;
    std::size_t m_size = 0;
    Slab* m_open = nullptr; // slabs with room, the one to use first at the front
    std::size_t m_slabs = 0;
    std::size_t m_live = 0; // chunks handed out
};

// The pools live as long as the process: objects may be released by the
// destructors of other static objects, in any order.
ChunkPool& poolFor(std::size_t size)
{
    static ChunkPool* const pools = [] {
        alignas(ChunkPool) static unsigned char storage[sizeof(ChunkPool) * kPoolCount];
        auto* p = reinterpret_cast<ChunkPool*>(storage);
        for (std::size_t i = 0; i < kPoolCount; ++i)
            (new (&p[i]) ChunkPool())->setSize((i + 1) * kStep);
        return p;
    }();
    return pools[(size == 0 ? 0 : (size - 1) / kStep)];
}

} // namespace

void* pooledAllocate(std::size_t size, const std::nothrow_t&) noexcept
{
    if (size > kLargestPooledSize)
        return ::operator new(size, std::nothrow);
    return poolFor(size).allocate();
}

void* pooledAllocate(std::size_t size)
{
    void* chunk = pooledAllocate(size, std::nothrow);
    if (chunk == nullptr)
        throw std::bad_alloc();
    return chunk;
}

void pooledRelease(void* chunk, std::size_t size) noexcept
{
    if (chunk == nullptr)
        return;
    if (size > kLargestPooledSize) {
        ::operator delete(chunk);
        return;
    }
    Slab* slab = slabOf(chunk);
    slab->owner->release(slab, chunk);
}

std::size_t pooledSlabCount(std::size_t size)
{
    return size > kLargestPooledSize ? 0 : poolFor(size).slabCount();
}

std::size_t pooledBytesInUse()
{
    std::size_t bytes = 0;
    for (std::size_t size = kStep; size <= kLargestPooledSize; size += kStep)
        bytes += poolFor(size).liveBytes();
    return bytes;
}

} // namespace platform
