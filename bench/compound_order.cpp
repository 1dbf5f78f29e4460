// Output order and joining of a compound at sizes where a quadratic step
// shows: a shuffled grid of 60 x 60 cells sorted for output, and a shuffled
// polyline of 40,000 pieces (a third of them reversed) joined into paths.
// Items per second are children per second. The output order is also run on
// grids of 100 x 100 and 317 x 317 cells (10,000 and about 100,000
// children; target under a second at 100,000), once each, and the join on
// 100,000 pieces.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "shapecore/model/compound.h"
#include "shapecore/model/kelm_base.h"
#include "shapecore/model/line_to.h"
#include "shapecore/model/path.h"

namespace {

std::vector<CKPath*> shuffledGrid(int side)
{
    std::vector<CKPath*> cells;
    for (int row = 0; row < side; ++row) {
        for (int col = 0; col < side; ++col)
            cells.push_back(new CKPath(CKRect(100 + col * 20, 100 + row * 20, 110 + col * 20, 110 + row * 20)));
    }
    std::mt19937 rng(7);
    std::shuffle(cells.begin(), cells.end(), rng);
    return cells;
}

std::vector<CKPath*> shuffledPieces(int count)
{
    std::vector<CKPath*> pieces;
    for (int i = 0; i < count; ++i) {
        const CKPoint a(i, (i % 7) * 0.5);
        const CKPoint b(i + 1, ((i + 1) % 7) * 0.5);
        CKPath* p = new CKPath(i % 3 == 0 ? b : a);
        p->addSegment(new CKLineTo(i % 3 == 0 ? a : b));
        p->setColorIndex(1);
        pieces.push_back(p);
    }
    std::mt19937 rng(11);
    std::shuffle(pieces.begin(), pieces.end(), rng);
    return pieces;
}

void SortGrid(benchmark::State& state)
{
    CKKelmBase::initialize();
    const int side = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto grid = std::make_unique<CKCompound>();
        for (CKPath* p : shuffledGrid(side))
            grid->addChildElement(p);
        state.ResumeTiming();
        grid->sortChildElements();
        state.PauseTiming();
        grid.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * side * side);
    CKKelmBase::cleanUp();
}
BENCHMARK(SortGrid)->Arg(60)->Unit(benchmark::kMillisecond);
BENCHMARK(SortGrid)->Arg(100)->Arg(317)->Iterations(1)->Unit(benchmark::kMillisecond);

void MergeChain(benchmark::State& state)
{
    CKKelmBase::initialize();
    const int count = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto chain = std::make_unique<CKCompound>();
        for (CKPath* p : shuffledPieces(count))
            chain->addChildElement(p);
        state.ResumeTiming();
        chain->mergeOpenElements(1e-8);
        state.PauseTiming();
        chain.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * count);
    CKKelmBase::cleanUp();
}
BENCHMARK(MergeChain)->Arg(40000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace
