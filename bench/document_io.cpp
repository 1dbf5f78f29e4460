// Document files as the program opens and saves them: a generated drawing of
// 100,000 paths (lines and Bezier curves, about 42 MB of document text)
// saved as a ".dru" file and opened again. Targets: 50 MB/s or more each way
// on one core, and a peak memory of at most three times the text while a
// file is opened (the counter "peak_per_text" of the first open). The first
// open pays for every new page the drawing takes; on virtual machines where
// page faults are dear, that dominates, and the reopen shows the reader.
//
// BM_ImportSameDrawingAsDxf writes the same drawing as DXF through the
// import library and imports it as the program imports a DXF file, in the
// same run: the document open is to be at least as fast per path
// (`paths_per_s` of both).
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include "bench/bench_home.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "intake/exports.h"
#include "orvex/document/document.h"
#include "platform/codepage.h"
#include "platform/library_loader.h"
#include "platform/path_map.h"
#include "shapecore/model/curve_to.h"
#include "shapecore/model/line_to.h"
#include "shapecore/model/palette.h"
#include "shapecore/model/path.h"
#include "shapecore/model/root_compound.h"

namespace {

constexpr int kPaths = 100000;


// Paths of eight segments each (seven lines and a curve), spread over a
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
            if (s == 7)
                path->addSegment(new CKCurveTo(CKPoint(next(), next()), CKPoint(next(), next()), CKPoint(next(), next())));
            else
                path->addSegment(new CKLineTo(next(), next()));
        }
        path->setColorIndex(i % 8);
        root->addChildElement(path);
    }
    root->syncParent(nullptr);
}

// The drawing's file, written by a child process, so that the heap of the
// process that opens it is as fresh as the program's when it starts.
const std::wstring& documentPath()
{
    static const std::wstring path = [] {
        const std::wstring p = platform::fromUtf8(benchHome()) + L"drawing.dru";
        const pid_t child = fork();
        if (child == 0) {
            CKDoc doc;
            fillDrawing(doc);
            _exit(doc.OnSaveDocument(p.c_str()) ? 0 : 1);
        }
        int status = 0;
        if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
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

// Gives freed memory back to the system and makes the peak figure start
// again from the current size, so that what an open adds shows.
void resetPeak()
{
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
}


// The first open in a process whose heap is fresh, as the program's first
// document: every page the drawing takes is new to the process.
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
    state.counters["paths_per_s"] =
        benchmark::Counter(static_cast<double>(kPaths) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
}
BENCHMARK(BM_OpenDocument)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Opening again after a document was closed: the memory the last one freed
// is taken again, so this is the reader's own speed.
void BM_ReopenDocument(benchmark::State& state)
{
    const std::wstring& path = documentPath();
    for (auto _ : state) {
        auto doc = std::make_unique<CKDoc>();
        if (!doc->OnOpenDocument(path.c_str()))
            state.SkipWithError("open failed");
        state.PauseTiming();
        doc.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * fileSize(path));
    state.counters["paths_per_s"] =
        benchmark::Counter(static_cast<double>(kPaths) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReopenDocument)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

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

// A palette for the import that keeps every colour asked for.
class ImportPalette : public IKColorPalette {
public:
    int findColor(COLORREF rgb) override
    {
        for (size_t i = 0; i < colors.size(); ++i) {
            if (colors[i] == rgb)
                return static_cast<int>(i);
        }
        return -1;
    }
    int findOrAddColor(COLORREF rgb) override
    {
        const int i = findColor(rgb);
        if (i >= 0)
            return i;
        colors.push_back(rgb);
        return static_cast<int>(colors.size()) - 1;
    }
    COLORREF getColor(int index) override
    {
        return index >= 0 && static_cast<size_t>(index) < colors.size() ? colors[static_cast<size_t>(index)]
                                                                           : 0xFFFFFF;
    }
    std::vector<COLORREF> colors;
};

void BM_ImportSameDrawingAsDxf(benchmark::State& state)
{
    platform::ScopedLibrary library(INTAKE_LIBRARY_NAME);
    auto write = library.function<IntakeWriteDxfFileFunc>("intake_writeDxfFile");
    auto parse = library.function<IntakeParseFunc>("intake_parse");
    if (write == nullptr || parse == nullptr) {
        state.SkipWithError("the import library cannot be opened beside the benchmark");
        return;
    }
    const std::wstring dxf = platform::fromUtf8(benchHome()) + L"drawing.dxf";
    {
        CKDoc doc;
        fillDrawing(doc);
        write(CString(dxf.c_str()), doc.getRootCompound());
    }
    for (auto _ : state) {
        ImportPalette palette;
        std::unique_ptr<CKRootCompound> root(parse(&palette, CString(dxf.c_str()), CString(L".dxf")));
        if (root == nullptr)
            state.SkipWithError("the DXF file was not read");
        state.PauseTiming();
        root.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * fileSize(dxf));
    state.counters["dxf_MB"] = static_cast<double>(fileSize(dxf)) / 1e6;
    state.counters["paths_per_s"] =
        benchmark::Counter(static_cast<double>(kPaths) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ImportSameDrawingAsDxf)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
