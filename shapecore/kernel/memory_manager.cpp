#include "shapecore/kernel/memory_manager.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "platform/address_sanitizer.h"
#include "platform/global_memory.h"
#include "shapecore/kernel/records.h"

#if ORVEX_ASAN
#include <sanitizer/asan_interface.h>
#include <sanitizer/lsan_interface.h>
#endif

namespace {

constexpr int32_t kTableGrowth = 100;

// Blocks of up to 4 KiB are cut from slabs: 64 KiB stretches of one address
// range reserved when the table is made, each cut into chunks of one size
// class (multiples of 16 bytes up to 512, then of 256 bytes up to 4 KiB). A
// cut piece of the boolean machinery is a handful of such blocks, and
// hundreds of thousands of them live at once; a malloc each (with its
// header) cost more than the geometry. Larger blocks, and every block once
// the range is used up, go to the movable-memory layer.
constexpr size_t kSlabBytes = size_t{64} * 1024;
constexpr size_t kGrain = 16;
constexpr size_t kSmallLimit = 512;
constexpr size_t kWideGrain = 256;
constexpr size_t kPoolLimit = 4096;
constexpr int kSmallClasses = static_cast<int>(kSmallLimit / kGrain);
constexpr int kClasses = kSmallClasses + static_cast<int>((kPoolLimit - kSmallLimit) / kWideGrain);
constexpr size_t kMaxChunks = kSlabBytes / kGrain;

int classOf(size_t bytes)
{
    if (bytes <= kSmallLimit)
        return static_cast<int>((bytes + kGrain - 1) / kGrain) - 1;
    return kSmallClasses - 1 + static_cast<int>((bytes - kSmallLimit + kWideGrain - 1) / kWideGrain);
}

size_t classBytes(int cls)
{
    if (cls < kSmallClasses)
        return static_cast<size_t>(cls + 1) * kGrain;
    return kSmallLimit + static_cast<size_t>(cls - kSmallClasses + 1) * kWideGrain;
}

// Slabs taken at most, and the step in which their memory is committed.
constexpr size_t kMostSlabs = size_t{1} << 16; // 4 GiB of address space
constexpr size_t kFewestSlabs = 64;
constexpr size_t kCommitSlabs = 32;            // 2 MiB
constexpr size_t kLargePage = size_t{2} << 20;
// Emptied slabs kept with their pages for reuse (64 MiB). Further ones
// wait with their pages as surplus until kSurplusBatch of them have
// gathered (another 64 MiB), and then all of them give their pages back to
// the system in one sweep, neighbouring slabs in one call. Giving pages back
// costs system calls and page faults on reuse, far more than the slab's
// blocks: a large operation frees and makes again a hundred MiB of blocks
// between its phases, and releasing slab by slab as they empty cost it more
// than the blocks themselves. So pages go back only for the memory of rare,
// very large peaks, and then in bulk.
constexpr size_t kIdleKept = 1024;
constexpr size_t kSurplusBatch = 1024;

// Released chunks and the unused part of a chunk are unreadable to the
// address sanitizer, so that pooling hides no use after release or overrun.
// Blocks handed out without zero-filling are filled with a pattern there,
// so that a caller wrongly relying on zeros shows up in the tests.
#if ORVEX_ASAN
void poison(const void* p, size_t n) { __asan_poison_memory_region(p, n); }
void unpoison(const void* p, size_t n) { __asan_unpoison_memory_region(p, n); }
void scribble(void* p, size_t n) { std::memset(p, 0xBE, n); }
#else
void poison(const void*, size_t) {}
void unpoison(const void*, size_t) {}
void scribble(void*, size_t) {}
#endif

// What the table knows of a pooled block, next to its slab's other chunks:
// the entry index and the size asked for; size 0 marks a free chunk, so
// that freshly committed (zero) memory describes free chunks.
struct ChunkInfo {
    int32_t entry;
    uint32_t size;
};

struct Slab {
    uint32_t chunkBytes = 0;
    uint32_t chunkCount = 0;
    uint32_t live = 0;          // chunks holding a block
    uint32_t fresh = 0;         // chunks never handed out start here
    void* released = nullptr;   // released chunks, linked through their first bytes
    Slab* prev = nullptr;       // the class's list of slabs with room, or the idle list
    Slab* next = nullptr;
    int16_t cls = -1;           // -1 while idle
    bool listed = false;
    bool clean = false;         // the chunks from `fresh` on read 0
    bool committed = false;     // the slab's pages are usable
    bool surplus = false;       // on the surplus list
};

// The range of slabs: three reservations (the slabs' memory, their heads,
// their chunk records) committed from the front in steps as slabs are
// taken, so that only pages in use are ever touched and fresh pages from
// the system, which read 0, are not cleared again.
struct Arena {
    void* reservation = nullptr;
    char* base = nullptr; // the first slab, inside the reservation
    Slab* heads = nullptr;
    ChunkInfo* chunks = nullptr;
    size_t capacity = 0;  // slabs reserved
    size_t count = 0;     // slabs taken so far
    size_t committed = 0; // slabs whose memory, head and records are committed
    Slab* idle = nullptr; // emptied slabs with their pages, newest first
    size_t idleCount = 0;
    Slab* surplus = nullptr; // emptied slabs beyond the kept ones, pages not yet given back
    size_t surplusCount = 0;
    Slab* bare = nullptr; // emptied slabs whose pages went back to the system

    bool reserve()
    {
        for (size_t slabs = kMostSlabs; slabs >= kFewestSlabs; slabs /= 2) {
            // The slabs start on a large-page boundary, so that the pages
            // committed step by step can be large ones.
            reservation = VirtualAlloc(nullptr, slabs * kSlabBytes + kLargePage, MEM_RESERVE | MEM_LARGE_PAGES,
                                       PAGE_NOACCESS);
            if (reservation != nullptr) {
                const auto at = reinterpret_cast<uintptr_t>(reservation);
                base = static_cast<char*>(reservation) + ((kLargePage - at % kLargePage) % kLargePage);
            }
            heads = static_cast<Slab*>(VirtualAlloc(nullptr, slabs * sizeof(Slab), MEM_RESERVE, PAGE_NOACCESS));
            chunks = static_cast<ChunkInfo*>(
                VirtualAlloc(nullptr, slabs * kMaxChunks * sizeof(ChunkInfo), MEM_RESERVE | MEM_LARGE_PAGES,
                             PAGE_NOACCESS));
            if (base != nullptr && heads != nullptr && chunks != nullptr) {
                capacity = slabs;
#if ORVEX_ASAN
                // Blocks may hold the only pointers to heap objects.
                __lsan_register_root_region(base, capacity * kSlabBytes);
#endif
                return true;
            }
            release();
        }
        return false;
    }
    void release()
    {
#if ORVEX_ASAN
        if (base != nullptr && capacity > 0) {
            __asan_unpoison_memory_region(base, committed * kSlabBytes);
            __lsan_unregister_root_region(base, capacity * kSlabBytes);
        }
#endif
        for (void* p : {reservation, static_cast<void*>(heads), static_cast<void*>(chunks)})
            if (p != nullptr)
                VirtualFree(p, 0, MEM_RELEASE);
        *this = Arena{};
    }
    size_t indexOf(const Slab* s) const { return static_cast<size_t>(s - heads); }
    char* memoryOf(const Slab* s) const { return base + indexOf(s) * kSlabBytes; }
    ChunkInfo* chunksOf(const Slab* s) const { return chunks + indexOf(s) * kMaxChunks; }
    // The slab whose memory holds `address`, or null.
    Slab* slabAt(const void* address) const
    {
        const auto a = reinterpret_cast<uintptr_t>(address);
        const auto b = reinterpret_cast<uintptr_t>(base);
        if (a < b || a - b >= count * kSlabBytes)
            return nullptr;
        return heads + (a - b) / kSlabBytes;
    }
    // An unused slab (idle, surplus, bare or never taken), or null when the range is
    // used up or the system refuses the pages.
    Slab* take()
    {
        if (idle != nullptr) {
            Slab* s = idle;
            idle = s->next;
            --idleCount;
            s->next = nullptr;
            return s;
        }
        if (surplus != nullptr) {
            Slab* s = surplus;
            surplus = s->next;
            --surplusCount;
            s->next = nullptr;
            s->surplus = false;
            return s;
        }
        if (bare != nullptr) {
            Slab* s = bare;
            if (VirtualAlloc(memoryOf(s), kSlabBytes, MEM_COMMIT, PAGE_READWRITE) == nullptr)
                return nullptr;
            bare = s->next;
            s->next = nullptr;
            s->committed = true;
            s->clean = true;
            return s;
        }
        if (count == capacity)
            return nullptr;
        if (count == committed) {
            const size_t more = std::min(kCommitSlabs, capacity - committed);
            if (VirtualAlloc(base + committed * kSlabBytes, more * kSlabBytes, MEM_COMMIT, PAGE_READWRITE) ==
                    nullptr ||
                VirtualAlloc(heads + committed, more * sizeof(Slab), MEM_COMMIT, PAGE_READWRITE) == nullptr ||
                VirtualAlloc(chunks + committed * kMaxChunks, more * kMaxChunks * sizeof(ChunkInfo), MEM_COMMIT,
                             PAGE_READWRITE) == nullptr)
                return nullptr;
            committed += more;
        }
        Slab* s = new (heads + count) Slab;
        ++count;
        s->committed = true;
        s->clean = true;
        return s;
    }
    // Takes back an emptied slab: a few stay ready, the pages of the rest
    // go back to the system (they read 0 when the slab is taken again).
    void retire(Slab* s)
    {
        s->cls = -1;
        s->chunkBytes = s->chunkCount = 0;
        s->live = s->fresh = 0;
        s->released = nullptr;
        s->prev = nullptr;
        s->clean = false;
        if (idleCount < kIdleKept) {
            keepIdle(s);
            return;
        }
        s->surplus = true;
        s->next = surplus;
        surplus = s;
        if (++surplusCount >= kSurplusBatch)
            releaseSurplus();
    }
    void keepIdle(Slab* s)
    {
        s->next = idle;
        idle = s;
        ++idleCount;
    }
    // Gives the pages of every surplus slab back to the system, one call per
    // run of neighbouring slabs; a run the system does not take back stays
    // with its pages among the idle slabs.
    void releaseSurplus()
    {
        surplus = nullptr;
        surplusCount = 0;
        for (size_t i = 0; i < count;) {
            if (!heads[i].surplus) {
                ++i;
                continue;
            }
            size_t end = i + 1;
            while (end < count && heads[end].surplus)
                ++end;
            const bool released = VirtualFree(memoryOf(heads + i), (end - i) * kSlabBytes, MEM_DECOMMIT) != FALSE;
            for (; i < end; ++i) {
                Slab* s = heads + i;
                s->surplus = false;
                if (released) {
                    s->committed = false;
                    s->next = bare;
                    bare = s;
                } else {
                    keepIdle(s);
                }
            }
        }
    }
};

// Addresses to values: an open-addressing table with linear probing (no
// node per key, deletion by shifting back the run that follows), kept at
// most half full. `shift` drops the address bits that are always zero.
// Holds the large blocks, which are few beside the pooled ones.
template <class V>
class AddressMap {
public:
    explicit AddressMap(unsigned shift) : m_shift(shift) {}
    size_t size() const { return m_count; }
    // The value recorded for `address`, or null; valid until the next insert
    // or erase.
    V* find(const void* address)
    {
        if (m_slots.empty())
            return nullptr;
        for (size_t i = slotOf(address);; i = (i + 1) & m_mask) {
            Slot& s = m_slots[i];
            if (s.address == address)
                return &s.value;
            if (s.address == nullptr)
                return nullptr;
        }
    }
    template <class Visit>
    void forEach(Visit visit)
    {
        for (Slot& s : m_slots)
            if (s.address != nullptr)
                visit(s.address, s.value);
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
        m_slots[gap] = Slot{};
        --m_count;
    }

private:
    struct Slot {
        const void* address = nullptr;
        V value{};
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
        std::vector<Slot> old(slots, Slot{});
        old.swap(m_slots);
        m_mask = slots - 1;
        for (const Slot& s : old)
            if (s.address != nullptr)
                place(s.address, s.value);
    }

    unsigned m_shift;
    std::vector<Slot> m_slots;
    size_t m_mask = 0;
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


// A large block: its movable handle, the size asked for, the bytes the
// handle holds and its entry (the block's address is the key it is found
// by). A block that grows gets room to spare, so that arrays grown by a
// fixed step again and again (hit lists, output buffers) are not copied
// each time; the room beyond the size asked for is nobody's to read.
struct LargeBlock {
    HGLOBAL handle = nullptr;
    size_t size = 0;
    size_t room = 0;
    int32_t entry = -1;
};

// Room a large block grows to when `wanted` bytes no longer fit in `room`:
// half as much again, so that a block grown step by step is copied a bounded
// number of times over its final size.
size_t grownRoom(size_t room, size_t wanted)
{
    const size_t half = room / 2;
    return room <= SIZE_MAX - half ? std::max(wanted, room + half) : wanted;
}

// The module-wide table. An entry is an index handed to one live block;
// pooled blocks keep theirs in their chunk records, large ones in `large`.
// `entryCount` is the number of entries (0: no table); `freeEntries` holds
// the indices of free entries, so a request takes the first free entry as
// a linear scan would.
struct Table {
    size_t entryCount = 0;
    FreeEntrySet freeEntries;
    Arena arena;
    AddressMap<LargeBlock> large{4};
    Slab* withRoom[kClasses] = {}; // per class, the slabs with a free chunk
    size_t live = 0;               // blocks in use
};

Table* g_table = nullptr;

bool growTable(Table& table)
{
    const size_t old = table.entryCount;
    if (old > static_cast<size_t>(INT32_MAX - kTableGrowth))
        return false;
    try {
        table.freeEntries.reserve(old + kTableGrowth);
    } catch (const std::bad_alloc&) {
        return false;
    }
    table.entryCount = old + kTableGrowth;
    for (int32_t i = 0; i < kTableGrowth; ++i)
        table.freeEntries.insert(static_cast<int32_t>(old) + i);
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

// A slab of class `cls` with room, or null when the range has none left.
Slab* startSlab(Table& table, int cls)
{
    Slab* s = table.arena.take();
    if (s == nullptr)
        return nullptr;
    s->cls = static_cast<int16_t>(cls);
    s->chunkBytes = static_cast<uint32_t>(classBytes(cls));
    s->chunkCount = static_cast<uint32_t>(kSlabBytes / s->chunkBytes);
    s->live = s->fresh = 0;
    s->released = nullptr;
    poison(table.arena.memoryOf(s), kSlabBytes);
    listSlab(table, cls, s);
    return s;
}

// How a new block's bytes from `keep` on are to be handed out (the caller
// fills those before `keep` itself).
enum class Fill { Zero, Any };

void fillTail(char* block, size_t keep, size_t bytes, Fill fill)
{
    if (keep >= bytes)
        return;
    if (fill == Fill::Zero)
        std::memset(block + keep, 0, bytes - keep);
    else
        scribble(block + keep, bytes - keep);
}

// A chunk for a block of `bytes` bytes recorded under `owner`, or null when
// the range is used up.
char* takeChunk(Table& table, size_t bytes, int32_t owner, size_t keep, Fill fill)
{
    const int cls = classOf(bytes);
    Slab* s = table.withRoom[cls];
    if (s == nullptr && (s = startSlab(table, cls)) == nullptr)
        return nullptr;
    char* const memory = table.arena.memoryOf(s);
    char* chunk;
    bool zero = false;
    if (s->released != nullptr) {
        chunk = static_cast<char*>(s->released);
        unpoison(chunk, sizeof(void*));
        std::memcpy(&s->released, chunk, sizeof(void*));
        poison(chunk, sizeof(void*));
    } else {
        chunk = memory + static_cast<size_t>(s->fresh) * s->chunkBytes;
        ++s->fresh;
        zero = s->clean;
    }
    ++s->live;
    if (s->released == nullptr && s->fresh == s->chunkCount)
        unlistSlab(table, cls, s);
    const size_t at = static_cast<size_t>(chunk - memory) / s->chunkBytes;
    table.arena.chunksOf(s)[at] = ChunkInfo{owner, static_cast<uint32_t>(bytes)};
    unpoison(chunk, bytes);
    if (!(zero && fill == Fill::Zero))
        fillTail(chunk, keep, bytes, fill);
    return chunk;
}

// Gives a chunk back to its slab; a slab left empty is retired unless it
// is the only one of its class with room (so that a block made and freed
// over and over does not start and retire a slab each time).
void giveChunk(Table& table, Slab* s, void* address)
{
    const int cls = s->cls;
    char* chunk = static_cast<char*>(address);
    char* const memory = table.arena.memoryOf(s);
    table.arena.chunksOf(s)[static_cast<size_t>(chunk - memory) / s->chunkBytes] = ChunkInfo{0, 0};
    unpoison(chunk, sizeof(void*));
    std::memcpy(chunk, &s->released, sizeof(void*));
    poison(chunk, s->chunkBytes);
    s->released = chunk;
    --s->live;
    if (!s->listed)
        listSlab(table, cls, s);
    if (s->live == 0 && (s->prev != nullptr || s->next != nullptr)) {
        unlistSlab(table, cls, s);
        table.arena.retire(s);
    }
}

// Where the table keeps a live block: its slab and chunk record, or its
// large-block record; neither for an unknown address.
struct Found {
    Slab* slab = nullptr;
    ChunkInfo* chunk = nullptr;
    LargeBlock* large = nullptr;
    int32_t entry() const { return chunk != nullptr ? chunk->entry : large != nullptr ? large->entry : -1; }
    size_t size() const { return chunk != nullptr ? chunk->size : large != nullptr ? large->size : 0; }
};

Found findBlock(Table& table, const void* address)
{
    Found found;
    if (Slab* s = table.arena.slabAt(address)) {
        if (s->cls < 0)
            return found;
        const size_t offset = static_cast<size_t>(static_cast<const char*>(address) - table.arena.memoryOf(s));
        if (offset % s->chunkBytes != 0 || offset / s->chunkBytes >= s->chunkCount)
            return found;
        ChunkInfo* info = table.arena.chunksOf(s) + offset / s->chunkBytes;
        if (info->size != 0) {
            found.slab = s;
            found.chunk = info;
        }
        return found;
    }
    found.large = table.large.find(address);
    return found;
}

// A large block recorded under `index`, or null.
char* takeLarge(Table& table, size_t bytes, int32_t index, size_t keep, Fill fill)
{
    HGLOBAL handle = GlobalAlloc(fill == Fill::Zero && keep == 0 ? GHND : GMEM_MOVEABLE, bytes);
    if (handle == nullptr)
        return nullptr;
    auto* address = static_cast<char*>(GlobalLock(handle));
    if (address == nullptr) {
        GlobalFree(handle);
        return nullptr;
    }
    try {
        table.large.insert(address, LargeBlock{handle, bytes, bytes, index});
    } catch (const std::bad_alloc&) {
        releaseBlock(handle);
        return nullptr;
    }
    if (keep > 0 || fill == Fill::Any)
        fillTail(address, keep, bytes, fill);
    return address;
}

// A new block of `bytes` bytes (at least 1) for entry `index`: pooled when
// small and the range has room, else large.
char* takeBlock(Table& table, size_t bytes, int32_t index, size_t keep, Fill fill)
{
    if (bytes <= kPoolLimit)
        if (char* chunk = takeChunk(table, bytes, index, keep, fill))
            return chunk;
    return takeLarge(table, bytes, index, keep, fill);
}

void releaseTable(Table* table)
{
    table->large.forEach([](const void* address, LargeBlock& b) {
        unpoison(address, b.room);
        releaseBlock(b.handle);
    });
    table->arena.release();
    delete table;
}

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

void* allocate(size_t bytes, Fill fill)
{
    if (g_table == nullptr || !grantRequest())
        return nullptr;
    Table& table = *g_table;
    if (table.freeEntries.empty() && !growTable(table))
        return nullptr;
    const size_t n = bytes == 0 ? 1 : bytes;
    const int32_t index = table.freeEntries.lowest();
    char* address = takeBlock(table, n, index, 0, fill);
    if (address == nullptr)
        return nullptr;
    table.freeEntries.erase(index);
    ++table.live;
    return address;
}

void* reallocate(void* address, size_t bytes, Fill fill)
{
    if (g_table == nullptr || address == nullptr || !grantRequest())
        return nullptr;
    Table& table = *g_table;
    const Found found = findBlock(table, address);
    if (found.entry() < 0)
        return nullptr;
    const int32_t index = found.entry();
    const size_t old = found.size();
    const size_t n = bytes == 0 ? 1 : bytes;
    if (found.slab != nullptr) {
        Slab* const slab = found.slab;
        if (n <= kPoolLimit && classOf(n) == slab->cls) {
            // Same chunk.
            unpoison(address, n);
            if (n > old)
                fillTail(static_cast<char*>(address), old, n, fill);
            else
                poison(static_cast<char*>(address) + n, slab->chunkBytes - n);
            found.chunk->size = static_cast<uint32_t>(n);
            return address;
        }
        // Another chunk or a large block; the old chunk stays until the
        // copy is made.
        const size_t kept = std::min(n, old);
        char* moved = takeBlock(table, n, index, kept, fill);
        if (moved == nullptr)
            return nullptr;
        std::memcpy(moved, address, kept);
        giveChunk(table, slab, address);
        return moved;
    }
    // Large blocks stay large. Within the block's room only the size
    // changes (the bytes gained are filled as asked, whatever an earlier
    // size left there); a block shrunk to less than half its room gives the
    // rest back.
    LargeBlock& block = *found.large;
    if (n <= block.room && n >= block.room / 2) {
        unpoison(address, n);
        if (n > old)
            fillTail(static_cast<char*>(address), old, n, fill);
        poison(static_cast<char*>(address) + n, block.room - n);
        block.size = n;
        return address;
    }
    // The block stays locked for its whole life; the movable-memory layer
    // moves locked blocks.
    const size_t room = n > block.room ? grownRoom(block.room, n) : n;
    unpoison(address, block.room);
    HGLOBAL handle = GlobalReAlloc(block.handle, room, GMEM_MOVEABLE);
    if (handle == nullptr) {
        poison(static_cast<char*>(address) + old, block.room - old);
        return nullptr;
    }
    auto* moved = static_cast<char*>(GlobalLock(handle));
    GlobalUnlock(handle); // one lock for the block's life, as before
    if (n > old)
        fillTail(moved, old, n, fill);
    poison(moved + n, room - n);
    if (moved == address) {
        block.handle = handle;
        block.size = n;
        block.room = room;
        return moved;
    }
    table.large.erase(address);
    try {
        table.large.insert(moved, LargeBlock{handle, n, room, index});
    } catch (const std::bad_alloc&) {
        // The block cannot be recorded under its new address: give it up
        // rather than keep an entry no caller can reach.
        unpoison(moved, room);
        releaseBlock(handle);
        --table.live;
        table.freeEntries.insert(index);
        return nullptr;
    }
    return moved;
}

} // namespace

void geoMemInit()
{
    if (g_table != nullptr)
        return;
    Table* table = nullptr;
    try {
        table = new Table;
        // Without the range every block is a large one.
        table->arena.reserve();
        if (!growTable(*table)) {
            releaseTable(table);
            return;
        }
        g_table = table;
    } catch (const std::bad_alloc&) {
        if (table != nullptr)
            releaseTable(table);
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
    releaseTable(g_table);
    g_table = nullptr;
}

void geoMemFailAfter(int64_t requests) { g_grantsLeft = requests < 0 ? -1 : requests; }

void* geoAlloc(size_t bytes) { return allocate(bytes, Fill::Zero); }

void* geoAllocUnzeroed(size_t bytes) { return allocate(bytes, Fill::Any); }

void* geoRealloc(void* address, size_t bytes) { return reallocate(address, bytes, Fill::Zero); }

void* geoReallocUnzeroed(void* address, size_t bytes) { return reallocate(address, bytes, Fill::Any); }

void geoFree(void* address)
{
    if (g_table == nullptr || address == nullptr)
        return;
    Table& table = *g_table;
    const Found found = findBlock(table, address);
    const int32_t index = found.entry();
    if (index < 0)
        return;
    if (found.slab != nullptr) {
        giveChunk(table, found.slab, address);
    } else {
        unpoison(address, found.large->room);
        releaseBlock(found.large->handle);
        table.large.erase(address);
    }
    --table.live;
    table.freeEntries.insert(index);
}

int geoCopyBytes(void* destination, size_t bytes, const void* source)
{
    if (destination == nullptr || source == nullptr)
        return 0;
    if (bytes > 0)
        std::memmove(destination, source, bytes);
    return 1;
}

int32_t geoMemEntryCount() { return g_table == nullptr ? 0 : static_cast<int32_t>(g_table->entryCount); }

int32_t geoMemBlocksInUse() { return g_table == nullptr ? 0 : static_cast<int32_t>(g_table->live); }

int32_t geoMemEntryOf(const void* address)
{
    if (g_table == nullptr || address == nullptr)
        return -1;
    return findBlock(*g_table, address).entry();
}

size_t geoMemBlockSize(const void* address)
{
    if (g_table == nullptr || address == nullptr)
        return 0;
    return findBlock(*g_table, address).size();
}
