// The rasterisers and the scan-line span makers on a large engraving area:
// 2,000 closed paths (Bezier circles and polygons) over 100 x 100 mm,
// rendered at 254 dpi (1000 x 1000 pixels) and read row by row, flat and
// sloped (8 levels, 10 pixels); the vector engraver and the scan-line
// intersector over 1,000 scan lines of an area of 20,000 segments; and
// cairo's own 1-bit fill of the same figures, to compare with.
#include <benchmark/benchmark.h>

#include "bench_home.h"
#include "orvex/document/engrave_area.h"
#include "orvex/document/path_geometry.h"
#include "orvex/document/scanline_intersector.h"
#include "orvex/jobs/engraver.h"
#include "orvex/jobs/rasterizer.h"
#include "orvex/settings/engrave_setting.h"
#include "shapecore/model/curve_to.h"
#include "shapecore/model/exception.h"
#include "shapecore/model/kelm_base.h"
#include "shapecore/model/line_to.h"
#include "shapecore/model/lists.h"
#include "shapecore/model/path.h"

#include <cairo.h>

#include <cmath>
#include <memory>
#include <random>

namespace {

// count closed paths in 100 x 100 mm: Bezier circles (4 segments) and
// polygons of `sides` corners, alternating.
std::unique_ptr<CKEngraveArea> makeArea(int count, int sides)
{
    // The seed is fixed and `sides` draws no random numbers, so equal counts give the same centres
    // and radii whatever the number of corners.
    std::mt19937 rng(7);
    // A centre at least 3 mm from the border and a radius of at most 3 mm keep the figures inside
    // the 100 mm square.
    std::uniform_real_distribution<double> pos(3.0, 97.0), size(0.5, 3.0);
    auto area = std::make_unique<CKEngraveArea>();
    for (int i = 0; i < count; ++i) {
        const double cx = pos(rng), cy = pos(rng), r = size(rng);
        CKPath* path = nullptr;
        if (i % 2 == 0) {
            // The usual control point distance for drawing a quarter circle as one cubic Bezier:
            // with r = 2 the handles are about 1.105 long.
            const double k = 0.5522847498 * r;
            path = new CKPath(CKPoint(cx + r, cy));
            path->addSegment(new CKCurveTo({cx + r, cy + k}, {cx + k, cy + r}, {cx, cy + r}));
            path->addSegment(new CKCurveTo({cx - k, cy + r}, {cx - r, cy + k}, {cx - r, cy}));
            path->addSegment(new CKCurveTo({cx - r, cy - k}, {cx - k, cy - r}, {cx, cy - r}));
            path->addSegment(new CKCurveTo({cx + k, cy - r}, {cx + r, cy - k}, {cx + r, cy}));
        } else {
            path = new CKPath(CKPoint(cx + r, cy));
            // The corners after the start are turned by 0.1 radian, but the start itself is at
            // angle 0, so the first edge is longer than the others and the last one shorter.
            for (int s = 1; s <= sides; ++s) {
                const double a = 2 * M_PI * s / sides + 0.1;
                // The last corner reuses the starting coordinates instead of computing them from
                // the angle, so the path closes exactly.
                path->addSegment(s == sides ? new CKLineTo(cx + r, cy)
                                            : new CKLineTo(cx + r * std::cos(a), cy + r * std::sin(a)));
            }
        }
        area->addChildElement(path);
    }
    // The frame keeps the box at 100 x 100 mm.
    auto* frame = new CKPath(CKPoint(0, 0));
    // The frame adds one path and four segments to the counts asked for: makeArea(2000, 6) returns
    // 2001 children.
    frame->addSegment(new CKLineTo(100, 0));
    frame->addSegment(new CKLineTo(100, 100));
    frame->addSegment(new CKLineTo(0, 100));
    frame->addSegment(new CKLineTo(0, 0));
    area->addChildElement(frame);
    return area;
}

// Renders the area, prepares it and reads every row, as a compiler does.
template <typename Rasterizer> void renderAndReadRows(benchmark::State& state, int levels, int width)
{
    benchHome();
    CKKelmBase::initialize();
    auto area = makeArea(2000, 6);
    CKEngraveSetting layer;
    for (auto _ : state) {
        // A new rasteriser for each iteration puts the rendering and the preparation into the
        // time, not just the reading of rows. The area is built once and shared.
        Rasterizer r(nullptr);
        // 254 dpi is 10 pixels per mm, which turns the 100 mm frame into about 1000 rows. The
        // element has to be rendered before the levels are set and the rows prepared, and the rows
        // are read last.
        r.rasterizeElement(area.get(), &layer, nullptr, 254, 1);
        r.setLevelCount(levels);
        r.prepare(false, levels, width);
        int64_t runs = 0;
        for (int row = 0; row < r.getHeight(); ++row) {
            CPtrList* list = r.runsOfRow(row);
            // The list is used without a null test, so runsOfRow has to return one even for an
            // empty row. Its count is read before the runs are released.
            runs += list->GetCount();
            r.releaseRuns(list);
        }
        benchmark::DoNotOptimize(runs);
    }
    CKKelmBase::cleanUp();
}

void BM_RasterFlat(benchmark::State& state)
{
    // Zero levels and zero width ask for no slope.
    renderAndReadRows<CKRasterizer>(state, 0, 0);
}
BENCHMARK(BM_RasterFlat)->Unit(benchmark::kMillisecond);

void BM_RasterSloping(benchmark::State& state)
{
    renderAndReadRows<CKSlopingRasterizer>(state, 8, 10);
}
BENCHMARK(BM_RasterSloping)->Unit(benchmark::kMillisecond);

// cairo filling the same figures into a 1-bit surface, Beziers and all.
void BM_CairoFillReference(benchmark::State& state)
{
    benchHome();
    CKKelmBase::initialize();
    auto area = makeArea(2000, 6);
    for (auto _ : state) {
        // The surface and the context are created inside the loop, so their cost is included, as
        // the rasteriser's is in the benchmarks above.
        cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A1, 1000, 1000);
        cairo_t* cr = cairo_create(s);
        cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
        // With even-odd filling the frame inverts the picture: a point inside the frame and one
        // figure lies within two outlines and stays empty, while the background is filled. Where
        // two figures overlap, it is filled again.
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
        // All figures are gathered into one cairo path and filled by a single call, because the
        // even-odd rule has to see the frame and the figures together.
        for (POSITION pos = area->getChildElementList()->GetHeadPosition(); pos != nullptr;) {
            auto* path = static_cast<CKPath*>(area->getChildElementList()->GetNext(pos));
            const CKPoint st = path->getStartPt();
            // Scales mm to pixels and rounds to the nearest whole one: 12.34 mm gives 123.4 + 0.5,
            // cut to 123. Cutting rounds correctly only for coordinates that are not negative,
            // which holds for this area.
            cairo_move_to(cr, static_cast<int>(st.x * 10 + 0.5), static_cast<int>(st.y * 10 + 0.5));
            for (POSITION sp = path->getSegmentList()->GetHeadPosition(); sp != nullptr;) {
                auto* seg = static_cast<CKSegment*>(path->getSegmentList()->GetNext(sp));
                const CKPoint e = seg->getEndPt();
                // Segments other than curves are drawn as straight lines to their end. That
                // suffices for makeArea, which adds only lines and curves; an arc would become its
                // chord.
                if (auto* c = dynamic_cast<CKCurveTo*>(seg)) {
                    const CKPoint a = c->getControlPt1(), b = c->getControlPt2();
                    cairo_curve_to(cr, static_cast<int>(a.x * 10 + 0.5), static_cast<int>(a.y * 10 + 0.5),
                                   static_cast<int>(b.x * 10 + 0.5), static_cast<int>(b.y * 10 + 0.5),
                                   static_cast<int>(e.x * 10 + 0.5), static_cast<int>(e.y * 10 + 0.5));
                } else {
                    cairo_line_to(cr, static_cast<int>(e.x * 10 + 0.5), static_cast<int>(e.y * 10 + 0.5));
                }
            }
        }
        cairo_fill(cr);
        // cairo requires the flush before the pixels are accessed directly, so that pending
        // drawing has reached them.
        cairo_surface_flush(s);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(s));
        cairo_destroy(cr);
        cairo_surface_destroy(s);
    }
    CKKelmBase::cleanUp();
}
BENCHMARK(BM_CairoFillReference)->Unit(benchmark::kMillisecond);

// 20,000 segments: 1,000 polygons of 16 sides and 1,000 circles (4 each).
void BM_EngraverScanLines(benchmark::State& state)
{
    benchHome();
    CKKelmBase::initialize();
    auto area = makeArea(2000, 16);
    CKEngraveSetting layer;
    // The engraver is built once and kept for all iterations, so its construction is not timed.
    CKEngraver engraver(area.get(), &layer, nullptr, 0.001);
    for (auto _ : state) {
        int64_t spans = 0;
        // The lines run from 0.05 to 99.95 mm, between the frame's horizontal edges at 0 and 100.
        // Each position is computed from the index, so rounding errors do not add up.
        for (int line = 0; line < 1000; ++line) {
            CPtrList* list = engraver.generateScanLines(0.05 + line * 0.1);
            spans += list != nullptr ? list->GetCount() : 0;
        }
        benchmark::DoNotOptimize(spans);
    }
    state.counters["failed"] = engraver.getFailedLineCount();
    CKKelmBase::cleanUp();
}
BENCHMARK(BM_EngraverScanLines)->Unit(benchmark::kMillisecond);

void BM_IntersectorScanLines(benchmark::State& state)
{
    benchHome();
    CKKelmBase::initialize();
    auto area = makeArea(2000, 16);
    CKScanlineIntersector intersector(0.001);
    // Counts over all iterations, so the reported figure grows with their number: two failing
    // lines in 50 iterations give 100.
    int failed = 0;
    for (auto _ : state) {
        int64_t spans = 0;
        for (int line = 0; line < 1000; ++line) {
            CPtrList points, list;
            try {
                // The first call collects the crossings of one scan line, and the second makes
                // spans of them.
                intersector.intersectCompound(area.get(), 0.05 + line * 0.1, points);
                intersector.buildSpans(points, list);
            } catch (const CKException&) {
                ++failed;
                // Only a failed line has its points released here. Afterwards the loop goes on to
                // the next line, so one failure does not end the benchmark.
                intersector.releasePoints(points);
            }
            // Reached after a failure too, so whatever spans the list holds by then are counted
            // and released.
            spans += list.GetCount();
            intersector.releaseSpans(list);
        }
        benchmark::DoNotOptimize(spans);
    }
    state.counters["failed"] = failed;
    CKKelmBase::cleanUp();
}
BENCHMARK(BM_IntersectorScanLines)->Unit(benchmark::kMillisecond);

} // namespace
