// Group and ungroup through the document's history on a drawing of 100,000
// root paths: select all, group, undo, redo, ungroup. Target: each step
// under 0.5 s on one core; none may walk the child list once per element
// (the counters "ms_<step>" give each step's time of the last iteration).
#include <benchmark/benchmark.h>

#include <chrono>

#include "bench/bench_home.h"
#include "orvex/document/document.h"
#include "orvex/editing/group_operations.h"
#include "orvex/editing/operation_view.h"
#include "shapecore/model/line_to.h"
#include "shapecore/model/path.h"
#include "shapecore/model/root_compound.h"

namespace {

constexpr int kPaths = 100000;

void fillDrawing(CKDoc& doc)
{
    CKRootCompound* root = doc.getRootCompound();
    for (int i = 0; i < kPaths; ++i) {
        auto* path = new CKPath(i % 1000, i / 1000);
        path->addSegment(new CKLineTo(i % 1000 + 0.5, i / 1000 + 0.5));
        path->setColorIndex(i % 8);
        root->addChildElement(path);
    }
    root->syncParent(nullptr);
}

template <class Step>
double timed(Step&& step)
{
    const auto start = std::chrono::steady_clock::now();
    step();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void BM_GroupUndoRedoUngroup(benchmark::State& state)
{
    benchHome();
    for (auto _ : state) {
        state.PauseTiming();
        auto doc = std::make_unique<CKDoc>();
        CKNullOperationView view;
        fillDrawing(*doc);
        doc->selectAll(-1);
        state.ResumeTiming();
        const double group = timed([&] { doc->executeOperation(new CKOpMakeCompound(doc.get(), &view, doc->getSelectList())); });
        const double undo = timed([&] { doc->undo(); });
        const double redo = timed([&] { doc->redo(); });
        auto* compound = static_cast<CKElement*>(doc->getRootCompound()->getChildElementList()->GetTail());
        const double ungroup = timed([&] { doc->executeOperation(new CKOpReleaseCompound(doc.get(), &view, compound)); });
        state.counters["ms_group"] = group;
        state.counters["ms_undo"] = undo;
        state.counters["ms_redo"] = redo;
        state.counters["ms_ungroup"] = ungroup;
        state.PauseTiming();
        doc.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_GroupUndoRedoUngroup)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
