// The ARM job compiler on a large drawing: a document of 1000 closed paths
// of 200 lines each (small polygons on a grid, one layer) compiled into an
// offline job file for the default ARM device, with the measuring pass,
// contour collection, speed planning, the moves, the thumbnail and the file
// sums. Target: under 1.5 s on one core in a release build.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>

#include "bench_home.h"
#include "orvex/armctl/arm_runner_base.h"
#include "orvex/document/document.h"
#include "orvex/settings/app_setting.h"
#include "orvex/settings/device.h"
#include "orvex/settings/setting.h"
#include "platform/message_box.h"
#include "platform/path_map.h"
#include "shapecore/model/line_to.h"
#include "shapecore/model/path.h"
#include "shapecore/model/root_compound.h"

namespace {

// A closed polygon of `sides` lines around (cx, cy), slightly uneven so that
// the corners are not all alike.
CKPath* polygon(double cx, double cy, double r, int sides)
{
    auto* path = new CKPath(CKPoint(cx + r, cy));
    for (int k = 1; k < sides; ++k) {
        const double a = 2.0 * M_PI * k / sides;
        const double rk = r * (1.0 + 0.05 * std::sin(7.0 * a));
        path->addSegment(new CKLineTo(CKPoint(cx + rk * std::cos(a), cy + rk * std::sin(a))));
    }
    path->addSegment(new CKLineTo(CKPoint(cx + r, cy)));
    path->setColorIndex(0);
    return path;
}

void BM_CompileThousandPaths(benchmark::State& state)
{
    benchHome();
    platform::setMessageBoxHandler([](const CString&, UINT) { return IDOK; });
    CKSetting settings;
    CKSetting* previous = setAppSetting(&settings);
    std::unique_ptr<CKDevice> device(CKDevice::newDefaultArmDevice());
    CKDoc doc;
    doc.OnNewDocument();
    const int paths = static_cast<int>(state.range(0));
    for (int i = 0; i < paths; ++i)
        doc.getRootCompound()->addChildElement(polygon(20.0 + 15.0 * (i % 32), 20.0 + 15.0 * (i / 32), 6.0, 200));
    const std::wstring out = platform::fromUtf8(benchHome() + "bench.vru");
    uint32_t length = 0;
    bool done = true;
    for (auto _ : state) {
        CKArmRunnerBase runner(&doc, L"bench", nullptr, &settings, nullptr);
        runner.useDevice(device.get());
        runner.run(0.0, 100.0, out.c_str());
        done = done && runner.isJobDone();
        length = runner.getJobLength();
    }
    if (!done)
        state.SkipWithError("the job was not written");
    state.counters["job_bytes"] = static_cast<double>(length);
    setAppSetting(previous);
}
BENCHMARK(BM_CompileThousandPaths)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
