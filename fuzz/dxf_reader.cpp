// libFuzzer target: arbitrary bytes through the DXF reader (front end,
// sections, header variables, tables, entities, dash patterns, the
// elliptical-arc builder, blocks and inserts, arcs, splines, texts and the
// finishing steps). The first byte picks the
// settings (keep arcs, drop text, merge open, and one of four scales); the
// rest is the file. A drawing that comes back is boxed and copied. Any
// crash, overrun or endless loop is a fault.
//
// The fuzz build instruments every library for coverage and links the
// import library's objects into the target (see CMakeLists.txt); scripts/test
// builds it with clang in a build folder of its own and runs it over
// fuzz/seeds/dxf_reader for a few seconds. For a longer run:
//   cmake -S . -B build-fuzz -G Ninja -DCMAKE_C_COMPILER=clang \
//         -DCMAKE_CXX_COMPILER=clang++ -DORVEX_FUZZ=ON -DORVEX_SANITIZE=ON
//   cmake --build build-fuzz --target fuzz_dxf_reader
//   build-fuzz/bin/fuzz_dxf_reader -max_total_time=300 -max_len=8192 \
//         -dict=fuzz/dxf_reader.dict fuzz/seeds/dxf_reader
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "intake/dxf_reader.h"
#include "platform/message_box.h"
#include "shapecore/model/kelm_base.h"
#include "shapecore/model/palette.h"

namespace {

class FuzzPalette : public IKColorPalette {
public:
    int findColor(COLORREF rgb) override
    {
        for (size_t i = 0; i < m_colors.size(); ++i) {
            if (m_colors[i] == rgb)
                return static_cast<int>(i);
        }
        return -1;
    }
    int findOrAddColor(COLORREF rgb) override
    {
        const int i = findColor(rgb);
        if (i >= 0)
            return i;
        m_colors.push_back(rgb);
        return static_cast<int>(m_colors.size()) - 1;
    }
    COLORREF getColor(int index) override
    {
        return index >= 0 && static_cast<size_t>(index) < m_colors.size() ? m_colors[static_cast<size_t>(index)]
                                                                          : 0xFFFFFF;
    }

private:
    std::vector<COLORREF> m_colors;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    CKKelmBase::initialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const uint8_t settings = data[0];
    static const double kScales[] = {1.0, 2.5, 0.001, -1.0};
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    FuzzPalette palette;
    CKDxfFrontEnd frontEnd(kScales[(settings >> 3) & 3], settings & 1, (settings >> 1) & 1, (settings >> 2) & 1);
    std::unique_ptr<CKRootCompound> root(frontEnd.readBytes(&palette, bytes));
    if (root != nullptr) {
        (void)root->getBBox();
        std::unique_ptr<CKRootCompound> copy(root->duplicate());
    }
    // The reader reports malformed files in message boxes, which are recorded.
    platform::clearShownMessageBoxes();
    return 0;
}
