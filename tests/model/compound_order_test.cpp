// Output order and clean-up of compounds. The ordering and the joining are
// also checked against straightforward versions built from their defined
// steps (the protected one-element operations), on random drawings.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "model/tree_text.h"
#include "shapecore/model/arc_to.h"
#include "shapecore/model/compound.h"
#include "shapecore/model/curve_to.h"
#include "shapecore/model/kelm_base.h"
#include "shapecore/model/line_to.h"
#include "shapecore/model/lists.h"
#include "shapecore/model/path.h"

namespace {

// Opens the protected steps of the ordering and the joining.
class Probe : public CKCompound {
public:
    using CKCompound::isSortOrderBefore;
    using CKCompound::mergeOpenPath;
    using CKCompound::pushDownIfGrandChild;
    using CKCompound::sortRemoveElement;

    // The output order by its definition: each child that another contains
    // goes into the group of the first such container, one child at a time,
    // then the first element is taken again and again, a group before its
    // element.
    static void referenceSort(CKCompound* c, CKObList* out, CKPoint& lastPoint, CKRect& lastBox)
    {
        bool (CKCompound::*pushDownOne)(CMapPtrToPtr&, POSITION, CKElement*) = &Probe::pushDownIfGrandChild;
        CMapPtrToPtr groups(10);
        CKObList* children = c->getChildElementList();
        if (children != nullptr) {
            for (POSITION pos = children->GetHeadPosition(); pos != nullptr;) {
                const POSITION here = pos;
                CKElement* r = static_cast<CKElement*>(children->GetNext(pos));
                (c->*pushDownOne)(groups, here, r);
            }
        }
        while (CKElement* e = sortRemoveElement(children, lastPoint, lastBox)) {
            void* group = nullptr;
            if (groups.Lookup(e, group)) {
                referenceSort(static_cast<CKCompound*>(group), out, lastPoint, lastBox);
                groups.RemoveKey(e);
                delete static_cast<CKCompound*>(group);
            }
            lastBox = e->getBBox();
            lastPoint = e->getEndPt();
            out->AddTail(e);
        }
    }

    // The join by its definition: the last element of the old list looks
    // for a partner among the rest; what is not merged goes to the head of
    // the new list.
    static CKObList* referenceMerge(CKObList* list, double tolerance)
    {
        if (list == nullptr || list->IsEmpty())
            return list;
        CKObList* result = new CKObList(10);
        while (!list->IsEmpty()) {
            CObject* x = list->RemoveTail();
            CKPath* path = dynamic_cast<CKPath*>(x);
            if (path != nullptr && !path->isClosed() && mergeOpenPath(path, list, tolerance))
                continue;
            if (CKCompound* compound = dynamic_cast<CKCompound*>(x)) {
                std::unique_ptr<CKObList> merged(referenceMerge(compound->removeAllChildElements(), tolerance));
                if (merged != nullptr) {
                    for (POSITION pos = merged->GetHeadPosition(); pos != nullptr;)
                        compound->addChildElement(static_cast<CKElement*>(merged->GetNext(pos)));
                    merged->RemoveAll();
                }
            }
            result->AddHead(x);
        }
        delete list;
        return result;
    }
};

// A rectangle path (x, y, width, height) with its number as colour index.
CKPath* rect(int id, double x, double y, double w, double h)
{
    CKPath* p = new CKPath(CKRect(x, y, x + w, y + h));
    p->setColorIndex(id);
    return p;
}

CKPath* open(int colour, std::vector<CKPoint> points)
{
    CKPath* p = new CKPath(points[0]);
    for (size_t i = 1; i < points.size(); ++i)
        p->addSegment(new CKLineTo(points[i]));
    p->setColorIndex(colour);
    return p;
}

// The colour indexes of the children, in order.
std::vector<int> ids(CKCompound& c)
{
    std::vector<int> out;
    if (CKObList* list = c.getChildElementList()) {
        for (POSITION pos = list->GetHeadPosition(); pos != nullptr;)
            out.push_back(static_cast<CKElement*>(list->GetNext(pos))->getColorIndex());
    }
    return out;
}

std::string text(CKCompound& c)
{
    return tree_text::toText(c);
}

// Start, ends and segment count of each child path: "(sx,sy)>(ex,ey)/n".
std::vector<std::string> shapes(CKCompound& c)
{
    std::vector<std::string> out;
    for (POSITION pos = c.getChildElementList()->GetHeadPosition(); pos != nullptr;) {
        CKPath* p = dynamic_cast<CKPath*>(c.getChildElementList()->GetNext(pos));
        if (p == nullptr) {
            out.push_back("compound");
            continue;
        }
        char buf[160];
        std::snprintf(buf, sizeof buf, "%d:(%g,%g)>(%g,%g)/%d", p->getColorIndex(), p->getStartPt().x,
                      p->getStartPt().y, p->getEndPt().x, p->getEndPt().y, p->getSegmentCount());
        out.push_back(buf);
    }
    return out;
}

// A random drawing: rectangles anywhere, some placed inside others, some
// with equal boxes, a few compounds (which contain nothing) and marks.
void fillRandom(CKCompound& c, std::mt19937& rng, int count)
{
    std::uniform_real_distribution<double> pos(0, 200);
    std::uniform_real_distribution<double> size(0.5, 40);
    std::uniform_int_distribution<int> kind(0, 9);
    std::vector<CKRect> placed;
    for (int id = 0; id < count; ++id) {
        const int k = kind(rng);
        if (k <= 3 && !placed.empty()) {
            // Inside (or equal to) an earlier rectangle.
            const CKRect& outer = placed[std::uniform_int_distribution<size_t>(0, placed.size() - 1)(rng)];
            const double f = k == 0 ? 0 : 0.1 * k;
            const CKRect r(outer.left + f * outer.width() / 3, outer.top + f * outer.height() / 3,
                           outer.right - f * outer.width() / 3, outer.bottom - f * outer.height() / 3);
            c.addChildElement(rect(id, r.left, r.top, r.width(), r.height()));
            placed.push_back(r);
        } else if (k == 9) {
            CKCompound* group = new CKCompound();
            group->addChildElement(rect(1000 + id, pos(rng), pos(rng), size(rng), size(rng)));
            group->setColorIndex(id);
            c.addChildElement(group);
        } else if (k == 8) {
            CKMark* mark = new CKMark(pos(rng), pos(rng), 1);
            mark->setColorIndex(id);
            c.addChildElement(mark);
        } else {
            const double x = pos(rng), y = pos(rng), w = size(rng), h = size(rng);
            c.addChildElement(rect(id, x, y, w, h));
            placed.emplace_back(x, y, x + w, y + h);
        }
    }
}

}  // namespace

TEST(CompoundOrderTest, OrderDecision)
{
    // P before Q after the last output box L?
    struct Case {
        const char* name;
        CKRect p, q, last;
        bool before;
    } cases[] = {
        {"p contains q", CKRect(0, 0, 10, 10), CKRect(2, 2, 4, 4), CKRect(0, 0, 0, 0), false},
        {"q contains p", CKRect(2, 2, 4, 4), CKRect(0, 0, 10, 10), CKRect(0, 0, 0, 0), true},
        {"same row, p left", CKRect(100, 100, 110, 110), CKRect(130, 100, 140, 110), CKRect(0, 0, 0, 0), true},
        {"same row, p right", CKRect(130, 100, 140, 110), CKRect(100, 100, 110, 110), CKRect(0, 0, 0, 0), false},
        {"rows apart, p lower", CKRect(100, 130, 110, 140), CKRect(130, 100, 140, 110), CKRect(0, 0, 0, 0), false},
        {"rows apart, p higher", CKRect(130, 100, 140, 110), CKRect(100, 130, 110, 140), CKRect(0, 0, 0, 0), true},
        {"overlapping rows, q spans p", CKRect(110, 100, 120, 110), CKRect(100, 105, 130, 106), CKRect(0, 0, 0, 0),
         true},
        {"overlapping rows, p spans q", CKRect(100, 105, 130, 106), CKRect(110, 100, 120, 110), CKRect(0, 0, 0, 0),
         false},
        // L = (100, 100, 110, 110); a gap up to 0.2 of the sizes is near.
        {"p near, q far", CKRect(100, 111, 110, 121), CKRect(150, 100, 160, 110), CKRect(100, 100, 110, 110), true},
        {"p far by the ratio, q far", CKRect(100, 113, 110, 123), CKRect(150, 100, 160, 110),
         CKRect(100, 100, 110, 110), false},
        {"q near, p far", CKRect(150, 100, 160, 110), CKRect(100, 111, 110, 121), CKRect(100, 100, 110, 110), false},
        // A neighbour does not go first when the far box ends within its
        // height, to its left.
        {"p near but q ends beside it on the left", CKRect(111, 100, 121, 110), CKRect(50, 95, 60, 105),
         CKRect(100, 100, 110, 110), false},
        {"q near but p ends beside it on the left", CKRect(50, 95, 60, 105), CKRect(111, 100, 121, 110),
         CKRect(100, 100, 110, 110), true},
    };
    for (const Case& c : cases) {
        std::unique_ptr<CKPath> p(rect(1, c.p.left, c.p.top, c.p.width(), c.p.height()));
        std::unique_ptr<CKPath> q(rect(2, c.q.left, c.q.top, c.q.width(), c.q.height()));
        CKPoint lastPoint;
        CKRect last = c.last;
        EXPECT_EQ(Probe::isSortOrderBefore(p.get(), q.get(), lastPoint, last), c.before) << c.name;
    }
}

TEST(CompoundOrderTest, SortTable)
{
    struct Case {
        const char* name;
        std::vector<CKPath*> children;
        std::vector<int> expected;
    };
    std::vector<Case> cases;
    cases.push_back({"side by side, same top", {rect(1, 150, 100, 10, 10), rect(2, 100, 100, 10, 10)}, {2, 1}});
    cases.push_back({"small inside large, large first", {rect(1, 100, 100, 50, 50), rect(2, 110, 110, 5, 5)}, {2, 1}});
    cases.push_back({"small inside large, small first", {rect(2, 110, 110, 5, 5), rect(1, 100, 100, 50, 50)}, {2, 1}});
    cases.push_back({"nested a b c",
                     {rect(1, 100, 100, 60, 60), rect(2, 110, 110, 40, 40), rect(3, 120, 120, 20, 20)},
                     {3, 2, 1}});
    cases.push_back({"nested c b a",
                     {rect(3, 120, 120, 20, 20), rect(2, 110, 110, 40, 40), rect(1, 100, 100, 60, 60)},
                     {3, 2, 1}});
    cases.push_back({"two rows, reading order",
                     {rect(4, 120, 120, 10, 10), rect(3, 100, 120, 10, 10), rect(2, 120, 100, 10, 10),
                      rect(1, 100, 100, 10, 10)},
                     {1, 2, 3, 4}});
    // After 1, the box just below it (gap 1, within 0.2 of the size) is a
    // neighbour and goes before the one further along the row; a gap of 3
    // is too far, and the row comes first.
    cases.push_back({"neighbour below",
                     {rect(1, 100, 100, 10, 10), rect(2, 150, 100, 10, 10), rect(3, 100, 111, 10, 10)},
                     {1, 3, 2}});
    cases.push_back({"below but too far",
                     {rect(1, 100, 100, 10, 10), rect(2, 150, 100, 10, 10), rect(3, 100, 113, 10, 10)},
                     {1, 2, 3}});
    // Contents of a holder come right before it, sorted among themselves.
    cases.push_back({"holder with two inside and one outside",
                     {rect(5, 300, 100, 10, 10), rect(1, 100, 100, 100, 50), rect(3, 150, 110, 10, 10),
                      rect(2, 110, 110, 10, 10)},
                     {2, 3, 1, 5}});
    for (Case& c : cases) {
        CKCompound compound;
        for (CKPath* p : c.children)
            compound.addChildElement(p);
        compound.sortChildElements();
        EXPECT_EQ(ids(compound), c.expected) << c.name;
    }

    CKCompound empty;
    empty.sortChildElements();
    EXPECT_EQ(empty.getChildElementList(), nullptr);
}

TEST(CompoundOrderTest, SortMatchesItsDefinitionOnRandomDrawings)
{
    for (unsigned seed = 1; seed <= 30; ++seed) {
        std::mt19937 rng(seed);
        const int count = 20 + static_cast<int>(seed) * 7;
        CKCompound fast;
        fillRandom(fast, rng, count);
        std::unique_ptr<CKCompound> slow(fast.duplicate());
        fast.sortChildElements();

        std::unique_ptr<CKObList> out(new CKObList(10));
        CKPoint lastPoint(0, 0);
        CKRect lastBox(0, 0, 0, 0);
        Probe::referenceSort(slow.get(), out.get(), lastPoint, lastBox);
        CKCompound expected(out.release());
        ASSERT_EQ(ids(fast), ids(expected)) << "seed " << seed;
    }
}

// Rows of small touching boxes (many neighbours of each output box, many
// boxes on one row), boxes of one size and place, and children whose boxes
// are no ordinary ones (a path without segments, a path through a point
// that is not a number): the picks that pass over entries must give the
// order of the definition.
TEST(CompoundOrderTest, SortMatchesItsDefinitionOnRowsAndOddBoxes)
{
    for (unsigned seed = 1; seed <= 12; ++seed) {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<double> unit(0, 1);
        CKCompound fast;
        const int count = 150 + static_cast<int>(seed) * 40;
        for (int id = 0; id < count; ++id) {
            const double row = std::floor(unit(rng) * 8) * 6;
            const double x = std::floor(unit(rng) * 60) * 1.5;
            const int k = id % 23;
            if (k == 0) {
                CKPath* empty = new CKPath();
                empty->setColorIndex(id);
                fast.addChildElement(empty);
            } else if (k == 1) {
                CKPath* odd = new CKPath(CKPoint(x, std::nan("")));
                odd->addSegment(new CKLineTo(x + 1, row));
                odd->setColorIndex(id);
                fast.addChildElement(odd);
            } else {
                const double w = k % 5 == 0 ? 1.5 : 1.0 + 0.4 * unit(rng);
                fast.addChildElement(rect(id, x, row + unit(rng) * 2, w, 1.0 + 4 * unit(rng)));
            }
        }
        std::unique_ptr<CKCompound> slow(fast.duplicate());
        fast.sortChildElements();

        std::unique_ptr<CKObList> out(new CKObList(10));
        CKPoint lastPoint(0, 0);
        CKRect lastBox(0, 0, 0, 0);
        Probe::referenceSort(slow.get(), out.get(), lastPoint, lastBox);
        CKCompound expected(out.release());
        ASSERT_EQ(ids(fast), ids(expected)) << "seed " << seed;
    }
}

TEST(CompoundOrderTest, DeepNesting)
{
    // 1000 concentric squares in a shuffled list: innermost first.
    std::mt19937 rng(7);
    std::vector<CKPath*> squares;
    for (int i = 0; i < 1000; ++i)
        squares.push_back(rect(i, 10000 - i, 10000 - i, 2.0 * i + 1, 2.0 * i + 1));
    std::shuffle(squares.begin(), squares.end(), rng);
    CKCompound nested;
    for (CKPath* p : squares)
        nested.addChildElement(p);
    nested.sortChildElements();
    const std::vector<int> order = ids(nested);
    ASSERT_EQ(order.size(), 1000u);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(order[static_cast<size_t>(i)], i);
}

TEST(CompoundOrderTest, ManyChildren)
{
    // A shuffled grid of 60 x 60 cells comes out row by row (its speed:
    // bench_compound_order).
    std::vector<CKPath*> cells;
    for (int row = 0; row < 60; ++row) {
        for (int col = 0; col < 60; ++col)
            cells.push_back(rect(row * 60 + col, 100 + col * 20, 100 + row * 20, 10, 10));
    }
    std::mt19937 rng(7);
    std::shuffle(cells.begin(), cells.end(), rng);
    CKCompound grid;
    for (CKPath* p : cells)
        grid.addChildElement(p);
    grid.sortChildElements();
    const std::vector<int> rows = ids(grid);
    for (int i = 0; i < 3600; ++i)
        ASSERT_EQ(rows[static_cast<size_t>(i)], i);
}

TEST(CompoundOrderTest, MergeCases)
{
    struct Case {
        const char* name;
        std::vector<CKPath*> children;
        double tolerance;
        std::vector<std::string> expected;
    };
    std::vector<Case> cases;
    // The second path ends 0.001 from the first one's start.
    cases.push_back({"the second ends 0.001 from the first's start: joined",
                     {open(1, {{0, 0}, {1, 0}}), open(1, {{-1, 0}, {-0.001, 0}})},
                     0.00001,
                     {"1:(-1,0)>(1,0)/2"}});
    cases.push_back({"the same with a tolerance below 0.001 squared",
                     {open(1, {{0, 0}, {1, 0}}), open(1, {{-1, 0}, {-0.001, 0}})},
                     0.000001,
                     {"1:(0,0)>(1,0)/1", "1:(-1,0)>(-0.001,0)/1"}});
    cases.push_back({"different colours never join",
                     {open(1, {{0, 0}, {1, 0}}), open(2, {{1, 0}, {2, 0}})},
                     0.01,
                     {"1:(0,0)>(1,0)/1", "2:(1,0)>(2,0)/1"}});
    // P is the later path (taken first from the tail), Q the earlier one.
    cases.push_back({"P ends at Q's start: P takes Q's place",
                     {open(1, {{5, 0}, {6, 0}}), open(1, {{0, 5}, {0, 6}}), open(1, {{4, 0}, {5, 0}})},
                     0.01,
                     {"1:(4,0)>(6,0)/2", "1:(0,5)>(0,6)/1"}});
    cases.push_back({"both start together: P reversed takes Q",
                     {open(1, {{0, 0}, {0, 3}}), open(1, {{0, 0}, {2, 0}})},
                     0.01,
                     {"1:(2,0)>(0,3)/2"}});
    cases.push_back({"both end together: Q takes P reversed",
                     {open(1, {{0, 3}, {0, 0}}), open(1, {{2, 0}, {0, 0}})},
                     0.01,
                     {"1:(0,3)>(2,0)/2"}});
    cases.push_back({"the nearer pair of ends decides",
                     {open(1, {{0, 0}, {1, 0.001}}), open(1, {{1, 0}, {0, 0.002}})},
                     0.01,
                     {"1:(0,0)>(0,0.002)/2"}});
    cases.push_back({"the first partner in list order wins",
                     {open(1, {{5, 5}, {0, 0}}), open(1, {{-3, 0}, {0, 0}}), open(1, {{0, 0}, {3, 0}})},
                     0.01,
                     {"1:(5,5)>(3,0)/2", "1:(-3,0)>(0,0)/1"}});
    {
        CKPath* closed = rect(1, 0, 0, 1, 1);
        cases.push_back({"closed paths stay apart",
                         {closed, open(1, {{1, 1}, {2, 2}})},
                         0.01,
                         {"1:(1,1)>(1,1)/4", "1:(1,1)>(2,2)/1"}});
    }
    for (Case& c : cases) {
        CKCompound compound;
        for (CKPath* p : c.children)
            compound.addChildElement(p);
        compound.mergeOpenElements(c.tolerance);
        EXPECT_EQ(shapes(compound), c.expected) << c.name;
    }

    // Compounds are joined inside, not across.
    CKCompound outer;
    outer.addChildElement(open(1, {{0, 0}, {1, 0}}));
    CKCompound* inner = new CKCompound();
    inner->addChildElement(open(1, {{1, 0}, {2, 0}}));
    inner->addChildElement(open(1, {{2, 0}, {3, 0}}));
    outer.addChildElement(inner);
    outer.mergeOpenElements(0.01);
    EXPECT_EQ(shapes(outer), (std::vector<std::string>{"1:(0,0)>(1,0)/1", "compound"}));
    EXPECT_EQ(shapes(*inner), (std::vector<std::string>{"1:(1,0)>(3,0)/2"}));

    EXPECT_EQ(CKCompound::mergeOpenElements(nullptr, 1.0), nullptr);
}

TEST(CompoundOrderTest, MergeMatchesItsDefinitionOnRandomPieces)
{
    for (unsigned seed = 1; seed <= 40; ++seed) {
        // Pieces of a few polylines on a coarse grid (so that ends meet
        // exactly, or miss by a little), each piece possibly reversed, with
        // two colours and the odd closed path.
        std::mt19937 rng(seed);
        std::uniform_int_distribution<int> step(-1, 1);
        std::uniform_int_distribution<int> coin(0, 5);
        CKCompound fast;
        for (int line = 0; line < 4; ++line) {
            CKPoint at(std::uniform_int_distribution<int>(0, 6)(rng), std::uniform_int_distribution<int>(0, 6)(rng));
            for (int piece = 0; piece < 15; ++piece) {
                CKPoint next(at.x + step(rng) + 1, at.y + step(rng));
                if (coin(rng) == 0)
                    next.x += 0.0004;  // within sqrt(tolerance) of the grid point
                const int colour = coin(rng) == 1 ? 2 : 1;
                if (coin(rng) < 3)
                    fast.addChildElement(open(colour, {at, next}));
                else
                    fast.addChildElement(open(colour, {next, at}));
                if (coin(rng) == 2)
                    fast.addChildElement(rect(colour, at.x, at.y, 1, 1));
                at = next;
            }
        }
        std::unique_ptr<CKCompound> slow(fast.duplicate());
        fast.mergeOpenElements(0.000001);
        std::unique_ptr<CKObList> taken(slow->removeAllChildElements());
        CKCompound expected(Probe::referenceMerge(taken.release(), 0.000001));
        ASSERT_EQ(text(fast), text(expected)) << "seed " << seed;
    }
}

TEST(CompoundOrderTest, MergeMatchesItsDefinitionAtCrowdedPoints)
{
    // Stars: many open paths of a few colours meet at one or two points
    // (their ends crowd one cell of the index), some reversed, among pieces
    // elsewhere; joins keep taking the first partner in list order while
    // earlier partners leave the cell.
    for (unsigned seed = 1; seed <= 6; ++seed) {
        std::mt19937 rng(seed);
        std::uniform_int_distribution<int> coin(0, 5);
        std::uniform_real_distribution<double> far(-50, 50);
        const CKPoint hubs[2] = {CKPoint(0, 0), CKPoint(0.0005, 0)};
        CKCompound fast;
        for (int i = 0; i < 300 + 60 * static_cast<int>(seed); ++i) {
            const CKPoint hub = hubs[coin(rng) == 0 ? 1 : 0];
            const CKPoint out(far(rng), far(rng));
            const int colour = 1 + coin(rng) % 3;
            if (coin(rng) < 2)
                fast.addChildElement(open(colour, {out, hub}));
            else if (coin(rng) < 5)
                fast.addChildElement(open(colour, {hub, out}));
            else
                fast.addChildElement(open(colour, {out, CKPoint(out.x + 1, out.y)}));
        }
        std::unique_ptr<CKCompound> slow(fast.duplicate());
        fast.mergeOpenElements(0.000001);
        std::unique_ptr<CKObList> taken(slow->removeAllChildElements());
        CKCompound expected(Probe::referenceMerge(taken.release(), 0.000001));
        ASSERT_EQ(text(fast), text(expected)) << "seed " << seed;
    }
}

TEST(CompoundOrderTest, MergeScalesToLongChains)
{
    // A polyline of 40000 pieces, shuffled, some reversed: joined into few
    // paths, every piece accounted for (its speed: bench_compound_order).
    std::mt19937 rng(11);
    std::vector<CKPath*> pieces;
    for (int i = 0; i < 40000; ++i) {
        const CKPoint a(i, (i % 7) * 0.5);
        const CKPoint b(i + 1, ((i + 1) % 7) * 0.5);
        pieces.push_back(i % 3 == 0 ? open(1, {b, a}) : open(1, {a, b}));
    }
    std::shuffle(pieces.begin(), pieces.end(), rng);
    CKCompound compound;
    for (CKPath* p : pieces)
        compound.addChildElement(p);
    compound.mergeOpenElements(1e-8);
    int segments = 0;
    for (POSITION pos = compound.getChildElementList()->GetHeadPosition(); pos != nullptr;)
        segments += static_cast<CKPath*>(compound.getChildElementList()->GetNext(pos))->getSegmentCount();
    EXPECT_EQ(segments, 40000);
    EXPECT_LT(compound.getChildElementList()->GetCount(), 40000 / 4);
}

TEST(CompoundOrderTest, RemoveDegeneratedPathKeepsTheOrder)
{
    CKCompound compound;
    compound.addChildElement(open(1, {{0, 0}, {5, 0}}));
    compound.addChildElement(open(2, {{0, 0}, {0.001, 0}}));
    compound.addChildElement(open(3, {{0, 0}, {0, 5}}));
    CKCompound* inner = new CKCompound();
    inner->setColorIndex(4);
    inner->addChildElement(open(5, {{1, 1}, {1, 1.0001}}));
    inner->addChildElement(open(6, {{1, 1}, {3, 1}}));
    inner->addChildElement(new CKPath(7, 7));
    inner->addChildElement(open(8, {{1, 1}, {1, 3}}));
    compound.addChildElement(inner);
    compound.addChildElement(new CKMark(1, 1, 1));
    compound.getChildElementList()->AddTail(nullptr);
    compound.removeDegeneratedPath(0.00005);
    EXPECT_EQ(ids(compound), (std::vector<int>{1, 3, 4, -1}));
    EXPECT_EQ(ids(*inner), (std::vector<int>{6, 8}));
}

TEST(CompoundOrderTest, PurifyReplacesArcsThroughoutTheTree)
{
    CKKelmBase::initialize();
    CKCompound root;
    CKPath* plain = open(1, {{0, 0}, {1, 0}});
    plain->addSegment(new CKCurveTo(CKPoint(2, 0), CKPoint(2, 1), CKPoint(1, 1)));
    const std::vector<CObject*> before = {plain->getSegmentList()->GetHead(), plain->getSegmentList()->GetTail()};
    root.addChildElement(plain);
    CKCompound* inner = new CKCompound();
    CKPath* round = new CKPath(3, 2);
    round->addSegment(new CKArcTo(1, 2, 2, 0, 0, true));
    inner->addChildElement(round);
    root.addChildElement(inner);
    root.purify();
    EXPECT_EQ(plain->getSegmentList()->GetHead(), before[0]);
    EXPECT_EQ(plain->getSegmentList()->GetTail(), before[1]);
    EXPECT_FALSE(round->hasSpecialSegments());
    EXPECT_EQ(round->getSegmentCount(), 4);
    CKKelmBase::cleanUp();
}
