// The DXF writer on a drawing of 200,000 segments (40,000 paths of five
// segments), written to a file as the program's export writes it (template
// copied, entities rendered, the file written):
//  - Arg 0: lines and arcs only (each segment one entity);
//  - Arg 1: one Bezier per path besides (each fitted with arcs within 0.002).
// Target: the 200,000-segment drawing written in under a second; counters
// give the segments and the entities written per second.
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

#include "bench_home.h"
#include "intake/dxf_writer.h"
#include "shapecore/model/arc_to.h"
#include "shapecore/model/curve_to.h"
#include "shapecore/model/kelm_base.h"
#include "shapecore/model/line_to.h"
#include "shapecore/model/path.h"
#include "shapecore/model/root_compound.h"

namespace {

constexpr int kPaths = 40000;
constexpr int kSegmentsPerPath = 5;

std::unique_ptr<CKRootCompound> makeDrawing(bool withCurves)
{
    auto root = std::make_unique<CKRootCompound>();
    for (int i = 0; i < kPaths; ++i) {
        const double x = (i % 200) * 12.0, y = (i / 200) * 12.0;
        auto* p = new CKPath(x, y);
        p->addSegment(new CKLineTo(x + 8, y));
        p->addSegment(new CKArcTo(x + 8, y + 2, 2, 1.5 * M_PI, 0.5 * M_PI, true));
        p->addSegment(new CKLineTo(x + 4, y + 4));
        if (withCurves)
            p->addSegment(new CKCurveTo(CKPoint(x + 2, y + 6), CKPoint(x, y + 6), CKPoint(x, y + 4)));
        else
            p->addSegment(new CKLineTo(x, y + 4));
        p->addSegment(new CKLineTo(x, y));
        root->addChildElement(p);
    }
    return root;
}

void BM_WriteDxf(benchmark::State& state)
{
    benchHome();
    CKKelmBase::initialize();
    const std::unique_ptr<CKRootCompound> root = makeDrawing(state.range(0) != 0);
    const std::filesystem::path out = std::filesystem::path(benchHome()) / "written.dxf";
    int entities = 0;
    for (auto _ : state) {
        CKDxfWriter writer;
        writer.write(CString(out.string().c_str()), root.get());
        entities = writer.getEntityCount();
    }
    std::error_code ec;
    const auto bytes = std::filesystem::file_size(out, ec);
    if (ec || entities == 0)
        state.SkipWithError("nothing was written");
    state.counters["segments_per_s"] = benchmark::Counter(double(kPaths) * kSegmentsPerPath * state.iterations(),
                                                          benchmark::Counter::kIsRate);
    state.counters["entities"] = entities;
    state.counters["file_MB"] = double(bytes) / (1 << 20);
    CKKelmBase::cleanUp();
}
BENCHMARK(BM_WriteDxf)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
