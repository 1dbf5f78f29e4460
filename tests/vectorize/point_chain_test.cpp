// The point chain of a run (lengths, directions, codes, angles, turns, mean
// length) and the sharp-corner pass, on small runs worked by hand and on a
// long ring.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "kernel/kernel_fixture.h"
#include "shapecore/kernel/movable_memory.h"
#include "shapecore/vectorize/point_chain.h"

namespace {

class PointChain : public KernelTest {
protected:
    void TearDown() override
    {
        geoMovableRefuseAfter(-1);
        geoPointChainFree(chain);
        KernelTest::TearDown();
    }
    GeoPointChain chain;

    template <class T>
    std::vector<T> read(HGLOBAL h)
    {
        GeoLocked<T> a(h);
        return std::vector<T>(a.get(), a.get() + chain.count);
    }
};

constexpr int kAll = GEO_CHAIN_LENGTHS | GEO_CHAIN_ANGLES | GEO_CHAIN_CODES | GEO_CHAIN_TURNS | GEO_CHAIN_DIRECTIONS;

} // namespace

TEST_F(PointChain, SquareInTheOrderOfTravel)
{
    const GeoXY square[] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    geoPointChainReset(chain, 4);
    ASSERT_EQ(geoComputePointChain(kAll, chain, square, 1), 1);
    EXPECT_EQ(read<double>(chain.lengths), (std::vector<double>{10, 10, 10, 10}));
    EXPECT_EQ(read<int16_t>(chain.codes), (std::vector<int16_t>{0, 2, 4, 6}));
    EXPECT_EQ(read<int16_t>(chain.turns), (std::vector<int16_t>{1, 1, 1, 1}));
    for (double a : read<double>(chain.angles))
        EXPECT_NEAR(a, M_PI / 2, 1e-12);
    const std::vector<GeoVector> d = read<GeoVector>(chain.directions);
    EXPECT_EQ(d[3].x, 0);
    EXPECT_EQ(d[3].y, -1);
    EXPECT_EQ(chain.meanLength, 10);

    // Clockwise, straight on, reversal; an open run's mean leaves out the
    // closing segment; a repeated point has length 0, direction 0, code 6.
    const GeoXY run[] = {{0, 0}, {4, 0}, {8, 0}, {8, -3}, {8, -3}, {5, -3}};
    geoPointChainReset(chain, 6);
    ASSERT_EQ(geoComputePointChain(kAll, chain, run, 0), 1);
    const std::vector<double> lengths = read<double>(chain.lengths);
    EXPECT_EQ(lengths[3], 0);
    EXPECT_EQ(read<int16_t>(chain.codes)[3], 6);
    EXPECT_EQ(read<GeoVector>(chain.directions)[3].x, 0);
    EXPECT_EQ(read<int16_t>(chain.turns)[1], GEO_TURN_STRAIGHT);
    EXPECT_NEAR(read<double>(chain.angles)[1], M_PI, 1e-12);
    EXPECT_EQ(read<int16_t>(chain.turns)[2], GEO_TURN_RIGHT);
    EXPECT_NEAR(chain.meanLength, (4 + 4 + 3 + 0 + 3) / 5.0, 1e-12);
    const GeoXY back[] = {{0, 0}, {5, 0}, {1, 0}};
    geoPointChainReset(chain, 3);
    ASSERT_EQ(geoComputePointChain(GEO_CHAIN_ANGLES, chain, back, 0), 1);
    EXPECT_EQ(read<double>(chain.angles)[1], 0); // full reversal
}

// The corner angles are remembered by cosine from one chain to the next:
// every angle must still be exactly the acos of its corner's cosine, for
// cosines met before, met again, and ones that take over a remembered slot.
TEST_F(PointChain, AnglesAreExactlyTheArcCosineOfEveryCorner)
{
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> step(-6, 6);
    std::uniform_real_distribution<double> jitter(-0.5, 0.5);
    for (int round = 0; round < 400; ++round) {
        // Grid steps (few distinct corners, met again and again) and, every
        // other round, jittered points (new cosines, filling the slots).
        std::vector<GeoXY> pts{{0, 0}};
        for (int i = 1; i < 60; ++i) {
            GeoXY q{pts.back().x + step(rng), pts.back().y + step(rng)};
            if (round % 2 == 1) {
                q.x += jitter(rng);
                q.y += jitter(rng);
            }
            pts.push_back(q);
        }
        const int32_t n = static_cast<int32_t>(pts.size());
        geoPointChainReset(chain, n);
        ASSERT_EQ(geoComputePointChain(kAll, chain, pts.data(), 1), 1);
        const std::vector<double> angles = read<double>(chain.angles);
        const std::vector<GeoVector> d = read<GeoVector>(chain.directions);
        for (int32_t i = 0; i < n; ++i) {
            const GeoVector in = d[(i + n - 1) % n], out = d[i];
            const double c = -(in.x * out.x + in.y * out.y);
            const double expected = c >= 1.0 ? 0.0 : (c <= -1.0 ? M_PI : std::acos(c));
            ASSERT_EQ(angles[i], expected) << "round " << round << " corner " << i;
        }
    }
}

TEST_F(PointChain, DirectionCodes)
{
    const struct {
        double dx, dy;
        int16_t code;
    } cases[] = {
        {1, 0.05, 0}, {1, 0.1, 1}, {0.05, 1, 2}, {-1, 1, 3}, {-1, -0.05, 4}, {-1, -1, 5},
        {0, -1, 6},   {1, -1, 7},  {0, 0, 6},    {0, 1, 2},  {1, 0, 0},      {-0.3, 1, 3},
    };
    for (const auto& c : cases)
        EXPECT_EQ(geoDirectionCode(c.dx, c.dy, GEO_AXIS_TANGENT), c.code) << c.dx << "," << c.dy;
    GeoVector v{3, 4};
    geoUnitize(v);
    EXPECT_NEAR(v.x, 0.6, 1e-15);
    GeoVector tiny{1e-9, 0};
    geoUnitize(tiny);
    EXPECT_EQ(tiny.x, 0);
}

TEST_F(PointChain, ReusesLengthsAndReportsRefusedMemory)
{
    const GeoXY pts[] = {{0, 0}, {3, 4}, {3, 0}};
    geoPointChainReset(chain, 3);
    ASSERT_EQ(geoComputePointChain(GEO_CHAIN_LENGTHS, chain, pts, 1), 1);
    {
        GeoLocked<double> l(chain.lengths);
        l[0] = 50; // a stored length is reused when lengths are not asked for
    }
    ASSERT_EQ(geoComputePointChain(GEO_CHAIN_CODES, chain, pts, 1), 1);
    EXPECT_NEAR(chain.meanLength, (50 + 4 + 3) / 3.0, 1e-12);
    // A growing count frees the arrays; refused memory gives 0.
    geoPointChainReset(chain, 5);
    EXPECT_EQ(chain.lengths, nullptr);
    geoMovableRefuseAfter(1);
    const GeoXY five[] = {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {0, 1}};
    EXPECT_EQ(geoComputePointChain(15, chain, five, 1), 0);
}

TEST_F(PointChain, SharpCornerRestoresACutCorner)
{
    // A square corner at (100, 0) cut off by one short diagonal.
    const std::vector<GeoXY> ring = {{0, 0}, {50, 0}, {99, 0}, {100, 1}, {100, 50}, {100, 100}, {0, 100}};
    struct Case {
        const char* name;
        int level;
        double tolerance;
        int wantMoved;
    };
    const Case cases[] = {
        {"level 4 restores the corner", 4, 1.0, 1},
        {"the corner lies beyond the distance limit", 4, 0.25, 0},
        {"level 1 with the same tolerance", 1, 1.0, 1},
    };
    for (const Case& c : cases) {
        std::vector<GeoXY> pts = ring;
        geoPointChainReset(chain, 7);
        ASSERT_EQ(geoComputePointChain(15, chain, pts.data(), 1), 1);
        int32_t count = 7;
        int moved = -1;
        ASSERT_EQ(geoSharpenCorners(c.level, chain, 0, 1, pts.data(), count, moved, c.tolerance, 0), GEO_OK);
        EXPECT_EQ(moved, c.wantMoved) << c.name;
        if (c.wantMoved) {
            ASSERT_EQ(count, 6) << c.name;
            EXPECT_EQ(pts[2].x, 100) << c.name;
            EXPECT_NEAR(pts[2].y, 0, 1e-12) << c.name;
            EXPECT_EQ(pts[3].x, 100);
            EXPECT_EQ(pts[3].y, 50);
        } else {
            EXPECT_EQ(count, 7) << c.name;
            EXPECT_EQ(pts[2].x, 99) << c.name;
        }
        geoPointChainFree(chain);
    }
    // Out of memory: -5 and the points as they were.
    std::vector<GeoXY> pts = ring;
    geoPointChainReset(chain, 7);
    ASSERT_EQ(geoComputePointChain(15, chain, pts.data(), 1), 1);
    geoMovableRefuseAfter(0);
    int32_t count = 7;
    int moved = 0;
    EXPECT_EQ(geoSharpenCorners(4, chain, 0, 1, pts.data(), count, moved, 1.0, 0), GEO_NO_MEMORY);
    EXPECT_EQ(count, 7);
    EXPECT_EQ(pts[2].x, 99);
}

TEST_F(PointChain, CornerThresholds)
{
    const struct {
        int level, roughness, flags;
        double distance, angle;
    } cases[] = {
        {4, 0, 0, 3.7, 2.705260341},  {3, 0, 0, 3.0, 2.617993878},       {2, 0, 0, 2.2, 2.443460953},
        {0, 0, 0, 1.5, 2.268928028},  {4, 1, 0, 2.9, 2.705260341},       {4, 2, 0, 3.3, 2.705260341},
        {4, 1, 0x20, 2.9 * 1.2, 2.705260341},
    };
    for (const auto& c : cases) {
        double d = 0, a = 0;
        geoCornerThresholds(c.level, 1.0, 1000.0, c.roughness, c.flags, d, a);
        EXPECT_NEAR(d, c.distance, 1e-12) << c.level << " " << c.roughness;
        EXPECT_EQ(a, c.angle);
    }
    double d = 0, a = 0;
    geoCornerThresholds(4, 10.0, 100.0, 0, 0, d, a); // the perimeter limits it
    EXPECT_NEAR(d, 7.0, 1e-12);
}

TEST_F(PointChain, LongRingsChainAndSharpen)
{
    // 100,000 points: a square of side 25,000 walked in unit steps, so that
    // counts and indices need 32 bits.
    std::vector<GeoXY> pts;
    for (int side = 0; side < 4; ++side)
        for (int i = 0; i < 25000; ++i) {
            const double t = i;
            const GeoXY p[4] = {{t, 0}, {25000, t}, {25000 - t, 25000}, {0, 25000 - t}};
            pts.push_back(p[side]);
        }
    int32_t n = static_cast<int32_t>(pts.size());
    geoPointChainReset(chain, n);
    ASSERT_EQ(geoComputePointChain(15, chain, pts.data(), 1), 1);
    EXPECT_EQ(chain.meanLength, 1);
    const std::vector<int16_t> codes = read<int16_t>(chain.codes);
    EXPECT_EQ(codes[24999], 0);
    EXPECT_EQ(codes[25000], 2);
    EXPECT_EQ(codes[99999], 6);
    EXPECT_NEAR(read<double>(chain.angles)[75000], M_PI / 2, 1e-12);
    geoPointChainFree(chain);

    // A ring of 100,000 points whose corner at (100, 0) is rounded over two
    // short segments between long sides; the rest of the ring is the top
    // side walked in tiny steps. Level 4 puts the corner back.
    pts = {{0, 0}, {50, 0}, {99, 0}, {99.7, 0.3}, {100, 1}, {100, 50}, {100, 100}};
    const int tiny = 100000 - 8;
    for (int i = 1; i <= tiny; ++i)
        pts.push_back({100 - 100.0 * i / (tiny + 1), 100});
    pts.push_back({0, 100});
    n = static_cast<int32_t>(pts.size());
    ASSERT_EQ(n, 100000);
    geoPointChainReset(chain, n);
    ASSERT_EQ(geoComputePointChain(15, chain, pts.data(), 1), 1);
    int32_t count = n;
    int moved = 0;
    ASSERT_EQ(geoSharpenCorners(4, chain, 0, 1, pts.data(), count, moved, 1.0, 0), GEO_OK);
    EXPECT_EQ(moved, 1);
    ASSERT_EQ(count, n - 2);
    EXPECT_EQ(pts[1].x, 50);
    EXPECT_NEAR(pts[2].x, 100, 1e-9);
    EXPECT_NEAR(pts[2].y, 0, 1e-9);
    EXPECT_EQ(pts[3].y, 50);
}
