// Light-guide-plate drawing and output of the large plate (10 x 10 cells of
// 99 mm, pitch 1 mm, about a million dots): its preview picture rendered at
// 1 px/mm, a repaint from the cached picture, and its RD rows written into a
// job file of the stand-in library.
#include <benchmark/benchmark.h>

#include "bench/bench_home.h"
#include "orvex/document/document.h"
#include "orvex/lgp/grid_dot.h"
#include "orvex/rdctl/rd_runner_base.h"
#include "orvex/settings/device.h"
#include "orvex/settings/lgp_settings.h"
#include "orvex/settings/setting.h"
#include "platform/dc_cairo.h"
#include "platform/path_map.h"
#include "rdcam/rdcam.h"

#include <cstdlib>
#include <filesystem>
#include <memory>

namespace {

// Both options and the grid are locals of each benchmark, with options declared first, so the
// setting passed here by pointer is destroyed only after the grid.
std::unique_ptr<CKGridDot> bigPlate(const CKLGPDisplaySetting* options)
{
    auto g = std::make_unique<CKGridDot>();
    g->setDisplaySetting(options);
    g->m_iColNum = g->m_iRowNum = 10;
    // With 99 mm cells, 1 mm gaps and a 1 mm pitch, the next cell carries on the same raster: a
    // cell spans 100 positions per axis, 10 cells give 1,000, and the plate measures 10 * 99 + 9 *
    // 1 = 999 mm.
    g->m_dGapX = g->m_dGapY = 1.0;
    g->m_dGridWidth = g->m_dGridHeight = 99.0;
    g->m_dRowDistance = g->m_dColDistance = 1.0;
    g->m_iDotDirection = 1;
    g->m_iLGPMode = 2;
    // Comes last, because the dots are built from the layout fields set above.
    g->generateDots(0);
    return g;
}

CKLGPDisplaySetting pictureOptions()
{
    CKLGPDisplaySetting options;
    options.m_bDrawBitmap = 1;
    return options;
}

void BM_PreviewPictureAt1PxPerMm(benchmark::State& state)
{
    benchHome();
    const CKLGPDisplaySetting options = pictureOptions();
    auto g = bigPlate(&options);
    CKTransformer view(1.0, 0.0, 20.0, 0.0, 1.0, 20.0);
    // The 999 mm plate, drawn at 1 px/mm and shifted by 20, ends near 1,019, so the 1,100 px clip
    // contains all of it.
    const CKRect clip(0.0, 0.0, 1100.0, 1100.0);
    for (auto _ : state) {
        // Drops the picture of the previous iteration, so that each pass renders from scratch
        // instead of finding a finished preview.
        g->deletePreview();
        g->updatePreviewBitmap(&view, &clip);
        benchmark::DoNotOptimize(g->getPreviewDC());
    }
    state.counters["dots"] = g->getDotCount();
}
BENCHMARK(BM_PreviewPictureAt1PxPerMm)->Unit(benchmark::kMillisecond);

void BM_RepaintFromTheCache(benchmark::State& state)
{
    benchHome();
    const CKLGPDisplaySetting options = pictureOptions();
    auto g = bigPlate(&options);
    CKTransformer view(1.0, 0.0, 20.0, 0.0, 1.0, 20.0);
    const CKRect clip(0.0, 0.0, 1100.0, 1100.0);
    CImageDC screen(1100, 1100, 0);
    screen.setRecording(false);
    // Builds the picture before the loop, which leaves only the repaint in the measured time.
    g->updatePreviewBitmap(&view, &clip);
    for (auto _ : state)
        g->draw(&screen, nullptr, &view, &clip, false);
}
BENCHMARK(BM_RepaintFromTheCache)->Unit(benchmark::kMillisecond);

void BM_RdRowsIntoAJobFile(benchmark::State& state)
{
    benchHome();
    const CKLGPDisplaySetting options = pictureOptions();
    auto g = bigPlate(&options);
    CKSetting setting;
    auto* device = new CKDevice(52220000, L"rd");
    setting.addDevice(device);
    setting.setCurrentDevice(0);
    CKDoc doc;
    const std::string file = platform::programFolder() + "bench_lgp_rows.rd";
    for (auto _ : state) {
        CKRDLCrunnerbase runner(&doc, L"job", nullptr, &setting, nullptr);
        // The rows are written without the runner's own run(), so this loop resets the job state,
        // opens the file and ends it itself, in that order.
        runner.resetJobState();
        RD_StrtWFile(file.c_str());
        runner.engraveGridDot(g.get(), nullptr, 0, 100, 0);
        RD_wSetFileEnd();
    }
    // Setting ORVEX_BENCH_KEEP leaves the last job file on disk for inspection.
    if (std::getenv("ORVEX_BENCH_KEEP") == nullptr)
        std::filesystem::remove(file);
}
BENCHMARK(BM_RdRowsIntoAJobFile)->Unit(benchmark::kMillisecond);

} // namespace
