// The main view's paint: 100,000 closed four-line paths fitted into a
// 1600 x 1000 window, painted whole (target: 500 ms or less) and zoomed to a
// tenth (target: 100 ms or less), on the window stand-in's picture; and an
// engraving area of 1,000 closed paths rasterised at 10000 x 10000 pixels
// (target: 1 s or less).
#include <benchmark/benchmark.h>

#include <memory>

#include "bench_home.h"
#include "orvex/document/bitmap.h"
#include "orvex/document/document.h"
#include "orvex/document/engrave_area.h"
#include "orvex/settings/setting.h"
#include "orvex/view/view.h"
#include "orvex/view/view_stand_in.h"
#include "shapecore/model/line_to.h"
#include "shapecore/model/path.h"
#include "shapecore/model/root_compound.h"

namespace {

// 100,000 small squares on a 400 x 250 grid over the work area.
void fillDrawing(CKDoc& doc)
{
    CKRootCompound* root = doc.getRootCompound();
    for (int row = 0; row < 250; ++row)
        for (int col = 0; col < 400; ++col) {
            const double x = col * 3.0, y = row * 4.0;
            auto* path = new CKPath(CKPoint(x, y));
            path->addSegment(new CKLineTo(x + 2.0, y));
            path->addSegment(new CKLineTo(x + 2.0, y + 2.5));
            path->addSegment(new CKLineTo(x, y + 2.5));
            path->addSegment(new CKLineTo(x, y));
            path->setColorIndex(0);
            root->addChildElement(path);
        }
    root->syncParent(nullptr);
}

void BM_ViewPaint(benchmark::State& state)
{
    benchHome();
    CKSetting setting;
    CKDoc doc;
    fillDrawing(doc);
    CKImageViewHost host(1600, 1000);
    CKView view(&host, &doc, &setting, nullptr);
    host.setView(&view);
    host.paint();  // fits the drawing
    if (state.range(0) != 0) {
        const CKRect box = doc.getRootCompound()->getBBox();
        view.fitRect(CKRect(box.left, box.top, box.left + box.width() / 10.0, box.top + box.height() / 10.0));
    }
    for (auto _ : state)
        host.paint();
}

void BM_RasterizeArea(benchmark::State& state)
{
    benchHome();
    CKSetting setting;
    CKDoc doc;
    auto* area = new CKEngraveArea(new CKPath(CKRect(0, 0, 400, 400)), 0);
    for (int row = 0; row < 25; ++row)
        for (int col = 0; col < 40; ++col) {
            const double x = 2.0 + col * 10.0, y = 2.0 + row * 16.0;
            area->addChildElement(new CKPath(CKRect(x, y, x + 6.0, y + 12.0)));
        }
    doc.getRootCompound()->addChildElement(area);
    doc.getRootCompound()->syncParent(nullptr);
    CKImageViewHost host(800, 600);
    CKView view(&host, &doc, &setting, nullptr);
    for (auto _ : state) {
        std::unique_ptr<CKBitmap> bitmap(view.rasterizeElement(area, 10000, 10000));
        benchmark::DoNotOptimize(bitmap.get());
    }
}

}  // namespace

BENCHMARK(BM_RasterizeArea)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ViewPaint)->Arg(0)->Arg(1)->ArgNames({"zoomedToATenth"})->Unit(benchmark::kMillisecond);
