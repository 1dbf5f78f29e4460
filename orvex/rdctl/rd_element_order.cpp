/*
 * Orders elements and picks partners purely by their bounding boxes, with near-zero box values
 * flattened first so that comparisons do not hinge on rounding noise. Both functions consume their
 * input: elements leave the source list or group as they are placed or answered, so none is used
 * twice. Only pointers move; the elements themselves are neither changed nor freed.
 */
#include "orvex/rdctl/rd_element_order.h"

#include "orvex/jobs/strip_partition.h"
#include "shapecore/model/element.h"

#include <algorithm>
#include <cmath>

namespace {

CKRect boxOf(CKElement* e)
{
    CKRect r = e->getBBox();
    CKStripPartition::zeroTinyRectValues(r);
    return r;
}

} // namespace

void groupIntoRows(std::vector<CKElement*>& elements, std::vector<CKElement*>& out)
{
    std::vector<std::vector<CKElement*>> rows;
    while (!elements.empty()) {
        CKElement* first = elements.front();
        elements.erase(elements.begin());
        const CKRect seed = boxOf(first);
        std::vector<CKElement*> row{first};
        for (auto it = elements.begin(); it != elements.end();) {
            const CKRect r = boxOf(*it);
            // The seed's box stays the reference however the row grows. A seed with bottom 100 and
            // height 50 takes bottoms strictly between 90 and 110; a seed of height 0 stays alone.
            if (std::fabs(r.bottom - seed.bottom) < seed.height() / 5.0) {
                // Before the first entry further right, else at the tail.
                auto at = std::find_if(row.begin(), row.end(), [&](CKElement* q) { return boxOf(q).left > r.left; });
                row.insert(at, *it);
                it = elements.erase(it);
            } else {
                ++it;
            }
        }
        // The front is now the row's leftmost element, which need not be the seed, and its top
        // alone places the row. Equal tops keep the order in which the rows were made.
        const double top = boxOf(row.front()).top;
        auto at = std::find_if(rows.begin(), rows.end(),
                               [&](const std::vector<CKElement*>& g) { return boxOf(g.front()).top > top; });
        rows.insert(at, std::move(row));
    }
    for (const auto& row : rows)
        out.insert(out.end(), row.begin(), row.end());
}

CKElement* takeNextInBand(std::vector<std::vector<CKElement*>>& band, CKElement* e, double x, bool backward,
                          double tolerance)
{
    const double left = boxOf(e).left;
    for (std::vector<CKElement*>& group : band) {
        bool found = false;
        const int n = static_cast<int>(group.size());
        for (int k = 0; k < n; ++k) {
            const int i = backward ? n - 1 - k : k;
            // n is the size before e was erased, so a forward walk has one index too many at its
            // end.
            if (i >= static_cast<int>(group.size()))
                continue;
            CKElement* q = group[static_cast<size_t>(i)];
            if (q == e && !found) {
                group.erase(group.begin() + i);
                found = true;
                if (!backward)
                    --k; // the next element moved into this place
                continue;
            }
            // With e at left 100, x 300 and tolerance 0.1, a left of 400.05 matches, and so does
            // one near -200, since the side does not matter.
            if (found && std::fabs(std::fabs(left - boxOf(q).left) - x) <= tolerance) {
                group.erase(group.begin() + i);
                return q;
            }
        }
        if (!found)
            continue;
        // This second walk restarts at the group's end it began from, so it also reaches elements
        // that stood before e.
        const int m = static_cast<int>(group.size());
        for (int k = 0; k < m; ++k) {
            const int i = backward ? m - 1 - k : k;
            CKElement* q = group[static_cast<size_t>(i)];
            if (std::fabs(left - boxOf(q).left) >= x) {
                group.erase(group.begin() + i);
                return q;
            }
        }
        return nullptr;
    }
    return nullptr;
}
