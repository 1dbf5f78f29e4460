// libFuzzer target: arbitrary bytes through the plotter readers. The first
// byte picks HPGL or PLT and the two settings; the rest is the file, read
// through the read window (labels, arguments and numbers across refills).
// Labels draw with a fake glyph so that the layout steps run. Any crash,
// overrun or endless loop is a fault.
//
// Build with clang (see fuzz/dxf_reader.cpp) and run for a bounded time:
//   build-fuzz/bin/fuzz_plotter_reader -max_total_time=120 -max_len=4096 \
//         -dict=fuzz/plotter_reader.dict fuzz/seeds/plotter_reader
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "intake/plotter_file.h"
#include "shapecore/model/compound.h"
#include "shapecore/model/kelm_base.h"
#include "shapecore/model/line_to.h"
#include "shapecore/model/path.h"
#include "shapecore/model/root_compound.h"

namespace {

CKCompound* fakeGlyph(std::string_view ch, const CString&, int color)
{
    auto* glyph = new CKCompound();
    auto* path = new CKPath(0.0, 0.0);
    path->addSegment(new CKLineTo(0.5, ch.size() == 2 ? 1.0 : static_cast<unsigned char>(ch[0]) % 3));
    path->setColorIndex(color);
    glyph->addChildElement(path);
    return glyph;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool kernel = (CKKelmBase::initialize(), true);
    (void)kernel;
    if (size == 0)
        return 0;
    const uint8_t flags = data[0];
    CKPlotterReader reader((flags & 1) != 0, (flags >> 1) & 1, (flags >> 2) & 1);
    reader.setGlyphSource(fakeGlyph);
    CKRootCompound* root =
        reader.parseBytes(nullptr, std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
    if (root != nullptr)
        (void)root->getBBox();
    delete root;
    return 0;
}
