// Light-guide-plate dot grids: generation of a large plate, with and without
// a fill area, one pass of the job-side view with an inset, and the text
// form of a grid that stores its rows.
#include <benchmark/benchmark.h>

#include "bench/bench_home.h"
#include "orvex/document/dru_class_factory.h"
#include "orvex/lgp/grid_dot.h"
#include "orvex/lgp/grid_dot_output.h"
#include "shapecore/model/line_to.h"
#include "shapecore/model/path.h"
#include "shapecore/model/text_feeder.h"

#include <cmath>
#include <memory>
#include <vector>

namespace {

// A 1000 x 1000 mm plate of 10 x 10 cells, pitches 1 mm, dots.
void bigPlate(CKGridDot& g)
{
    g.m_iColNum = g.m_iRowNum = 10;
    g.m_dGapX = g.m_dGapY = 1.0;
    g.m_dGridWidth = g.m_dGridHeight = 99.0;
    g.m_dRowDistance = g.m_dColDistance = 1.0;
    g.m_iDotDirection = 1;
    g.m_iLGPMode = 2;
}

// A closed polygon of n vertices around (cx, cy) with a wavy radius.
CKPath* polygon(int n, double cx, double cy, double r)
{
    auto* p = new CKPath();
    for (int i = 0; i <= n; ++i) {
        const double a = 2 * 3.14159265358979 * (i % n) / n;
        const double rr = r * (0.8 + 0.2 * std::sin(7 * a));
        const CKPoint pt(cx + rr * std::cos(a), cy + rr * std::sin(a));
        if (i == 0)
            p->setStartPt(pt);
        else
            p->addSegment(new CKLineTo(pt));
    }
    return p;
}

void BM_GenerateDots(benchmark::State& state)
{
    benchHome();
    for (auto _ : state) {
        CKGridDot g;
        bigPlate(g);
        if (state.range(0) != 0)
            g.setAreaEle(polygon(200, 500, 500, 500));
        benchmark::DoNotOptimize(g.generateDots(0));
        state.counters["dots"] = g.getDotCount();
    }
}
BENCHMARK(BM_GenerateDots)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_OutputPassWithInset(benchmark::State& state)
{
    benchHome();
    CKGridDot g;
    bigPlate(g);
    g.generateDots(0);
    g.setInsetEle(polygon(200, 500, 500, 500));
    for (auto _ : state) {
        CKGridDotOutput view(&g, 0.00005);
        std::vector<CKGridDotEntry> entries;
        size_t runs = 0;
        for (int i = 0; i < view.getRowCount(); ++i) {
            double y = 0, e = 0;
            view.getRow(i, entries, y, e);
            runs += entries.size();
        }
        state.counters["runs"] = static_cast<double>(runs);
    }
}
BENCHMARK(BM_OutputPassWithInset)->Unit(benchmark::kMillisecond);

void BM_TextRoundTripWithRows(benchmark::State& state)
{
    benchHome();
    CKGridDot g;
    bigPlate(g);
    g.generateDots(0);
    g.setFilterArea(polygon(4, 10, 10, 5));
    for (auto _ : state) {
        CKStringTextFeeder out;
        g.writeText(&out);
        CKStringTextFeeder in(out.text().substr(9));
        CDRUClassFactory factory;
        CKGridDot back;
        char err[IKTextable::ERROR_SIZE] = "";
        benchmark::DoNotOptimize(back.fromText(&in, err, &factory));
    }
}
BENCHMARK(BM_TextRoundTripWithRows)->Unit(benchmark::kMillisecond);

} // namespace
