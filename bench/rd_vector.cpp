// The RD job compiler's vector output: a drawing of 2,000 paths with
// 200,000 line and curve segments compiled into an offline job file
// (curve tolerance 0.002). Target: under 1 s.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/bench_home.h"
#include "orvex/document/document.h"
#include "orvex/rdctl/rd_runner_base.h"
#include "orvex/settings/device.h"
#include "orvex/settings/setting.h"
#include "platform/codepage.h"
#include "rdcam/virtual_controller.h"
#include "shapecore/model/curve_to.h"
#include "shapecore/model/line_to.h"
#include "shapecore/model/path.h"
#include "shapecore/model/root_compound.h"

namespace {

void BM_RdVectorJob(benchmark::State& state)
{
    const std::string out = benchHome() + "vector.rd";
    rdcam::resetVirtualController();
    CKSetting setting;
    // Set before any run, since it governs how the curves are turned into lines.
    setting.m_dCurve2LineTolerance = 0.002;
    setting.addDevice(new CKDevice(52220000, L"rd"));
    setting.setCurrentDevice(0);
    CKDoc doc;
    const int paths = 2000;
    const int segments = 100;
    for (int p = 0; p < paths; ++p) {
        // The paths stand in 50 columns and 40 rows, 20 apart. Each is 100 * 0.15 = 15 wide and 3
        // high, so neighbours do not touch.
        const double x0 = (p % 50) * 20.0 + 1.0;
        const double y0 = (p / 50) * 20.0 + 1.0;
        auto* path = new CKPath(x0, y0);
        for (int s = 1; s <= segments; ++s) {
            const double x = x0 + s * 0.15;
            const double y = y0 + (s % 2) * 3.0;
            // Even steps return to the base line with a straight segment, odd ones rise by 3 with
            // a curve: 50 of each per path.
            if (s % 2 == 0)
                path->addSegment(new CKLineTo(CKPoint(x, y)));
            else
                path->addSegment(new CKCurveTo(CKPoint(x - 0.1, y0 + 1.0), CKPoint(x - 0.05, y0 + 2.0), CKPoint(x, y)));
        }
        path->setColorIndex(0);
        doc.getRootCompound()->addChildElement(path);
    }
    for (auto _ : state) {
        // A new runner per iteration keeps the state of one job out of the next.
        CKRDLCrunnerbase runner(&doc, L"bench", nullptr, &setting, nullptr);
        runner.run(0, 100, platform::fromUtf8(out).c_str());
        if (runner.getOutcome() != CKRDLCrunnerbase::Outcome::Written) {
            state.SkipWithError("the job was not written");
            break;
        }
    }
    // Counts 2,000 * 100 = 200,000 segments per iteration.
    state.SetItemsProcessed(state.iterations() * paths * segments);
}
BENCHMARK(BM_RdVectorJob)->Unit(benchmark::kMillisecond);

} // namespace
