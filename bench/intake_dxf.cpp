// Import speed of the DXF reader on a generated drawing of about 50 MB of
// LINE, LWPOLYLINE and CIRCLE entities, imported through the import library
// opened by its file name as the program opens it:
//  - BM_ImportDxf: the import alone, in bytes per second;
//  - BM_ImportAndWriteText: what a user pays for converting the file, the
//    import and the drawing's text form (written to a sink that counts the
//    bytes), with the peak memory of the process over the run (counter
//    peak_per_file: the rise of the peak resident size over the file size,
//    the file's own pages included; tree_MB: the heap the drawing holds);
//  - BM_ElementBytes: the heap bytes one path costs in a large drawing, with
//    one line or a 10-vertex polyline (counter bytes_per_path);
//  - BM_DxflibRead: when the dxflib library is present, its reader on the
//    same file with a receiver that only counts what it is handed, for a
//    figure of a plain reading speed beside ours (thread CPU time).
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/dxf_bench.h"
#include "bench/thread_time.h"
#include "platform/chunk_pool.h"
#include "shapecore/model/kelm_base.h"
#include "shapecore/model/line_to.h"
#include "shapecore/model/lists.h"
#include "shapecore/model/path.h"
#include "shapecore/model/root_compound.h"
#include "shapecore/model/text_feeder.h"

#ifdef ORVEX_HAVE_DXFLIB
#include <dl_creationadapter.h>
#include <dl_dxf.h>
#endif

namespace {

using dxfbench::group;

// A drawing laid out as a 2000 release writer lays it out: a header, a
// layer table and the entities with handles and subclass markers.
std::string makeDrawing(size_t targetBytes)
{
    std::string out;
    out.reserve(targetBytes + (1u << 20));
    group(out, 0, "SECTION");
    group(out, 2, "HEADER");
    group(out, 9, "$ACADVER");
    group(out, 1, "AC1015");
    group(out, 0, "ENDSEC");
    group(out, 0, "SECTION");
    group(out, 2, "TABLES");
    group(out, 0, "TABLE");
    group(out, 2, "LAYER");
    group(out, 70, 4);
    const char* layers[] = {"0", "Cut", "Engrave", "Mark"};
    for (int i = 0; i < 4; ++i) {
        group(out, 0, "LAYER");
        group(out, 2, layers[i]);
        group(out, 70, 0);
        group(out, 62, i + 1);
        group(out, 6, "CONTINUOUS");
    }
    group(out, 0, "ENDTAB");
    group(out, 0, "ENDSEC");
    group(out, 0, "SECTION");
    group(out, 2, "ENTITIES");
    std::mt19937 random(12345);
    std::uniform_real_distribution<double> coordinate(0.0, 1000.0);
    int handle = 0x100;
    char text[32];
    auto common = [&](const char* kind, const char* subclass, int layer) {
        group(out, 0, kind);
        std::snprintf(text, sizeof text, "%X", handle++);
        group(out, 5, text);
        group(out, 330, "1F");
        group(out, 100, "AcDbEntity");
        group(out, 8, layers[layer]);
        group(out, 100, subclass);
    };
    int n = 0;
    while (out.size() < targetBytes) {
        const int kind = n++ % 3;
        const double x = coordinate(random);
        const double y = coordinate(random);
        if (kind == 0) {
            common("LINE", "AcDbLine", 1);
            group(out, 10, x);
            group(out, 20, y);
            group(out, 30, 0.0);
            group(out, 11, x + 5.0);
            group(out, 21, y + 3.0);
            group(out, 31, 0.0);
        } else if (kind == 1) {
            common("LWPOLYLINE", "AcDbPolyline", 2);
            group(out, 90, 5);
            group(out, 70, 1);
            group(out, 43, 0.0);
            for (int v = 0; v < 5; ++v) {
                group(out, 10, x + v * 2.0);
                group(out, 20, y + (v % 2) * 3.0);
                if (v == 2)
                    group(out, 42, 0.5);
            }
        } else {
            common("CIRCLE", "AcDbCircle", 3);
            group(out, 62, 5);
            group(out, 10, x);
            group(out, 20, y);
            group(out, 30, 0.0);
            group(out, 40, 1.0 + x / 100.0);
        }
    }
    group(out, 0, "ENDSEC");
    group(out, 0, "EOF");
    return out;
}

const dxfbench::DrawingFile& drawing()
{
    static const dxfbench::DrawingFile file("dxf", makeDrawing(50u << 20));
    return file;
}

size_t childCount(const CKRootCompound& root)
{
    CKObList* children = const_cast<CKRootCompound&>(root).getChildElementList();
    return children != nullptr ? static_cast<size_t>(children->GetCount()) : 0;
}

void BM_ImportDxf(benchmark::State& state)
{
    const dxfbench::DrawingFile& file = drawing();
    CKKelmBase::initialize();
    {
        dxfbench::Importer importer(state);
        size_t children = 0;
        for (auto _ : state) {
            if (!importer.ready())
                break;
            std::unique_ptr<CKRootCompound> root = importer.import(file, state.range(0) != 0);
            if (root == nullptr) {
                state.SkipWithError("the drawing was not imported");
                break;
            }
            children = childCount(*root);
            benchmark::DoNotOptimize(root.get());
            // Destroying the drawing is the caller's business, not the import's.
            state.PauseTiming();
            root.reset();
            state.ResumeTiming();
        }
        state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(file.size()));
        state.counters["MB"] = static_cast<double>(file.size()) / 1e6;
        state.counters["paths"] = static_cast<double>(children);
    }
    CKKelmBase::cleanUp();
}

// Counts what the text form writer hands over and drops it.
class CountingFeeder : public IKTextFeeder {
public:
    using IKTextFeeder::write;
    bool begin(bool writing) override { return writing; }
    bool end() override { return true; }
    bool write(const char* data, int length) override
    {
        if (length < 0 || (data == nullptr && length > 0))
            return false;
        benchmark::DoNotOptimize(data);
        bytes += static_cast<size_t>(length);
        return true;
    }
    int read(char*, int) override { return 0; }
    char getChar() override { return 0; }
    bool putbackChar(char) override { return false; }
    bool isEnd() override { return true; }
    size_t bytes = 0;
};

// Bytes held by the program's objects: what malloc has handed out and the
// pooled chunks of the elements and list nodes.
size_t heapBytes()
{
    return mallinfo2().uordblks + platform::pooledBytesInUse();
}

// A line of /proc/self/status in kB ("VmHWM", "VmRSS"), 0 when unknown.
double statusKb(const char* key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const size_t n = std::strlen(key);
    while (std::getline(status, line))
        if (line.compare(0, n, key) == 0 && line.size() > n && line[n] == ':')
            return std::stod(line.substr(n + 1));
    return 0.0;
}

// Starts a new peak of the resident size (false where the system cannot).
bool resetPeak()
{
    std::FILE* f = std::fopen("/proc/self/clear_refs", "w");
    if (f == nullptr)
        return false;
    const bool ok = std::fputs("5", f) >= 0;
    return std::fclose(f) == 0 && ok;
}

void BM_ImportAndWriteText(benchmark::State& state)
{
    const dxfbench::DrawingFile& file = drawing();
    CKKelmBase::initialize();
    {
        dxfbench::Importer importer(state);
        size_t written = 0;
        double peakRise = 0.0;
        double treeBytes = 0.0;
        double importSeconds = 0.0, writeSeconds = 0.0, freeSeconds = 0.0;
        for (auto _ : state) {
            if (!importer.ready())
                break;
            const bool peakKnown = resetPeak();
            const double before = statusKb("VmRSS");
            const size_t heapBefore = heapBytes();
            const double t0 = threadSeconds();
            std::unique_ptr<CKRootCompound> root = importer.import(file, false);
            const double t1 = threadSeconds();
            if (root == nullptr) {
                state.SkipWithError("the drawing was not imported");
                break;
            }
            treeBytes = static_cast<double>(heapBytes() - heapBefore);
            const double t2 = threadSeconds();
            CountingFeeder feeder;
            feeder.begin(true);
            root->writeText(&feeder);
            feeder.end();
            const double t3 = threadSeconds();
            root.reset(); // the tool frees the drawing before it ends, and so is timed
            const double t4 = threadSeconds();
            written = feeder.bytes;
            if (peakKnown)
                peakRise = std::max(peakRise, statusKb("VmHWM") - before);
            importSeconds += t1 - t0;
            writeSeconds += t3 - t2;
            freeSeconds += t4 - t3;
            state.SetIterationTime((t1 - t0) + (t3 - t2) + (t4 - t3));
        }
        const double n = state.iterations() > 0 ? static_cast<double>(state.iterations()) : 1.0;
        state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(file.size()));
        state.counters["text_MB"] = static_cast<double>(written) / 1e6;
        state.counters["import_ms"] = 1000.0 * importSeconds / n;
        state.counters["write_ms"] = 1000.0 * writeSeconds / n;
        state.counters["free_ms"] = 1000.0 * freeSeconds / n;
        state.counters["peak_per_file"] = peakRise * 1024.0 / static_cast<double>(file.size());
        state.counters["tree_MB"] = treeBytes / 1e6;
    }
    CKKelmBase::cleanUp();
}

// Heap bytes per path of a drawing of 100,000 paths of `vertices` points
// (one line: 2), as malloc counts them.
void BM_ElementBytes(benchmark::State& state)
{
    const int vertices = static_cast<int>(state.range(0));
    constexpr int kPaths = 100000;
    CKKelmBase::initialize();
    double perPath = 0.0;
    for (auto _ : state) {
        const size_t before = heapBytes();
        auto root = std::make_unique<CKRootCompound>();
        for (int i = 0; i < kPaths; ++i) {
            auto* path = new CKPath(CKPoint(static_cast<double>(i), 0.0));
            for (int v = 1; v < vertices; ++v)
                path->addSegment(new CKLineTo(CKPoint(static_cast<double>(i + v), static_cast<double>(v % 2))));
            root->addChildElement(path);
        }
        perPath = static_cast<double>(heapBytes() - before) / kPaths;
        state.PauseTiming();
        root.reset();
        state.ResumeTiming();
    }
    state.counters["bytes_per_path"] = perPath;
    CKKelmBase::cleanUp();
}

#ifdef ORVEX_HAVE_DXFLIB
// Counts the entities and vertices the library hands over and keeps nothing.
class CountingReceiver : public DL_CreationAdapter {
public:
    void addLayer(const DL_LayerData&) override { ++layers; }
    void addLine(const DL_LineData& d) override
    {
        ++entities;
        sum += d.x1 + d.y2;
    }
    void addCircle(const DL_CircleData& d) override
    {
        ++entities;
        sum += d.radius;
    }
    void addPolyline(const DL_PolylineData&) override { ++entities; }
    void addVertex(const DL_VertexData& d) override
    {
        ++vertices;
        sum += d.x;
    }
    size_t layers = 0, entities = 0, vertices = 0;
    double sum = 0.0;
};

void BM_DxflibRead(benchmark::State& state)
{
    const dxfbench::DrawingFile& file = drawing();
    const std::string path = std::string(file.path().ToUtf8());
    size_t entities = 0, vertices = 0;
    for (auto _ : state) {
        const double t0 = threadSeconds();
        DL_Dxf dxf;
        CountingReceiver receiver;
        if (!dxf.in(path, &receiver)) {
            state.SkipWithError("dxflib could not read the drawing");
            break;
        }
        benchmark::DoNotOptimize(receiver.sum);
        entities = receiver.entities;
        vertices = receiver.vertices;
        state.SetIterationTime(threadSeconds() - t0);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(file.size()));
    state.counters["entities"] = static_cast<double>(entities);
    state.counters["vertices"] = static_cast<double>(vertices);
}
#endif

} // namespace

// Argument: keep arcs (0 turns bulges into Bezier curves, as by default).
BENCHMARK(BM_ImportDxf)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
// Timed on this thread's processor time (import, text form, freeing).
BENCHMARK(BM_ImportAndWriteText)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
// Argument: points of each path.
BENCHMARK(BM_ElementBytes)->Arg(2)->Arg(10)->Unit(benchmark::kMillisecond)->Iterations(1);
#ifdef ORVEX_HAVE_DXFLIB
BENCHMARK(BM_DxflibRead)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
#endif
