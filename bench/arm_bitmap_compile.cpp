// The ARM job compiler on a bitmap: a 1000 x 1000-pixel 1-bit picture of
// dithered content, and a 1000 x 1000-pixel 24-bit picture (both 100 x 100
// mm, engraved at 254 dpi, rows both ways), compiled into an offline job
// file for the default ARM device: the bitmap engraver's rows, their
// clean-up, the delays and the engraving lines. Target: under 1 s each on
// one core in a release build.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>

#include "bench_home.h"
#include "bench_pictures.h"
#include "orvex/armctl/arm_runner_base.h"
#include "orvex/armctl/engrave_cleanup.h"
#include "orvex/document/bitmap.h"
#include "orvex/document/document.h"
#include "orvex/document/palettes.h"
#include "orvex/settings/app_setting.h"
#include "orvex/settings/device.h"
#include "orvex/settings/engrave_setting.h"
#include "orvex/settings/setting.h"
#include "platform/message_box.h"
#include "platform/path_map.h"
#include "shapecore/model/root_compound.h"

namespace {

// Ordered dither of a radial gradient: every row has many short runs.
CKBitmap* ditheredBitmap(int side, double mm)
{
    static const int bayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    CKMonoBitmapInfo info;
    initMonoBitmapInfo(side, side, info);
    const int stride = monoRowBytes(side);
    const size_t bytes = sizeof info + static_cast<size_t>(stride) * side;
    auto* image = new BYTE[bytes]();
    std::memcpy(image, &info, sizeof info);
    BYTE* bits = image + sizeof info;
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            const double dx = x - side / 2.0, dy = y - side / 2.0;
            const int level = static_cast<int>(16.0 * (dx * dx + dy * dy) / (side * side / 2.0));
            if (level > bayer[y & 3][x & 3])
                bits[static_cast<size_t>(y) * stride + x / 8] |= static_cast<BYTE>(0x80 >> (x & 7));
        }
    }
    return new CKBitmap(0, CString(L"dither"), static_cast<int>(bytes), image, mm, mm, CKPoint(10.0, 10.0));
}

// Compiles a document of one bitmap, 100 x 100 mm at 254 dpi, into an
// offline job file, once an iteration.
void compileBitmapJob(benchmark::State& state, CKBitmap* bitmap, const char* file)
{
    benchHome();
    platform::setMessageBoxHandler([](const CString&, UINT) { return IDOK; });
    CKSetting settings;
    CKSetting* previous = setAppSetting(&settings);
    std::unique_ptr<CKDevice> device(CKDevice::newDefaultArmDevice());
    CKDoc doc;
    doc.OnNewDocument();
    doc.getBmpPalette()->getEngraveSetting(0)->m_iScanDpi = 254;
    doc.getRootCompound()->addChildElement(bitmap);
    const std::wstring out = platform::fromUtf8(benchHome() + file);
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

void BM_CompileDitheredBitmap(benchmark::State& state)
{
    compileBitmapJob(state, ditheredBitmap(static_cast<int>(state.range(0)), 100.0), "bitmap.vru");
}
BENCHMARK(BM_CompileDitheredBitmap)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same job of a 24-bit picture: its rows dithered by the bitmap
// engraver, the other rows as for the 1-bit one. Target: under 1 s.
void BM_CompileColourPicture(benchmark::State& state)
{
    size_t bytes = 0;
    BYTE* image = shadedPicture24(static_cast<int>(state.range(0)), &bytes);
    compileBitmapJob(state,
                     new CKBitmap(0, CString(L"shaded"), static_cast<int>(bytes), image, 100.0, 100.0,
                                  CKPoint(10.0, 10.0)),
                     "picture.vru");
}
BENCHMARK(BM_CompileColourPicture)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
