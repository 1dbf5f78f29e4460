#include "shapecore/kernel/memory_manager.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "platform/address_sanitizer.h"
#include "platform/global_memory.h"
#include "shapecore/kernel/records.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__clang__)
#if defined(__has_include)
#if __has_include(<sanitizer/asan_interface.h>)
#include <sanitizer/asan_interface.h>
#endif
#endif
#endif

namespace {

constexpr int32_t kTableGrowth = 100;

// Small blocks come from slabs: 64 KiB areas aligned on their size, each cut
// into chunks of one size class (multiples of 16 bytes up to 512). A cut
// piece of the boolean machinery is a handful of such blocks, and hundreds
// of thousands of them live at once; one malloc each (with two headers)
// cost more than the geometry. Larger blocks go to the movable-memory layer
// as before.
constexpr size_t kSlabBytes = size_t{64} * 1024;
constexpr size_t kGrain = 16;
constexpr size_t kPoolLimit = 512;
constexpr int kClasses = static_cast<int>(kPoolLimit / kGrain);

int classOf(size_t bytes) { return static_cast<int>((bytes + kGrain - 1) / kGrain) - 1; }

// Released chunks and the unused part of a chunk are unreadable to the
// address sanitizer, so that pooling hides no use after release or overrun.
#if ORVEX_ASAN
void poison(const void* p, size_t n) { __asan_poison_memory_region(p, n); }
void unpoison(const void* p, size_t n) { __asan_unpoison_memory_region(p, n); }
#else
void poison(const void*, size_t) {}
void unpoison(const void*, size_t) {}
#endif

struct Slab {
    char* base = nullptr;
    uint32_t chunkBytes = 0;
    uint32_t chunkCount = 0;
    uint32_t live = 0;          // chunks holding a block
    uint32_t fresh = 0;         // chunks never handed out start here
    void* released = nullptr;   // released chunks, linked through their first bytes
    Slab* prev = nullptr;       // the class's list of slabs with room
    Slab* next = nullptr;
    bool listed = false;
    Slab* older = nullptr;      // every slab of the table, newest first
    Slab* newer = nullptr;
    int32_t* owners = nullptr;  // entry of each chunk, -1 when free
};

struct Entry {
    HGLOBAL handle = nullptr; // large blocks
    Slab* slab = nullptr;     // pooled blocks
    void* address = nullptr;
    size_t size = 0;          // bytes asked for (at least 1)
    bool free = true;
};

// Addresses to values: an open-addressing table with linear probing (no
// node per key, deletion by shifting back the run that follows), kept at
// most half full. `shift` drops the address bits that are always zero.
template <class V>
class AddressMap {
public:
    AddressMap(unsigned shift, V missing) : m_shift(shift), m_missing(missing) {}
    size_t size() const { return m_count; }
    V find(const void* address) const
    {
        if (m_slots.empty())
            return m_missing;
        for (size_t i = slotOf(address);; i = (i + 1) & m_mask) {
            const Slot& s = m_slots[i];
            if (s.address == address)
                return s.value;
            if (s.address == nullptr)
                return m_missing;
        }
    }
    // Records a new address (not yet recorded); may throw std::bad_alloc.
    void insert(const void* address, V value)
    {
        if (2 * (m_count + 1) > m_slots.size())
            rehash(m_slots.empty() ? 256 : 2 * m_slots.size());
        place(address, value);
        ++m_count;
    }
    void erase(const void* address)
    {
        if (m_slots.empty())
            return;
        size_t i = slotOf(address);
        while (m_slots[i].address != address) {
            if (m_slots[i].address == nullptr)
                return;
            i = (i + 1) & m_mask;
        }
        // Shift back every later slot of the run that may move into the gap.
        size_t gap = i;
        for (size_t j = (i + 1) & m_mask; m_slots[j].address != nullptr; j = (j + 1) & m_mask) {
            const size_t home = slotOf(m_slots[j].address);
            // j may fill the gap when its home is not within (gap, j].
            if (((j - home) & m_mask) >= ((j - gap) & m_mask)) {
                m_slots[gap] = m_slots[j];
                gap = j;
            }
        }
        m_slots[gap] = Slot{nullptr, m_missing};
        --m_count;
    }

private:
    struct Slot {
        const void* address;
        V value;
    };
    size_t slotOf(const void* address) const
    {
        // Blocks made one after another lie near one another, and so do
        // their slots: the low address bits are kept as they are (so the
        // table is walked in cache-friendly runs), the high ones folded in.
        const uint64_t v = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(address)) >> m_shift;
        return static_cast<size_t>(v ^ (v >> 21) ^ (v >> 42)) & m_mask;
    }
    void place(const void* address, V value)
    {
        size_t i = slotOf(address);
        while (m_slots[i].address != nullptr)
            i = (i + 1) & m_mask;
        m_slots[i] = Slot{address, value};
    }
    void rehash(size_t slots)
    {
        std::vector<Slot> old(slots, Slot{nullptr, m_missing});
        old.swap(m_slots);
        m_mask = slots - 1;
        for (const Slot& s : old)
            if (s.address != nullptr)
                place(s.address, s.value);
    }

    unsigned m_shift;
    V m_missing;
    std::vector<Slot> m_slots;
    size_t m_mask = 0;
    size_t m_count = 0;
};

// The entries, in pages of 4096 allocated as the count passes into them: the
// table grows by 100 entries at a time, and entries never move.
class EntryPages {
public:
    size_t size() const { return m_count; }
    Entry& operator[](size_t i) { return m_pages[i / kPage][i % kPage]; }
    // May throw std::bad_alloc, leaving the count as it was.
    void resize(size_t count)
    {
        while (m_pages.size() * kPage < count) {
            m_pages.reserve(m_pages.size() + 1);
            m_pages.push_back(std::make_unique<Entry[]>(kPage));
        }
        m_count = count;
    }
    template <class Visit>
    void forEach(Visit visit)
    {
        for (size_t i = 0; i < m_count; ++i)
            visit((*this)[i]);
    }

private:
    static constexpr size_t kPage = 4096;
    std::vector<std::unique_ptr<Entry[]>> m_pages;
    size_t m_count = 0;
};

// The indices of the free entries as a bit set, with a summary level of one
// bit per word of the level below, up to a single word: the lowest free
// entry is found with one word scan per level, and setting or clearing a
// bit touches a few words. The words are sized when the table grows, so
// that marking an entry free never allocates (and never fails).
class FreeEntrySet {
public:
    bool empty() const { return m_count == 0; }
    // Room for entries 0 .. count-1; may throw std::bad_alloc, leaving the
    // set as it was. Room grows by doubling, so the copies stay linear.
    void reserve(size_t count)
    {
        if (count <= m_room)
            return;
        const size_t room = std::max(count, 2 * m_room);
        std::vector<std::vector<uint64_t>> levels;
        size_t bits = room;
        for (;;) {
            const size_t words = std::max<size_t>(1, (bits + 63) / 64);
            levels.emplace_back(words, 0);
            if (words == 1)
                break;
            bits = words;
        }
        // Level 0 is copied; every level above is worked out from the one
        // below, as the old levels may be fewer.
        std::copy(m_levels.empty() ? nullptr : m_levels[0].data(),
                  m_levels.empty() ? nullptr : m_levels[0].data() + m_levels[0].size(), levels[0].data());
        for (size_t k = 1; k < levels.size(); ++k) {
            const std::vector<uint64_t>& below = levels[k - 1];
            for (size_t w = 0; w < below.size(); ++w)
                if (below[w] != 0)
                    levels[k][w / 64] |= uint64_t{1} << (w % 64);
        }
        m_levels.swap(levels);
        m_room = room;
    }
    // Marks entry i free (i below the reserved room, not yet free).
    void insert(int32_t i)
    {
        size_t at = static_cast<size_t>(i);
        for (std::vector<uint64_t>& level : m_levels) {
            uint64_t& word = level[at / 64];
            const bool wasEmpty = word == 0;
            word |= uint64_t{1} << (at % 64);
            if (!wasEmpty)
                break;
            at /= 64;
        }
        ++m_count;
    }
    // Marks entry i taken (it is free).
    void erase(int32_t i)
    {
        size_t at = static_cast<size_t>(i);
        for (std::vector<uint64_t>& level : m_levels) {
            uint64_t& word = level[at / 64];
            word &= ~(uint64_t{1} << (at % 64));
            if (word != 0)
                break;
            at /= 64;
        }
        --m_count;
    }
    // The lowest free entry; the set is not empty.
    int32_t lowest() const
    {
        size_t at = 0;
        for (size_t k = m_levels.size(); k-- > 0;)
            at = at * 64 + static_cast<size_t>(__builtin_ctzll(m_levels[k][at]));
        return static_cast<int32_t>(at);
    }

private:
    std::vector<std::vector<uint64_t>> m_levels; // level 0: one bit per entry
    size_t m_room = 0;
    size_t m_count = 0;
};

// The module-wide table. `entries.size()` is the entry count (0: no table).
// `large` maps each large block's address to its entry, `slabs` each slab's
// base to the slab; `freeEntries` holds the indices of free entries, so a
// request takes the first free entry as a linear scan would.
struct Table {
    EntryPages entries;
    AddressMap<int32_t> large{4, -1};
    AddressMap<Slab*> slabs{16, nullptr};
    Slab* withRoom[kClasses] = {}; // per class, the slabs with a free chunk
    Slab* newest = nullptr;        // every slab
    size_t live = 0;               // blocks in use
    FreeEntrySet freeEntries;
};

Table* g_table = nullptr;

void pushFree(Table& table, int32_t index) { table.freeEntries.insert(index); }

bool growTable(Table& table)
{
    const size_t old = table.entries.size();
    if (old > static_cast<size_t>(INT32_MAX - kTableGrowth))
        return false;
    try {
        table.freeEntries.reserve(old + kTableGrowth);
        table.entries.resize(old + kTableGrowth);
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (int32_t i = 0; i < kTableGrowth; ++i)
        pushFree(table, static_cast<int32_t>(old) + i);
    return true;
}

void releaseBlock(HGLOBAL handle)
{
    GlobalUnlock(handle);
    GlobalFree(handle);
}

// --- slabs -----------------------------------------------------------------

void listSlab(Table& table, int cls, Slab* s)
{
    s->prev = nullptr;
    s->next = table.withRoom[cls];
    if (s->next != nullptr)
        s->next->prev = s;
    table.withRoom[cls] = s;
    s->listed = true;
}

void unlistSlab(Table& table, int cls, Slab* s)
{
    if (s->prev != nullptr)
        s->prev->next = s->next;
    else
        table.withRoom[cls] = s->next;
    if (s->next != nullptr)
        s->next->prev = s->prev;
    s->prev = s->next = nullptr;
    s->listed = false;
}

void destroySlab(Table& table, Slab* s)
{
    if (s->newer != nullptr)
        s->newer->older = s->older;
    else
        table.newest = s->older;
    if (s->older != nullptr)
        s->older->newer = s->newer;
    table.slabs.erase(s->base);
    unpoison(s->base, kSlabBytes);
    std::free(s->base);
    std::free(s);
}

Slab* createSlab(Table& table, int cls)
{
    const uint32_t chunkBytes = static_cast<uint32_t>((cls + 1) * kGrain);
    const uint32_t chunkCount = static_cast<uint32_t>(kSlabBytes / chunkBytes);
    void* meta = std::malloc(sizeof(Slab) + sizeof(int32_t) * chunkCount);
    if (meta == nullptr)
        return nullptr;
    char* base = static_cast<char*>(std::aligned_alloc(kSlabBytes, kSlabBytes));
    if (base == nullptr) {
        std::free(meta);
        return nullptr;
    }
    auto* s = new (meta) Slab;
    s->base = base;
    s->chunkBytes = chunkBytes;
    s->chunkCount = chunkCount;
    s->owners = reinterpret_cast<int32_t*>(static_cast<char*>(meta) + sizeof(Slab));
    std::fill(s->owners, s->owners + chunkCount, -1);
    try {
        table.slabs.insert(base, s);
    } catch (const std::bad_alloc&) {
        std::free(base);
        std::free(meta);
        return nullptr;
    }
    s->older = table.newest;
    if (s->older != nullptr)
        s->older->newer = s;
    table.newest = s;
    poison(base, kSlabBytes);
    listSlab(table, cls, s);
    return s;
}

// A chunk of the class for a block of `bytes` bytes (zero-filled), or null
// when memory runs out.
void* takeChunk(Table& table, size_t bytes, int32_t owner, Slab*& slab)
{
    const int cls = classOf(bytes);
    Slab* s = table.withRoom[cls];
    if (s == nullptr && (s = createSlab(table, cls)) == nullptr)
        return nullptr;
    char* chunk;
    if (s->released != nullptr) {
        chunk = static_cast<char*>(s->released);
        unpoison(chunk, sizeof(void*));
        std::memcpy(&s->released, chunk, sizeof(void*));
        poison(chunk, sizeof(void*));
    } else {
        chunk = s->base + static_cast<size_t>(s->fresh) * s->chunkBytes;
        ++s->fresh;
    }
    ++s->live;
    if (s->released == nullptr && s->fresh == s->chunkCount)
        unlistSlab(table, cls, s);
    s->owners[static_cast<size_t>(chunk - s->base) / s->chunkBytes] = owner;
    unpoison(chunk, bytes);
    std::memset(chunk, 0, bytes);
    slab = s;
    return chunk;
}

// Gives a chunk back to its slab; a slab left empty is released unless it
// is the only one of its class with room (so that a block made and freed
// over and over does not make and release a slab each time).
void giveChunk(Table& table, Slab* s, void* address)
{
    const int cls = classOf(s->chunkBytes);
    char* chunk = static_cast<char*>(address);
    s->owners[static_cast<size_t>(chunk - s->base) / s->chunkBytes] = -1;
    unpoison(chunk, sizeof(void*));
    std::memcpy(chunk, &s->released, sizeof(void*));
    poison(chunk, s->chunkBytes);
    s->released = chunk;
    --s->live;
    if (!s->listed)
        listSlab(table, cls, s);
    if (s->live == 0 && (s->prev != nullptr || s->next != nullptr)) {
        unlistSlab(table, cls, s);
        destroySlab(table, s);
    }
}

// The entry of the live block at exactly `address`, or -1.
int32_t findEntry(const Table& table, const void* address)
{
    const auto a = reinterpret_cast<uintptr_t>(address);
    if (Slab* s = table.slabs.find(reinterpret_cast<const void*>(a & ~(kSlabBytes - 1)))) {
        const size_t offset = a - reinterpret_cast<uintptr_t>(s->base);
        if (offset % s->chunkBytes != 0 || offset / s->chunkBytes >= s->chunkCount)
            return -1;
        return s->owners[offset / s->chunkBytes];
    }
    return table.large.find(address);
}

// A large zero-filled block recorded under `index`, or null.
void* takeLarge(Table& table, size_t bytes, int32_t index, HGLOBAL& handle)
{
    handle = GlobalAlloc(GHND, bytes);
    if (handle == nullptr)
        return nullptr;
    void* address = GlobalLock(handle);
    if (address == nullptr) {
        GlobalFree(handle);
        return nullptr;
    }
    try {
        table.large.insert(address, index);
    } catch (const std::bad_alloc&) {
        releaseBlock(handle);
        return nullptr;
    }
    return address;
}

} // namespace

void geoMemInit()
{
    if (g_table != nullptr)
        return;
    try {
        auto* table = new Table;
        if (!growTable(*table)) {
            delete table;
            return;
        }
        g_table = table;
    } catch (const std::bad_alloc&) {
        g_table = nullptr;
    }
}

void geoMemCleanUp()
{
    if (g_table == nullptr)
        return;
    // Blocks still recorded belong to no live kernel operation any more;
    // they are released here rather than left behind.
    if (g_table->live > 0)
        geoDebugPrint("geoMemCleanUp: releasing %d blocks still in use", static_cast<int>(g_table->live));
    g_table->entries.forEach([](Entry& e) {
        if (!e.free && e.handle != nullptr)
            releaseBlock(e.handle);
    });
    while (g_table->newest != nullptr)
        destroySlab(*g_table, g_table->newest);
    delete g_table;
    g_table = nullptr;
}

namespace {
// Requests still granted before every further one fails; negative: no limit.
int64_t g_grantsLeft = -1;

bool grantRequest()
{
    if (g_grantsLeft < 0)
        return true;
    if (g_grantsLeft == 0)
        return false;
    --g_grantsLeft;
    return true;
}
} // namespace

void geoMemFailAfter(int64_t requests) { g_grantsLeft = requests < 0 ? -1 : requests; }

void* geoAlloc(size_t bytes)
{
    if (g_table == nullptr || !grantRequest())
        return nullptr;
    Table& table = *g_table;
    if (table.freeEntries.empty() && !growTable(table))
        return nullptr;
    const size_t n = bytes == 0 ? 1 : bytes;
    const int32_t index = table.freeEntries.lowest();
    Entry fresh;
    fresh.free = false;
    fresh.size = n;
    fresh.address = n <= kPoolLimit ? takeChunk(table, n, index, fresh.slab) : takeLarge(table, n, index, fresh.handle);
    if (fresh.address == nullptr)
        return nullptr;
    table.freeEntries.erase(index);
    table.entries[static_cast<size_t>(index)] = fresh;
    ++table.live;
    return fresh.address;
}

void* geoRealloc(void* address, size_t bytes)
{
    if (g_table == nullptr || address == nullptr || !grantRequest())
        return nullptr;
    Table& table = *g_table;
    const int32_t index = findEntry(table, address);
    if (index < 0)
        return nullptr;
    Entry& e = table.entries[static_cast<size_t>(index)];
    const size_t n = bytes == 0 ? 1 : bytes;
    if (e.slab != nullptr) {
        if (n <= kPoolLimit && classOf(n) == classOf(e.slab->chunkBytes)) {
            // Same chunk: the grown part reads 0.
            unpoison(address, n);
            if (n > e.size)
                std::memset(static_cast<char*>(address) + e.size, 0, n - e.size);
            else
                poison(static_cast<char*>(address) + n, e.slab->chunkBytes - n);
            e.size = n;
            return address;
        }
        // Another chunk or a large block; the old chunk stays until the
        // copy is made.
        Slab* slab = nullptr;
        HGLOBAL handle = nullptr;
        void* moved = n <= kPoolLimit ? takeChunk(table, n, index, slab) : takeLarge(table, n, index, handle);
        if (moved == nullptr)
            return nullptr;
        std::memcpy(moved, address, std::min(n, e.size));
        giveChunk(table, e.slab, address);
        e.slab = slab;
        e.handle = handle;
        e.address = moved;
        e.size = n;
        return moved;
    }
    // The block stays locked for its whole life; the stand-in allocator
    // moves locked blocks, and the new tail is zero-filled.
    HGLOBAL handle = GlobalReAlloc(e.handle, n, GHND);
    if (handle == nullptr)
        return nullptr;
    void* moved = static_cast<char*>(GlobalLock(handle));
    GlobalUnlock(handle); // one lock for the block's life, as before
    e.handle = handle;
    e.size = n;
    if (moved != address) {
        table.large.erase(address);
        e.address = moved;
        try {
            table.large.insert(moved, index);
        } catch (const std::bad_alloc&) {
            // The block cannot be recorded under its new address: give it
            // up rather than keep an entry no caller can reach.
            releaseBlock(handle);
            e = Entry{};
            --table.live;
            pushFree(table, index);
            return nullptr;
        }
    }
    return moved;
}

void geoFree(void* address)
{
    if (g_table == nullptr || address == nullptr)
        return;
    Table& table = *g_table;
    const int32_t index = findEntry(table, address);
    if (index < 0)
        return;
    Entry& e = table.entries[static_cast<size_t>(index)];
    if (e.slab != nullptr) {
        giveChunk(table, e.slab, address);
    } else {
        table.large.erase(address);
        releaseBlock(e.handle);
    }
    e = Entry{};
    --table.live;
    pushFree(table, index);
}

int geoCopyBytes(void* destination, size_t bytes, const void* source)
{
    if (destination == nullptr || source == nullptr)
        return 0;
    if (bytes > 0)
        std::memmove(destination, source, bytes);
    return 1;
}

int32_t geoMemEntryCount()
{
    return g_table == nullptr ? 0 : static_cast<int32_t>(g_table->entries.size());
}

int32_t geoMemBlocksInUse()
{
    return g_table == nullptr ? 0 : static_cast<int32_t>(g_table->live);
}

int32_t geoMemEntryOf(const void* address)
{
    if (g_table == nullptr || address == nullptr)
        return -1;
    return findEntry(*g_table, address);
}

size_t geoMemBlockSize(const void* address)
{
    const int32_t index = geoMemEntryOf(address);
    if (index < 0)
        return 0;
    return g_table->entries[static_cast<size_t>(index)].size;
}
