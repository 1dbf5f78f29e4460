// Graphics fill and superposition removal on drawings of realistic size.
// Targets (one core): a 300 x 300 mm square with a 100 x 100 mm hole filled
// with 1 mm ellipses every 2 mm (about 20,000 copies) under 2 s; removal of
// superposed segments over 2,000 ten-line paths, half of them duplicates,
// under 2 s. The counter "copies" and "paths" give the results' sizes.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "bench/bench_home.h"
#include "orvex/document/document.h"
#include "orvex/editing/graphics_fill.h"
#include "orvex/editing/operation_view.h"
#include "orvex/editing/superposition.h"
#include "shapecore/model/kelm_base.h"
#include "shapecore/model/line_to.h"
#include "shapecore/model/lists.h"
#include "shapecore/model/path.h"
#include "shapecore/model/root_compound.h"

namespace {

void BM_FillRingWithEllipses(benchmark::State& state)
{
    benchHome();
    CKObList shapes;
    shapes.AddTail(new CKPath(CKRect(0, 0, 300, 300)));
    shapes.AddTail(new CKPath(CKRect(100, 100, 200, 200)));
    CKGraphicsFillPara para;
    para.m_iFillType = FILL_ELLIPSE;
    para.m_dXLength = 1;
    para.m_dYLength = 1;
    para.m_dColumnDis = 2;
    para.m_dRowDis = 2;
    std::unique_ptr<CKPath> pattern(createPatternPath(para));
    for (auto _ : state) {
        std::unique_ptr<CKObList> copies(fillClosedShapes(pattern.get(), &shapes, para));
        state.counters["copies"] = copies != nullptr ? static_cast<double>(copies->GetCount()) : 0.0;
    }
}
BENCHMARK(BM_FillRingWithEllipses)->Unit(benchmark::kMillisecond);

// A ten-line zigzag path at (x, y).
CKPath* zigzag(double x, double y, int colour)
{
    auto* path = new CKPath(x, y);
    for (int i = 1; i <= 10; ++i)
        path->addSegment(new CKLineTo(x + i, y + (i % 2 == 0 ? 0 : 0.7)));
    path->setColorIndex(colour);
    return path;
}

void BM_SuperpositionOverDuplicates(benchmark::State& state)
{
    benchHome();
    CKKelmBase::initialize();
    for (auto _ : state) {
        state.PauseTiming();
        auto doc = std::make_unique<CKDoc>();
        CKNullOperationView view;
        CKRootCompound* root = doc->getRootCompound();
        // 1,000 distinct paths on a grid, each twice.
        for (int i = 0; i < 1000; ++i) {
            const double x = (i % 40) * 12.0;
            const double y = (i / 40) * 3.0;
            root->addChildElement(zigzag(x, y, 1));
            root->addChildElement(zigzag(x, y, 2));
        }
        root->syncParent(nullptr);
        doc->selectAll(-1);
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        doc->executeOperation(new CKOpDeletSuperPosition(&view, doc.get()));
        state.counters["ms_execute"] =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        state.counters["paths"] = static_cast<double>(root->getChildElementList()->GetCount());
        state.PauseTiming();
        doc.reset();
        state.ResumeTiming();
    }
    CKKelmBase::cleanUp();
}
BENCHMARK(BM_SuperpositionOverDuplicates)->Unit(benchmark::kMillisecond);

} // namespace
