// The node editor on large drawings. A click on a drawing of 100,000 root
// paths that all lie away from it: every path is rejected by its cached,
// grown bounding box (target: under 20 ms on one core). A node drag
// committed on a path of 100,000 segments: one operation replacing two
// segments by index (target: under 5 ms on one core). The counters
// "ms_<step>" give each step's time of the last iteration.
#include <benchmark/benchmark.h>

#include <chrono>

#include "bench/bench_home.h"
#include "orvex/document/document.h"
#include "orvex/editing/operation_view.h"
#include "orvex/editing/path_editor.h"
#include "shapecore/model/kelm_base.h"
#include "shapecore/model/line_to.h"
#include "shapecore/model/path.h"
#include "shapecore/model/root_compound.h"

namespace {

template <class Step>
double timed(Step&& step)
{
    const auto start = std::chrono::steady_clock::now();
    step();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void BM_ClickOnLargeDrawing(benchmark::State& state)
{
    benchHome();
    CKDoc doc;
    CKNullOperationView view;
    CKRootCompound* root = doc.getRootCompound();
    for (int i = 0; i < 100000; ++i) {
        auto* path = new CKPath(i % 1000 * 10.0, i / 1000 * 10.0);
        path->addSegment(new CKLineTo(i % 1000 * 10.0 + 5, i / 1000 * 10.0 + 5));
        root->addChildElement(path);
    }
    root->syncParent(nullptr);
    // The boxes are cached by the first pass, as the paint caches them.
    for (POSITION pos = root->getChildElementList()->GetHeadPosition(); pos != nullptr;)
        static_cast<CKElement*>(root->getChildElementList()->GetNext(pos))->getBBox();
    CKTransformer transformer;
    CKPathEditor editor(&doc, &view, &transformer);
    double ms = 0;
    for (auto _ : state) {
        ms = timed([&] { editor.hitTest(POINT{20000, 20000}); });
        benchmark::DoNotOptimize(editor.isSelected());
    }
    state.counters["ms_click"] = ms;
}
BENCHMARK(BM_ClickOnLargeDrawing)->Unit(benchmark::kMillisecond);

void BM_DragCommitOnLongPath(benchmark::State& state)
{
    benchHome();
    CKKelmBase::initialize();
    CKDoc doc;
    CKNullOperationView view;
    CKRootCompound* root = doc.getRootCompound();
    auto* path = new CKPath(0, 0);
    for (int i = 1; i <= 100000; ++i)
        path->addSegment(new CKLineTo(i, (i % 2) * 10.0));
    root->addChildElement(path);
    root->syncParent(nullptr);
    CKTransformer transformer;
    CKPathEditor editor(&doc, &view, &transformer);
    // A node in the middle of the path, selected, then pressed.
    const POINT node{50000, 0};
    double ms = 0;
    for (auto _ : state) {
        state.PauseTiming();
        editor.onEditNodeLButtonDown(node);
        editor.onEditNodeLButtonUp(node);
        editor.onEditNodeLButtonDown(node);
        state.ResumeTiming();
        ms = timed([&] { editor.onEditNodeLButtonUp(node); });
        state.PauseTiming();
        doc.undo();
        editor.onHistoryChanged();
        state.ResumeTiming();
    }
    state.counters["ms_commit"] = ms;
    CKKelmBase::cleanUp();
}
// Each iteration sets up a selection on the long path, paused: a fixed
// count keeps the run short.
BENCHMARK(BM_DragCommitOnLongPath)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace
