#include "shapecore/vectorize/tracer.h"

#include <cmath>
#include <cstring>
#include <new>

#include "shapecore/kernel/records.h"
#include "shapecore/vectorize/bitmap.h"
#include "shapecore/vectorize/fit_records.h"

namespace {

// End classes of a run.
constexpr uint32_t END_TOP = 1;         // no overlapping run above
constexpr uint32_t END_BOTTOM = 2;      // no overlapping run below
constexpr uint32_t END_GAP_CLOSES = 4;  // first run below is the previous run's last run below
constexpr uint32_t END_GAP_OPENS = 8;   // last run above is the next run's first run above
constexpr uint32_t END_NONE = 16;
constexpr uint32_t RUN_VISITED = 0x100;
constexpr uint32_t RUN_HOLE_START = 0x2000;
constexpr uint32_t RUN_RIGHT_PASSED = 0x4000; // an outline passed the right end
constexpr uint32_t RUN_ROW_LAST = 0x8000;     // the last run of its row

// One run as the outline walk reads it. The walk jumps between rows, so on
// a noisy image nearly every step reaches a run far from the last one: the
// record holds only what the walk needs (28 bytes), and the neighbours it
// steps to are kept as run indices, so that a step reads no other table.
struct GeoRun {
    int32_t xStart = 0; // first ink column
    int32_t xEnd = 0;   // first column after the run
    int32_t row = 0;
    uint32_t flags = 0;
    int32_t aboveLast = 0;  // last overlapping run in the row above (0: none)
    int32_t belowFirst = 0; // first overlapping run in the row below (0: none)
    int32_t mark = 0;       // enclosing-outline mark
};

struct TraceState {
    std::vector<int32_t> lineFirst, lineLast; // per row of the traced band: run indices (0: none)
    std::vector<GeoRun> runs;                 // record 0 unused
    // The other ends of the overlaps, needed only to classify the ends of
    // one row: per run of the row its first overlapping run above and last
    // one below (0: none), and the first ones above of the next row's runs.
    // Rows are linked and classified one after the other, so these hold a
    // row or two, never the whole image.
    std::vector<int32_t> aboveFirst, belowLast, nextAboveFirst;
    std::vector<int32_t> starts;              // run index per start entry
    std::vector<uint8_t> chains;
    std::vector<GeoOutline> outlines;
};

TraceState g_trace;

inline int32_t roundHalfAway(double v)
{
    return static_cast<int32_t>(v >= 0.0 ? v + 0.500000001 : v - 0.499999999);
}

// Index of the first bit at or after x (below end) equal to `want`, or end.
// The line is read 64 bits at a time, most significant bit first, so that
// uniform stretches and noisy ones alike take one step per word; the line
// buffer has eight readable bytes past its last byte.
inline int32_t scanBits(const uint8_t* line, int32_t x, int32_t end, bool want)
{
    while (x < end) {
        const int32_t base = x & ~7;
        uint64_t word = 0;
        std::memcpy(&word, line + (base >> 3), sizeof word);
        word = __builtin_bswap64(word);
        if (!want)
            word = ~word;
        word &= ~uint64_t{0} >> (x - base);
        if (word != 0) {
            const int32_t at = base + __builtin_clzll(word);
            return at < end ? at : end;
        }
        x = base + 64;
    }
    return end;
}

// Run-length encoder of the moves of one outline: equal moves in a row
// merge into one element; zero-length moves add nothing.
struct ChainWriter {
    std::vector<uint8_t>& out;
    uint8_t code = 0;
    int64_t count = 0;
    bool ok = true;

    void move(uint8_t c, int64_t n)
    {
        if (n == 0)
            return;
        if (count > 0 && c == code) {
            count += n;
            return;
        }
        flush();
        code = c;
        count = n;
    }
    void horizontal(int64_t dx) { move(dx > 0 ? GEO_CHAIN_RIGHT : GEO_CHAIN_LEFT, dx > 0 ? dx : -dx); }
    void flush()
    {
        if (count > 0) {
            if (count > GEO_CHAIN_MAX_REPEAT || !geoChainEncode(out, code, static_cast<int32_t>(count))) {
                if (ok)
                    geoDebugPrint(" Chain code repeat number is larger than 2^18 !!! ");
                ok = false;
            }
        }
        count = 0;
    }
};

// Set bits of every byte value (a table: without a population-count
// instruction in the target's baseline the builtin is a library call).
struct BitCounts {
    uint8_t n[256] = {};
    constexpr BitCounts()
    {
        for (int v = 0; v < 256; ++v)
            for (int b = v; b != 0; b >>= 1)
                n[v] = static_cast<uint8_t>(n[v] + (b & 1));
    }
    constexpr uint8_t operator[](unsigned v) const { return n[v]; }
};
constexpr BitCounts kBitCount;

bool extractRuns(const GeoBitmap* bmp, int32_t xStart, int32_t xEnd, int32_t yStart, int32_t yEnd)
{
    TraceState& t = g_trace;
    const int32_t rows = yEnd - yStart;
    t.lineFirst.assign(static_cast<size_t>(rows), 0);
    t.lineLast.assign(static_cast<size_t>(rows), 0);
    t.runs.clear();
    // Eight bytes beyond the row for the word reads of scanBits.
    std::vector<uint8_t> line(static_cast<size_t>(bmp->rowStride > 0 ? bmp->rowStride : 1) + 8);
    const int32_t height = bmp->bottom - bmp->top;
    // The run table is sized once from a count of the run starts in the
    // bytes that hold the columns (a bound: bits beside the columns in the
    // first and last byte may add a few). A noisy image has millions of
    // runs; growing the table step by step would copy it over and over.
    size_t bound = 1;
    if (xEnd > xStart) {
        const int32_t b0 = xStart >> 3, b1 = (xEnd - 1) >> 3;
        for (int32_t y = yStart; y < yEnd; ++y) {
            if (geoFailed(geoBitmapReadLine(line.data(), bmp, height - y - 1)))
                return false;
            unsigned before = 0; // the bit left of the byte
            for (int32_t b = b0; b <= b1;) {
                if (before == 0 && b + 8 <= b1 + 1) {
                    // Eight blank bytes after a blank bit start no run.
                    uint64_t word = 0;
                    std::memcpy(&word, line.data() + b, sizeof word);
                    if (word == 0) {
                        b += 8;
                        continue;
                    }
                }
                const unsigned bits = line[static_cast<size_t>(b)];
                bound += kBitCount[bits & ~((bits >> 1) | (before << 7)) & 0xFFu];
                before = bits & 1u;
                ++b;
            }
        }
    }
    t.runs.reserve(bound);
    t.runs.emplace_back();
    for (int32_t y = yStart; y < yEnd; ++y) {
        if (geoFailed(geoBitmapReadLine(line.data(), bmp, height - y - 1)))
            return false;
        int32_t x = xStart;
        while (x < xEnd) {
            int32_t s = scanBits(line.data(), x, xEnd, true);
            if (s >= xEnd)
                break;
            int32_t e = scanBits(line.data(), s, xEnd, false);
            GeoRun r;
            r.xStart = s;
            r.xEnd = e;
            r.row = y;
            t.runs.push_back(r);
            int32_t index = static_cast<int32_t>(t.runs.size() - 1);
            if (t.lineFirst[static_cast<size_t>(y - yStart)] == 0)
                t.lineFirst[static_cast<size_t>(y - yStart)] = index;
            t.lineLast[static_cast<size_t>(y - yStart)] = index;
            x = e;
        }
    }
    return true;
}

// Records for every run of two neighbouring rows its first and last
// overlapping run in the other row: the last run above and the first run
// below in the records, the last run below of the upper row's runs in
// belowLast and the first run above of the lower row's runs in aboveFirst
// (each indexed by the run's place in its row).
void linkRows(int32_t upperFirst, int32_t upperLast, int32_t lowerFirst, int32_t lowerLast, int32_t* belowLast,
              int32_t* aboveFirst)
{
    if (upperFirst == 0 || lowerFirst == 0)
        return;
    auto& runs = g_trace.runs;
    int32_t i = upperFirst, j = lowerFirst;
    while (i <= upperLast && j <= lowerLast) {
        GeoRun& a = runs[static_cast<size_t>(i)];
        GeoRun& b = runs[static_cast<size_t>(j)];
        if (a.xEnd >= b.xStart && b.xEnd >= a.xStart) {
            if (a.belowFirst == 0)
                a.belowFirst = j;
            belowLast[i - upperFirst] = j;
            if (aboveFirst[j - lowerFirst] == 0)
                aboveFirst[j - lowerFirst] = i;
            b.aboveLast = i;
        }
        if (a.xEnd < b.xEnd)
            ++i;
        else if (b.xEnd < a.xEnd)
            ++j;
        else {
            ++i;
            ++j;
        }
    }
}

// aboveFirst and belowLast are indexed by the run's place in the row.
void classifyRow(int32_t first, int32_t last, const int32_t* aboveFirst, const int32_t* belowLast)
{
    auto& runs = g_trace.runs;
    for (int32_t i = first; first != 0 && i <= last; ++i) {
        GeoRun& r = runs[static_cast<size_t>(i)];
        const bool hasPrev = i > first, hasNext = i < last;
        bool above = r.aboveLast != 0, below = r.belowFirst != 0;
        bool sharedBelow = below && hasPrev && belowLast[i - 1 - first] == r.belowFirst;
        bool sharedAbove = above && hasNext && aboveFirst[i + 1 - first] == r.aboveLast;
        uint32_t c;
        if (!above)
            c = !below ? END_TOP | END_BOTTOM : sharedBelow ? END_TOP | END_GAP_CLOSES : END_TOP;
        else if (!sharedAbove)
            c = !below ? END_BOTTOM : sharedBelow ? END_GAP_CLOSES : END_NONE;
        else
            c = !below ? END_GAP_OPENS | END_BOTTOM : sharedBelow ? END_GAP_OPENS | END_GAP_CLOSES : END_GAP_OPENS;
        r.flags = c | (hasNext ? 0u : RUN_ROW_LAST);
        if (c & (END_TOP | END_GAP_OPENS))
            g_trace.starts.push_back(i);
    }
}

// Walks one outline from the right end of run `s`. False on a repeat count
// out of range or a walk that does not close.
bool followOutline(int32_t s, int32_t number, bool outer, int32_t ownMark)
{
    TraceState& t = g_trace;
    auto& runs = t.runs;
    ChainWriter w{t.chains};
    auto passRight = [&](int32_t i) {
        GeoRun& r = runs[static_cast<size_t>(i)];
        r.flags |= RUN_RIGHT_PASSED;
        if ((r.flags & RUN_ROW_LAST) == 0) {
            GeoRun& n = runs[static_cast<size_t>(i + 1)];
            if (n.flags & END_TOP)
                n.mark = outer ? ownMark : number;
        }
    };
    auto passLeft = [&](int32_t i) {
        GeoRun& r = runs[static_cast<size_t>(i)];
        if (r.flags & END_GAP_OPENS)
            r.mark = outer ? number : ownMark;
    };
    passRight(s);
    int32_t cur = s;
    bool atRight = true;
    // Every run end is passed once per outline; more steps mean a broken walk.
    const size_t limit = 2 * runs.size() + 4;
    for (size_t step = 0; step < limit; ++step) {
        const GeoRun& r = runs[static_cast<size_t>(cur)];
        int32_t next;
        if (atRight) {
            // At (xEnd, row), having come up the run's right side.
            if (r.flags & END_TOP) {
                next = cur;
                atRight = false;
            } else if (r.flags & END_GAP_OPENS) {
                next = cur + 1;
                atRight = false;
            } else {
                next = r.aboveLast;
            }
            const GeoRun& n = runs[static_cast<size_t>(next)];
            if (atRight) {
                w.horizontal(static_cast<int64_t>(n.xEnd) - r.xEnd);
                w.move(GEO_CHAIN_UP, 1);
                if (next == s) {
                    w.flush();
                    return w.ok;
                }
                passRight(next);
            } else {
                w.horizontal(static_cast<int64_t>(n.xStart) - r.xEnd);
                passLeft(next);
            }
        } else {
            // At (xStart, row), going down the run's left side.
            w.move(GEO_CHAIN_DOWN, 1);
            if (r.flags & END_BOTTOM) {
                next = cur;
                atRight = true;
            } else if (r.flags & END_GAP_CLOSES) {
                next = cur - 1;
                atRight = true;
            } else {
                next = r.belowFirst;
            }
            const GeoRun& n = runs[static_cast<size_t>(next)];
            if (atRight) {
                w.horizontal(static_cast<int64_t>(n.xEnd) - r.xStart);
                w.move(GEO_CHAIN_UP, 1);
                if (next == s) {
                    w.flush();
                    return w.ok;
                }
                passRight(next);
            } else {
                w.horizontal(static_cast<int64_t>(n.xStart) - r.xStart);
                passLeft(next);
            }
        }
        cur = next;
        if (!w.ok)
            return false;
    }
    return false;
}

GeoStatus traceFailed()
{
    geoDebugPrint("Outline trace failed: status %d", -1);
    geoTraceFreeRuns();
    geoTraceFreeChains();
    return GEO_NOT_FOUND;
}

} // namespace

int geoRectToPixels(const GeoBitmap* bmp, double xMin, double yMin, double xMax, double yMax, int32_t* x0,
                    int32_t* x1, int32_t* y0, int32_t* y1)
{
    if (bmp == nullptr || bmp->scale == 0.0)
        return 0;
    const double g = static_cast<double>(bmp->resolution) / bmp->scale;
    int32_t a = roundHalfAway(g * (xMin - bmp->originX)) + bmp->left;
    if (a < bmp->left)
        a = bmp->left;
    if (a > bmp->right)
        return 0;
    int32_t b = roundHalfAway(g * (bmp->originY - yMax)) + bmp->top;
    if (b < bmp->top)
        b = bmp->top;
    if (b > bmp->bottom)
        return 0;
    int32_t c = roundHalfAway(g * (xMax - bmp->originX)) + bmp->left;
    if (c > bmp->right)
        c = bmp->right;
    if (c < bmp->left)
        return 0;
    int32_t d = roundHalfAway(g * (bmp->originY - yMin)) + bmp->top;
    if (d > bmp->bottom)
        d = bmp->bottom;
    if (d < bmp->top)
        return 0;
    *x0 = a;
    *y0 = b;
    *x1 = c;
    *y1 = d;
    return 1;
}

GeoStatus geoTraceChainCodes(int32_t yEnd, const GeoBitmap* bmp, const GeoFitParams* params, int32_t xStart,
                             int32_t xEnd, int32_t yStart)
{
    geoTraceFreeRuns();
    geoTraceFreeChains();
    if (bmp == nullptr || bmp->bitsPerPixel != 1)
        return traceFailed();
    const int32_t width = bmp->right - bmp->left, height = bmp->bottom - bmp->top;
    if (xStart < 0 || yStart < 0 || xEnd > width || yEnd > height || xStart > xEnd || yStart > yEnd)
        return traceFailed();
    try {
        TraceState& t = g_trace;
        if (!extractRuns(bmp, xStart, xEnd, yStart, yEnd))
            return traceFailed();
        const int32_t rows = yEnd - yStart;
        t.starts.reserve(200);
        // Row k is classified as soon as its links to row k+1 are made (its
        // links to row k-1 were made for row k-1). The start list comes out
        // in row order.
        auto runCount = [&](int32_t k) {
            const int32_t first = t.lineFirst[static_cast<size_t>(k)];
            return first == 0 ? size_t{1} : static_cast<size_t>(t.lineLast[static_cast<size_t>(k)] - first + 1);
        };
        t.aboveFirst.assign(rows > 0 ? runCount(0) : 1, 0);
        for (int32_t k = 0; k < rows; ++k) {
            const int32_t first = t.lineFirst[static_cast<size_t>(k)], last = t.lineLast[static_cast<size_t>(k)];
            t.belowLast.assign(runCount(k), 0);
            if (k + 1 < rows) {
                t.nextAboveFirst.assign(runCount(k + 1), 0);
                linkRows(first, last, t.lineFirst[static_cast<size_t>(k + 1)], t.lineLast[static_cast<size_t>(k + 1)],
                         t.belowLast.data(), t.nextAboveFirst.data());
            }
            classifyRow(first, last, t.aboveFirst.data(), t.belowLast.data());
            t.aboveFirst.swap(t.nextAboveFirst);
        }
        std::vector<int32_t>().swap(t.aboveFirst);
        std::vector<int32_t>().swap(t.belowLast);
        std::vector<int32_t>().swap(t.nextAboveFirst);

        // Outline mode: 0 drops outlines inside others, 1 drops holes, 3 keeps all.
        int mode = 3;
        if (params != nullptr) {
            if (params->flags & (GEO_FIT_OUTLINE_A | GEO_FIT_OUTLINE_C))
                mode = params->outlineSelection == 1 ? 0 : 3;
            else
                mode = (params->flags & GEO_FIT_OUTLINE_B) && params->secondSelection == 0 ? 1 : 3;
        }
        t.chains.reserve(4096);
        t.outlines.reserve(t.starts.size());
        int32_t begun = 0;
        for (int32_t run : t.starts) {
            GeoRun& r = t.runs[static_cast<size_t>(run)];
            if (r.flags & RUN_RIGHT_PASSED)
                continue;
            const bool outer = (r.flags & END_TOP) != 0;
            r.flags |= RUN_VISITED;
            if (!outer)
                r.flags |= RUN_HOLE_START;
            ++begun;
            GeoOutline o;
            o.startX = r.xEnd;
            o.startRow = r.row;
            o.kind = outer ? GEO_OUTLINE_OUTER : GEO_OUTLINE_HOLE;
            o.chainOffset = static_cast<int32_t>(t.chains.size());
            const int32_t ownMark = r.mark;
            if (!followOutline(run, begun, outer, ownMark))
                return traceFailed();
            bool drop = (mode == 1 && !outer) || (mode == 0 && ownMark != 0);
            if (drop) {
                t.chains.resize(static_cast<size_t>(o.chainOffset));
                continue;
            }
            o.chainLength = static_cast<int32_t>(t.chains.size()) - o.chainOffset;
            t.outlines.push_back(o);
        }
    } catch (const std::bad_alloc&) {
        return traceFailed();
    }
    geoTraceFreeRuns();
    return GEO_OK;
}

const uint8_t* geoTraceChainBuffer() { return g_trace.chains.data(); }
const GeoOutline* geoTraceOutlines() { return g_trace.outlines.data(); }
int32_t geoTraceOutlineCount() { return static_cast<int32_t>(g_trace.outlines.size()); }

bool geoChainEncode(std::vector<uint8_t>& out, uint8_t code, int32_t count)
{
    const uint8_t move = static_cast<uint8_t>((code & 6) << 4);
    if (count < 1 || count > GEO_CHAIN_MAX_REPEAT)
        return false;
    if (count <= 15) {
        out.push_back(static_cast<uint8_t>(move | count));
    } else if (count <= 255) {
        out.push_back(static_cast<uint8_t>(move | 0x80));
        out.push_back(static_cast<uint8_t>(count));
    } else if (count <= 65535) {
        out.push_back(static_cast<uint8_t>(move | 0x88));
        out.push_back(static_cast<uint8_t>(count & 0xFF));
        out.push_back(static_cast<uint8_t>(count >> 8));
    } else {
        out.push_back(static_cast<uint8_t>(move | 0x84 | ((count >> 16) & 3)));
        out.push_back(static_cast<uint8_t>(count & 0xFF));
        out.push_back(static_cast<uint8_t>((count >> 8) & 0xFF));
    }
    return true;
}

int32_t geoChainDecodeBytes(const uint8_t* bytes, int32_t byteCount, uint8_t* codes, int32_t* counts)
{
    int32_t n = 0;
    int32_t i = 0;
    while (i < byteCount) {
        const uint8_t b = bytes[i];
        int32_t count;
        if ((b & 0x80) == 0) {
            count = b & 0x0F;
            i += 1;
        } else if (b & 0x08) {
            if (i + 2 >= byteCount)
                break;
            count = bytes[i + 1] | (bytes[i + 2] << 8);
            i += 3;
        } else if (b & 0x04) {
            if (i + 2 >= byteCount)
                break;
            count = ((b & 3) << 16) | bytes[i + 1] | (bytes[i + 2] << 8);
            i += 3;
        } else {
            if (i + 1 >= byteCount)
                break;
            count = bytes[i + 1];
            i += 2;
        }
        codes[n] = static_cast<uint8_t>((b >> 4) & 6);
        counts[n] = count;
        ++n;
    }
    return n;
}

int32_t geoChainDecode(int32_t byteCount, uint8_t* codes, int32_t chainOffset, int32_t* counts)
{
    if (chainOffset < 0 || byteCount < 0
        || static_cast<size_t>(chainOffset) + static_cast<size_t>(byteCount) > g_trace.chains.size())
        return 0;
    return geoChainDecodeBytes(g_trace.chains.data() + chainOffset, byteCount, codes, counts);
}

void geoTraceFreeRuns()
{
    TraceState& t = g_trace;
    std::vector<int32_t>().swap(t.lineFirst);
    std::vector<int32_t>().swap(t.lineLast);
    std::vector<GeoRun>().swap(t.runs);
    std::vector<int32_t>().swap(t.aboveFirst);
    std::vector<int32_t>().swap(t.belowLast);
    std::vector<int32_t>().swap(t.nextAboveFirst);
    std::vector<int32_t>().swap(t.starts);
}

void geoTraceFreeChains()
{
    std::vector<uint8_t>().swap(g_trace.chains);
    std::vector<GeoOutline>().swap(g_trace.outlines);
}
