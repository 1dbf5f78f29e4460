/*
 * Checks the chain-code tracer against byte strings written by hand and against areas and region
 * counts worked out separately from random text grids. Grids of '#' and '.' become bitmaps,
 * trace() runs the tracer and copies outlines and bytes out of its shared result state, and the
 * tests work on those copies. twiceArea() replays a chain as geometry while countRegions()
 * flood-fills the same grid, so the expected figures do not depend on the tracer. The remaining
 * tests cover the encoding of counts, refused input and the conversion of drawing rectangles to
 * pixel ranges.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "shapecore/vectorize/fit_records.h"
#include "shapecore/vectorize/tracer.h"
#include "tests/vectorize/test_bitmaps.h"

namespace {

// The two vectors run in parallel: bytes[i] is the chain of outlines[i]. The chainOffset in a
// copied outline refers to the tracer's own buffer, which is released before trace() returns, so
// read bytes instead of the offset.
struct Traced {
    std::vector<std::vector<uint8_t>> bytes;
    std::vector<GeoOutline> outlines;
};

// Traces columns x0 up to but not including x1 and rows y0 up to but not including y1; a negative
// x1 or y1 stands for the image's right or bottom edge. The tracer keeps its results in state
// shared between calls, hence the order: trace, copy out, release.
Traced trace(const std::vector<std::string>& rows, const GeoFitParams* params = nullptr, int x0 = 0, int x1 = -1,
             int y0 = 0, int y1 = -1)
{
    GeoBitmap* b = makeInkBitmap(rows);
    if (x1 < 0)
        x1 = b->right;
    if (y1 < 0)
        y1 = b->bottom;
    Traced t;
    // The end row is the first argument and the start row the last. A fatal ASSERT needs a
    // function returning void, so this is an EXPECT, and after a failure the loop still runs over
    // whatever count is reported.
    EXPECT_EQ(geoTraceChainCodes(y1, b, params, x0, x1, y0), GEO_OK);
    for (int i = 0; i < geoTraceOutlineCount(); ++i) {
        const GeoOutline& o = geoTraceOutlines()[i];
        t.outlines.push_back(o);
        const uint8_t* p = geoTraceChainBuffer() + o.chainOffset;
        t.bytes.emplace_back(p, p + o.chainLength);
    }
    geoTraceFreeChains();
    geoBitmapFree(b);
    return t;
}

// Walks an outline's chain; returns twice its signed area (x right, rows
// down: counter-clockwise on screen, i.e. ink on the left, is positive) and
// whether it closes.
int64_t twiceArea(const GeoOutline& o, const std::vector<uint8_t>& bytes, bool* closes)
{
    // A run takes at least one byte, so the byte count is an upper bound for the number of decoded
    // runs and both arrays are large enough.
    std::vector<uint8_t> codes(bytes.size());
    std::vector<int32_t> counts(bytes.size());
    int32_t n = geoChainDecodeBytes(bytes.data(), static_cast<int32_t>(bytes.size()), codes.data(), counts.data());
    int64_t x = o.startX, y = o.startRow, a = 0;
    for (int32_t i = 0; i < n; ++i) {
        int64_t nx = x, ny = y;
        switch (codes[static_cast<size_t>(i)]) {
        case GEO_CHAIN_RIGHT: nx += counts[static_cast<size_t>(i)]; break;
        case GEO_CHAIN_UP: ny -= counts[static_cast<size_t>(i)]; break;
        case GEO_CHAIN_LEFT: nx -= counts[static_cast<size_t>(i)]; break;
        default: ny += counts[static_cast<size_t>(i)]; break;
        }
        // Shoelace sum over the edges. A single pixel walked from (2,1) left, down, right and up
        // adds 1, 1, -2 and -2, so a ends at -2 and the function returns 2, twice one pixel. For a
        // closed chain the start point does not affect the result.
        a += x * ny - nx * y;
        x = nx;
        y = ny;
    }
    *closes = x == o.startX && y == o.startRow;
    return -a; // rows grow downward: flip the sign so that ink-on-the-left is positive
}

// Components of a grid: ink with 8-connectivity, or background regions not
// touching the border with 4-connectivity (holes).
int countRegions(const std::vector<std::string>& g, bool ink)
{
    // Needs at least one row, and rows of equal length, since the width is taken from the first.
    int h = static_cast<int>(g.size()), w = static_cast<int>(g[0].size());
    std::vector<int> seen(static_cast<size_t>(w * h), 0);
    int count = 0;
    for (int s = 0; s < w * h; ++s) {
        if (seen[static_cast<size_t>(s)] || (g[static_cast<size_t>(s / w)][static_cast<size_t>(s % w)] == '#') != ink)
            continue;
        // Flood fill with an explicit stack. Cells are marked when pushed, not when popped, so a
        // cell reached from several neighbours enters the stack once.
        std::vector<int> stack{s};
        seen[static_cast<size_t>(s)] = 1;
        bool border = false;
        while (!stack.empty()) {
            int p = stack.back();
            stack.pop_back();
            int px = p % w, py = p / w;
            if (px == 0 || py == 0 || px == w - 1 || py == h - 1)
                border = true;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    // Diagonal steps are for ink only. Two ink cells touching at a corner are one
                    // component, while the two background cells beside them stay apart; this
                    // matches the tracer's single outline in the corner touch case below.
                    if ((dx == 0 && dy == 0) || (!ink && dx != 0 && dy != 0))
                        continue;
                    int nx = px + dx, ny = py + dy;
                    if (nx < 0 || ny < 0 || nx >= w || ny >= h)
                        continue;
                    int q = ny * w + nx;
                    if (seen[static_cast<size_t>(q)] || (g[static_cast<size_t>(ny)][static_cast<size_t>(nx)] == '#') != ink)
                        continue;
                    seen[static_cast<size_t>(q)] = 1;
                    stack.push_back(q);
                }
        }
        if (ink || !border)
            ++count;
    }
    return count;
}

} // namespace

TEST(Tracer, ChainBytesOfSmallShapes)
{
    // In the one-byte codes the low bits hold the count, and 0x00, 0x20, 0x40 and 0x60 mean right,
    // up, left and down. The single pixel starts at its top right corner, x = 2, and goes left,
    // down, right, up. The ring's hole goes right, down, left, up, which again keeps the ink on
    // the left. The 300 run needs longer codes, where 0x2C 0x01 is 300 with the low byte first.
    struct Case {
        const char* name;
        std::vector<std::string> rows;
        std::vector<std::vector<uint8_t>> bytes;
        std::vector<uint32_t> kinds;
        int startX;
    } cases[] = {
        {"single pixel", {"...", ".#.", "..."}, {{0x41, 0x61, 0x01, 0x21}}, {GEO_OUTLINE_OUTER}, 2},
        {"ring", {"###", "#.#", "###"}, {{0x43, 0x63, 0x03, 0x23}, {0x01, 0x61, 0x41, 0x21}},
         {GEO_OUTLINE_OUTER, GEO_OUTLINE_HOLE}, 3},
        {"corner touch", {"#.", ".#"}, {{0x41, 0x61, 0x01, 0x61, 0x01, 0x21, 0x41, 0x21}}, {GEO_OUTLINE_OUTER}, 1},
        {"300 run", {std::string(300, '#')}, {{0xC8, 0x2C, 0x01, 0x61, 0x88, 0x2C, 0x01, 0x21}},
         {GEO_OUTLINE_OUTER}, 300},
        {"empty", {"....", "...."}, {}, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Traced t = trace(c.rows);
        // Fatal, because the loop below indexes the traced lists by the expected count.
        ASSERT_EQ(t.bytes.size(), c.bytes.size());
        for (size_t i = 0; i < c.bytes.size(); ++i) {
            EXPECT_EQ(t.bytes[i], c.bytes[i]);
            EXPECT_EQ(t.outlines[i].kind, c.kinds[i]);
        }
        if (!t.outlines.empty()) {
            EXPECT_EQ(t.outlines[0].startX, c.startX);
        }
    }
}

TEST(Tracer, OutlineModeDropsHoles)
{
    GeoFitParams p;
    p.flags = GEO_FIT_OUTLINE_B; // second selection 0: holes dropped
    Traced holesOff = trace({"###", "#.#", "###"}, &p);
    ASSERT_EQ(holesOff.outlines.size(), 1u);
    EXPECT_EQ(holesOff.outlines[0].kind, GEO_OUTLINE_OUTER);
    p.flags = GEO_FIT_OUTLINE_A; // the bridges' setting: all outlines
    EXPECT_EQ(trace({"###", "#.#", "###"}, &p).outlines.size(), 2u);
    // Outermost outlines only: the island in the hole and the hole go.
    p.outlineSelection = 1;
    // Unfiltered, this picture has three outlines: the outer edge, the hole and the island. The
    // island is ink and so an outer outline by kind, which means that dropping holes alone would
    // still leave two. flags keeps GEO_FIT_OUTLINE_A from above.
    Traced outer = trace({"#####", "#...#", "#.#.#", "#...#", "#####"}, &p);
    ASSERT_EQ(outer.outlines.size(), 1u);
    EXPECT_EQ(outer.outlines[0].kind, GEO_OUTLINE_OUTER);
}

TEST(Tracer, RandomImagesAreaAndTopology)
{
    // The fixed seed gives the same images on each run, so the round number in a failure is enough
    // to find the image again. Adding or removing a draw changes all the images after it.
    std::mt19937 rng(7);
    for (int round = 0; round < 40; ++round) {
        // Widths run from 3 to 39, heights from 2 to 21 and the density from 20 to 79 per cent.
        int w = 3 + static_cast<int>(rng() % 37), h = 2 + static_cast<int>(rng() % 20);
        int density = 20 + static_cast<int>(rng() % 60);
        std::vector<std::string> g(static_cast<size_t>(h), std::string(static_cast<size_t>(w), '.'));
        for (auto& row : g)
            for (auto& ch : row)
                ch = static_cast<int>(rng() % 100) < density ? '#' : '.';
        // A clipped window as well as the whole image.
        int cx0 = static_cast<int>(rng() % static_cast<unsigned>(w)), cy0 = static_cast<int>(rng() % static_cast<unsigned>(h));
        // The modulus is the number of columns from cx0 to the right edge, so cx1 lies between cx0
        // + 1 and w and the window is never empty. With w = 10 and cx0 = 9 the modulus is 1 and
        // cx1 is 10. Rows work alike.
        int cx1 = cx0 + 1 + static_cast<int>(rng() % static_cast<unsigned>(w - cx0));
        int cy1 = cy0 + 1 + static_cast<int>(rng() % static_cast<unsigned>(h - cy0));
        for (int clip = 0; clip < 2; ++clip) {
            int x0 = clip ? cx0 : 0, x1 = clip ? cx1 : w, y0 = clip ? cy0 : 0, y1 = clip ? cy1 : h;
            std::vector<std::string> window;
            for (int y = y0; y < y1; ++y)
                window.push_back(g[static_cast<size_t>(y)].substr(static_cast<size_t>(x0), static_cast<size_t>(x1 - x0)));
            int64_t ink = 0;
            for (auto& row : window)
                for (char ch : row)
                    ink += ch == '#';
            // Pad so that holes touching the window edge are not counted as enclosed.
            std::vector<std::string> padded{std::string(static_cast<size_t>(x1 - x0 + 2), '.')};
            for (auto& row : window)
                padded.push_back("." + row + ".");
            padded.push_back(padded[0]);

            // The bitmap holds the whole grid and only the bounds limit the trace, so ink outside
            // the window has to act as background. A ring cut through its hole then has no hole
            // outline, just as in the padded grid.
            Traced t = trace(g, nullptr, x0, x1, y0, y1);
            int64_t area = 0;
            int outers = 0, holes = 0;
            for (size_t i = 0; i < t.outlines.size(); ++i) {
                bool closes = false;
                int64_t a = twiceArea(t.outlines[i], t.bytes[i], &closes);
                EXPECT_TRUE(closes);
                if (t.outlines[i].kind == GEO_OUTLINE_OUTER) {
                    // Kind and direction have to agree: the ink lies on the left of both, which
                    // makes an outer outline positive and a hole negative.
                    EXPECT_GT(a, 0);
                    ++outers;
                } else {
                    EXPECT_LT(a, 0);
                    ++holes;
                }
                area += a;
            }
            // Holes subtract themselves, so the sum is the ink alone: a 3x3 ring gives 18 - 2 =
            // 16, twice its 8 pixels.
            EXPECT_EQ(area, 2 * ink) << "round " << round << " clip " << clip;
            EXPECT_EQ(outers, countRegions(padded, true));
            EXPECT_EQ(holes, countRegions(padded, false));
        }
    }
}

TEST(Tracer, WideRowsAreaAndTopology)
{
    // Rows read many pixels at a time: runs crossing word and byte
    // boundaries, long stretches of ink and of background, and windows
    // starting and ending anywhere in a word all give closed outlines of the
    // window's ink, with its components and holes.
    std::mt19937 rng(11);
    for (int round = 0; round < 24; ++round) {
        const int w = 60 + static_cast<int>(rng() % 180), h = 3 + static_cast<int>(rng() % 12);
        std::vector<std::string> g(static_cast<size_t>(h), std::string(static_cast<size_t>(w), '.'));
        for (auto& row : g) {
            // Stretches of one colour, some longer than a word, some a pixel.
            for (int x = 0; x < w;) {
                // Every third round uses stretches of 1 to 3 pixels, the others 1 to 90. The
                // colour is drawn afresh each time, so neighbouring stretches can match and join
                // into longer runs. len is at least 1, which keeps the outer loop moving, as it
                // has no increment of its own.
                const int len = round % 3 == 0 ? 1 + static_cast<int>(rng() % 3) : 1 + static_cast<int>(rng() % 90);
                const char ch = rng() % 2 ? '#' : '.';
                for (int k = 0; k < len && x < w; ++k, ++x)
                    row[static_cast<size_t>(x)] = ch;
            }
        }
        const int x0 = static_cast<int>(rng() % 70), x1 = w - static_cast<int>(rng() % 70);
        // x1 can land left of x0 or even below zero: width 60 less 69 is -9. Such rounds must be
        // skipped, because trace() would read a negative x1 as the right edge and the length given
        // to substr() would wrap.
        if (x1 <= x0)
            continue;
        SCOPED_TRACE(::testing::Message() << "round " << round << " width " << w << " columns " << x0 << ".." << x1);
        std::vector<std::string> padded{std::string(static_cast<size_t>(x1 - x0 + 2), '.')};
        int64_t ink = 0;
        for (auto& row : g) {
            const std::string part = row.substr(static_cast<size_t>(x0), static_cast<size_t>(x1 - x0));
            ink += std::count(part.begin(), part.end(), '#');
            padded.push_back("." + part + ".");
        }
        padded.push_back(padded[0]);
        Traced t = trace(g, nullptr, x0, x1, 0, h);
        int64_t area = 0;
        int outers = 0, holes = 0;
        for (size_t i = 0; i < t.outlines.size(); ++i) {
            bool closes = false;
            area += twiceArea(t.outlines[i], t.bytes[i], &closes);
            EXPECT_TRUE(closes);
            (t.outlines[i].kind == GEO_OUTLINE_OUTER ? outers : holes) += 1;
        }
        EXPECT_EQ(area, 2 * ink);
        EXPECT_EQ(outers, countRegions(padded, true));
        EXPECT_EQ(holes, countRegions(padded, false));
    }
}

TEST(Tracer, ChainCountsRoundTripAndLimit)
{
    // Values on both sides of the 4, 8 and 16 bit limits, then 262143, the largest 18-bit number
    // and the largest count accepted.
    const int32_t counts[] = {1, 15, 16, 255, 256, 65535, 65536, 200000, 262143};
    for (uint8_t code : {GEO_CHAIN_RIGHT, GEO_CHAIN_UP, GEO_CHAIN_LEFT, GEO_CHAIN_DOWN}) {
        std::vector<uint8_t> bytes;
        for (int32_t c : counts)
            ASSERT_TRUE(geoChainEncode(bytes, code, c));
        std::vector<uint8_t> codes(bytes.size());
        std::vector<int32_t> out(bytes.size());
        int32_t n = geoChainDecodeBytes(bytes.data(), static_cast<int32_t>(bytes.size()), codes.data(), out.data());
        // One run comes back for each count encoded: large counts are not split, and neighbouring
        // runs of the same direction are not merged. Fatal, since n bounds the reads from counts
        // below.
        ASSERT_EQ(n, 9);
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(codes[static_cast<size_t>(i)], code);
            EXPECT_EQ(out[static_cast<size_t>(i)], counts[i]);
        }
    }
    std::vector<uint8_t> bytes;
    // A refused count must leave the vector as it was. 262144 is one past the 18-bit limit, and a
    // run of 0 would not move. The exact byte comparison below relies on the vector still being
    // empty.
    EXPECT_FALSE(geoChainEncode(bytes, GEO_CHAIN_UP, 262144));
    EXPECT_FALSE(geoChainEncode(bytes, GEO_CHAIN_UP, 0));
    EXPECT_TRUE(bytes.empty());
    ASSERT_TRUE(geoChainEncode(bytes, GEO_CHAIN_DOWN, 70000));
    // 70000 is 0x11170: the low 16 bits follow as 0x70 0x11, and the leading byte carries the
    // direction and the remaining 1.
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0xE5, 0x70, 0x11}));
}

TEST(Tracer, RefusedInputFreesState)
{
    GeoBitmap* b = makeInkBitmap({"#."});
    // The image has a single row, so an end row of 2 is out of range. After the refusal the count
    // must read 0 without a call to geoTraceFreeChains().
    EXPECT_EQ(geoTraceChainCodes(2, b, nullptr, 0, 2, 0), GEO_NOT_FOUND); // rows beyond the image
    EXPECT_EQ(geoTraceOutlineCount(), 0);
    // The rows and columns passed next are valid for this image, so the changed depth alone causes
    // the refusal.
    b->bitsPerPixel = 8;
    EXPECT_EQ(geoTraceChainCodes(1, b, nullptr, 0, 2, 0), GEO_NOT_FOUND);
    geoBitmapFree(b);
}

TEST(Tracer, RectToPixels)
{
    // originY is the y of the top edge and y grows upward, so a row is (originY - y) * resolution:
    // y = 4 becomes row 10 and y = 1 row 40. That is why yMax decides y0 and yMin decides y1.
    GeoBitmap b;
    geoBitmapInit(&b);
    b.right = 40;
    b.bottom = 50;
    b.resolution = 10;
    b.originY = 5.0;
    struct Case {
        // In the rounding case 0.04 * 10 = 0.4 goes down to column 0 while 0.05 * 10 = 0.5 goes up
        // to 1, and yMin 0.96 gives 40.4, so row 40.
        double xMin, yMin, xMax, yMax;
        int ok;
        int32_t x0, x1, y0, y1;
    } cases[] = {
        {1, 1, 2, 4, 1, 10, 20, 10, 40},
        {-3, -3, 100, 100, 1, 0, 40, 0, 50},    // clamped to the image
        {0.04, 0.96, 0.05, 4.96, 1, 0, 1, 0, 40}, // rounding to the nearest pixel edge
        {5, 1, 6, 2, 0, 0, 0, 0, 0},            // right of the image
        {1, 6, 2, 7, 0, 0, 0, 0, 0},            // above the image
    };
    for (const Case& c : cases) {
        int32_t x0 = 0, x1 = 0, y0 = 0, y1 = 0;
        EXPECT_EQ(geoRectToPixels(&b, c.xMin, c.yMin, c.xMax, c.yMax, &x0, &x1, &y0, &y1), c.ok);
        // The outputs are not compared after a refusal; the zeros in those cases are only fillers.
        if (c.ok) {
            EXPECT_EQ(x0, c.x0);
            EXPECT_EQ(x1, c.x1);
            EXPECT_EQ(y0, c.y0);
            EXPECT_EQ(y1, c.y1);
        }
    }
}
