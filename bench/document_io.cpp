// Document files as the program opens and saves them: a generated drawing of
// 100,000 paths (lines and Bezier curves, about 40 MB of document text)
// saved as a ".dru" file and opened again. Targets: 50 MB/s or more each way
// on one core, and a peak memory of at most three times the text while a
// file is opened (the counter "peak_per_text").
#include <benchmark/benchmark.h>

#include "bench/bench_home.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "orvex/document/document.h"
#include "platform/codepage.h"
#include "platform/path_map.h"
#include "shapecore/model/curve_to.h"
#include "shapecore/model/line_to.h"
#include "shapecore/model/path.h"
#include "shapecore/model/root_compound.h"

namespace {

constexpr int kPaths = 100000;


// Paths of eight segments each, lines and curves mixed, spread over a
// 1200 x 1000 mm work area on eight cut layers.
void fillDrawing(CKDoc& doc)
{
    CKRootCompound* root = doc.getRootCompound();
    for (int c = 0; c < 8; ++c)
        doc.getColorPalette()->findOrAddColor(0x1F * c);
    unsigned seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return static_cast<double>((seed >> 8) % 1000000) / 1000.0;
    };
    for (int i = 0; i < kPaths; ++i) {
        auto* path = new CKPath(next(), next());
        for (int s = 0; s < 8; ++s) {
            if (s % 4 == 3)
                path->addSegment(new CKCurveTo(CKPoint(next(), next()), CKPoint(next(), next()), CKPoint(next(), next())));
            else
                path->addSegment(new CKLineTo(next(), next()));
        }
        path->setColorIndex(i % 8);
        root->addChildElement(path);
    }
    root->syncParent(nullptr);
}

const std::wstring& documentPath()
{
    static const std::wstring path = [] {
        const std::wstring p = platform::fromUtf8(benchHome()) + L"drawing.dru";
        CKDoc doc;
        fillDrawing(doc);
        if (!doc.OnSaveDocument(p.c_str()))
            std::abort();
        return p;
    }();
    return path;
}

long long fileSize(const std::wstring& path)
{
    return static_cast<long long>(std::filesystem::file_size(platform::mapPath(path)));
}

// The resident-set figures of this process, in bytes.
long long statusValue(const char* key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(key) + ":";
    while (std::getline(status, line)) {
        if (line.rfind(prefix, 0) == 0)
            return std::atoll(line.c_str() + prefix.size()) * 1024;
    }
    return 0;
}

// Makes the peak figure start again from the current size.
void resetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

void BM_SaveDocument(benchmark::State& state)
{
    CKDoc doc;
    fillDrawing(doc);
    const std::wstring out = platform::fromUtf8(benchHome()) + L"saved.dru";
    for (auto _ : state) {
        if (!doc.OnSaveDocument(out.c_str()))
            state.SkipWithError("save failed");
    }
    state.SetBytesProcessed(state.iterations() * fileSize(out));
    state.counters["text_MB"] = static_cast<double>(fileSize(out)) / 1e6;
}
BENCHMARK(BM_SaveDocument)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OpenDocument(benchmark::State& state)
{
    const std::wstring& path = documentPath();
    const long long size = fileSize(path);
    double peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        resetPeak();
        const long long before = statusValue("VmRSS");
        state.ResumeTiming();
        auto doc = std::make_unique<CKDoc>();
        if (!doc->OnOpenDocument(path.c_str()))
            state.SkipWithError("open failed");
        state.PauseTiming();
        peak = std::max(peak, static_cast<double>(statusValue("VmHWM") - before));
        doc.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * size);
    state.counters["text_MB"] = static_cast<double>(size) / 1e6;
    state.counters["peak_per_text"] = peak / static_cast<double>(size);
}
BENCHMARK(BM_OpenDocument)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
