// The entity readers: LINE, CIRCLE, ELLIPSE, POLYLINE, LWPOLYLINE and POINT.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "intake/dxf_test_support.h"

using namespace dxf_test;

namespace {

// Reads the entities into a compound without the finishing steps, so the
// coordinates are those of the file.
std::vector<std::string> readRaw(const std::string& entities, const Options& options = Options(),
                                 const std::string& tables = std::string(), int pointMode = -1,
                                 double pointSize = 0.0)
{
    // No HEADER section is read here, so the point mode and size that a header would supply are
    // handed to the reader directly. A mode of -1 is what the parser holds when the header names
    // no $PDMODE.
    SectionReader reader(options.scale, options.keepArcs, options.dropText, options.mergeOpen);
    reader.setPointHeader(pointMode, pointSize);
    ListPalette palette;
    // White takes index 0 before anything is read, so the paths of entities without a layer colour
    // show as c0 and the first new layer colour becomes c1.
    palette.findOrAddColor(RGB(255, 255, 255));
    CKCompound target;
    // Callers pass bare records; the closing ENDSEC is added here. Empty tables are handed on as
    // empty text rather than as a lone ENDSEC.
    reader.readEntitiesOnly(&palette, tables.empty() ? std::string() : tables + g(0, "ENDSEC"),
                            entities + g(0, "ENDSEC"), &target);
    return describeAll(&target);
}

using Paths = std::vector<std::string>;

TEST(DxfEntities, Lines)
{
    struct Case {
        const char* what;
        std::string entities;
        Paths paths;
    };
    // With the normal (-1,0,0) the drawing plane's x axis is -y of the file and its y axis is z,
    // so (1,2,3) lands at (-2,3) and (4,5,6) at (-5,6). A coordinate that reads as nan drops its
    // whole LINE, while the line before it stays.
    const Case cases[] = {
        {"plain", line(1, 2, 3, 4), {"c0 (1,2) L(3,4)"}},
        {"zero length", line(1, 2, 1, 2), {}},
        {"extrusion -x", g(0, "LINE") + g(10, 1.0) + g(20, 2.0) + g(30, 3.0) + g(11, 4.0) + g(21, 5.0) +
                             g(31, 6.0) + g(210, -1.0) + g(220, 0.0) + g(230, 0.0),
         {"c0 (-2,3) L(-5,6)"}},
        {"not a number", line(0, 0, 1, 0) + g(0, "LINE") + g(10, "nan") + g(11, 1.0), {"c0 (0,0) L(1,0)"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(readRaw(c.entities), c.paths) << c.what;
}

TEST(DxfEntities, EntitiesAreNamedOnlyByCodeZeroValues)
{
    // The layers bear the names of entity kinds on purpose: the one called LINE has to be found as
    // a layer by its group 8 value, and it gives the line below the colour c1.
    const std::string tables =
        g(0, "TABLE") + g(2, "LAYER") + layer("LINE", 1) + layer("CIRCLE", 2) + g(0, "ENDTAB");
    // Values under codes 1, 2, 3, 7 and 8 spell entity names, and one spells ENDSEC, which must
    // not end the section before the line is reached. The SPLINE with a single coordinate, the ARC
    // without angles and the INSERT of an undefined block draw nothing.
    const std::string entities =
        g(0, "TEXT") + g(8, "LINE") + g(1, "LINE and CIRCLE") + g(10, 1.0) + g(20, 1.0) + g(7, "POINT") +
        g(0, "MTEXT") + g(1, "TEXT...") + g(3, "LWPOLYLINE") + g(0, "DIMENSION") + g(2, "ELLIPSE") +
        g(3, "ENDSEC") + line(0, 0, 5, 0, g(8, "LINE")) + g(0, "SPLINE") + g(8, "CIRCLE") + g(10, 0.0) +
        g(0, "ARC") + g(10, 0.0) + g(40, 1.0) + g(0, "INSERT") + g(2, "POLYLINE");
    // The TEXT itself is drawn (one compound of outlines), the names in its
    // values start nothing.
    EXPECT_EQ(readRaw(entities, Options(), tables), (Paths{"other", "c1 (0,0) L(5,0)"}));
}

TEST(DxfEntities, Circles)
{
    Options arcs;
    arcs.keepArcs = 1;
    // Centre (5,0) and radius 2 put the start at (7,0). From there the path runs counterclockwise
    // through (5,2), (3,0) and (5,-2) back to its start.
    const std::string circle = g(0, "CIRCLE") + g(10, 5.0) + g(20, 0.0) + g(30, 0.0) + g(40, 2.0);
    EXPECT_EQ(readRaw(circle), Paths{"c0 (7,0) C(5,2) C(3,0) C(5,-2) C(7,0)"});
    // With arcs kept, the circle becomes two half arcs that meet at (3,0), in place of four
    // quarter curves.
    EXPECT_EQ(readRaw(circle, arcs), Paths{"c0 (7,0) A(3,0) A(7,0)"});
    // A negative extrusion mirrors the centre.
    EXPECT_EQ(readRaw(circle + g(230, -1.0), arcs), Paths{"c0 (-3,0) A(-7,0) A(-3,0)"});
}

TEST(DxfEntities, Ellipses)
{
    // The major axis ends at (4,0) and the ratio 0.5 makes the minor one 2 long. Groups 41 and 42
    // are parameters in radians: the parameter t stands for the point (4 cos t, 2 sin t).
    auto ellipse = [](double start, double end, const std::string& extra = std::string()) {
        return g(0, "ELLIPSE") + g(10, 0.0) + g(20, 0.0) + g(30, 0.0) + g(11, 4.0) + g(21, 0.0) + g(31, 0.0) +
               g(40, 0.5) + g(41, start) + g(42, end) + extra;
    };
    const double pi = 3.141592653589793;
    struct Case {
        const char* what;
        std::string entity;
        Paths paths;
    };
    // An end of 6.28 is 0.0032 short of a full turn and still closes the ellipse. A start above
    // the end runs on through the full turn, so 1.5 pi to 0.5 pi passes (4,0). A normal of
    // (0,0,-1) turns the minor axis down: the quarter from (4,0) then ends at (0,-2), and it comes
    // out written from there to (4,0).
    const Case cases[] = {
        {"upper half", ellipse(0.0, pi), {"c0 (4,0) C(0,2) C(-4,0)"}},
        {"full within 0.01", ellipse(0.0, 6.28), {"c0 (4,0) C(0,2) C(-4,0) C(0,-2) C(4,0)"}},
        {"lower half", ellipse(pi, 2 * pi),
         {"c0 (-4,0) C(0,-2) C(4,0)"}},
        {"wrapping over the major axis", ellipse(1.5 * pi, 0.5 * pi), {"c0 (0,-2) C(4,0) C(0,2)"}},
        {"negative extrusion runs the other way", ellipse(0.0, 0.5 * pi, g(210, 0.0) + g(220, 0.0) + g(230, -1.0)),
         {"c0 (0,-2) C(4,0)"}},
        {"zero major axis", g(0, "ELLIPSE") + g(10, 1.0) + g(20, 1.0) + g(40, 0.5) + g(41, 0.0) + g(42, 1.0), {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(readRaw(c.entity), c.paths) << c.what;

    // An arc starting inside a quarter is split where the start ray meets
    // the curve: the point of parameter pi/4 lies at (4 cos, 2 sin).
    const Paths part = readRaw(ellipse(0.25 * pi, 0.5 * pi));
    ASSERT_EQ(part.size(), 1u);
    // This function takes the direction of the ray, not the ellipse parameter. Parameter pi/4 is
    // the point (2.828,1.414), whose direction is atan2(1,2), about 0.464 rather than 0.785. At
    // pi/2 both measures agree, so the end needs no conversion.
    std::unique_ptr<CKPath> arc(CKDxfParser::makeEllipseArc(CKPoint(0, 0), 0.5, std::atan2(1.0, 2.0), 0.5 * pi,
                                                            CKPoint(4, 0)));
    ASSERT_NE(arc, nullptr);
    // The start lies on the cubic curve that stands for the quarter, not on the exact ellipse,
    // hence the wide tolerance. The end is an end of the quarter itself and is compared as text.
    EXPECT_NEAR(arc->getStartPt().x, 4 * std::cos(0.25 * pi), 2e-3);
    EXPECT_NEAR(arc->getStartPt().y, 2 * std::sin(0.25 * pi), 2e-3);
    ASSERT_EQ(arc->getSegmentCount(), 1);
    EXPECT_EQ(fmt(arc->getEndPt()), "(0,2)");
    // The arc made by hand has no colour from a reader, so it gets index 0 to match the c0 in the
    // description of the path that was read.
    arc->setColorIndex(0);
    EXPECT_EQ(part[0], describe(arc.get()));
}

// An ELLIPSE whose ratio is above 1 has its minor axis longer than its
// major one: it is read as the ellipse it describes, the axes swapped.
TEST(DxfEntities, EllipsesWithTheRatioAboveOne)
{
    // Here the major axis and the ratio vary as well, so the same shape can be written in two
    // ways: by its long axis with a ratio below 1 or by its short one with a ratio above 1.
    auto ellipse = [](double mx, double my, double ratio, double start, double end) {
        return g(0, "ELLIPSE") + g(10, 0.0) + g(20, 0.0) + g(30, 0.0) + g(11, mx) + g(21, my) + g(31, 0.0) +
               g(40, ratio) + g(41, start) + g(42, end);
    };
    const double pi = 3.141592653589793;
    // The ellipse of the Ellipses test (x radius 4, y radius 2) given by its
    // upright axis (0,2) and ratio 2: parameter -pi/2 is (4,0), pi/2 (-4,0).
    EXPECT_EQ(readRaw(ellipse(0.0, 2.0, 2.0, -0.5 * pi, 0.5 * pi)), Paths{"c0 (4,0) C(0,2) C(-4,0)"});
    // With the axis (0,2) and ratio 2 the parameter t gives the point (-4 sin t, 2 cos t). So pi
    // is (0,-2) and 1.5 pi is (4,0), which makes this the lower half, still counterclockwise.
    EXPECT_EQ(readRaw(ellipse(0.0, 2.0, 2.0, 0.5 * pi, 1.5 * pi)), Paths{"c0 (-4,0) C(0,-2) C(4,0)"});

    // Ratio 3.5 around a major axis (1,0): x radius 1, y radius 3.5, whole.
    SectionReader reader(1.0, 0, 0, 0);
    ListPalette palette;
    CKCompound target;
    // The section is read without readRaw because the path object itself is needed below: its
    // curves are measured, not only described.
    reader.readEntitiesOnly(&palette, std::string(), ellipse(1.0, 0.0, 3.5, 0.0, 2 * pi) + g(0, "ENDSEC"), &target);
    CKObList* children = target.getChildElementList();
    ASSERT_NE(children, nullptr);
    ASSERT_EQ(children->GetCount(), 1);
    auto* path = dynamic_cast<CKPath*>(children->GetHead());
    ASSERT_NE(path, nullptr);
    EXPECT_TRUE(path->isClosed());
    ASSERT_EQ(path->getSegmentCount(), 4);
    // Each quarter meets the closed form x^2 + (y / 3.5)^2 = 1 at its ends
    // and (within the four-curve approximation) at its middle.
    CKPoint from = path->getStartPt();
    // The largest x and y seen tell the two axes apart: had they been swapped wrongly, 3.5 would
    // turn up to the right instead of at the top.
    double top = 0, right = 0;
    for (POSITION pos = path->getSegmentList()->GetHeadPosition(); pos != nullptr;) {
        auto* c = dynamic_cast<CKCurveTo*>(path->getSegmentList()->GetNext(pos));
        ASSERT_NE(c, nullptr);
        CKCurveTo first, second;
        // A curve segment holds its control points and its end but not its start, so the end of
        // the previous segment is passed in. The end of the first half is the point at the middle
        // of the quarter.
        c->subDivide(from, 0.5, first, second);
        for (const CKPoint& p : {first.getEndPt(), c->getEndPt()}) {
            EXPECT_NEAR(p.x * p.x + (p.y / 3.5) * (p.y / 3.5), 1.0, 1e-3) << fmt(p);
            top = std::max(top, p.y);
            right = std::max(right, p.x);
        }
        from = c->getEndPt();
    }
    EXPECT_NEAR(top, 3.5, 1e-9);
    EXPECT_NEAR(right, 1.0, 1e-9);

    // A ratio of 0 or below describes no ellipse: refused, and the parse
    // says how many were.
    for (double ratio : {0.0, -2.0})
        EXPECT_EQ(readRaw(ellipse(1.0, 0.0, ratio, 0.0, 2 * pi)), Paths{}) << ratio;
    // Refused ellipses do not spoil the drawing: the root is still returned, and both refusals are
    // counted in one message instead of giving one each.
    ListPalette parsed;
    const Result r = parse(section("ENTITIES", ellipse(1.0, 0.0, 0.0, 0.0, 2 * pi) +
                                                   ellipse(1.0, 0.0, -1.0, 0.0, 2 * pi) + line(0, 0, 5, 0)),
                           parsed);
    ASSERT_NE(r.root, nullptr);
    ASSERT_EQ(r.messages.size(), 1u);
    EXPECT_EQ(r.messages[0], L"2 ELLIPSE entities were not drawn: their axis ratio (group 40) is 0 or below.");
}

TEST(DxfEntities, DirectionAngle)
{
    const double pi = 3.141592653589793;
    struct Case {
        double dx, dy, angle;
    };
    // Angles run from 0 up to a full turn, unlike those of atan2, which are negative below the x
    // axis: (0,-1) gives 1.5 pi and not -pi/2. The zero vector has no direction and gives 0.
    const Case cases[] = {
        {0, 1, pi / 2}, {0, -1, 1.5 * pi}, {0, 0, 0}, {1, 0, 0}, {-1, 0, pi}, {1, 1, pi / 4},
        {-1, 1, 0.75 * pi}, {-1, -1, 1.25 * pi}, {1, -1, 1.75 * pi},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(CKDxfParser::directionAngle(c.dx, c.dy), c.angle, 1e-12) << c.dx << "," << c.dy;
}

TEST(DxfEntities, LightweightPolylines)
{
    // The bulge stands after the second vertex and so shapes the segment that leaves it, from
    // (10,0) to (10,10). It is the tangent of a quarter of the arc's angle, so 1 means a half
    // circle and 0 a straight line. Flag 1 in group 70 closes the outline.
    auto square = [](const std::string& bulge) {
        return g(0, "LWPOLYLINE") + g(90, 4) + g(70, 1) + g(10, 0.0) + g(20, 0.0) + g(10, 10.0) + g(20, 0.0) +
               bulge + g(10, 10.0) + g(20, 10.0) + g(10, 0.0) + g(20, 10.0);
    };
    EXPECT_EQ(readRaw(square(g(42, 0.0))), Paths{"c0 (0,0) L(10,0) L(10,10) L(0,10) L(0,0)"});
    // Arcs stay whatever the keep-arcs setting says.
    EXPECT_EQ(readRaw(square(g(42, 1.0))), Paths{"c0 (0,0) L(10,0) A(10,10) L(0,10) L(0,0)"});
    const std::string open = g(0, "LWPOLYLINE") + g(70, 0) + g(10, 0.0) + g(20, 0.0) + g(10, 5.0) + g(20, 0.0);
    EXPECT_EQ(readRaw(open), Paths{"c0 (0,0) L(5,0)"});
    // A closed one whose last vertex repeats the first gets no closing segment.
    const std::string repeated = g(0, "LWPOLYLINE") + g(70, 1) + g(10, 0.0) + g(20, 0.0) + g(10, 5.0) +
                                 g(20, 0.0) + g(10, 0.0) + g(20, 0.0);
    EXPECT_EQ(readRaw(repeated), Paths{"c0 (0,0) L(5,0) L(0,0)"});
    // A path needs at least two vertices: neither an empty polyline nor one with a single vertex
    // leaves anything behind.
    EXPECT_EQ(readRaw(g(0, "LWPOLYLINE") + g(70, 1)), Paths{});
    EXPECT_EQ(readRaw(g(0, "LWPOLYLINE") + g(10, 1.0) + g(20, 1.0)), Paths{});
}

// The extra groups follow the coordinates and carry a bulge (42) or the vertex flags (70).
std::string vertex(double x, double y, const std::string& extra = std::string())
{
    return g(0, "VERTEX") + g(8, "0") + g(10, x) + g(20, y) + g(30, 0.0) + extra;
}

TEST(DxfEntities, Polylines)
{
    // The 10, 20 and 30 of the POLYLINE record itself are no vertex: when no VERTEX follows,
    // nothing is drawn. The vertices are records of their own, up to SEQEND.
    auto polyline = [](int flags, const std::string& vertices) {
        return g(0, "POLYLINE") + g(8, "0") + g(66, 1) + g(10, 0.0) + g(20, 0.0) + g(30, 0.0) + g(70, flags) +
               vertices + g(0, "SEQEND") + g(8, "0");
    };
    struct Case {
        const char* what;
        std::string entities;
        Paths paths;
        BYTE keepArcs;
    };
    // A repeated first vertex gives the same path as the plain closed triangle, with no second
    // closing segment. Without SEQEND the LINE record ends the polyline and must still be read as
    // an entity of its own. Vertex flag 16 marks a point of the spline's control frame, so (9,9)
    // is skipped.
    const Case cases[] = {
        {"closed triangle", polyline(1, vertex(0, 0) + vertex(4, 0) + vertex(4, 3)),
         {"c0 (0,0) L(4,0) L(4,3) L(0,0)"}, 0},
        {"closed with the first vertex repeated", polyline(1, vertex(0, 0) + vertex(4, 0) + vertex(4, 3) + vertex(0, 0)),
         {"c0 (0,0) L(4,0) L(4,3) L(0,0)"}, 0},
        {"bulge kept as an arc", polyline(0, vertex(0, 0, g(42, 1.0)) + vertex(4, 0)), {"c0 (0,0) A(4,0)"}, 1},
        {"followed by a line", polyline(0, vertex(0, 0) + vertex(1, 0)) + line(5, 5, 6, 5),
         {"c0 (0,0) L(1,0)", "c0 (5,5) L(6,5)"}, 0},
        {"no SEQEND before the next entity",
         g(0, "POLYLINE") + g(70, 0) + vertex(0, 0) + vertex(1, 0) + line(5, 5, 6, 5),
         {"c0 (0,0) L(1,0)", "c0 (5,5) L(6,5)"}, 0},
        {"spline frame points left out",
         polyline(4, vertex(0, 0, g(70, 8)) + vertex(9, 9, g(70, 16)) + vertex(2, 0, g(70, 8))),
         {"c0 (0,0) L(2,0)"}, 0},
        {"no vertex", polyline(1, std::string()), {}, 0},
    };
    for (const Case& c : cases) {
        Options options;
        options.keepArcs = c.keepArcs;
        EXPECT_EQ(readRaw(c.entities, options), c.paths) << c.what;
    }
}

TEST(DxfEntities, Points)
{
    const std::string withThickness = g(0, "POINT") + g(10, 10.0) + g(20, 10.0) + g(30, 0.0) + g(39, 0.0);
    const std::string plain = g(0, "POINT") + g(10, 10.0) + g(20, 10.0) + g(30, 0.0);
    EXPECT_EQ(readRaw(plain), Paths{});
    // What counts is that group 39 is present, not its value: a thickness of 0 still makes a mark,
    // with 0.5 in its place, while the same point without the group makes none.
    EXPECT_EQ(readRaw(withThickness), Paths{"mark c0 (10,10) t0.5"});
    EXPECT_EQ(readRaw(plain + g(39, 2.0), Options(), std::string(), 0, 4.0), Paths{"mark c0 (10,10) t2"});
    // In mode 2 the point becomes a cross of two paths whose arms reach the full size to each
    // side: 10 - 4 = 6 and 10 + 4 = 14.
    EXPECT_EQ(readRaw(plain, Options(), std::string(), 2, 4.0), (Paths{"c0 (6,10) L(14,10)", "c0 (10,6) L(10,14)"}));
    // A negative size counts in hundredths, so -50 acts as -0.5. The sign stays in the sum, which
    // is why each arm starts at 10.5 and runs back to 9.5.
    EXPECT_EQ(readRaw(plain, Options(), std::string(), 2, -50.0),
              (Paths{"c0 (10.5,10) L(9.5,10)", "c0 (10,10.5) L(10,9.5)"}));
    // Mode 3 draws nothing, even with a thickness that would otherwise make a mark.
    EXPECT_EQ(readRaw(plain + g(39, 1.0), Options(), std::string(), 3, 4.0), Paths{});
}

TEST(DxfEntities, DroppedTextAndUnknownKindsArePassedOver)
{
    Options dropText;
    dropText.dropText = 1;
    const std::string entities = g(0, "TEXT") + g(1, "LINE") + g(10, 1.0) + line(0, 0, 1, 0) + g(0, "HATCH") +
                                 g(2, "SOLID") + g(10, 3.0) + g(0, "3DFACE") + g(10, 0.0);
    EXPECT_EQ(readRaw(entities, dropText), Paths{"c0 (0,0) L(1,0)"});
    // Without drop text the TEXT is drawn: one compound of outlines.
    EXPECT_EQ(readRaw(entities), (Paths{"other", "c0 (0,0) L(1,0)"}));
}

TEST(DxfEntities, FinishedDrawingIsPlacedAndCleanedUp)
{
    // The second LINE has no length and the point lies on neither of the other two, so just two
    // paths are left. At scale 1 a point (x,y) is placed at (400 + x, 400 - y), which takes y = 5
    // to 395.
    const std::string entities = line(0, 0, 10, 0) + line(3, 3, 3, 3) + line(0, 5, 10, 5) +
                                 g(0, "POINT") + g(10, 1.0) + g(20, 1.0) + g(39, 1.0);
    ListPalette palette;
    Result r = parse(drawing(entities), palette);
    ASSERT_NE(r.root, nullptr);
    const Paths paths = describeAll(r.root.get());
    // Degenerate paths go and no mark stays.
    EXPECT_EQ(sorted(describeAll(r.root.get())),
              (Paths{"c0 (400,395) L(410,395)", "c0 (400,400) L(410,400)"}));
}

TEST(DxfEntities, PointMarksBecomeTicksOnThePathsTheyLieOn)
{
    // A mark of size 0.5 read with a scale of 2.0 makes a tick of 1.0 to
    // either side of the path.
    const std::string tables = g(0, "TABLE") + g(2, "LAYER") + layer("Marks", 3) + g(0, "ENDTAB");
    // The first point lies on the line and gives a tick at x = 400 + 5 * 2 = 410, in its own
    // layer's colour. The second is 3 units off the line and disappears.
    const std::string entities = line(0, 0, 10, 0) + g(0, "POINT") + g(8, "Marks") + g(10, 5.0) + g(20, 0.0) +
                                 g(39, 0.5) + g(0, "POINT") + g(10, 5.0) + g(20, 3.0) + g(39, 0.5);
    ListPalette palette;
    Options options;
    options.scale = 2.0;
    Result r = parse(drawing(entities, tables), palette, options);
    ASSERT_NE(r.root, nullptr);
    ASSERT_EQ(palette.colors.size(), 2u);
    EXPECT_EQ(palette.colors[1], RGB(0, 255, 0));
    EXPECT_EQ(sorted(describeAll(r.root.get())), (Paths{"c0 (400,400) L(420,400)", "c1 (410,399) L(410,401)"}));
}

} // namespace
