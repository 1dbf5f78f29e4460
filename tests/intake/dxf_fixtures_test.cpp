// Drawings made with ezdxf (scripts/make-dxf-fixtures) against the geometry
// ezdxf gives for them: nested, rotated, mirrored and unevenly scaled
// inserts with arcs seen from below, and control-point splines.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "intake/dxf_spline.h"
#include "intake/dxf_test_support.h"
#include "shapecore/model/transformer.h"

using namespace dxf_test;

namespace {

using Polyline = std::vector<CKPoint>;

std::string dataFile(const std::string& name)
{
    return std::string(ORVEX_TEST_DATA) + "/dxf/" + name;
}

// The drawing read from the file, in the file's own coordinates.
std::unique_ptr<CKRootCompound> readDrawing(const std::string& name)
{
    ListPalette palette;
    // The list of shown boxes is shared by the whole program. It is emptied before the read so
    // that the check sees this read's messages alone, and again afterwards for the next test.
    platform::clearShownMessageBoxes();
    CKDxfFrontEnd frontEnd(1.0, 0, 0, 0);
    std::unique_ptr<CKRootCompound> root(frontEnd.read(&palette, CString::FromUtf8(dataFile(name))));
    // A gtest ASSERT returns without a value and cannot stand in a function that returns one, so a
    // failed read comes back as null and the callers assert on it.
    EXPECT_TRUE(platform::shownMessageBoxes().empty());
    platform::clearShownMessageBoxes();
    if (root != nullptr) {
        // Undoes the placing of a finished drawing: x becomes x - 400 and y becomes 400 - y, so
        // (410,395) is (10,5) again. This fits the scale of 1.0 used above and no other.
        CKTransformer back(1.0, 0.0, -400.0, 0.0, -1.0, 400.0);
        root->transform(&back);
    }
    return root;
}

CKPoint cubicAt(const CKPoint& p0, const CKPoint& p1, const CKPoint& p2, const CKPoint& p3, double t)
{
    const double u = 1.0 - t;
    // The four weights add up to 1 for any t. At t = 0.5 they are 1/8, 3/8, 3/8 and 1/8.
    const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
    return CKPoint(a * p0.x + b * p1.x + c * p2.x + d * p3.x, a * p0.y + b * p1.y + c * p2.y + d * p3.y);
}

// Every path of the tree (nested compounds included) as a polyline, its
// curves cut into 64 pieces each and its arcs taken as curves first.
void flatten(CKCompound* compound, std::vector<Polyline>& out)
{
    // Paths are appended in drawing order, nested compounds at the place where they stand. The
    // spline test relies on this when it pairs paths with expected curves by index.
    CKObList* children = compound->getChildElementList();
    if (children == nullptr)
        return;
    for (POSITION pos = children->GetHeadPosition(); pos != nullptr;) {
        CObject* child = children->GetNext(pos);
        if (auto* inner = dynamic_cast<CKCompound*>(child)) {
            flatten(inner, out);
            continue;
        }
        auto* original = dynamic_cast<CKPath*>(child);
        if (original == nullptr)
            continue;
        // Turning arcs into curves changes the path, so it is done on a copy and the drawing stays
        // as it was read.
        std::unique_ptr<CKPath> path(original->duplicate());
        if (path->hasArc()) {
            EXPECT_TRUE(path->toCurve());
        }
        Polyline line{path->getStartPt()};
        CKObList* segments = path->getSegmentList();
        for (POSITION s = segments->GetHeadPosition(); s != nullptr;) {
            auto* segment = static_cast<CKSegment*>(segments->GetNext(s));
            if (auto* curve = dynamic_cast<CKCurveTo*>(segment)) {
                // A curve starts where the previous segment ended. The point is copied before the
                // loop because line.back() moves with each push; t = 0 is left out since that
                // point is already in the list.
                const CKPoint from = line.back();
                for (int i = 1; i <= 64; ++i)
                    line.push_back(cubicAt(from, curve->getControlPt1(), curve->getControlPt2(), curve->getEndPt(),
                                           i / 64.0));
            } else {
                line.push_back(segment->getEndPt());
            }
        }
        out.push_back(std::move(line));
    }
}

double distanceToPolyline(const CKPoint& p, const Polyline& line)
{
    // Starting from the first point covers a polyline of one point, which has no segment to
    // measure. An empty one is infinitely far for practical purposes.
    double best = line.empty() ? 1e300 : p.distance(line.front());
    for (size_t i = 0; i + 1 < line.size(); ++i) {
        const CKPoint& a = line[i];
        const CKPoint& b = line[i + 1];
        const double dx = b.x - a.x, dy = b.y - a.y;
        const double len2 = dx * dx + dy * dy;
        // The fraction is the foot of the perpendicular, held within the segment. For a segment
        // from (0,0) to (10,0) and p = (12,3) it is 1.2, cut to 1, so the distance is taken to
        // (10,0). Two equal points have no direction and give 0, which avoids a division by zero.
        const double f = len2 > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / len2, 0.0, 1.0) : 0.0;
        best = std::min(best, p.distance(CKPoint(a.x + f * dx, a.y + f * dy)));
    }
    return best;
}

// The largest distance of a point of one polyline from the other.
double farthest(const Polyline& from, const Polyline& to)
{
    // This looks one way: a short path lying on a longer one measures 0 from the short side.
    // Callers that want two paths to agree have to ask in both directions.
    double worst = 0.0;
    for (const CKPoint& p : from)
        worst = std::max(worst, distanceToPolyline(p, to));
    return worst;
}

std::vector<std::string> dataLines(const std::string& name)
{
    std::ifstream in(dataFile(name));
    EXPECT_TRUE(in.good()) << name;
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
        // Blank lines and lines starting with # carry no data.
        if (!line.empty() && line[0] != '#')
            lines.push_back(line);
    }
    return lines;
}

Polyline parsePoints(std::istringstream& in)
{
    Polyline points;
    std::string item;
    // The first item that is not a pair x,y ends the list and is used up, so the caller goes on
    // with the item after it.
    while (in >> item) {
        double x = 0, y = 0;
        if (std::sscanf(item.c_str(), "%lf,%lf", &x, &y) != 2)
            break;
        points.push_back(CKPoint(x, y));
    }
    return points;
}

TEST(DxfFixtures, InsertsPlaceTheGeometryEzdxfPlaces)
{
    std::vector<Polyline> expected;
    for (const std::string& line : dataLines("blocks.expected")) {
        std::istringstream in(line);
        expected.push_back(parsePoints(in));
    }
    std::unique_ptr<CKRootCompound> root = readDrawing("blocks.dxf");
    ASSERT_NE(root, nullptr);
    std::vector<Polyline> ours;
    flatten(root.get(), ours);
    ASSERT_EQ(ours.size(), expected.size());

    // Each expected path has one of ours that runs along it, in either
    // direction: ends within the tolerance and no point farther away.
    constexpr double tol = 0.01;
    // Each of our paths can serve one expected path. Together with the equal counts this makes the
    // match one to one, so a path drawn twice cannot stand in for one that is lacking.
    std::vector<bool> used(ours.size(), false);
    for (size_t e = 0; e < expected.size(); ++e) {
        const Polyline& want = expected[e];
        bool found = false;
        for (size_t o = 0; o < ours.size() && !found; ++o) {
            if (used[o])
                continue;
            const Polyline& have = ours[o];
            const bool same = want.front().distance(have.front()) < tol && want.back().distance(have.back()) < tol;
            const bool reversed = want.front().distance(have.back()) < tol && want.back().distance(have.front()) < tol;
            if (!same && !reversed)
                continue;
            // The cheap comparison of the ends has already ruled out most pairs. The distances are
            // taken both ways so that a detour in either path shows.
            if (farthest(want, have) < tol && farthest(have, want) < tol)
                found = used[o] = true;
        }
        EXPECT_TRUE(found) << "expected path " << e << " from " << fmt(want.front()) << " to " << fmt(want.back());
    }
}

TEST(DxfFixtures, SplinesFollowEzdxfsEvaluator)
{
    struct Expected {
        CKDxfSpline spline;
        std::vector<std::array<double, 3>> at;  // t, x, y
    };
    std::vector<Expected> splines;
    const std::vector<std::string> lines = dataLines("splines.expected");
    // Lines come in pairs: the first describes a spline, the second holds sample points of the
    // same spline as t,x,y.
    for (size_t i = 0; i + 1 < lines.size(); i += 2) {
        std::istringstream in(lines[i]);
        std::string word;
        int degree = 0;
        in >> word >> degree >> word;
        ASSERT_EQ(word, "points");
        const Polyline points = parsePoints(in);  // stops at "knots"
        std::vector<double> knots;
        std::vector<double> weights;
        // Numbers go to the knots until the word "weights" turns up, and to the weights from then
        // on. Without that word the weights stay empty.
        std::vector<double>* into = &knots;
        std::string item;
        while (in >> item) {
            if (item == "weights")
                into = &weights;
            else
                into->push_back(std::stod(item));
        }
        Expected e;
        ASSERT_TRUE(e.spline.set(degree, points, knots, weights)) << lines[i];
        std::istringstream at(lines[i + 1]);
        at >> word;
        while (at >> item) {
            std::array<double, 3> v{};
            ASSERT_EQ(std::sscanf(item.c_str(), "%lf,%lf,%lf", &v[0], &v[1], &v[2]), 3);
            e.at.push_back(v);
        }
        splines.push_back(std::move(e));
    }
    // A fixed count keeps the test from passing on an expected file that was cut short or read as
    // empty.
    ASSERT_EQ(splines.size(), 8u);

    std::unique_ptr<CKRootCompound> root = readDrawing("splines.dxf");
    ASSERT_NE(root, nullptr);
    std::vector<Polyline> ours;
    flatten(root.get(), ours);
    ASSERT_EQ(ours.size(), splines.size());
    for (size_t i = 0; i < splines.size(); ++i) {
        const Expected& e = splines[i];
        // The evaluator agrees with ezdxf's.
        for (const auto& v : e.at) {
            CKPoint p;
            ASSERT_TRUE(e.spline.evaluate(v[0], p)) << i << " at " << v[0];
            EXPECT_LT(p.distance(CKPoint(v[1], v[2])), 1e-8) << i << " at " << v[0];
        }
        // The path runs from the curve's start to its end, its vertices lie
        // on the curve and the curve within the chord tolerance of it.
        const Polyline& path = ours[i];
        // The first and the last sample have to be those at the two ends of the curve's domain,
        // since the path's ends are compared with them.
        EXPECT_LT(path.front().distance(CKPoint(e.at.front()[1], e.at.front()[2])), 1e-8) << i;
        EXPECT_LT(path.back().distance(CKPoint(e.at.back()[1], e.at.back()[2])), 1e-8) << i;
        Polyline dense;
        const double t0 = e.spline.domainStart();
        const double t1 = e.spline.domainEnd();
        // The curve is sampled far more finely than the path, so that its own chords add next to
        // nothing to the distances below.
        for (int k = 0; k <= 20000; ++k) {
            CKPoint p;
            e.spline.evaluate(t0 + (t1 - t0) * k / 20000.0, p);
            dense.push_back(p);
        }
        EXPECT_LT(farthest(path, dense), 1e-5) << i;
        // The path may cut corners by as much as the chord tolerance; the extra 1e-4 leaves room
        // for the sampling.
        EXPECT_LT(farthest(dense, path), CKDxfSpline::CHORD_TOLERANCE + 1e-4) << i;
    }
}

} // namespace
