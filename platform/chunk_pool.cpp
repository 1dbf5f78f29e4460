#include "platform/chunk_pool.h"

#include <atomic>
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
// hands out are touched, so a pool used a little holds little memory. Slabs
// are not asked to be backed by huge pages: a huge page is cleared whole at
// its first touch, and on virtual machines that first touch measured up to
// three times slower for a freshly imported drawing than ordinary pages
// (which are only cleared as the pool reaches them).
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
        return allocateLocked();
    }

    // Up to n chunks into out (fewer only when out of memory); one lock for all.
    std::size_t allocateBatch(void** out, std::size_t n)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::size_t taken = 0;
        while (taken < n) {
            void* chunk = allocateLocked();
            if (chunk == nullptr)
                break;
            out[taken++] = chunk;
        }
        return taken;
    }

    void release(Slab* slab, void* chunk)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
#if ORVEX_ASAN
        if (__asan_address_is_poisoned(chunk))
            reportDoubleRelease(chunk, m_size);
#endif
        releaseLocked(slab, chunk);
    }

    // Releases a list of released (and poisoned) chunks linked through their
    // first bytes, as a thread's cache hands them back; one lock for all.
    void releaseList(void* list)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        while (list != nullptr) {
            void* chunk = list;
            POOL_UNPOISON(chunk, sizeof(void*));
            list = *static_cast<void**>(chunk);
            releaseLocked(slabOf(chunk), chunk);
        }
    }

    static void reportDoubleRelease(void* chunk, std::size_t size)
    {
        std::fprintf(stderr, "pooled chunk %p of %zu bytes released twice\n", chunk, size);
        std::abort();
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
    void* allocateLocked()
    {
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

    void releaseLocked(Slab* slab, void* chunk)
    {
        POOL_UNPOISON(chunk, sizeof(void*));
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

// Each thread keeps a few released chunks of every size for its next
// requests, so that most allocations and releases take no lock: chunks move
// between a thread and the shared pool kBatch at a time, when the thread has
// none of a size left or holds more than kCacheLimit. A thread's chunks go
// back to the pools when it ends. The chunks a thread holds stay released:
// they are poisoned under the address sanitizer, not counted as in use, and
// releasing one of them again is reported as a double release.
constexpr std::size_t kBatch = 32;
constexpr std::size_t kCacheLimit = 2 * kBatch;

struct ThreadCache {
    void* heads[kPoolCount];                       // chunks linked through their first bytes
    std::atomic<std::uint32_t> counts[kPoolCount]; // read by other threads for pooledBytesInUse
    ThreadCache* prev;
    ThreadCache* next;
};

// Every live thread's cache, for pooledBytesInUse. Constant-initialized and
// trivially destroyed, so usable while static objects are destroyed.
std::mutex g_cachesMutex;
ThreadCache* g_caches = nullptr;

// The calling thread's cache: null before its first use, gone() once the
// thread has handed its chunks back (its last destructors go to the pools
// directly).
inline ThreadCache* gone()
{
    return reinterpret_cast<ThreadCache*>(std::uintptr_t{1});
}
__attribute__((tls_model("initial-exec"))) thread_local ThreadCache* t_cache = nullptr;

std::uint32_t countOf(const ThreadCache* cache, std::size_t index)
{
    return cache->counts[index].load(std::memory_order_relaxed);
}
void setCount(ThreadCache* cache, std::size_t index, std::uint32_t n)
{
    cache->counts[index].store(n, std::memory_order_relaxed);
}

std::size_t indexOf(std::size_t size)
{
    return size == 0 ? 0 : (size - 1) / kStep;
}

// Hands every chunk the cache holds back to the pools.
void drainCache(ThreadCache* cache)
{
    for (std::size_t i = 0; i < kPoolCount; ++i) {
        if (cache->heads[i] == nullptr)
            continue;
        void* list = cache->heads[i];
        cache->heads[i] = nullptr;
        setCount(cache, i, 0);
        poolFor((i + 1) * kStep).releaseList(list);
    }
}

// Ends the thread's cache when the thread ends.
struct CacheOwner {
    bool registered = false;
    ~CacheOwner()
    {
        ThreadCache* cache = t_cache;
        t_cache = gone();
        if (cache == nullptr || cache == gone())
            return;
        drainCache(cache);
        {
            std::lock_guard<std::mutex> lock(g_cachesMutex);
            if (cache->prev != nullptr)
                cache->prev->next = cache->next;
            else
                g_caches = cache->next;
            if (cache->next != nullptr)
                cache->next->prev = cache->prev;
        }
        delete cache;
    }
};
thread_local CacheOwner t_owner;

// The calling thread's cache, made on its first use; null once the thread
// is ending or when there is no memory for it.
ThreadCache* threadCache()
{
    ThreadCache* cache = t_cache;
    if (cache != nullptr)
        return cache == gone() ? nullptr : cache;
    cache = new (std::nothrow) ThreadCache();
    if (cache == nullptr)
        return nullptr;
    t_owner.registered = true; // the first use registers the thread's end
    {
        std::lock_guard<std::mutex> lock(g_cachesMutex);
        cache->next = g_caches;
        if (g_caches != nullptr)
            g_caches->prev = cache;
        g_caches = cache;
    }
    t_cache = cache;
    return cache;
}

// Refills an empty entry of the cache from the pool and hands out one chunk.
void* refill(ThreadCache* cache, std::size_t index)
{
    void* taken[kBatch];
    const std::size_t n = poolFor((index + 1) * kStep).allocateBatch(taken, kBatch);
    if (n == 0)
        return nullptr;
    // Linked so that the chunks come out in the order the pool gave them.
    void* list = nullptr;
    for (std::size_t i = n; i-- > 1;) {
        *static_cast<void**>(taken[i]) = list;
        POOL_POISON(taken[i], (index + 1) * kStep);
        list = taken[i];
    }
    cache->heads[index] = list;
    setCount(cache, index, static_cast<std::uint32_t>(n - 1));
    return taken[0];
}

// Hands the older half of a full cache entry back to the pool.
void spill(ThreadCache* cache, std::size_t index)
{
    // The newest kBatch chunks stay; the rest of the list goes.
    void* keepLast = cache->heads[index];
    for (std::size_t i = 1; i < kBatch; ++i) {
        POOL_UNPOISON(keepLast, sizeof(void*));
        void* next = *static_cast<void**>(keepLast);
        POOL_POISON(keepLast, sizeof(void*));
        keepLast = next;
    }
    POOL_UNPOISON(keepLast, sizeof(void*));
    void* rest = *static_cast<void**>(keepLast);
    *static_cast<void**>(keepLast) = nullptr;
    POOL_POISON(keepLast, sizeof(void*));
    setCount(cache, index, static_cast<std::uint32_t>(kBatch));
    poolFor((index + 1) * kStep).releaseList(rest);
}

} // namespace

void* pooledAllocate(std::size_t size, const std::nothrow_t&) noexcept
{
    if (size > kLargestPooledSize)
        return ::operator new(size, std::nothrow);
    const std::size_t index = indexOf(size);
    ThreadCache* cache = threadCache();
    if (cache == nullptr)
        return poolFor(size).allocate();
    void* chunk = cache->heads[index];
    if (chunk == nullptr)
        return refill(cache, index);
    POOL_UNPOISON(chunk, sizeof(void*));
    cache->heads[index] = *static_cast<void**>(chunk);
    setCount(cache, index, countOf(cache, index) - 1);
    POOL_UNPOISON(chunk, (index + 1) * kStep);
    return chunk;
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
    ThreadCache* cache = threadCache();
    if (cache == nullptr) {
        Slab* slab = slabOf(chunk);
        slab->owner->release(slab, chunk);
        return;
    }
#if ORVEX_ASAN
    if (__asan_address_is_poisoned(chunk))
        ChunkPool::reportDoubleRelease(chunk, size);
#endif
    const std::size_t index = indexOf(size);
    *static_cast<void**>(chunk) = cache->heads[index];
    POOL_POISON(chunk, (index + 1) * kStep);
    cache->heads[index] = chunk;
    const std::uint32_t n = countOf(cache, index) + 1;
    setCount(cache, index, n);
    if (n > kCacheLimit)
        spill(cache, index);
}

void pooledReleaseThreadCache() noexcept
{
    ThreadCache* cache = t_cache;
    if (cache != nullptr && cache != gone())
        drainCache(cache);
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
    std::lock_guard<std::mutex> lock(g_cachesMutex);
    for (const ThreadCache* cache = g_caches; cache != nullptr; cache = cache->next)
        for (std::size_t i = 0; i < kPoolCount; ++i)
            bytes -= countOf(cache, i) * (i + 1) * kStep;
    return bytes;
}

} // namespace platform
