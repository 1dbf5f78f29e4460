// Export speed: a generated drawing of 200,000 segments (lines, arcs and
// Bezier curves in paths of 100) written as G-code and read back, and
// written as DXF, through the import library opened by its file name as the
// program opens it. Reports G-code records per second each way.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>

#include <unistd.h>

#include "intake/exports.h"
#include "platform/cstring.h"
#include "platform/library_loader.h"
#include "shapecore/model/arc_to.h"
#include "shapecore/model/curve_to.h"
#include "shapecore/model/kelm_base.h"
#include "shapecore/model/line_to.h"
#include "shapecore/model/lists.h"
#include "shapecore/model/path.h"
#include "shapecore/model/root_compound.h"

namespace {

// The path count is kSegments / kPerPath, 200000 / 100 = 2000, in integer arithmetic. Keep
// kSegments a multiple of kPerPath, or the remainder is dropped and the drawing has fewer segments
// than stated.
constexpr int kSegments = 200000;
constexpr int kPerPath = 100;

// Paths wandering over a 1000 mm square: a line, a quarter arc and a small
// curve in turn.
std::unique_ptr<CKRootCompound> makeDrawing()
{
    auto root = std::make_unique<CKRootCompound>();
    // The fixed seed gives every call the same drawing, so the writers and the reader work on the
    // same geometry from run to run.
    std::mt19937 random(4711);
    std::uniform_real_distribution<double> coordinate(0.0, 1000.0);
    std::uniform_real_distribution<double> step(-3.0, 3.0);
    for (int p = 0; p < kSegments / kPerPath; ++p) {
        // `at` is the pen position: each segment starts where the one before it ended.
        CKPoint at(coordinate(random), coordinate(random));
        auto* path = new CKPath(at);
        for (int s = 0; s < kPerPath; ++s) {
            const CKPoint to(at.x + step(random), at.y + step(random));
            // With 100 segments per path, s runs from 0 to 99, which gives 34 lines, 33 arcs and
            // 33 curves.
            if (s % 3 == 0) {
                path->addSegment(new CKLineTo(to));
            } else if (s % 3 == 1) {
                // A quarter turn around a centre beside the chord.
                const CKPoint centre(at.x + (to.x - at.x) / 2 - (to.y - at.y) / 2,
                                     at.y + (to.y - at.y) / 2 + (to.x - at.x) / 2);
                // The centre is the chord's midpoint plus half the chord turned by 90 degrees, so
                // both ends are equally far from it and see it at a right angle. From (0,0) to
                // (2,0) the centre is (1,1), and the radius is the square root of 2.
                auto* arc = new CKArcTo(at, to, centre);
                path->addSegment(arc);
            } else {
                path->addSegment(new CKCurveTo(CKPoint(at.x + 1.0, at.y), CKPoint(to.x, to.y - 1.0), to));
            }
            // The end is read back from the path instead of copied from `to`, so the next segment
            // joins on even if an element's computed end differs slightly.
            at = path->getEndPt();
        }
        root->addChildElement(path);
    }
    return root;
}

// The process id keeps benchmarks running at the same time apart. Within one process the extension
// alone tells the files apart, so the two .tap benchmarks share a name, and each removes the file
// when it is done.
std::string tempPath(const char* extension)
{
    return (std::filesystem::temp_directory_path() / ("orvex-bench-" + std::to_string(::getpid()) + extension))
        .string();
}

// Counts newline characters, so a last line without one is left out, and a file that cannot be
// opened gives 0. The whole file is held in memory, which is why the callers do this outside their
// timed loops.
size_t countRecords(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    const std::string text = s.str();
    return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

struct Library {
    Library()
    {
        CKKelmBase::initialize();
        writeTap = library.function<IntakeWriteTapFileFunc>("intake_writeTapFile");
        writeDxf = library.function<IntakeWriteDxfFileFunc>("intake_writeDxfFile");
        parse = library.function<IntakeParseFunc>("intake_parse");
    }
    // The body runs before the members are destroyed, so the clean-up happens while `library`
    // still exists. Drawings declared after a Library in the benchmarks are destroyed before it.
    ~Library() { CKKelmBase::cleanUp(); }
    // Callers must check this before using the pointers, since a single missing export leaves its
    // pointer null.
    bool ready() const { return writeTap != nullptr && writeDxf != nullptr && parse != nullptr; }

    platform::ScopedLibrary library{INTAKE_LIBRARY_NAME};
    IntakeWriteTapFileFunc writeTap = nullptr;
    IntakeWriteDxfFileFunc writeDxf = nullptr;
    IntakeParseFunc parse = nullptr;
};

void BM_WriteTap(benchmark::State& state)
{
    Library lib;
    if (!lib.ready()) {
        state.SkipWithError("the import library cannot be opened beside the benchmark");
        return;
    }
    const auto drawing = makeDrawing();
    const std::string file = tempPath(".tap");
    for (auto _ : state)
        lib.writeTap(CString::FromUtf8(file), drawing.get());
    const size_t records = countRecords(file);
    state.counters["records"] = static_cast<double>(records);
    // kIsRate divides the total by the elapsed time, which is wall time here because of
    // UseRealTime. The one count taken after the loop stands for each iteration, as they all write
    // the same drawing.
    state.counters["records/s"] =
        benchmark::Counter(static_cast<double>(records * state.iterations()), benchmark::Counter::kIsRate);
    std::filesystem::remove(file);
}

void BM_ReadTap(benchmark::State& state)
{
    Library lib;
    if (!lib.ready()) {
        state.SkipWithError("the import library cannot be opened beside the benchmark");
        return;
    }
    const std::string file = tempPath(".tap");
    // The temporary drawing lives until the end of this statement, long enough for the write, and
    // is freed before the timing starts.
    lib.writeTap(CString::FromUtf8(file), makeDrawing().get());
    const size_t records = countRecords(file);
    for (auto _ : state) {
        std::unique_ptr<CKRootCompound> root(lib.parse(nullptr, CString::FromUtf8(file), CString(L".tap")));
        if (root == nullptr) {
            state.SkipWithError("the G-code was not read back");
            break;
        }
        // Freeing the drawing is kept out of the time. Without the explicit reset, the unique_ptr
        // would free it at the end of the loop body, with the clock running.
        state.PauseTiming();
        root.reset();
        state.ResumeTiming();
    }
    state.counters["records/s"] =
        benchmark::Counter(static_cast<double>(records * state.iterations()), benchmark::Counter::kIsRate);
    std::filesystem::remove(file);
}

void BM_WriteDxf(benchmark::State& state)
{
    Library lib;
    if (!lib.ready()) {
        state.SkipWithError("the import library cannot be opened beside the benchmark");
        return;
    }
    const auto drawing = makeDrawing();
    const std::string file = tempPath(".dxf");
    for (auto _ : state)
        lib.writeDxf(CString::FromUtf8(file), drawing.get());
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(file));
    std::filesystem::remove(file);
}

} // namespace

BENCHMARK(BM_WriteTap)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadTap)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WriteDxf)->Unit(benchmark::kMillisecond)->UseRealTime();
