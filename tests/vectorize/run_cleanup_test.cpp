#include <gtest/gtest.h>

#include <random>

#include "shapecore/vectorize/run_cleanup.h"
#include "shapecore/vectorize/tracer.h"
#include "tests/vectorize/test_bitmaps.h"

TEST(RunCleanup, PatternCodes)
{
    struct Case {
        int mode;
        uint32_t window;
        int code;
    } cases[] = {
        {6, 0x66, 2}, {6, 0x99, 1}, {6, 0x50, 4}, {6, 0xA8, 3}, {6, 0x20, 11}, {6, 0x40, 9}, {6, 0x6F, 7},
        {6, 0x90, 6}, {6, 0xB0, 8}, {6, 0xD0, 10}, {6, 0x3F, 16}, {6, 0x00, 21}, {6, 0xFF, 20},
        {3, 0x66, 7}, {2, 0x50, 12}, {1, 0x90, 14}, {1, 0xE0, 20}, {0, 0x99, 18}, {0, 0x7F, 19},
        {6, 0x1A8, 3}, // only the low 8 bits are read
    };
    for (const Case& c : cases)
        EXPECT_EQ(geoTurnPatternCode(c.mode, c.window), c.code) << c.mode << " " << std::hex << c.window;

    // The window holds the turn bits of runs c .. c+7, oldest highest.
    const uint8_t bits[5] = {1, 0, 0, 1, 1};
    int32_t pos = 0;
    uint32_t window = 0;
    geoPushTurnBits(6, 4, &pos, bits, &window);
    EXPECT_EQ(pos, 2);
    EXPECT_EQ(window & 0xFF, 0x26u); // 1 0 0 1 1 0
}

namespace {
struct Cleaned {
    std::vector<uint8_t> d;
    std::vector<int32_t> l;
    int roughness = 0;
    GeoStatus status = 0;
    GeoXY start{};
};

Cleaned clean(std::vector<uint8_t> d, std::vector<int32_t> l, int S, int16_t flags, double tol, uint32_t kind = 2)
{
    Cleaned c;
    c.start = GeoXY{0, 0};
    c.status = geoCleanRuns(l.data(), S, flags, d.data(), static_cast<int32_t>(d.size()), kind, c.d, c.l,
                            &c.roughness, &c.start, tol);
    return c;
}

// Closes when walked from its start; returns the end point offset.
bool closes(const Cleaned& c)
{
    GeoXY p = c.start;
    geoAdvanceAlongRuns(static_cast<int32_t>(c.l.size()), static_cast<int32_t>(c.l.size()), &p, c.l.data(),
                        c.d.data());
    return p.x == c.start.x && p.y == c.start.y;
}
} // namespace

TEST(RunCleanup, RectangleKept)
{
    Cleaned c = clean({4, 6, 0, 2}, {10, 5, 10, 5}, 2, 0, 1.5);
    EXPECT_EQ(c.status, GEO_FIT_REJECTED);
    EXPECT_EQ(c.l.size(), 4u);
    EXPECT_TRUE(closes(c));
}

TEST(RunCleanup, BumpOnLongSideRemoved)
{
    // Down 10, right 40, up 10, left 15, a bump one pixel high and 5 long,
    // left 20. Level 1 gives class 1: one pass.
    Cleaned c = clean({6, 0, 2, 4, 2, 4, 6, 4}, {10, 40, 10, 15, 1, 5, 1, 20}, 1, 0, 1.5);
    EXPECT_EQ(c.status, 2);
    EXPECT_EQ(c.d, (std::vector<uint8_t>{4, 6, 0, 2}));
    EXPECT_EQ(c.l, (std::vector<int32_t>{40, 10, 40, 10}));
    // The output starts at the pass's start run: three runs on from the input start.
    EXPECT_EQ(c.start.x, 40);
    EXPECT_EQ(c.start.y, 0);
    EXPECT_TRUE(closes(c));

    // Class 3 runs a second pass that finds nothing: its status is the
    // result, and its start moved three runs further.
    Cleaned d = clean({6, 0, 2, 4, 2, 4, 6, 4}, {10, 40, 10, 15, 1, 5, 1, 20}, 2, 0, 1.5);
    EXPECT_EQ(d.status, GEO_FIT_REJECTED);
    EXPECT_EQ(d.l, (std::vector<int32_t>{10, 40, 10, 40}));
    EXPECT_EQ(d.start.x, 40);
    EXPECT_EQ(d.start.y, 10);
    EXPECT_TRUE(closes(d));
}

TEST(RunCleanup, LowToleranceWithFlagKeepsRuns)
{
    Cleaned c = clean({6, 0, 2, 4, 2, 4, 6, 4}, {10, 40, 10, 15, 1, 5, 1, 20}, 2, 0x04, 0.5);
    EXPECT_EQ(c.status, GEO_OK);
    EXPECT_EQ(c.roughness, 1);
    EXPECT_EQ(c.l.size(), 8u);
    EXPECT_EQ(c.start.x, 0);
}

TEST(RunCleanup, RoughnessClasses)
{
    struct Case {
        double tol;
        int S;
        int runLength; // all runs of a staircase ring this long
        int expected;
    } cases[] = {
        {4.0, 2, 5, 3},  // tolerance above 3
        {1.5, 3, 5, 3},  // sharp-corner level above 2
        {0.5, 2, 5, 1},  // tolerance below 1
        {1.5, 1, 5, 1},  // level below 2
        {1.5, 2, 1, 1},  // short runs: smooth
    };
    for (const Case& k : cases) {
        // A 4-run square of the given side.
        Cleaned c = clean({4, 6, 0, 2}, {k.runLength, k.runLength, k.runLength, k.runLength}, k.S, 0, k.tol);
        EXPECT_EQ(c.roughness, k.expected) << k.tol << " " << k.S << " " << k.runLength;
    }
}

TEST(RunCleanup, JitterBecomesOneRun)
{
    // Four alternating one-pixel steps between treads of 2 on a top side.
    Cleaned c = clean({6, 0, 2, 4, 2, 4, 6, 4, 2, 4, 6, 4}, {10, 46, 10, 20, 1, 2, 1, 2, 1, 2, 1, 20}, 1, 0, 1.5);
    EXPECT_EQ(c.status, 2);
    EXPECT_EQ(c.d, (std::vector<uint8_t>{4, 6, 0, 2}));
    EXPECT_EQ(c.l, (std::vector<int32_t>{46, 10, 46, 10}));
    EXPECT_TRUE(closes(c));
    // Longer steps than treads allow are no jitter.
    Cleaned d = clean({6, 0, 2, 4, 2, 4, 6, 4, 2, 4, 6, 4}, {10, 61, 10, 20, 1, 7, 1, 7, 1, 7, 1, 20}, 1, 0, 1.5);
    EXPECT_GT(d.l.size(), 4u);
    EXPECT_TRUE(closes(d));
}

TEST(RunCleanup, TracedOutlinesStillClose)
{
    // Runs of traced blobs: every pass only regroups runs, so each cleaned
    // outline closes with positive lengths, whatever the class and kind.
    std::mt19937 rng(11);
    for (int round = 0; round < 12; ++round) {
        std::vector<std::string> g(24, std::string(40, '.'));
        for (int k = 0; k < 6; ++k) {
            int cx = static_cast<int>(rng() % 40), cy = static_cast<int>(rng() % 24), r = 2 + static_cast<int>(rng() % 8);
            for (int y = 0; y < 24; ++y)
                for (int x = 0; x < 40; ++x)
                    if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r + static_cast<int>(rng() % 5))
                        g[static_cast<size_t>(y)][static_cast<size_t>(x)] = '#';
        }
        GeoBitmap* b = makeInkBitmap(g);
        ASSERT_EQ(geoTraceChainCodes(24, b, nullptr, 0, 40, 0), GEO_OK);
        for (int i = 0; i < geoTraceOutlineCount(); ++i) {
            const GeoOutline& o = geoTraceOutlines()[i];
            std::vector<uint8_t> d(static_cast<size_t>(o.chainLength));
            std::vector<int32_t> l(static_cast<size_t>(o.chainLength));
            int32_t n = geoChainDecode(o.chainLength, d.data(), o.chainOffset, l.data());
            d.resize(static_cast<size_t>(n));
            l.resize(static_cast<size_t>(n));
            for (int S : {1, 2, 3})
                for (double tol : {1.5, 2.5, 4.0}) {
                    Cleaned c = clean(d, l, S, 0, tol, o.kind);
                    ASSERT_FALSE(geoFailed(c.status));
                    EXPECT_TRUE(closes(c)) << round << " " << i << " " << S << " " << tol;
                    for (int32_t len : c.l)
                        EXPECT_GT(len, 0);
                }
        }
        geoTraceFreeChains();
        geoBitmapFree(b);
    }
}
