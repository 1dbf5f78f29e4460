/*
 * Exercises path records, the circular lists that link nodes, and the pools that supply small
 * records. Most path tests build a short path by hand, run one kernel routine on it and compare
 * codes, points, boxes and the returned status with values worked out beforehand. Tests on the
 * Records fixture run with the memory manager available and must free each path they make, because
 * the fixture counts blocks. The ring and pool tests use plain TEST and own their nodes and
 * records directly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <new>
#include <set>
#include <vector>

#include "kernel/kernel_fixture.h"
#include "shapecore/kernel/arc_convert.h"
#include "shapecore/kernel/math.h"
#include "shapecore/kernel/records.h"

namespace {

// The record stores y before x, so the arguments are swapped here: P(2, 3) becomes {3, 2}. Where a
// test writes GeoPathPoint directly, the first number is y.
GeoPathPoint P(double x, double y) { return GeoPathPoint{y, x}; }

// Builds a path from points and codes, with its boxes.
GeoPath* makePath(const std::vector<GeoPathPoint>& pts, const std::vector<GeoCode>& codes, int32_t segments)
{
    // The segment count is passed in rather than derived from the codes, so that tests can make
    // records whose count and codes disagree. The box arrays are allocated but not computed; a
    // test that reads them calls geoUpdateSegmentBoxes first. codes needs at least as many entries
    // as pts.
    GeoPath* path = nullptr;
    EXPECT_EQ(geoCreatePath(segments, &path, static_cast<int32_t>(pts.size())), GEO_OK);
    for (size_t i = 0; i < pts.size(); ++i) {
        path->points[i] = pts[i];
        path->codes[i] = codes[i];
    }
    return path;
}

// Line (0,0)-(1,0); Bezier (1,0) (2,1) (3,1) (4,0); clockwise half circle
// from (4,0) over (5,1) to (6,0) about (5,0).
GeoPath* lineBezierArc()
{
    // Neighbouring segments share their joint, so the points number 1 + 1 + 3 + 4 = 9. The entry
    // with code 6 is no point: its y holds the sweep and its x the start angle. From angle pi
    // about (5,0), a sweep of -pi passes (5,1) at pi/2 and ends at (6,0).
    return makePath({P(0, 0), P(1, 0), P(2, 1), P(3, 1), P(4, 0), P(5, 1), P(5, 0), GeoPathPoint{-GEO_PI, GEO_PI},
                     P(6, 0)},
                    {0, 1, 3, 3, 2, 4, 5, 6, 7}, 3);
}

// Closed square of side 1 made of four lines.
GeoPath* unitSquare()
{
    // The first corner is repeated at the end, since the closing line needs an end point of its
    // own: five points for four segments.
    return makePath({P(0, 0), P(1, 0), P(1, 1), P(0, 1), P(0, 0)}, {0, 1, 1, 1, 1}, 4);
}

class Records : public KernelTest {};

TEST_F(Records, CreateAndFree)
{
    // A marker address that is compared but not dereferenced. It shows that asking for no segments
    // and no points succeeds without writing the output pointer.
    GeoPath* path = reinterpret_cast<GeoPath*>(0x1234);
    EXPECT_EQ(geoCreatePath(0, &path, 0), GEO_OK);
    EXPECT_EQ(path, reinterpret_cast<GeoPath*>(0x1234)); // untouched

    path = nullptr;
    EXPECT_EQ(geoCreatePath(3, &path, 0), GEO_OK);
    ASSERT_NE(path, nullptr);
    EXPECT_NE(path->segmentMins, nullptr);
    EXPECT_NE(path->segmentMaxes, nullptr);
    // With no points asked for, the two point arrays stay null while the box arrays exist.
    EXPECT_EQ(path->points, nullptr);
    EXPECT_EQ(path->codes, nullptr);
    // The empty box is inverted, min above max, so taking the minimum and maximum with the first
    // real coordinate replaces both limits.
    EXPECT_EQ(path->boxMin.x, 4e8);
    EXPECT_EQ(path->boxMax.y, -4e8);
    EXPECT_EQ(geoFreePath(&path), GEO_OK);
    EXPECT_EQ(path, nullptr);
    // The first free set path to null, so this one shows that freeing a null path is accepted.
    EXPECT_EQ(geoFreePath(&path), GEO_OK);

    EXPECT_EQ(geoCreatePath(1, &path, 5), GEO_OK);
    // Codes take one byte each: five need 5 bytes, and the block is made 6. The spare byte must be
    // readable and 0, as the next check shows.
    EXPECT_EQ(geoMemBlockSize(path->codes), 6u); // rounded up to even
    EXPECT_EQ(path->codes[5], 0);
    geoFreePath(&path);

    EXPECT_EQ(geoCreatePath(-1, &path, 2), GEO_BAD_ARG);
    EXPECT_EQ(geoCreatePath(1, nullptr, 2), GEO_BAD_ARG);
}

TEST(RecordsWithoutMemory, CreationFailsCleanlyOutsideTheManagerWindow)
{
    // Being a plain TEST, this runs without the fixture's setup, so creation has no manager to
    // allocate from. The output must stay null, and the arguments are otherwise valid (kind 4 is a
    // known one), so that memory is the reason for the refusal.
    GeoPath* path = nullptr;
    EXPECT_EQ(geoCreatePath(1, &path, 2), GEO_NO_MEMORY);
    EXPECT_EQ(path, nullptr);
    EXPECT_EQ(geoCreateLinePath(P(0, 0), P(1, 1), &path), GEO_NO_MEMORY);
    EXPECT_EQ(geoCreatePointPath(&path, P(0, 0), 4, 0), GEO_NO_MEMORY);
}

TEST_F(Records, WalkSeparateAndJoin)
{
    GeoPath* path = lineBezierArc();
    std::vector<int32_t> starts;
    int32_t pos = 0;
    // The last point ends a segment and starts none, so the walk stops there. The same variable is
    // input and output: pos goes 0, 1 (line), 4 (Bezier), 8 (arc), which is pointCount - 1. If a
    // step fails, ASSERT leaves the test, so the loop cannot spin on an unchanged pos.
    while (pos < path->pointCount - 1) {
        starts.push_back(pos);
        GeoCode nc;
        ASSERT_EQ(geoNextSegmentStart(path, pos, pos, nc), GEO_OK);
    }
    EXPECT_EQ(starts, (std::vector<int32_t>{0, 1, 4}));
    EXPECT_EQ(pos, 8);

    int32_t last = 0;
    EXPECT_EQ(geoLastSegmentStart(path, last), GEO_OK);
    // An arc with its start point takes five entries, so the last start is 9 - 5 = 4.
    EXPECT_EQ(last, path->pointCount - 5);

    int32_t index;
    GeoCode nc;
    // Position 4 is both the end of the Bezier and the start of the arc. The segment that starts
    // there is reported, along with the code that follows the start. Position 2 is a control point
    // and starts nothing, hence GEO_NOT_FOUND below.
    EXPECT_EQ(geoSegmentIndexAt(path, 4, index, nc), GEO_OK);
    EXPECT_EQ(index, 2);
    EXPECT_EQ(nc, GEO_CODE_ARC_MID);
    EXPECT_EQ(geoSegmentIndexAt(path, 2, index, nc), GEO_NOT_FOUND);
    EXPECT_EQ(geoSegmentStart(path, 1, pos, nc), GEO_OK);
    EXPECT_EQ(pos, 1);
    EXPECT_EQ(nc, GEO_CODE_BEZIER_CONTROL);
    // Three segments have indexes 0 to 2, so 3 is the first one out of range.
    EXPECT_EQ(geoSegmentStart(path, 3, pos, nc), GEO_BAD_ARG);

    int flag = -1;
    EXPECT_EQ(geoIsSeparated(path, flag), GEO_OK);
    EXPECT_EQ(flag, 0);

    GeoPath* original = nullptr;
    // Both conversions change path itself, so a copy is kept to compare the round trip with.
    ASSERT_EQ(geoCopyPath(path, &original), GEO_OK);
    ASSERT_EQ(geoSeparateSegments(&path), GEO_OK);
    // Each of the two inner joints is stored twice: 9 + 2 = 11. Every segment then has a start of
    // its own, coded 8 for a line, 9 for a Bezier and 10 for an arc in place of the single 0.
    ASSERT_EQ(path->pointCount, 11);
    const GeoCode separated[] = {8, 1, 9, 3, 3, 2, 10, 4, 5, 6, 7};
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(path->codes[i], separated[i]) << i;
    EXPECT_EQ(path->points[2].x, 1.0); // the copied joint
    EXPECT_EQ(path->points[6].x, 4.0);
    EXPECT_EQ(geoIsSeparated(path, flag), GEO_OK);
    EXPECT_EQ(flag, 1);

    // Walking the separated form visits the own starts.
    starts.clear();
    pos = 0;
    // The end of a segment and the start of the next are now separate entries, so a step is one
    // longer than in joint form: 0, then 2, then 6.
    while (pos < path->pointCount - 1) {
        starts.push_back(pos);
        ASSERT_EQ(geoNextSegmentStart(path, pos, pos, nc), GEO_OK);
    }
    EXPECT_EQ(starts, (std::vector<int32_t>{0, 2, 6}));

    ASSERT_EQ(geoJoinSegments(&path), GEO_OK);
    // Joining drops the copied joints again. Coordinates are compared exactly, as the round trip
    // has to bring back the same numbers.
    ASSERT_EQ(path->pointCount, original->pointCount);
    for (int i = 0; i < path->pointCount; ++i) {
        EXPECT_EQ(path->codes[i], original->codes[i]) << i;
        EXPECT_EQ(path->points[i].x, original->points[i].x) << i;
        EXPECT_EQ(path->points[i].y, original->points[i].y) << i;
    }
    EXPECT_EQ(geoJoinSegments(&path), GEO_OK); // already joint: unchanged
    EXPECT_EQ(path->pointCount, 9);
    geoFreePath(&path);
    geoFreePath(&original);
}

TEST_F(Records, SeparatingRefusesWhatItCannotRepresent)
{
    // Two subpaths (a 0 after an end code) exist only in joint form.
    GeoPath* path = makePath({P(0, 0), P(1, 0), P(5, 5), P(6, 5)}, {0, 1, 0, 1}, 2);
    EXPECT_EQ(geoSeparateSegments(&path), GEO_BAD_CODE);
    // A refusal leaves the path as it was, still with its four points.
    EXPECT_EQ(path->pointCount, 4);
    geoFreePath(&path);
    // A segment count that disagrees with the codes is refused before any
    // array is sized.
    path = makePath({P(0, 0), P(1, 0), P(2, 0)}, {0, 1, 1}, 5);
    EXPECT_EQ(geoSeparateSegments(&path), GEO_BAD_CODE);
    geoFreePath(&path);
}

TEST_F(Records, SegmentBoxes)
{
    GeoPath* path = lineBezierArc();
    ASSERT_EQ(geoUpdateSegmentBoxes(path), GEO_OK);
    EXPECT_EQ(path->segmentMins[0].x, 0);
    EXPECT_EQ(path->segmentMaxes[0].x, 1);
    EXPECT_EQ(path->segmentMins[1].x, 1);
    EXPECT_EQ(path->segmentMaxes[1].x, 4);
    EXPECT_EQ(path->segmentMins[1].y, 0);
    // The control heights are 0, 1, 1, 0, so at the middle of the curve y = (0 + 3 + 3 + 0) / 8 =
    // 0.75.
    EXPECT_DOUBLE_EQ(path->segmentMaxes[1].y, 0.75); // the curve's top, not its control points
    EXPECT_DOUBLE_EQ(path->segmentMins[2].x, 4);
    EXPECT_DOUBLE_EQ(path->segmentMaxes[2].x, 6);
    // Angles at multiples of pi leave a rounding residue near 1e-16. EXPECT_DOUBLE_EQ allows a few
    // units in the last place, which is next to nothing around 0, so an absolute tolerance is used
    // here.
    EXPECT_NEAR(path->segmentMins[2].y, 0, 1e-15);
    EXPECT_DOUBLE_EQ(path->segmentMaxes[2].y, 1);
    EXPECT_EQ(path->boxMin.x, 0);
    EXPECT_NEAR(path->boxMin.y, 0, 1e-15);
    EXPECT_DOUBLE_EQ(path->boxMax.x, 6);
    EXPECT_DOUBLE_EQ(path->boxMax.y, 1);
    geoFreePath(&path);
}

TEST_F(Records, InconsistentCodesAreRefusedNotWalked)
{
    struct Case {
        std::vector<GeoCode> codes;
        int32_t segments;
    };
    const Case cases[] = {
        {{0, 1, 5, 1}, 2},   // a centre after a line end: forbidden pair
        {{0, 3, 3}, 1},      // a Bezier cut short by the end of the path
        {{0, 1, 1, 1}, 2},   // more segments than the record has boxes for
        {{0, 1, -3, 1}, 2},  // a negative code
        {{0, 1, 1, 42}, 3},  // a code beyond the table
    };
    for (const Case& c : cases) {
        // All points coincide because only the codes matter for these cases.
        std::vector<GeoPathPoint> pts(c.codes.size(), P(1, 1));
        GeoPath* path = makePath(pts, c.codes, c.segments);
        EXPECT_EQ(geoUpdateSegmentBoxes(path), GEO_BAD_CODE);
        int32_t count = 0;
        // The results of this call and the next are deliberately not compared: the point is that
        // both return on malformed codes instead of running past the arrays.
        geoCountSegmentsBetween(0, static_cast<int32_t>(c.codes.size()) - 1, path, 0, count);
        GeoStatus st;
        geoIsPathDegenerate(path, st);
        geoFreePath(&path);
    }
    GeoPath* path = makePath({P(0, 0), P(1, 0)}, {0, 5}, 1);
    int32_t last;
    // The last code has to end a segment, and 5, an arc centre, does not.
    EXPECT_EQ(geoLastSegmentStart(path, last), GEO_BAD_CODE);
    geoFreePath(&path);
    path = makePath({P(0, 0), P(1, 0)}, {0, 2}, 1); // a Bezier end with no room for its controls
    // A Bezier starts three entries before its end: 1 - 3 = -2 would lie before the first point,
    // so the routine must refuse and not return that position.
    EXPECT_EQ(geoLastSegmentStart(path, last), GEO_BAD_CODE);
    geoFreePath(&path);
}

TEST_F(Records, CountSegmentsBetween)
{
    GeoPath* path = unitSquare();
    int32_t count = -1;
    // Both ends are counted, so 1 to 3 gives three segments and 2 to 2 gives one.
    EXPECT_EQ(geoCountSegmentsBetween(1, 3, path, 1, count), GEO_OK);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(geoCountSegmentsBetween(2, 2, path, 1, count), GEO_OK);
    EXPECT_EQ(count, 1);
    // With 1 as the fourth argument a range running backwards is refused and the count set to 0.
    // With 0, as below, the same range goes on past the end of the path to its start.
    EXPECT_EQ(geoCountSegmentsBetween(3, 1, path, 1, count), GEO_BAD_ARG);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(geoCountSegmentsBetween(3, 1, path, 0, count), GEO_OK);
    EXPECT_EQ(count, 3); // starts 3 | 0, 1
    geoFreePath(&path);
}

TEST_F(Records, PointPathsAndLinePaths)
{
    // Kinds 2 and 3 both ask for a Bezier, and 4 and 7 both for an arc. The separated flag decides
    // whether the first code is 0 or the segment's own start code.
    struct Case {
        int kind;
        int separated;
        std::vector<GeoCode> codes;
    };
    const Case cases[] = {
        {1, 0, {0, 1}}, {2, 0, {0, 3, 3, 2}}, {3, 1, {9, 3, 3, 2}}, {4, 0, {0, 4, 5, 6, 7}}, {7, 1, {10, 4, 5, 6, 7}},
    };
    for (const Case& c : cases) {
        GeoPath* path = nullptr;
        ASSERT_EQ(geoCreatePointPath(&path, P(2, 3), c.kind, c.separated), GEO_OK);
        ASSERT_EQ(path->pointCount, static_cast<int32_t>(c.codes.size()));
        for (size_t i = 0; i < c.codes.size(); ++i)
            EXPECT_EQ(path->codes[i], c.codes[i]);
        // Creation fills the box itself, with no call to geoUpdateSegmentBoxes, and it collapses
        // to the one point.
        EXPECT_EQ(path->boxMin.x, 2);
        EXPECT_EQ(path->boxMax.y, 3);
        if (c.kind >= 4) {
            EXPECT_EQ(path->points[3].x, 0.0); // angle pair, not a point
            EXPECT_EQ(path->points[2].x, 2.0);
        }
        geoFreePath(&path);
    }
    GeoPath* path = nullptr;
    // Although 5 occurs as a code inside an arc, it is not accepted as a kind.
    EXPECT_EQ(geoCreatePointPath(&path, P(0, 0), 5, 0), GEO_UNKNOWN_KIND);
    EXPECT_EQ(path, nullptr);

    // The line runs towards smaller x but larger y, so its box cannot take one end as the minimum:
    // the corners are (1,-1) and (3,2).
    ASSERT_EQ(geoCreateLinePath(P(3, -1), P(1, 2), &path), GEO_OK);
    EXPECT_EQ(path->segmentMins[0].x, 1);
    EXPECT_EQ(path->segmentMins[0].y, -1);
    EXPECT_EQ(path->boxMax.x, 3);
    EXPECT_EQ(path->boxMax.y, 2);
    geoFreePath(&path);
}

TEST_F(Records, ResizePath)
{
    GeoPath* path = nullptr;
    ASSERT_EQ(geoCreatePath(1, &path, 2), GEO_OK);
    path->codes[1] = 1;
    // GEO_KEEP_COUNT leaves one pair of arrays alone: here the boxes, in the next resize the
    // points and codes. The seven codes get a block rounded up to 8 bytes.
    ASSERT_EQ(geoResizePath(7, path, GEO_KEEP_COUNT), GEO_OK);
    EXPECT_EQ(geoMemBlockSize(path->codes), 8u);
    EXPECT_EQ(geoMemBlockSize(path->points), 7 * sizeof(GeoPathPoint));
    EXPECT_EQ(path->codes[1], 1);
    EXPECT_EQ(path->codes[6], 0); // grown part reads 0
    ASSERT_EQ(geoResizePath(GEO_KEEP_COUNT, path, 4), GEO_OK);
    EXPECT_EQ(geoMemBlockSize(path->segmentMins), 4 * sizeof(GeoPathPoint));
    // The test sets the counts itself, to match the arrays, which now hold 7 points and 4 boxes.
    path->pointCount = 7;
    path->segmentCount = 4;
    geoFreePath(&path);
}

// A path whose arrays share one block behaves as one with four blocks under
// every routine that frees, replaces or resizes its arrays: each operation
// runs on both forms and must give the same contents, and nothing may leak
// (the fixture counts the blocks), also when memory runs out on the way.
TEST_F(Records, OneBlockPathsBehaveAsFourBlockPaths)
{
    GeoPath* model = lineBezierArc();
    ASSERT_EQ(geoUpdateSegmentBoxes(model), GEO_OK);
    // Counted after the model is built, so the difference below belongs to the probe alone: its
    // record and four arrays together take one block.
    const int32_t before = geoMemBlocksInUse();
    GeoPath* probe = nullptr;
    ASSERT_EQ(geoCreatePathOneBlock(model->segmentCount, &probe, model->pointCount), GEO_OK);
    EXPECT_EQ(geoMemBlocksInUse() - before, 1);
    EXPECT_EQ(probe->codes[model->pointCount], 0); // the even rounding of the codes reads 0
    geoFreePath(&probe);
    EXPECT_EQ(geoMemBlocksInUse(), before);

    // Copies the boxes as well as the points and codes, because the cases below compare boxes
    // between the two forms. It returns a value, so it has to use EXPECT, as ASSERT needs a void
    // function.
    auto oneBlockCopy = [&]() {
        GeoPath* p = nullptr;
        EXPECT_EQ(geoCreatePathOneBlock(model->segmentCount, &p, model->pointCount), GEO_OK);
        std::copy(model->points, model->points + model->pointCount, p->points);
        std::copy(model->codes, model->codes + model->pointCount, p->codes);
        std::copy(model->segmentMins, model->segmentMins + model->segmentCount, p->segmentMins);
        std::copy(model->segmentMaxes, model->segmentMaxes + model->segmentCount, p->segmentMaxes);
        p->boxMin = model->boxMin;
        p->boxMax = model->boxMax;
        return p;
    };
    // One line segment in separated form: it starts with code 8 on (6,0), the model's last point,
    // and ends at (7,2).
    const GeoPathPoint extra[] = {P(6, 0), P(7, 2)};
    const GeoCode extraCodes[] = {8, 1};
    const GeoPathPoint extraMin[] = {P(6, 0)}, extraMax[] = {P(7, 2)};
    struct Case {
        const char* name;
        // A plain function pointer, which lambdas without captures convert to. That is why the
        // extra segment reaches them as parameters.
        GeoStatus (*run)(GeoPath*&, const GeoPathPoint*, const GeoCode*, const GeoPathPoint*, const GeoPathPoint*);
    };
    const Case cases[] = {
        {"grow points",
         [](GeoPath*& p, const GeoPathPoint*, const GeoCode*, const GeoPathPoint*, const GeoPathPoint*) {
             const GeoStatus st = geoResizePath(12, p, GEO_KEEP_COUNT);
             // Raising the count to 12 makes the comparison below cover the three grown entries as
             // well as the nine old ones.
             p->pointCount = 12;
             return st;
         }},
        {"shrink boxes",
         [](GeoPath*& p, const GeoPathPoint*, const GeoCode*, const GeoPathPoint*, const GeoPathPoint*) {
             const GeoStatus st = geoResizePath(GEO_KEEP_COUNT, p, 2);
             p->segmentCount = 2;
             return st;
         }},
        {"separate", [](GeoPath*& p, const GeoPathPoint*, const GeoCode*, const GeoPathPoint*,
                        const GeoPathPoint*) { return geoSeparateSegments(&p); }},
        {"separate and join",
         [](GeoPath*& p, const GeoPathPoint*, const GeoCode*, const GeoPathPoint*, const GeoPathPoint*) {
             const GeoStatus st = geoSeparateSegments(&p);
             return geoFailed(st) ? st : geoJoinSegments(&p);
         }},
        {"append a segment",
         [](GeoPath*& p, const GeoPathPoint* pts, const GeoCode* codes, const GeoPathPoint* mins,
            const GeoPathPoint* maxes) {
             // The capacities equal the counts, leaving no spare room, so the append has to
             // allocate. The out-of-memory run below depends on that.
             int32_t capacity = p->pointCount, boxCapacity = p->segmentCount;
             return geoAppendSegments(p, capacity, 2, 1, pts, codes, mins, maxes, boxCapacity);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GeoPath* plain = nullptr;
        ASSERT_EQ(geoCopyPath(model, &plain), GEO_OK);
        GeoPath* shared = oneBlockCopy();
        ASSERT_EQ(c.run(plain, extra, extraCodes, extraMin, extraMax), GEO_OK);
        ASSERT_EQ(c.run(shared, extra, extraCodes, extraMin, extraMax), GEO_OK);
        // Each of these operations must end with the arrays in blocks of their own and the flag
        // cleared, since the flag tells whether an array can be freed or resized by itself. The
        // block sizes asked for further down also need separate blocks.
        EXPECT_EQ(shared->blockLayout & GEO_PATH_ARRAYS_SHARED, 0);
        ASSERT_EQ(shared->pointCount, plain->pointCount);
        ASSERT_EQ(shared->segmentCount, plain->segmentCount);
        for (int32_t i = 0; i < plain->pointCount; ++i) {
            EXPECT_EQ(shared->codes[i], plain->codes[i]) << i;
            EXPECT_EQ(shared->points[i].x, plain->points[i].x) << i;
            EXPECT_EQ(shared->points[i].y, plain->points[i].y) << i;
        }
        for (int32_t k = 0; k < plain->segmentCount; ++k) {
            EXPECT_EQ(shared->segmentMins[k].x, plain->segmentMins[k].x) << k;
            EXPECT_EQ(shared->segmentMaxes[k].y, plain->segmentMaxes[k].y) << k;
        }
        EXPECT_EQ(geoMemBlockSize(shared->points), geoMemBlockSize(plain->points));
        EXPECT_EQ(geoMemBlockSize(shared->codes), geoMemBlockSize(plain->codes));
        EXPECT_EQ(geoMemBlockSize(shared->segmentMins), geoMemBlockSize(plain->segmentMins));
        geoFreePath(&plain);
        geoFreePath(&shared);

        // Out of memory: the routine fails cleanly and the path can still
        // be freed without leaving a block behind.
        shared = oneBlockCopy();
        // From here the next allocation fails, so the copy has to be made before this line. The -1
        // below switches the failure off again before the next case allocates.
        geoMemFailAfter(0);
        EXPECT_EQ(c.run(shared, extra, extraCodes, extraMin, extraMax), GEO_NO_MEMORY);
        geoMemFailAfter(-1);
        geoFreePath(&shared);
    }
    geoFreePath(&model);
}

TEST_F(Records, DegenerateTest)
{
    struct Case {
        std::vector<GeoPathPoint> pts;
        std::vector<GeoCode> codes;
        int expected;
    };
    // By the sum noted at the last case, an arc bulging 5e-7 gives 2 x 2.5e-13 = 5e-13 and counts
    // as degenerate, while 6e-7 gives 7.2e-13 and does not. The fourth case has coinciding ends,
    // so comparing the ends alone would be wrong.
    const Case cases[] = {
        {{P(0, 0), P(1e-7, 0)}, {0, 1}, 1},
        {{P(0, 0), P(1e-6, 0)}, {0, 1}, 0},
        {{P(0, 0), P(1e-7, 0), P(0, 1e-7), P(1e-7, 1e-7)}, {0, 3, 3, 2}, 1},
        {{P(0, 0), P(0, 0), P(1e-5, 0), P(0, 0)}, {0, 3, 3, 2}, 0}, // a far control point
        {{P(0, 0), P(5e-7, 0), P(0, 0), GeoPathPoint{0, 0}, P(0, 0)}, {0, 4, 5, 6, 7}, 1},
        {{P(0, 0), P(6e-7, 0), P(0, 0), GeoPathPoint{0, 0}, P(0, 0)}, {0, 4, 5, 6, 7}, 0}, // 2 x 3.6e-13
    };
    for (const Case& c : cases) {
        GeoPath* path = makePath(c.pts, c.codes, 1);
        GeoStatus st = 0;
        EXPECT_EQ(geoIsPathDegenerate(path, st), c.expected);
        EXPECT_EQ(st, GEO_OK);
        geoFreePath(&path);
    }
    GeoStatus st = 0;
    // A null path also answers 0, the same as a path with real extent; the status is what tells
    // the two apart.
    EXPECT_EQ(geoIsPathDegenerate(nullptr, st), 0);
    EXPECT_EQ(st, GEO_BAD_ARG);
}

TEST_F(Records, LengthsAndPlaces)
{
    GeoPath* square = unitSquare();
    double len = -1;
    // Runs from the middle of the last side through the closing corner to the middle of the first:
    // 0.5 + 0.5 = 1. The next call stays in order: 0.75 + 1 + 0.5 = 2.25.
    EXPECT_EQ(geoPathLengthBetween(3, 0, len, 0.5, 0.5, square), GEO_OK);
    EXPECT_DOUBLE_EQ(len, 1.0);
    EXPECT_EQ(geoPathLengthBetween(0, 2, len, 0.25, 0.5, square), GEO_OK);
    EXPECT_DOUBLE_EQ(len, 2.25);
    // The end of side 0 is the start of side 1, so nothing lies between them.
    EXPECT_EQ(geoPathLengthBetween(0, 1, len, 1.0, 0.0, square), GEO_OK); // same point
    EXPECT_EQ(len, 0.0);
    EXPECT_EQ(geoPathLengthBetween(0, 7, len, 0.0, 0.0, square), GEO_BAD_ARG);
    EXPECT_EQ(geoPathLengthBetween(0, 1, len, 0, 0, nullptr), GEO_OK);

    // End of the last segment of a closed path = start of the first.
    EXPECT_EQ(geoSamePathPlace(3, 1.0, 0, 0.0, 0.0001, square), 1);
    EXPECT_EQ(geoSamePathPlace(0, 0.0, 3, 1.0, 0.0001, square), 1);
    // The places differ by 0.00005 on a side of length 1, within the tolerance of 0.0001.
    EXPECT_EQ(geoSamePathPlace(1, 0.5, 1, 0.50005, 0.0001, square), 1);
    // Side 1 ends at (1,1) and side 3 starts at (0,1), with the whole of side 2 in between.
    EXPECT_EQ(geoSamePathPlace(1, 1.0, 3, 0.0, 0.0001, square), 0);
    geoFreePath(&square);

    GeoPath* path = lineBezierArc();
    double arc = 0;
    // A half circle of radius 1 has length pi. The code to pass is the one right after the
    // segment's start; the arc's centre code is refused below.
    EXPECT_EQ(geoSegmentLength(GEO_CODE_ARC_MID, path->points + 4, arc), GEO_OK);
    EXPECT_DOUBLE_EQ(arc, GEO_PI);
    EXPECT_EQ(geoSegmentLength(GEO_CODE_ARC_CENTRE, path->points + 4, arc), GEO_BAD_CODE);
    // The range is given as start positions, not segment indexes: 4 is where the arc starts,
    // though it is the third segment. On the square the two numberings agree, since each line
    // advances by one point.
    EXPECT_EQ(geoPathLengthBetween(0, 4, len, 0.0, 1.0, path), GEO_OK);
    double bez = 0;
    geoBezierLengthEstimate(path->points + 1, bez);
    EXPECT_DOUBLE_EQ(len, 1.0 + bez + GEO_PI);
    geoFreePath(&path);
}

TEST_F(Records, BezierLengthEstimateWeights)
{
    // Controls on one side of the chord: weight 0.42.
    const GeoPathPoint same[4] = {P(0, 0), P(0, 1), P(3, 1), P(3, 0)};
    double len;
    geoBezierLengthEstimate(same, len);
    // The control polygon measures 1 + 3 + 1 = 5 and the chord 3, so the estimate is 2.1 + 1.74 =
    // 3.84.
    EXPECT_DOUBLE_EQ(len, 5.0 * 0.42 + 3.0 * 0.58);
    // Controls on opposite sides: weight 0.21.
    const GeoPathPoint opposite[4] = {P(0, 0), P(0, 1), P(3, -1), P(3, 0)};
    geoBezierLengthEstimate(opposite, len);
    // The middle leg goes from (0,1) to (3,-1), hence the square root of 9 + 4.
    const double polygon = 1.0 + std::sqrt(13.0) + 1.0;
    EXPECT_DOUBLE_EQ(len, polygon * 0.21 + 3.0 * 0.79);
    double xy[8];
    geoBezierToXY(opposite, xy);
    // The output is x before y, the reverse of the record's order, so entries 4 and 5 are the
    // third point, (3,-1).
    EXPECT_EQ(xy[4], 3.0);
    EXPECT_EQ(xy[5], -1.0);
}

TEST_F(Records, PathsBeyondSixteenBitCounts)
{
    // 40,000 line segments: counts and positions are 32-bit, nothing wraps.
    const int32_t n = 40000;
    GeoPath* path = nullptr;
    ASSERT_EQ(geoCreatePath(n, &path, n + 1), GEO_OK);
    path->codes[0] = 0;
    for (int32_t i = 0; i <= n; ++i) {
        // A zigzag between heights 0 and 0.5, so each segment measures sqrt(1 + 0.25) and the
        // total is known in closed form.
        path->points[i] = P(i, (i % 2) * 0.5);
        if (i > 0)
            path->codes[i] = 1;
    }
    ASSERT_EQ(geoUpdateSegmentBoxes(path), GEO_OK);
    EXPECT_EQ(path->boxMax.x, n);
    EXPECT_EQ(path->segmentMins[n - 1].x, n - 1);
    int32_t pos;
    GeoCode nc;
    ASSERT_EQ(geoSegmentStart(path, n - 1, pos, nc), GEO_OK);
    EXPECT_EQ(pos, n - 1);
    int32_t index;
    ASSERT_EQ(geoSegmentIndexAt(path, 35000, index, nc), GEO_OK);
    EXPECT_EQ(index, 35000);
    int32_t count;
    ASSERT_EQ(geoCountSegmentsBetween(0, n - 1, path, 1, count), GEO_OK);
    EXPECT_EQ(count, n);
    ASSERT_EQ(geoSeparateSegments(&path), GEO_OK);
    EXPECT_EQ(path->pointCount, 2 * n);
    ASSERT_EQ(geoJoinSegments(&path), GEO_OK);
    EXPECT_EQ(path->pointCount, n + 1);
    double len;
    ASSERT_EQ(geoPathLengthBetween(0, n - 1, len, 0.0, 1.0, path), GEO_OK);
    // The sum of 40000 rounded lengths, about 44721, drifts slightly, so it is compared with a
    // tolerance.
    EXPECT_NEAR(len, n * std::sqrt(1.25), 1e-6);
    geoFreePath(&path);
}

// The tests fill it by position, so the fourth entry in their braces is the value; moving a field
// would silently change what they set.
struct Node {
    void* link = nullptr;
    Node* next = nullptr;
    Node* prev = nullptr;
    int value = 0;
};

std::vector<int> ringValues(Node* head)
{
    std::vector<int> out;
    if (head == nullptr)
        return out;
    Node* n = head;
    // The head must be visited before it can serve as the stop mark, hence a loop tested at its
    // end. Each step also checks that the next node points back, which a walk along next alone
    // would not notice.
    do {
        out.push_back(n->value);
        EXPECT_EQ(n->next->prev, n);
        n = n->next;
    } while (n != head);
    return out;
}

TEST(Rings, AppendPopUnlinkSpliceInsertFree)
{
    Node* head = nullptr;
    Node* a = new Node{nullptr, nullptr, nullptr, 1};
    Node* b = new Node{nullptr, nullptr, nullptr, 2};
    Node* c = new Node{nullptr, nullptr, nullptr, 3};
    geoRingAppend(a, head);
    geoRingAppend(b, head);
    geoRingAppend(c, head);
    // Appending null changes nothing. The type is spelled out because it cannot be deduced from
    // nullptr.
    geoRingAppend<Node>(nullptr, head);
    EXPECT_EQ(ringValues(head), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(geoRingCount(head), 3);

    Node* popped = nullptr;
    EXPECT_EQ(geoRingPop(head, popped), GEO_OK);
    EXPECT_EQ(popped, a);
    // A popped node is left as a ring of one, linked to itself, not to its old neighbours.
    EXPECT_EQ(a->next, a);
    EXPECT_EQ(geoRingPop(head, popped), GEO_OK);
    EXPECT_EQ(popped, b);
    // Unlinking the last node must also clear the head, or it would still name a node outside the
    // ring.
    EXPECT_EQ(geoRingUnlink(c, head), GEO_OK);
    EXPECT_EQ(head, nullptr);
    EXPECT_EQ(geoRingUnlink(c, head), GEO_EMPTY_RING);
    EXPECT_EQ(geoRingPop(head, popped), GEO_EMPTY_RING);

    // Splice c into the ring of a, then b (sorted) goes between them.
    geoRingAppend(a, head);
    EXPECT_EQ(geoRingSplice(head, c), GEO_OK);
    // A negative result puts the new node before the visited one; 10 moves on. For 2 in the ring
    // 1, 3 the answers are 10, then -1, so it lands between them.
    auto byValue = [](Node* n, Node* visited) -> GeoStatus { return n->value < visited->value ? -1 : 10; };
    geoRingInsertSorted(b, byValue, head);
    EXPECT_EQ(ringValues(head), (std::vector<int>{1, 2, 3}));
    Node* zero = new Node{nullptr, nullptr, nullptr, 0};
    geoRingInsertSorted(zero, byValue, head);
    // A node placed before the head becomes the head. The 9 below gets no negative answer on its
    // way round and goes to the end.
    EXPECT_EQ(head, zero);
    Node* nine = new Node{nullptr, nullptr, nullptr, 9};
    geoRingInsertSorted(nine, byValue, head);
    EXPECT_EQ(ringValues(head), (std::vector<int>{0, 1, 2, 3, 9}));

    Node* other = nullptr;
    EXPECT_EQ(geoRingSplice(other, head), GEO_OK); // into an empty ring
    EXPECT_EQ(other, head);
    // After the splice both variables name the same ring, so it is freed once, through head; other
    // still holds the old address and must not be followed.
    EXPECT_EQ(geoRingFreeAll(head), GEO_OK); // ASan checks that all five went
    EXPECT_EQ(head, nullptr);
}

TEST(KernelRecords, RegionAndEdgeDefaults)
{
    GeoRegion r;
    EXPECT_EQ(r.flags, GEO_REGION_CREATED);
    EXPECT_EQ(r.id, -1);
    // A new region starts with the same inverted box as a new path, ready to be extended.
    EXPECT_EQ(r.boxMin.x, 4e8);
    EXPECT_EQ(r.boxMax.y, -4e8);
    GeoEdge e;
    EXPECT_EQ(e.mark, 0);
    EXPECT_EQ(e.path, nullptr);
}

} // namespace

// A pool hands out distinct, aligned records of its size class, takes back
// the last one freed first, and once no record lives gives every chunk but
// one back to the heap, carving that one afresh.
TEST(RecordPool, RecordsComeFromChunksThatGoBackWhenNoneLives)
{
    for (size_t bytes : {size_t{1}, size_t{48}, size_t{104}, size_t{128}}) {
        GeoRecordPool pool(bytes);
        std::vector<unsigned char*> taken;
        std::set<uintptr_t> seen;
        // 5000 records are enough to need more than one chunk at each of these sizes, which the
        // chunk count below confirms.
        for (int i = 0; i < 5000; ++i) {
            auto* p = static_cast<unsigned char*>(pool.take());
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
            std::memset(p, 0xA5, bytes); // the whole record is writable
            ASSERT_TRUE(seen.insert(reinterpret_cast<uintptr_t>(p)).second) << "record handed out twice";
            taken.push_back(p);
        }
        // Records of one class never overlap.
        const uintptr_t slot = (bytes + 15) / 16 * 16;
        uintptr_t last = 0;
        // The set yields addresses in ascending order, so checking the gap between neighbours
        // covers all pairs. The 0 in last marks the first round, which has nothing to compare
        // with.
        for (uintptr_t a : seen) {
            EXPECT_TRUE(last == 0 || a - last >= slot);
            last = a;
        }
        EXPECT_EQ(pool.liveRecords(), 5000);
        EXPECT_GT(pool.chunkCount(), 1);
        unsigned char* freed = taken[1234];
        pool.give(freed);
        // As the same address comes back, taken still lists exactly the live records, and the loop
        // below gives each one back once.
        EXPECT_EQ(pool.take(), freed);
        for (unsigned char* p : taken)
            pool.give(p);
        EXPECT_EQ(pool.liveRecords(), 0);
        EXPECT_EQ(pool.chunkCount(), 1);
        // The kept chunk serves again from its start.
        void* again = pool.take();
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(pool.chunkCount(), 1);
        pool.give(again);
    }
}

// The ring node types go through the pools (or the heap) transparently:
// made and freed in bulk and interleaved, with contents intact.
TEST(RecordPool, RingNodesMadeAndFreedInBulk)
{
    std::vector<GeoEdge*> edges;
    std::vector<GeoRegion*> regions;
    // Later rounds can be served from records the earlier ones gave back, so the null path checked
    // below also shows that reused memory is set to its defaults anew.
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 3000; ++i) {
            // Edges use the nothrow form of new and regions the plain one, so both are exercised.
            auto* e = new (std::nothrow) GeoEdge;
            ASSERT_NE(e, nullptr);
            e->mark = static_cast<int16_t>(i);
            edges.push_back(e);
            auto* r = new GeoRegion;
            r->id = i;
            regions.push_back(r);
        }
        // Read back after all 6000 nodes exist, so that a node overwritten by a later one would
        // show.
        for (size_t i = 0; i < edges.size(); ++i) {
            EXPECT_EQ(edges[i]->mark, static_cast<int16_t>(i % 3000));
            EXPECT_EQ(edges[i]->path, nullptr);
            EXPECT_EQ(regions[i]->id, static_cast<int32_t>(i % 3000));
        }
        // Free every other one, then the rest.
        for (size_t i = 0; i < edges.size(); i += 2) {
            delete edges[i];
            delete regions[i];
        }
        for (size_t i = 1; i < edges.size(); i += 2) {
            delete edges[i];
            delete regions[i];
        }
        edges.clear();
        regions.clear();
    }
    // Larger requests than the pools serve come from the heap.
    void* big = geoRecordTake(GEO_POOLED_MAX_BYTES + 1);
    ASSERT_NE(big, nullptr);
    std::memset(big, 0, GEO_POOLED_MAX_BYTES + 1);
    // Giving a record back takes its size again, and it must be the size used to take it.
    geoRecordGive(big, GEO_POOLED_MAX_BYTES + 1);
}
