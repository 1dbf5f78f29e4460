// The cutting-order tools on generated drawings: 10,000 and 100,000 closed
// paths (squares and circles of 2 to 8 mm over 1000 x 1000 mm, a tenth of
// them inside another path, on four cut layers). Each mode orders a fresh
// copy of the drawing: row bands, column bands, row bands with path starts,
// path starts alone, windows, nearest-next, the colour order, and the
// mouse-guided order (its start and one stroke of 2,000 moves across the
// drawing, as an operator's sweep). The counters give the travel of the
// order found (from the origin through the paths, start to end) and, as a
// sanity figure, the travel of a plain greedy nearest-neighbour tour over
// the path starts. Targets: the nearest-next ordering and the mouse-guided
// order's stroke each under 100 ms at 10,000 paths and under 1 s at
// 100,000 (release build, one core): the operator drags the stroke by hand.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "bench/bench_home.h"
#include "orvex/document/document.h"
#include "orvex/document/palettes.h"
#include "orvex/editing/operation_view.h"
#include "orvex/layers/color_order.h"
#include "orvex/layers/mouse_order.h"
#include "orvex/layers/near_order.h"
#include "orvex/layers/order_operations.h"
#include "orvex/layers/path_start.h"
#include "orvex/settings/index_color.h"
#include "orvex/settings/order_para.h"
#include "orvex/settings/setting.h"
#include "shapecore/model/arc_to.h"
#include "shapecore/model/kelm_base.h"
#include "shapecore/model/line_to.h"
#include "shapecore/model/path.h"
#include "shapecore/model/root_compound.h"

namespace {

CKPath* makeShape(bool circle, double x, double y, double size)
{
    if (!circle)
        return new CKPath(CKRect(x, y, x + size, y + size));
    const double r = size / 2, cx = x + r, cy = y + r;
    auto* path = new CKPath(cx + r, cy);
    const double quarter = std::acos(-1.0) / 2;
    for (int k = 0; k < 4; ++k)
        path->addSegment(new CKArcTo(cx, cy, r, k * quarter, (k + 1) * quarter, true));
    return path;
}

// The drawing's paths, in a shuffled order; every tenth lies inside the one
// made before it.
void fillDrawing(CKCompound* root, int count)
{
    std::mt19937 random(11);
    std::uniform_real_distribution<double> at(0.0, 990.0);
    std::uniform_real_distribution<double> size(2.0, 8.0);
    std::vector<CKPath*> paths;
    double lastX = 0, lastY = 0, lastSize = 8;
    for (int i = 0; i < count; ++i) {
        CKPath* p;
        if (i % 10 == 9 && lastSize > 3) {
            p = makeShape(i % 2 == 0, lastX + 0.5, lastY + 0.5, lastSize - 1.5);
        } else {
            lastX = at(random);
            lastY = at(random);
            lastSize = size(random);
            p = makeShape(i % 3 == 0, lastX, lastY, lastSize);
        }
        p->setColorIndex(i % 4);
        paths.push_back(p);
    }
    std::shuffle(paths.begin(), paths.end(), random);
    for (CKPath* p : paths)
        root->addChildElement(p);
    root->syncParent(nullptr);
}

double travelOf(CKCompound* root)
{
    CKPoint at(0, 0);
    double travel = 0;
    for (CKElement* e : childrenOf(root)) {
        if (auto* path = dynamic_cast<CKPath*>(e)) {
            travel += at.distance(path->getStartPt());
            at = path->getEndPt();
        }
    }
    return travel;
}

// A greedy tour over the path starts, through a grid of 10 mm cells.
double greedyTravel(CKCompound* root)
{
    std::vector<CKPoint> starts;
    for (CKElement* e : childrenOf(root)) {
        if (auto* path = dynamic_cast<CKPath*>(e))
            starts.push_back(path->getStartPt());
    }
    constexpr int CELLS = 100;
    std::vector<std::vector<size_t>> grid(CELLS * CELLS);
    auto cellOf = [](double v) { return std::max(0, std::min(CELLS - 1, static_cast<int>(v / 10.0))); };
    for (size_t i = 0; i < starts.size(); ++i)
        grid[static_cast<size_t>(cellOf(starts[i].y) * CELLS + cellOf(starts[i].x))].push_back(i);
    std::vector<char> used(starts.size(), 0);
    CKPoint at(0, 0);
    double travel = 0;
    for (size_t n = 0; n < starts.size(); ++n) {
        size_t best = starts.size();
        double bestD = 1e300;
        const int cx = cellOf(at.x), cy = cellOf(at.y);
        for (int ring = 0; ring < CELLS; ++ring) {
            if (best != starts.size() && (ring - 1) * 10.0 > std::sqrt(bestD))
                break;
            for (int y = cy - ring; y <= cy + ring; ++y) {
                for (int x = cx - ring; x <= cx + ring; ++x) {
                    if (x < 0 || y < 0 || x >= CELLS || y >= CELLS ||
                        (std::abs(x - cx) != ring && std::abs(y - cy) != ring))
                        continue;
                    for (size_t i : grid[static_cast<size_t>(y * CELLS + x)]) {
                        const double d = used[i] ? 1e300 : at.distanceSqr(starts[i]);
                        if (d < bestD) {
                            bestD = d;
                            best = i;
                        }
                    }
                }
            }
        }
        used[best] = 1;
        travel += std::sqrt(bestD);
        at = starts[best];
    }
    return travel;
}

enum Mode { BANDS, COLUMNS, BANDS_STARTS, STARTS, WINDOWS, NEAR, COLOUR, MOUSE };

// The mouse-guided order's stroke: a serpentine over the drawing, moves a
// pixel apart at 2 pixels per mm.
void strokeOver(CKMouseOrder& order, int moves)
{
    const int rows = 20;
    const int perRow = moves / rows;
    for (int r = 0; r < rows; ++r) {
        const double y = (r + 0.5) * 2000.0 / rows;
        for (int k = 0; k < perRow; ++k) {
            const double x = (r % 2 == 0 ? k : perRow - 1 - k) * 2000.0 / perRow;
            if (order.onMouseMove(MK_LBUTTON, CKPoint(x, y)))
                return;
        }
    }
}

void runMode(benchmark::State& state, Mode mode)
{
    benchHome();
    CKKelmBase::initialize();
    CKSetting setting;
    CKOrderPara* para = setting.getOrderPara();
    para->m_dRadius = 10;
    para->m_dRowHeight = 10;
    para->m_dColWidth = 10;
    para->m_iOrderType = mode == WINDOWS ? 2 : mode == COLUMNS ? 1 : 0;
    CKNullOperationView view;
    CKOrderStart start;
    double travel = 0, greedy = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto doc = std::make_unique<CKDoc>();
        for (COLORREF c : {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255), RGB(0, 0, 0)})
            doc->getColorPalette()->findOrAddColor(c);
        CKRootCompound* root = doc->getRootCompound();
        fillDrawing(root, static_cast<int>(state.range(0)));
        state.ResumeTiming();
        std::unique_ptr<CKOperation> op;
        switch (mode) {
        case BANDS:
        case COLUMNS:
        case WINDOWS: {
            auto* order = new CKOpCompoundOrder(doc.get(), &view, root, false, &setting);
            order->setStart(start);
            op.reset(order);
            break;
        }
        case BANDS_STARTS: {
            auto* order = new CKOpCompoundOrderOptimize(doc.get(), &view, root, false, &setting);
            order->setStart(start);
            op.reset(order);
            break;
        }
        case STARTS:
            op.reset(new CKOpOptimizePathStart(doc.get(), &view, root, nullptr));
            break;
        case NEAR: {
            auto* order = new CKOpCompoundNearOrder(doc.get(), &view, root, &setting, nullptr);
            order->setStart(start);
            op.reset(order);
            break;
        }
        case COLOUR: {
            // The layers in reverse palette order.
            CKObList colours(10);
            for (int layer = 3; layer >= 0; --layer)
                colours.AddTail(doc->getColorPalette()->getIndexColor(layer));
            auto* order = new CKOPOrderColor(doc.get(), &view, root, &colours, &setting);
            colours.RemoveAll();
            order->setStart(start);
            op.reset(order);
            break;
        }
        case MOUSE: {
            CKCompound* slot = nullptr;
            const CKTransformer toWindow(2.0, 0.0, 0.0, 0.0, 2.0, 0.0);
            CKMouseOrder order(toWindow, root, &slot, &view);
            order.begin();
            strokeOver(order, 2000);
            state.counters["placed"] = order.getPlacedCount();
            break;
        }
        }
        if (op)
            op->execute();
        state.PauseTiming();
        travel = travelOf(root);
        greedy = greedyTravel(root);
        op.reset();
        doc.reset();
        state.ResumeTiming();
    }
    state.counters["travel_mm"] = travel;
    state.counters["greedy_mm"] = greedy;
}

void BM_Bands(benchmark::State& state) { runMode(state, BANDS); }
void BM_Columns(benchmark::State& state) { runMode(state, COLUMNS); }
void BM_BandsWithStarts(benchmark::State& state) { runMode(state, BANDS_STARTS); }
void BM_PathStarts(benchmark::State& state) { runMode(state, STARTS); }
void BM_Windows(benchmark::State& state) { runMode(state, WINDOWS); }
void BM_NearestNext(benchmark::State& state) { runMode(state, NEAR); }
void BM_ColourOrder(benchmark::State& state) { runMode(state, COLOUR); }
void BM_MouseOrderStroke(benchmark::State& state) { runMode(state, MOUSE); }

} // namespace

BENCHMARK(BM_Bands)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Columns)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BandsWithStarts)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PathStarts)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Windows)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NearestNext)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColourOrder)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MouseOrderStroke)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
