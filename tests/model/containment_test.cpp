// The containment grouping's first-container search: the cells and the
// tree must answer as the scan of the candidates in list order does, while
// candidates leave one by one, for ordinary boxes and for the odd ones
// (empty, inverted, infinite, not a number, of one size and place).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <utility>
#include <vector>

#include "shapecore/model/containment.h"

namespace {

using Method = CKContainerSearch::Method;
using Candidates = std::vector<std::pair<size_t, CKRect>>;

constexpr double INF = std::numeric_limits<double>::infinity();

// Boxes over a 200 x 200 square: many nested in an earlier one, many equal
// to an earlier one, rows of touching boxes, and every eleventh an odd box
// (infinite ones only with `infinite`: the cells ask those for every box).
std::vector<CKRect> randomBoxes(std::mt19937& rng, size_t count, bool infinite)
{
    std::uniform_real_distribution<double> unit(0, 1);
    std::vector<CKRect> boxes;
    for (size_t i = 0; i < count; ++i) {
        const int kind = static_cast<int>(unit(rng) * 10);
        if (i % 11 == 10) {
            const CKRect odd[] = {CKRect(),
                                  CKRect(5, 5, 4, 6),
                                  CKRect(-INF, 0, 50, 50),
                                  CKRect(-INF, -INF, INF, INF),
                                  CKRect(std::nan(""), 0, 1, 1),
                                  CKRect(20, 20, 20, 20),
                                  CKRect(0, 0, 0.001, 200)};
            const CKRect& box = odd[(i / 11) % (sizeof odd / sizeof odd[0])];
            boxes.push_back(infinite || std::isfinite(box.left) ? box : CKRect());
        } else if (kind <= 3 && !boxes.empty()) {
            const CKRect outer = boxes[static_cast<size_t>(unit(rng) * static_cast<double>(boxes.size()))];
            const double f = kind == 0 ? 0 : 0.1 * kind;
            boxes.emplace_back(outer.left + f * outer.width() / 3, outer.top + f * outer.height() / 3,
                               outer.right - f * outer.width() / 3, outer.bottom - f * outer.height() / 3);
        } else if (kind <= 5) {
            const double x = std::floor(unit(rng) * 40) * 5, y = std::floor(unit(rng) * 40) * 5;
            boxes.emplace_back(x, y, x + 5, y + 5);
        } else {
            const double x = unit(rng) * 200, y = unit(rng) * 200;
            const double w = kind == 9 ? 20 * unit(rng) : 4 * unit(rng);
            boxes.emplace_back(x, y, x + w, y + w * (0.5 + unit(rng)));
        }
    }
    return boxes;
}

// Asks each method for every box in list order, removing what was found
// in (as the grouping does), and gives the answers.
std::vector<size_t> groupingAnswers(const std::vector<CKRect>& boxes, const Candidates& candidates, Method method,
                                    Method* used = nullptr)
{
    CKContainerSearch search(candidates, method);
    if (used != nullptr)
        *used = search.method();
    std::vector<size_t> answers;
    for (size_t r = 0; r < boxes.size(); ++r) {
        const size_t found = search.firstContainer(boxes[r], r);
        answers.push_back(found);
        if (found != CKContainerSearch::NONE)
            search.remove(r);
    }
    return answers;
}

TEST(ContainmentTest, CellsAndTreeAnswerAsTheScan)
{
    for (unsigned seed = 1; seed <= 40; ++seed) {
        std::mt19937 rng(seed);
        const std::vector<CKRect> boxes = randomBoxes(rng, 50 + 60 * seed, seed % 2 == 1);
        Candidates candidates;
        for (size_t i = 0; i < boxes.size(); ++i) {
            if (i % 7 != 3)  // some children are no candidates (compounds, asked kinds)
                candidates.emplace_back(i, boxes[i]);
        }
        const std::vector<size_t> scan = groupingAnswers(boxes, candidates, Method::Scan);
        Method used = Method::Scan;
        EXPECT_EQ(groupingAnswers(boxes, candidates, Method::Cells, &used), scan) << "seed " << seed;
        if (seed % 2 == 0 || seed < 10) {
            EXPECT_EQ(used, Method::Cells) << "seed " << seed;
        }
        EXPECT_EQ(groupingAnswers(boxes, candidates, Method::Tree), scan) << "seed " << seed;
        size_t found = 0;
        for (size_t a : scan)
            found += a != CKContainerSearch::NONE ? 1 : 0;
        EXPECT_GT(found, boxes.size() / 4) << "seed " << seed;
    }
}

TEST(ContainmentTest, AnswersByHand)
{
    // 0 holds 1 and 2; 1 holds 2; 3 equals 2; 4 is empty (every box holds
    // it); 5 is not a number (holds nothing, lies in nothing); 6 is
    // infinite and holds everything but 5.
    const std::vector<CKRect> boxes = {CKRect(0, 0, 100, 100), CKRect(10, 10, 50, 50), CKRect(20, 20, 30, 30),
                                       CKRect(20, 20, 30, 30),  CKRect(),              CKRect(std::nan(""), 0, 1, 1),
                                       CKRect(-INF, -INF, INF, INF)};
    Candidates candidates;
    for (size_t i = 0; i < boxes.size(); ++i)
        candidates.emplace_back(i, boxes[i]);
    for (Method method : {Method::Scan, Method::Tree, Method::Cells}) {
        CKContainerSearch search(candidates, method);
        EXPECT_EQ(search.firstContainer(boxes[0], 0), 6u);
        EXPECT_EQ(search.firstContainer(boxes[2], 2), 0u);
        search.remove(0);
        EXPECT_EQ(search.firstContainer(boxes[2], 2), 1u);
        search.remove(1);
        EXPECT_EQ(search.firstContainer(boxes[2], 2), 3u);  // equal boxes hold each other
        EXPECT_EQ(search.firstContainer(boxes[3], 3), 2u);
        EXPECT_EQ(search.firstContainer(boxes[4], 4), 2u);
        EXPECT_EQ(search.firstContainer(boxes[5], 5), CKContainerSearch::NONE);
        search.remove(6);
        EXPECT_EQ(search.firstContainer(CKRect(-1, 0, 5, 5), 99), CKContainerSearch::NONE);
        EXPECT_EQ(search.firstContainer(CKRect(22, 22, 23, 23), 99), 2u);
    }
}

TEST(ContainmentTest, TheCellsHandOverToTheTreeWhenManyBoxesAreTooWide)
{
    // Long thin boxes over a wide drawing of small ones: each spans more
    // cells than the cells take.
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> unit(0, 1);
    std::vector<CKRect> boxes;
    for (size_t i = 0; i < 3000; ++i) {
        const double x = unit(rng) * 1000, y = unit(rng) * 1000;
        if (i % 40 == 0)
            boxes.emplace_back(0, y, 1000, y + 990 * unit(rng));
        else
            boxes.emplace_back(x, y, x + 1, y + 1);
    }
    Candidates candidates;
    for (size_t i = 0; i < boxes.size(); ++i)
        candidates.emplace_back(i, boxes[i]);
    Method used = Method::Cells;
    const std::vector<size_t> cells = groupingAnswers(boxes, candidates, Method::Cells, &used);
    EXPECT_EQ(used, Method::Tree);
    EXPECT_EQ(cells, groupingAnswers(boxes, candidates, Method::Scan));
}

// The groups, as (member list per entry) and the grouped flags.
struct Groups {
    std::vector<std::vector<size_t>> members;
    std::vector<bool> grouped;
    bool operator==(const Groups&) const = default;
};

Groups groupsOf(const CKContainment& grouping, size_t n)
{
    Groups g;
    for (size_t i = 0; i < n; ++i) {
        g.grouped.push_back(grouping.isGrouped(i));
        g.members.emplace_back();
        for (size_t m = grouping.firstMember(i); m != CKContainment::NONE; m = grouping.nextMember(m))
            g.members.back().push_back(m);
    }
    return g;
}

TEST(ContainmentTest, GroupsKeepTheOrderInWhichTheirMembersCame)
{
    // 0 is a compound (holds nothing) inside 3; 1 and 2 lie inside 0's box
    // and inside 3; 3 and 4 inside 5. 0, 1 and 2 go to 3 first, then 3
    // takes them along into 5's group, before itself.
    using Kind = CKContainment::Kind;
    const std::vector<CKContainment::Entry> level = {
        {nullptr, CKRect(5, 5, 45, 45), Kind::Never},  {nullptr, CKRect(10, 10, 20, 20), Kind::Box},
        {nullptr, CKRect(30, 30, 40, 40), Kind::Box},  {nullptr, CKRect(0, 0, 50, 50), Kind::Box},
        {nullptr, CKRect(60, 60, 70, 70), Kind::Box},  {nullptr, CKRect(-10, -10, 300, 300), Kind::Box},
    };
    for (CKContainerSearch::Method method : {Method::Scan, Method::Tree, Method::Cells}) {
        const CKContainment grouping(level, method);
        const Groups g = groupsOf(grouping, level.size());
        EXPECT_EQ(g.grouped, (std::vector<bool>{true, true, true, true, true, false}));
        EXPECT_EQ(g.members[5], (std::vector<size_t>{0, 1, 2, 3, 4}));
        for (size_t i = 0; i < 5; ++i)
            EXPECT_TRUE(g.members[i].empty()) << i;
        EXPECT_TRUE(grouping.any());
    }

    // Random levels of boxes and compounds: every method gives the same
    // groups.
    for (unsigned seed = 1; seed <= 12; ++seed) {
        std::mt19937 rng(seed);
        const std::vector<CKRect> boxes = randomBoxes(rng, 100 + 80 * seed, seed % 2 == 1);
        std::vector<CKContainment::Entry> random;
        for (size_t i = 0; i < boxes.size(); ++i)
            random.push_back({nullptr, boxes[i], i % 9 == 4 ? Kind::Never : Kind::Box});
        const Groups scan = groupsOf(CKContainment(random, Method::Scan), random.size());
        EXPECT_EQ(groupsOf(CKContainment(random, Method::Cells), random.size()), scan) << "seed " << seed;
        EXPECT_EQ(groupsOf(CKContainment(random, Method::Tree), random.size()), scan) << "seed " << seed;
        EXPECT_EQ(groupsOf(CKContainment(random), random.size()), scan) << "seed " << seed;
    }
}

}  // namespace
