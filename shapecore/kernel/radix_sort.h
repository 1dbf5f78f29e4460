// Stable sort of items by a number each holds, without comparisons.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

// Puts items in the order of a number each holds (read by `value`, none of
// them a NaN), keeping the order of the items whose numbers are equal (-0
// equals +0): a radix sort by bytes of the numbers' bit patterns, made to
// order as the numbers do, skipping the bytes that all share. Where
// thousands of numbers compare unpredictably (the low ends of boxes in
// sweep order) comparison sorts spend most of their time on mispredicted
// branches; this sort has none. Items are copied bytewise. False (and the
// items as they were) without memory for the copies.
template <class Item, class Value>
bool geoRadixSortByValue(Item* items, int32_t n, Value value)
{
    if (n < 2)
        return true;
    struct Keyed {
        uint64_t key;
        int32_t at;
    };
    const std::unique_ptr<Keyed[]> room(new (std::nothrow) Keyed[2 * static_cast<size_t>(n)]);
    const std::unique_ptr<Item[]> copy(new (std::nothrow) Item[static_cast<size_t>(n)]);
    if (room == nullptr || copy == nullptr)
        return false;
    Keyed* from = room.get();
    Keyed* to = room.get() + n;
    uint32_t counts[8][256] = {};
    for (int32_t i = 0; i < n; ++i) {
        const double v = value(items[i]) + 0.0; // +0.0 makes -0 the +0 it equals
        uint64_t bits = 0;
        std::memcpy(&bits, &v, sizeof bits);
        // Flipping every bit of a negative number and the sign bit of a
        // positive one orders the patterns as the numbers: negatives first,
        // the larger magnitude first among them.
        bits = (bits >> 63) != 0 ? ~bits : bits | (uint64_t{1} << 63);
        from[i] = Keyed{bits, i};
        for (int b = 0; b < 8; ++b)
            ++counts[b][(bits >> (8 * b)) & 0xFF];
    }
    for (int b = 0; b < 8; ++b) {
        uint32_t* c = counts[b];
        // A byte all the numbers share orders nothing.
        if (c[(from[0].key >> (8 * b)) & 0xFF] == static_cast<uint32_t>(n))
            continue;
        uint32_t sum = 0;
        for (int k = 0; k < 256; ++k) {
            const uint32_t here = c[k];
            c[k] = sum;
            sum += here;
        }
        for (int32_t i = 0; i < n; ++i)
            to[c[(from[i].key >> (8 * b)) & 0xFF]++] = from[i];
        std::swap(from, to);
    }
    for (int32_t i = 0; i < n; ++i)
        copy[i] = items[from[i].at];
    std::memcpy(static_cast<void*>(items), copy.get(), sizeof(Item) * static_cast<size_t>(n));
    return true;
}
