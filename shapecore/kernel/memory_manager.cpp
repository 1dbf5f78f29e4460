#include "shapecore/kernel/memory_manager.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <functional>
#include <vector>

#include "platform/global_memory.h"
#include "shapecore/kernel/records.h"

namespace {

constexpr int32_t kTableGrowth = 100;

struct Entry {
    HGLOBAL handle = nullptr;
    void* address = nullptr;
    bool free = true;
};

// Block addresses to entry indices: an open-addressing table with linear
// probing (no node per block, deletion by shifting back the run that
// follows), kept at most half full. Every allocation and release of the
// kernel passes through it, so it has to be cheap.
class AddressMap {
public:
    size_t size() const { return m_count; }
    // The entry index recorded for the address, or -1.
    int32_t find(const void* address) const
    {
        if (m_slots.empty())
            return -1;
        for (size_t i = slotOf(address);; i = (i + 1) & m_mask) {
            const Slot& s = m_slots[i];
            if (s.address == address)
                return s.index;
            if (s.address == nullptr)
                return -1;
        }
    }
    // Records a new address (not yet recorded); may throw std::bad_alloc.
    void insert(const void* address, int32_t index)
    {
        if (2 * (m_count + 1) > m_slots.size())
            rehash(m_slots.empty() ? 256 : 2 * m_slots.size());
        place(address, index);
        ++m_count;
    }
    // Forgets a recorded address.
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
        int32_t index = -1;
    };
    size_t slotOf(const void* address) const
    {
        // Blocks made one after another lie near one another, and so do
        // their slots: the low address bits are kept as they are (so the
        // table is walked in cache-friendly runs), the high ones folded in.
        const uint64_t v = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(address)) >> 4;
        return static_cast<size_t>(v ^ (v >> 21) ^ (v >> 42)) & m_mask;
    }
    void place(const void* address, int32_t index)
    {
        size_t i = slotOf(address);
        while (m_slots[i].address != nullptr)
            i = (i + 1) & m_mask;
        m_slots[i] = Slot{address, index};
    }
    void rehash(size_t slots)
    {
        std::vector<Slot> old(slots);
        old.swap(m_slots);
        m_mask = slots - 1;
        for (const Slot& s : old)
            if (s.address != nullptr)
                place(s.address, s.index);
    }

    std::vector<Slot> m_slots;
    size_t m_mask = 0;
    size_t m_count = 0;
};

// The module-wide table. `entries.size()` is the entry count (0: no table).
// `byAddress` maps each live block's address to its entry; `freeEntries`
// holds the indices of free entries, smallest on top, so a request takes
// the first free entry as a linear scan would.
struct Table {
    std::deque<Entry> entries; // grows without moving the entries it has
    AddressMap byAddress;
    // A min-heap; its capacity is kept at the entry count, so that pushing
    // a freed entry never allocates (and never fails).
    std::vector<int32_t> freeEntries;
};

Table* g_table = nullptr;

void pushFree(Table& table, int32_t index)
{
    table.freeEntries.push_back(index);
    std::push_heap(table.freeEntries.begin(), table.freeEntries.end(), std::greater<int32_t>());
}

int32_t popFree(Table& table)
{
    std::pop_heap(table.freeEntries.begin(), table.freeEntries.end(), std::greater<int32_t>());
    const int32_t index = table.freeEntries.back();
    table.freeEntries.pop_back();
    return index;
}

bool growTable(Table& table)
{
    const size_t old = table.entries.size();
    if (old > static_cast<size_t>(INT32_MAX - kTableGrowth))
        return false;
    try {
        table.freeEntries.reserve(old + kTableGrowth);
        table.entries.resize(old + kTableGrowth);
    } catch (const std::bad_alloc&) {
        table.entries.resize(old);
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
    const int32_t live = static_cast<int32_t>(g_table->byAddress.size());
    if (live > 0)
        geoDebugPrint("geoMemCleanUp: releasing %d blocks still in use", live);
    for (Entry& e : g_table->entries) {
        if (!e.free)
            releaseBlock(e.handle);
    }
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
    HGLOBAL handle = GlobalAlloc(GHND, bytes == 0 ? 1 : bytes);
    if (handle == nullptr)
        return nullptr;
    void* address = GlobalLock(handle);
    if (address == nullptr) {
        GlobalFree(handle);
        return nullptr;
    }
    const int32_t index = table.freeEntries.front();
    try {
        table.byAddress.insert(address, index);
    } catch (const std::bad_alloc&) {
        releaseBlock(handle);
        return nullptr;
    }
    popFree(table);
    Entry& e = table.entries[static_cast<size_t>(index)];
    e.handle = handle;
    e.address = address;
    e.free = false;
    return address;
}

void* geoRealloc(void* address, size_t bytes)
{
    if (g_table == nullptr || address == nullptr || !grantRequest())
        return nullptr;
    Table& table = *g_table;
    const int32_t index = table.byAddress.find(address);
    if (index < 0)
        return nullptr;
    Entry& e = table.entries[static_cast<size_t>(index)];
    // The block stays locked for its whole life; the stand-in allocator
    // moves locked blocks, and the new tail is zero-filled.
    HGLOBAL handle = GlobalReAlloc(e.handle, bytes == 0 ? 1 : bytes, GHND);
    if (handle == nullptr)
        return nullptr;
    void* moved = static_cast<char*>(GlobalLock(handle));
    GlobalUnlock(handle); // one lock for the block's life, as before
    e.handle = handle;
    if (moved != address) {
        table.byAddress.erase(address);
        e.address = moved;
        try {
            table.byAddress.insert(moved, index);
        } catch (const std::bad_alloc&) {
            // The block cannot be recorded under its new address: give it
            // up rather than keep an entry no caller can reach.
            releaseBlock(handle);
            e = Entry{};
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
    const int32_t index = table.byAddress.find(address);
    if (index < 0)
        return;
    table.byAddress.erase(address);
    Entry& e = table.entries[static_cast<size_t>(index)];
    releaseBlock(e.handle);
    e = Entry{};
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
    return g_table == nullptr ? 0 : static_cast<int32_t>(g_table->byAddress.size());
}

int32_t geoMemEntryOf(const void* address)
{
    if (g_table == nullptr || address == nullptr)
        return -1;
    return g_table->byAddress.find(address);
}

size_t geoMemBlockSize(const void* address)
{
    const int32_t index = geoMemEntryOf(address);
    if (index < 0)
        return 0;
    return GlobalSize(g_table->entries[static_cast<size_t>(index)].handle);
}
