// Welding and difference on public boolean test data (tests/data/clipper2/
// Polygons.txt): every UNION and DIFFERENCE case whose polygons are simple
// is run through CKCompound::doWelding or doDiff.
//
// The kernel's rules are not a fill rule: welding fills every closed path on
// its own and unites them (a path inside another adds nothing, whatever the
// orientations), and a difference subtracts the union of the second list
// from each path of the first on its own. An exact area oracle (a slab
// sweep) computes both the case's set under its fill rule and the set under
// the kernel's rules:
// - the kernel's result must have the oracle's area under the kernel's rules
//   (every simple case);
// - where the two sets have the same area, the result must also have the
//   case's expected area (within 0.1%) and its count of outlines and holes;
// - the cases where the rules give different sets are listed below with the
//   reason, and each of them must still differ (so that the list stays true).
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "shapecore/model/compound.h"
#include "shapecore/model/line_to.h"
#include "shapecore/model/lists.h"
#include "shapecore/model/path.h"
#include "tests/kernel/clipper_cases.h"
#include "tests/kernel/kernel_fixture.h"
#include "tests/kernel/region_builders.h"

using rb::Polygon;
using namespace clipper_cases;

namespace {

CKPath* pathOf(const Polygon& p)
{
    CKPath* path = new CKPath(p[0].x, p[0].y);
    for (size_t i = 1; i < p.size(); ++i)
        path->addSegment(new CKLineTo(p[i].x, p[i].y));
    path->addSegment(new CKLineTo(p[0].x, p[0].y));
    return path;
}

void addPaths(CKObList& list, const std::vector<Polygon>& polygons)
{
    for (const Polygon& p : polygons)
        list.AddTail(pathOf(rb::cleaned(p)));
}

// Net area and number of paths of a result compound.
void measure(CKCompound* c, double& area, int& count)
{
    area = 0.0;
    count = 0;
    CKObList* children = c->getChildElementList();
    if (children == nullptr)
        return;
    for (POSITION pos = children->GetHeadPosition(); pos != nullptr;) {
        CKPath* p = dynamic_cast<CKPath*>(children->GetNext(pos));
        ASSERT_NE(p, nullptr);
        area -= p->getAreaDir(nullptr); // outlines are negative, holes positive
        ++count;
    }
}

class ClipperPolygons : public KernelTest {};

} // namespace

TEST_F(ClipperPolygons, UnionAndDifferenceOfSimplePolygons)
{
    const std::vector<BoolCase> cases = readCases(std::string(ORVEX_TEST_DATA) + "/clipper2/Polygons.txt");
    ASSERT_GT(cases.size(), 150u);
    int run = 0;
    std::set<int> differing;
    std::set<int> inexactFound;
    for (const BoolCase& c : cases) {
        if (c.clipType != "UNION" && c.clipType != "DIFFERENCE")
            continue;
        if (c.openSubjects || c.subjects.empty())
            continue;
        bool simple = true;
        for (const auto* set : {&c.subjects, &c.clips})
            for (const Polygon& p : *set)
                simple = simple && rb::isSimple(p);
        if (!simple)
            continue;
        SCOPED_TRACE("case " + c.caption + " " + c.clipType + " " + c.fillRule);
        ++run;
        CKObList a, b;
        addPaths(a, c.subjects);
        addPaths(c.clipType == "UNION" ? a : b, c.clips);
        std::unique_ptr<CKCompound> result(c.clipType == "UNION" ? CKCompound::doWelding(a, nullptr, 3)
                                                                  : CKCompound::doDiff(a, nullptr, b, nullptr, 3));
        a.DeleteAll();
        b.DeleteAll();
        ASSERT_NE(result, nullptr);
        double area = 0.0;
        int count = 0;
        measure(result.get(), area, count);

        const double ours = ruleArea(c, true);
        const double theirs = ruleArea(c, false);
        EXPECT_NEAR(area, ours, 1e-7 * std::max(1.0, ours));
        // The oracle reproduces the case's own figure, except where that is
        // known to be inexact.
        const double tolerance = 0.001 * std::max(1.0, std::fabs(c.area));
        const bool inexact = std::fabs(theirs - c.area) > tolerance;
        if (inexact)
            inexactFound.insert(c.number);
        const bool same = std::fabs(ours - theirs) <= 1e-6 * std::max(1.0, theirs);
        if (!same) {
            differing.insert(c.number);
            std::printf("rules differ: case %d %s %s: expected area %.0f count %d, kernel %.1f count %d\n", c.number,
                        c.clipType.c_str(), c.fillRule.c_str(), c.area, c.count, area, count);
            continue;
        }
        if (!inexact)
            EXPECT_NEAR(area, c.area, tolerance);
        else
            std::printf("expected area inexact: case %d: expected %.0f, exact %.2f, kernel %.2f\n", c.number, c.area,
                        theirs, area);
        if (COUNT_DIFFERS.count(c.number) == 0) {
            EXPECT_EQ(count, c.count);
        } else {
            EXPECT_NE(count, c.count) << "listed as differing";
            std::printf("count differs: case %d: expected %d, kernel %d (%s)\n", c.number, c.count, count,
                        COUNT_DIFFERS.at(c.number));
        }
    }
    EXPECT_GE(run, 30);
    std::set<int> listed;
    for (const auto& entry : RULES_DIFFER)
        listed.insert(entry.first);
    EXPECT_EQ(differing, listed);
    EXPECT_EQ(inexactFound, EXPECTED_AREA_INEXACT);
    std::printf("%d simple UNION and DIFFERENCE cases run\n", run);
}

TEST_F(ClipperPolygons, SelfIntersectingInputEndsCleanly)
{
    // The kernel's operations expect simple contours. Self-crossing ones
    // (the other cases of the data) must still end without a fault and free
    // every kernel block, whatever the result.
    const std::vector<BoolCase> cases = readCases(std::string(ORVEX_TEST_DATA) + "/clipper2/Polygons.txt");
    int run = 0, answered = 0;
    for (const BoolCase& c : cases) {
        if ((c.clipType != "UNION" && c.clipType != "DIFFERENCE") || c.subjects.empty())
            continue;
        SCOPED_TRACE("case " + c.caption);
        CKObList a, b;
        addPaths(a, c.subjects);
        addPaths(c.clipType == "UNION" ? a : b, c.clips);
        std::unique_ptr<CKCompound> result(c.clipType == "UNION" ? CKCompound::doWelding(a, nullptr, 3)
                                                                  : CKCompound::doDiff(a, nullptr, b, nullptr, 3));
        a.DeleteAll();
        b.DeleteAll();
        ++run;
        answered += result != nullptr ? 1 : 0;
    }
    std::printf("%d cases run, %d answered\n", run, answered);
    EXPECT_GT(run, 100);
}
