// Import speed of DXF blocks and splines: a generated drawing of 10 000
// inserts of a 100-entity block (which itself inserts a smaller block once)
// and 1 000 clamped cubic splines of 20 control points, imported through
// the import library opened by its file name as the program opens it.
// Reports the output segments per second.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>

#include "bench/dxf_bench.h"
#include "shapecore/model/compound.h"
#include "shapecore/model/kelm_base.h"
#include "shapecore/model/lists.h"
#include "shapecore/model/path.h"
#include "shapecore/model/root_compound.h"

namespace {

using dxfbench::group;

// The entities of a block: lines, arcs, closed polylines with a bulge and
// circles, in turn.
void blockEntities(std::string& out, int count, std::mt19937& random)
{
    std::uniform_real_distribution<double> coordinate(0.0, 50.0);
    // The kind follows from i % 4, so a count of 12 gives three of each kind, while 99 gives 25
    // lines, 25 arcs, 25 polylines and 24 circles.
    for (int i = 0; i < count; ++i) {
        const double x = coordinate(random);
        const double y = coordinate(random);
        switch (i % 4) {
        case 0:
            group(out, 0, "LINE");
            group(out, 8, "0");
            group(out, 10, x);
            group(out, 20, y);
            group(out, 30, 0.0);
            group(out, 11, x + 4.0);
            group(out, 21, y + 1.0);
            group(out, 31, 0.0);
            break;
        case 1:
            // The arc runs counterclockwise from 10 to 200 degrees, a sweep of 190, so it is
            // longer than a half circle.
            group(out, 0, "ARC");
            group(out, 8, "0");
            group(out, 10, x);
            group(out, 20, y);
            group(out, 30, 0.0);
            group(out, 40, 2.0);
            group(out, 50, 10.0);
            group(out, 51, 200.0);
            break;
        case 2:
            group(out, 0, "LWPOLYLINE");
            group(out, 8, "0");
            group(out, 90, 4);
            group(out, 70, 1);
            // The vertices run (x, y), (x+3, y), (x+3, y+2), (x, y+2), a 3 by 2 rectangle. The
            // bulge belongs to the vertex written just before it, so it bends the side from vertex
            // 1 to vertex 2.
            for (int v = 0; v < 4; ++v) {
                group(out, 10, x + (v == 1 || v == 2 ? 3.0 : 0.0));
                group(out, 20, y + (v >= 2 ? 2.0 : 0.0));
                if (v == 1)
                    group(out, 42, 0.4);
            }
            break;
        default:
            group(out, 0, "CIRCLE");
            group(out, 8, "0");
            group(out, 10, x);
            group(out, 20, y);
            group(out, 30, 0.0);
            group(out, 40, 1.5);
            break;
        }
    }
}

// Builds the whole drawing in memory. The generator has a fixed seed and is shared by all the
// parts, so adding, removing or reordering a draw changes every coordinate after it and makes
// results incomparable with earlier runs.
std::string makeDrawing()
{
    std::string out;
    std::mt19937 random(2024);
    group(out, 0, "SECTION");
    group(out, 2, "BLOCKS");
    group(out, 0, "BLOCK");
    group(out, 2, "Bolt");
    group(out, 70, 0);
    group(out, 10, 0.0);
    group(out, 20, 0.0);
    group(out, 30, 0.0);
    blockEntities(out, 12, random);
    group(out, 0, "ENDBLK");
    group(out, 0, "BLOCK");
    group(out, 2, "Part");
    group(out, 70, 0);
    // The base point is the middle of the 0 to 50 range the entities start in, so an insert scales
    // and turns the block about its centre rather than a corner.
    group(out, 10, 25.0);
    group(out, 20, 25.0);
    group(out, 30, 0.0);
    // These 99 entities and the nested insert below make the 100 of the block.
    blockEntities(out, 99, random);
    group(out, 0, "INSERT");
    group(out, 2, "Bolt");
    group(out, 10, 10.0);
    group(out, 20, 10.0);
    group(out, 50, 30.0);
    group(out, 0, "ENDBLK");
    group(out, 0, "ENDSEC");

    group(out, 0, "SECTION");
    group(out, 2, "ENTITIES");
    std::uniform_real_distribution<double> place(0.0, 5000.0);
    for (int i = 0; i < 10000; ++i) {
        group(out, 0, "INSERT");
        group(out, 8, "0");
        group(out, 2, "Part");
        group(out, 10, place(random));
        group(out, 20, place(random));
        group(out, 30, 0.0);
        // Both axes get the same factor, 1.5 for every third insert and 1 otherwise, so circles
        // and arcs stay circular after placement.
        group(out, 41, i % 3 == 0 ? 1.5 : 1.0);
        group(out, 42, i % 3 == 0 ? 1.5 : 1.0);
        group(out, 50, static_cast<double>(i % 360));
    }
    std::uniform_real_distribution<double> wiggle(-20.0, 20.0);
    for (int i = 0; i < 1000; ++i) {
        const int n = 20;
        group(out, 0, "SPLINE");
        group(out, 8, "0");
        group(out, 70, 8);
        group(out, 71, 3);
        // A spline has as many knots as control points plus the degree plus one: 20 + 3 + 1 = 24.
        // This count must agree with the loop that writes the knots.
        group(out, 72, n + 4);
        group(out, 73, n);
        group(out, 74, 0);
        // Clamping k - 3 to 0..17 gives four knots of 0, then 1 to 16, then four of 17. The
        // fourfold end knots make the cubic start and end on its outer control points.
        for (int k = 0; k < n + 4; ++k)
            group(out, 40, static_cast<double>(std::clamp(k - 3, 0, n - 3)));
        const double x0 = place(random);
        const double y0 = place(random);
        for (int p = 0; p < n; ++p) {
            group(out, 10, x0 + p * 10.0);
            group(out, 20, y0 + wiggle(random));
            group(out, 30, 0.0);
        }
    }
    group(out, 0, "ENDSEC");
    group(out, 0, "EOF");
    return out;
}

// Counts the path segments below a compound, descending into nested compounds because inserts may
// arrive as groups. Children of other types add nothing, and a missing child list counts as 0.
long countSegments(CKCompound* compound)
{
    long count = 0;
    CKObList* children = compound->getChildElementList();
    if (children == nullptr)
        return 0;
    for (POSITION pos = children->GetHeadPosition(); pos != nullptr;) {
        CObject* child = children->GetNext(pos);
        if (auto* path = dynamic_cast<CKPath*>(child))
            count += path->getSegmentCount();
        else if (auto* inner = dynamic_cast<CKCompound*>(child))
            count += countSegments(inner);
    }
    return count;
}

void BM_ImportDxfBlocksAndSplines(benchmark::State& state)
{
    // The drawing is generated and written before the timed loop, and the file lasts until the
    // function returns, after the last import.
    const dxfbench::DrawingFile file("blocks", makeDrawing());
    CKKelmBase::initialize();
    {
        // The inner scope closes the library and frees what it holds before cleanUp() runs below.
        dxfbench::Importer importer(state);
        if (importer.ready()) {
            // One import before the timed ones: the first use of fresh memory
            // costs page faults whose price depends on the machine, not on
            // the reader.
            importer.import(file, state.range(0) != 0);
            long segments = 0;
            for (auto _ : state) {
                std::unique_ptr<CKRootCompound> root = importer.import(file, state.range(0) != 0);
                if (root == nullptr) {
                    state.SkipWithError("the drawing was not imported");
                    break;
                }
                // Counting and freeing the drawing are kept out of the measured time; only the
                // import is timed.
                state.PauseTiming();
                segments = countSegments(root.get());
                root.reset();
                state.ResumeTiming();
            }
            state.counters["segments"] = static_cast<double>(segments);
            // The counter holds one import's segments; the library multiplies it by the iterations
            // and divides by the elapsed time. Three imports of 1,000,000 segments in 2 s would
            // show 1,500,000 per second.
            state.counters["segments/s"] =
                benchmark::Counter(static_cast<double>(segments), benchmark::Counter::kIsIterationInvariantRate);
        }
    }
    CKKelmBase::cleanUp();
}

} // namespace

// Argument: keep arcs (0 turns arcs into Bezier curves, as by default).
BENCHMARK(BM_ImportDxfBlocksAndSplines)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
