// The bitmap and vertical engravers at job size: a 4000 x 3000 8-bit
// bitmap on 200 x 150 mm read row by row every 0.05 mm as grey runs (under
// 400 ms), as dithered rows through generateScanLinesInto (under 400 ms),
// and clipped by an inset path on every row (under 600 ms); the vertical
// engraver over 1,000 columns of a 20,000-segment area (under 200 ms);
// release build, one core.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "bench/bench_home.h"
#include "orvex/document/bitmap.h"
#include "orvex/document/engrave_area.h"
#include "orvex/jobs/bmp_engraver.h"
#include "orvex/jobs/vert_engraver.h"
#include "platform/dib.h"
#include "shapecore/model/kelm_base.h"
#include "shapecore/model/line_to.h"
#include "shapecore/model/path.h"

namespace {

// The bitmap's pixels are 200 / 4000 = 0.05 mm wide and 150 / 3000 = 0.05 mm high, the same as
// kPitch, so the scan lines advance one pixel row at a time. Changing one of these constants alone
// breaks that match.
constexpr int kWidth = 4000;
constexpr int kHeight = 3000;
constexpr double kMmW = 200.0;
constexpr double kMmH = 150.0;
constexpr double kPitch = 0.05;

// An 8-bit grey bitmap with gradients and a few hard edges, so rows have
// many runs.
CKBitmap* makeBitmap(bool inset)
{
    // DIB rows are padded to whole 32-bit words: (32000 + 31) / 32 = 1000 words, or 4000 bytes.
    // This width needs no padding, but others would.
    const size_t stride = ((8u * kWidth + 31) / 32) * 4;
    // Header, 256 palette entries of 4 bytes and the pixels: 40 + 1024 + 12,000,000 = 12,001,064
    // bytes, which fits the int passed to CKBitmap.
    const size_t size = 40 + 256 * 4 + stride * kHeight;
    auto* block = new BYTE[size]();
    // A positive height means rows stored bottom-up. The image size may be 0 for BI_RGB.
    BITMAPINFOHEADER h{40, kWidth, kHeight, 1, 8, BI_RGB, 0, 0, 0, 256, 0};
    std::memcpy(block, &h, sizeof h);
    // Entry i gets i as its blue, green and red, so a pixel's index is its grey value. The fourth
    // byte stays 0 from the zeroed allocation.
    for (int i = 0; i < 256; ++i) {
        block[40 + 4 * i] = block[41 + 4 * i] = block[42 + 4 * i] = static_cast<BYTE>(i);
    }
    BYTE* bits = block + 40 + 256 * 4;
    // The grey changes every 40 columns, which makes 100 runs per row. At x = 45, y = 70 it is 1 *
    // 16 + 2 * 8 = 32. The mask wraps the value after 16 blocks, and that drop from light to dark
    // is the hard edge.
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            bits[static_cast<size_t>(y) * stride + static_cast<size_t>(x)] =
                static_cast<BYTE>(((x / 40) * 16 + (y / 30) * 8) & 0xFF);
    auto* b = new CKBitmap(0, CString(L"bench"), static_cast<int>(size), block, kMmW, kMmH, CKPoint(0, 0));
    if (inset) {
        // A 60-gon around the middle.
        auto* p = new CKPath(CKPoint(100 + 60, 75));
        // Starting at 1 and ending at 60 brings the last line back to the starting point, up to
        // rounding. The path spans y from 15 to 135, so rows beyond that miss it.
        for (int k = 1; k <= 60; ++k) {
            const double a = 2 * M_PI * k / 60.0;
            p->addSegment(new CKLineTo(100 + 60 * std::cos(a), 75 + 60 * std::sin(a)));
        }
        b->addInsertElement(p);
    }
    return b;
}

// Declare this first in a benchmark: locals are destroyed in reverse order, so the bitmap or area
// is gone before cleanUp runs.
struct Kernel {
    Kernel()
    {
        benchHome();
        CKKelmBase::initialize();
    }
    ~Kernel() { CKKelmBase::cleanUp(); }
};

void BM_BitmapGreyRows(benchmark::State& state)
{
    Kernel kernel;
    std::unique_ptr<CKBitmap> b(makeBitmap(false));
    for (auto _ : state) {
        // The engraver is built anew in each iteration, so its set-up is part of the time.
        CKBmpEngraver e(b.get(), nullptr, kPitch, kMmW / kWidth);
        size_t runs = 0;
        // y is summed up in steps, so rounding decides whether the row at exactly 150 mm is still
        // read. A null list counts as no runs.
        for (double y = 0; y <= kMmH; y += kPitch)
            if (CPtrList* list = e.generateScanLines(y))
                runs += static_cast<size_t>(list->GetCount());
        benchmark::DoNotOptimize(runs);
    }
}

void BM_BitmapDitherRows(benchmark::State& state)
{
    Kernel kernel;
    std::unique_ptr<CKBitmap> b(makeBitmap(state.range(0) != 0));
    // The pool outlives the iterations, so spans given back after one row can serve later ones.
    CKSpanPool pool(1000);
    for (auto _ : state) {
        CKBmpEngraver e(b.get(), nullptr, kPitch, kMmW / kWidth);
        CPtrList list;
        size_t spans = 0;
        for (double y = 0; y <= kMmH; y += kPitch) {
            e.generateScanLinesInto(y, list, pool);
            // The count must be taken before the spans go back to the pool.
            spans += static_cast<size_t>(list.GetCount());
            releaseSpans(list, &pool);
        }
        benchmark::DoNotOptimize(spans);
    }
}

void BM_BitmapGreyRowsClipped(benchmark::State& state)
{
    Kernel kernel;
    // The loop is the same as in BM_BitmapGreyRows, so the difference between the two times is the
    // cost of clipping.
    std::unique_ptr<CKBitmap> b(makeBitmap(true));
    for (auto _ : state) {
        CKBmpEngraver e(b.get(), nullptr, kPitch, kMmW / kWidth);
        size_t runs = 0;
        for (double y = 0; y <= kMmH; y += kPitch)
            if (CPtrList* list = e.generateScanLines(y))
                runs += static_cast<size_t>(list->GetCount());
        benchmark::DoNotOptimize(runs);
    }
}

void BM_VerticalEngraver(benchmark::State& state)
{
    Kernel kernel;
    // 100 rings of 200 segments each, nested: 20,000 segments.
    std::unique_ptr<CKEngraveArea> area(new CKEngraveArea(nullptr, 0));
    // The radii run from 10 to 109 mm around (150, 150), so the outermost ring reaches from 41 to
    // 259.
    for (int r = 0; r < 100; ++r) {
        const double radius = 10 + r;
        auto* p = new CKPath(CKPoint(150 + radius, 150));
        for (int k = 1; k <= 200; ++k) {
            const double a = 2 * M_PI * k / 200.0;
            p->addSegment(new CKLineTo(150 + radius * std::cos(a), 150 + radius * std::sin(a)));
        }
        area->addChildElement(p);
    }
    // Built once outside the loop, so its construction is not timed.
    CKVertEngraver e(area.get(), nullptr, nullptr, 0.001);
    for (auto _ : state) {
        size_t spans = 0;
        // The columns go from 40 to 259.78, across the full width of the rings. The first five and
        // the last four fall outside the outermost ring.
        for (int c = 0; c < 1000; ++c)
            if (CPtrList* list = e.generateScanLines(40.0 + c * 0.22))
                spans += static_cast<size_t>(list->GetCount());
        benchmark::DoNotOptimize(spans);
    }
}

} // namespace

BENCHMARK(BM_BitmapGreyRows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BitmapDitherRows)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BitmapDitherRows)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BitmapGreyRowsClipped)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VerticalEngraver)->Unit(benchmark::kMillisecond);
