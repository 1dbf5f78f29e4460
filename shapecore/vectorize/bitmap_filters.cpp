/*
 * Flips nearly enclosed pixels of a one-bit image in place, with one routine for hole filling and
 * noise cleaning and just the two colours exchanged. runPass works down the rectangle: flip marks
 * the candidates of row y + 1 from unchanged rows, then row y is settled against its flipped
 * neighbour rows and written back. Since the bitmap changes while the pass runs, unchanged rows
 * are held in memory until no later step reads them. The candidate test and the veto both look up
 * the table built from geoNeighbourhoodRule.
 */
#include "shapecore/vectorize/bitmap_filters.h"

#include <new>
#include <vector>

#include "shapecore/vectorize/bitmap.h"

int geoNeighbourhoodRule(unsigned index)
{
    const bool nw = index & GEO_NB_NW, n = index & GEO_NB_N, ne = index & GEO_NB_NE, w = index & GEO_NB_W;
    const bool e = index & GEO_NB_E, sw = index & GEO_NB_SW, s = index & GEO_NB_S, se = index & GEO_NB_SE;
    const int corners = nw + ne + sw + se, edges = n + e + s + w;
    // Corners weigh 2 and edges 3, so a total of 10 can only be two of each, and 8 is either four
    // corners or one corner with two edges.
    const int score = 2 * corners + 3 * edges;
    if (score > 10)
        return 1;
    if (score == 10) {
        // Two corners of one side with the straight line through the centre
        // that meets that side: a channel, not a hole.
        if ((nw && n && ne && s) || (sw && s && se && n) || (nw && w && sw && e) || (ne && e && se && w))
            return 0;
        return 1;
    }
    // Of the totals of 8, only a corner with both edges touching it flips the centre, e.g. nw, n
    // and w; four bare corners do not.
    if (score == 8)
        return corners == 1 && ((nw && n && w) || (ne && n && e) || (sw && w && s) || (se && e && s)) ? 1 : 0;
    return 0;
}

void geoNeighbourhoodTable(uint8_t table[512])
{
    for (unsigned i = 0; i < 512; ++i)
        table[i] = static_cast<uint8_t>(geoNeighbourhoodRule(i));
}

namespace {

using Row = std::vector<uint8_t>; // one byte per pixel, 1 = set

// Window index of pixel x, where `look` is the colour counted as 1.
inline unsigned windowIndex(const Row& up, const Row& mid, const Row& down, size_t x, uint8_t look)
{
    auto b = [&](const Row& r, size_t i) { return static_cast<unsigned>(r[i] == look); };
    // The shifts must match the GEO_NB_ masks: bit 8 is the upper left, bit 0 the lower right.
    // Both side neighbours are read unchecked, so x has to lie in 1 .. width - 2.
    return (b(up, x - 1) << 8) | (b(mid, x - 1) << 7) | (b(down, x - 1) << 6) | (b(up, x) << 5) | (b(mid, x) << 4)
        | (b(down, x) << 3) | (b(up, x + 1) << 2) | (b(mid, x + 1) << 1) | b(down, x + 1);
}

// `target` is the colour of the pixels that may flip: 0 (clear) for hole
// filling, 1 (set) for noise cleaning.
GeoStatus runPass(GeoBitmap* bmp, int32_t x0, int32_t x1, int32_t y0, int32_t y1, uint8_t target)
{
    if (bmp == nullptr || bmp->bitsPerPixel != 1)
        return GEO_BAD_ARG;
    const int32_t width = bmp->right - bmp->left, height = bmp->bottom - bmp->top;
    // Tested before the empty case, so an empty rectangle that lies out of range is still refused.
    if (x0 < 1 || y0 < 1 || x1 > width - 1 || y1 > height - 1)
        return GEO_BAD_ARG;
    if (x0 >= x1 || y0 >= y1)
        return GEO_OK;
    uint8_t table[512];
    geoNeighbourhoodTable(table);
    const uint8_t other = static_cast<uint8_t>(1 - target);
    try {
        std::vector<uint8_t> line(static_cast<size_t>(bmp->rowStride));
        auto lineOf = [&](int32_t y) { return height - 1 - y; };
        auto read = [&](int32_t y, Row& out) -> GeoStatus {
            GeoStatus st = geoBitmapReadLine(line.data(), bmp, lineOf(y));
            if (geoFailed(st))
                return st;
            out.assign(static_cast<size_t>(width), 0);
            // The leftmost pixel is the high bit of its byte: x = 10 is byte 1 shifted right by 5.
            for (int32_t x = 0; x < width; ++x)
                out[static_cast<size_t>(x)] = (line[static_cast<size_t>(x >> 3)] >> (7 - (x & 7))) & 1;
            return GEO_OK;
        };
        // Original rows y-1 .. y+1 give the candidates of row y; flipped
        // rows give the veto. Rolling slots indexed by row.
        const int32_t span = y1 - y0 + 2;
        // Slot 0 is row y0 - 1, and the last row read, y1, sits at span - 1.
        std::vector<Row> orig(static_cast<size_t>(span + 1)), flipped(static_cast<size_t>(span + 1));
        std::vector<std::vector<uint8_t>> cand(static_cast<size_t>(span + 1));
        auto slot = [&](int32_t y) { return static_cast<size_t>(y - (y0 - 1)); };
        auto ensureOrig = [&](int32_t y) -> GeoStatus {
            // An empty row means not read yet. A row has to be loaded before the pass overwrites
            // it, and a released slot must not be asked for again, since it would be reloaded with
            // changed pixels.
            if (!orig[slot(y)].empty())
                return GEO_OK;
            return read(y, orig[slot(y)]);
        };
        auto flip = [&](int32_t y) -> GeoStatus {
            // Candidates of row y from unchanged rows, then F(y).
            for (int32_t k = y - 1; k <= y + 1; ++k) {
                GeoStatus st = ensureOrig(k);
                if (geoFailed(st))
                    return st;
            }
            const Row& up = orig[slot(y - 1)];
            const Row& mid = orig[slot(y)];
            const Row& down = orig[slot(y + 1)];
            auto& c = cand[slot(y)];
            c.assign(static_cast<size_t>(width), 0);
            Row f = mid;
            for (int32_t x = x0; x < x1; ++x) {
                size_t i = static_cast<size_t>(x);
                if (mid[i] == target && table[windowIndex(up, mid, down, i, other)]) {
                    c[i] = 1;
                    f[i] = other;
                }
            }
            flipped[slot(y)] = std::move(f);
            return GEO_OK;
        };
        GeoStatus st = flip(y0);
        if (geoFailed(st))
            return st;
        for (int32_t y = y0; y < y1; ++y) {
            if (y + 1 < y1) {
                st = flip(y + 1);
                if (geoFailed(st))
                    return st;
            }
            const Row& up = y == y0 ? orig[slot(y - 1)] : flipped[slot(y - 1)];
            const Row& mid = flipped[slot(y)];
            const Row& down = y + 1 < y1 ? flipped[slot(y + 1)] : orig[slot(y + 1)];
            Row final = mid;
            const auto& c = cand[slot(y)];
            for (int32_t x = x0; x < x1; ++x) {
                size_t i = static_cast<size_t>(x);
                // The veto: the same rule, now counting the old colour among the flipped
                // neighbours. Take a clear pixel with only nw, n and w set: 2 + 6 = 8 makes it a
                // candidate, but the five clear neighbours, if none flipped, score 3 * 2 + 2 * 3 =
                // 12, so it goes back to clear.
                if (c[i] && table[windowIndex(up, mid, down, i, target)])
                    final[i] = target;
            }
            // Write the final row back, keeping the bytes outside the area.
            geoBitmapReadLine(line.data(), bmp, lineOf(y));
            for (int32_t x = x0; x < x1; ++x) {
                uint8_t mask = static_cast<uint8_t>(0x80 >> (x & 7));
                uint8_t& byte = line[static_cast<size_t>(x >> 3)];
                byte = final[static_cast<size_t>(x)] ? (byte | mask) : (byte & ~mask);
            }
            st = geoBitmapWriteLine(line.data(), bmp, lineOf(y));
            if (geoFailed(st))
                return st;
            // Row y-1 is no longer needed by anyone.
            if (y - 1 >= y0 - 1) {
                Row().swap(orig[slot(y - 1)]);
                if (y - 1 >= y0) {
                    Row().swap(flipped[slot(y - 1)]);
                    std::vector<uint8_t>().swap(cand[slot(y - 1)]);
                }
            }
        }
    } catch (const std::bad_alloc&) {
        return GEO_NO_KERNEL_MEMORY;
    }
    return GEO_OK;
}

} // namespace

GeoStatus geoBmpHoleFilling(GeoBitmap* bmp, int32_t x0, int32_t x1, int32_t y0, int32_t y1)
{
    return runPass(bmp, x0, x1, y0, y1, 0);
}

GeoStatus geoBmpNoiseCleaning(GeoBitmap* bmp, int32_t x0, int32_t x1, int32_t y0, int32_t y1)
{
    return runPass(bmp, x0, x1, y0, y1, 1);
}
