// One horizontal scan line through a path of 10,000 lines and curves: the
// per-row cost of the engravers' crossing search.
#include <benchmark/benchmark.h>

#include "orvex/document/segment_crossings.h"
#include "shapecore/model/curve_to.h"
#include "shapecore/model/kelm_base.h"
#include "shapecore/model/line_to.h"
#include "shapecore/model/path.h"

#include <cmath>
#include <vector>

namespace {

void BM_IntersectHorizontalLine(benchmark::State& state)
{
    CKKelmBase::initialize();
    const int n = static_cast<int>(state.range(0));
    // A wavy ring: alternating lines and curves around a circle of radius 100.
    CKPath path(CKPoint(100, 0));
    for (int i = 1; i <= n; ++i) {
        const double a = 2 * M_PI * i / n;
        const double r = 100 + ((i % 7) - 3);
        CKPoint p(r * std::cos(a), r * std::sin(a));
        if (i % 2 == 0) {
            const double am = 2 * M_PI * (i - 0.5) / n;
            CKPoint c(105 * std::cos(am), 105 * std::sin(am));
            path.addSegment(new CKCurveTo(c, c, i == n ? CKPoint(100, 0) : p));
        } else {
            path.addSegment(new CKLineTo(p));
        }
    }
    std::vector<CKSegmentCrossings> records;
    const int count = loadPathRecords(path, records);
    CKRect box;
    path.updateBBox(box, nullptr);
    double y = -99.5;
    for (auto _ : state) {
        intersectHorizontalLine(records.data(), count, box, y);
        y += 0.37;
        if (y > 99.5)
            y = -99.5;
        benchmark::DoNotOptimize(records.data());
    }
    CKKelmBase::cleanUp();
}
BENCHMARK(BM_IntersectHorizontalLine)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace
