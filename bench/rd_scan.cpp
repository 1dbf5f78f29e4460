// The RD job compiler's scan engraving: a 100 x 100 mm engraving area of
// 2,000 closed paths at 254 dpi (1,000 lines), a 2,000 x 2,000-pixel 1-bit
// bitmap and a 1,000 x 1,000-pixel 24-bit picture, each compiled into an
// offline job file. Target: each under 1 s.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "bench/bench_home.h"
#include "bench/bench_pictures.h"
#include "orvex/document/bitmap.h"
#include "orvex/document/document.h"
#include "orvex/document/engrave_area.h"
#include "orvex/document/palettes.h"
#include "orvex/rdctl/rd_runner_base.h"
#include "orvex/settings/device.h"
#include "orvex/settings/engrave_setting.h"
#include "orvex/settings/setting.h"
#include "platform/codepage.h"
#include "platform/dib.h"
#include "platform/message_box.h"
#include "rdcam/virtual_controller.h"
#include "shapecore/model/kelm_base.h"
#include "shapecore/model/line_to.h"
#include "shapecore/model/path.h"
#include "shapecore/model/root_compound.h"

namespace {

// The setting, document and message handler shared by the scan benchmarks. Each of them fills doc
// first and then calls run() once per iteration.
struct Job {
    Job()
    {
        benchHome();
        CKKelmBase::initialize();
        rdcam::resetVirtualController();
        setting.addDevice(new CKDevice(52220000, L"rd"));
        setting.setCurrentDevice(0);
        // Keeps the text of the latest message box and gives its default answer, so that a message
        // cannot stall the benchmark and run() can report why a job was not written.
        platform::setMessageBoxHandler([this](const CString& text, UINT type) {
            message = platform::toUtf8(text.GetString());
            return platform::defaultMessageBoxAnswer(type);
        });
    }
    ~Job()
    {
        // The handler captures this, so it must be removed before the object goes away.
        platform::setMessageBoxHandler(nullptr);
        CKKelmBase::cleanUp();
    }
    // Compiles the document with a new runner each time. On false the error has already been
    // reported to state, and the caller has only to leave its loop.
    bool run(benchmark::State& state, const char* name)
    {
        const std::string out = benchHome() + name;
        CKRDLCrunnerbase runner(&doc, L"bench", nullptr, &setting, nullptr);
        runner.run(0, 100, platform::fromUtf8(out).c_str());
        if (runner.getOutcome() == CKRDLCrunnerbase::Outcome::Written)
            return true;
        state.SkipWithError(("the job was not written: " + message).c_str());
        return false;
    }
    CKSetting setting;
    CKDoc doc;
    std::string message;
};

void BM_RdScanArea(benchmark::State& state)
{
    Job job;
    // Adding the colour first gives the palette an entry 0, whose setting is fetched next and to
    // which the area is later tied by its colour index.
    job.doc.getEngravingPalette()->findOrAddColor(0x00FF00);
    CKEngraveSetting* layer = job.doc.getEngravingPalette()->getEngraveSetting(0);
    // 254 dpi is 10 lines per mm, thus 1,000 lines over the 100 mm height.
    layer->m_iScanDpi = 254;
    auto* area = new CKEngraveArea();
    // 2,000 small closed squares (40 x 50) over 100 x 100 mm, their edges
    // between the scan lines.
    for (int i = 0; i < 2000; ++i) {
        // Scan lines lie 0.1 mm apart, and the 0.53 offset keeps the horizontal edges off
        // multiples of that: they fall at .53 and .73. The last square, i = 1999, spans 98.03 to
        // 99.53 in x and 98.53 to 99.73 in y, still inside the frame.
        const double x = (i % 40) * 2.5 + 0.53;
        const double y = (i / 40) * 2.0 + 0.53;
        auto* p = new CKPath(x, y);
        p->addSegment(new CKLineTo(CKPoint(x + 1.5, y)));
        p->addSegment(new CKLineTo(CKPoint(x + 1.5, y + 1.2)));
        p->addSegment(new CKLineTo(CKPoint(x, y + 1.2)));
        p->addSegment(new CKLineTo(CKPoint(x, y)));
        area->addChildElement(p);
    }
    // The outer frame stretches the area to the full 100 x 100 mm, beyond the outermost squares.
    auto* frame = new CKPath(CKRect(0, 0, 100, 100));
    area->addChildElement(frame);
    area->setColorIndex(0);
    job.doc.getRootCompound()->addChildElement(area);
    for (auto _ : state) {
        if (!job.run(state, "scan_area.rd"))
            break;
    }
}
BENCHMARK(BM_RdScanArea)->Unit(benchmark::kMillisecond);

void BM_RdScanBitmap(benchmark::State& state)
{
    Job job;
    constexpr int side = 2000;
    // DIB rows are padded to whole 32-bit words: 2,000 pixels need 250 bytes, and 2031 / 32 = 63
    // words make 252.
    const size_t stride = ((side + 31) / 32) * 4;
    // A 40-byte header, two 4-byte palette entries and 252 * 2,000 bytes of pixels: 504,048 in
    // all.
    const size_t size = 40 + 2 * 4 + stride * side;
    // The parentheses zero the block, which leaves palette entry 0 black and the row padding
    // clear.
    auto* block = new BYTE[size]();
    BITMAPINFOHEADER h{40, side, side, 1, 1, BI_RGB, 0, 0, 0, 2, 0};
    std::memcpy(block, &h, sizeof h);
    block[44] = block[45] = block[46] = 0xFF; // entry 1 white
    BYTE* bits = block + 48;
    // Each byte holds eight pixels. The two patterns alternate in 64-pixel squares, 0x3C at the
    // origin and 0xF0 next to it, and both mix black and white within the byte, so every row
    // switches often.
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; x += 8)
            bits[static_cast<size_t>(y) * stride + static_cast<size_t>(x / 8)] = ((x / 64 + y / 64) % 2) ? 0xF0 : 0x3C;
    job.doc.getBmpPalette()->findOrAddColor(0x0000FF);
    // 2,000 pixel rows over 100 mm are 20 per mm against 10 scan lines per mm, or two rows for
    // each line.
    job.doc.getBmpPalette()->getEngraveSetting(0)->m_iScanDpi = 254;
    auto* bitmap = new CKBitmap(0, CString(L"bench"), static_cast<int>(size), block, 100.0, 100.0, CKPoint(0, 0));
    job.doc.getRootCompound()->addChildElement(bitmap);
    for (auto _ : state) {
        if (!job.run(state, "scan_bitmap.rd"))
            break;
    }
}
BENCHMARK(BM_RdScanBitmap)->Unit(benchmark::kMillisecond);

// A 1,000 x 1,000-pixel 24-bit picture (smooth shading with sharp rings)
// over 100 x 100 mm, dithered into its scan lines.
void BM_RdScanColourPicture(benchmark::State& state)
{
    Job job;
    size_t size = 0;
    // Fills in size, which the bitmap constructor needs below.
    BYTE* block = shadedPicture24(1000, &size);
    job.doc.getBmpPalette()->findOrAddColor(0x0000FF);
    job.doc.getBmpPalette()->getEngraveSetting(0)->m_iScanDpi = 254;
    // Here the 1,000 pixel rows match the 1,000 scan lines one to one.
    auto* bitmap = new CKBitmap(0, CString(L"bench"), static_cast<int>(size), block, 100.0, 100.0, CKPoint(0, 0));
    job.doc.getRootCompound()->addChildElement(bitmap);
    for (auto _ : state) {
        if (!job.run(state, "scan_picture.rd"))
            break;
    }
}
BENCHMARK(BM_RdScanColourPicture)->Unit(benchmark::kMillisecond);

} // namespace
