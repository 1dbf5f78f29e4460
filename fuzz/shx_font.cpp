// libFuzzer target: arbitrary bytes through the shape-font reader. The
// first byte picks what the rest is: even, a whole font file (any of the
// four formats, or garbage), drawn with a text of every byte value and a few
// double-byte codes; odd, the bytes of one shape run through the
// interpreter. Any crash, read outside the bytes or endless loop is a fault.
//
// The fuzz build instruments every library for coverage and links the
// import library's objects into the target (see CMakeLists.txt); scripts/test
// builds it with clang in a build folder of its own and runs it over
// fuzz/seeds/shx_font for a few seconds. For a longer run:
//   cmake -S . -B build-fuzz -G Ninja -DCMAKE_C_COMPILER=clang \
//         -DCMAKE_CXX_COMPILER=clang++ -DORVEX_FUZZ=ON -DORVEX_SANITIZE=ON
//   cmake --build build-fuzz --target fuzz_shx_font
//   build-fuzz/bin/fuzz_shx_font -max_total_time=300 -max_len=4096 fuzz/seeds/shx_font
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "intake/shx_font.h"
#include "shapecore/model/compound.h"
#include "shapecore/model/kelm_base.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    static const bool initialized = [] {
        CKKelmBase::initialize();
        return true;
    }();
    (void)initialized;
    const bool shapeBytes = (data[0] & 1) != 0;
    ++data;
    --size;
    CKCompound out;
    if (shapeBytes) {
        std::unique_ptr<CKShxProcessor> font(CKShxProcessor::createEmpty(L"fuzz"));
        font->runShapeBytes(&out, 1, data, size);
        (void)out.getBBox();
        return 0;
    }
    std::unique_ptr<CKShxProcessor> font(
        CKShxProcessor::createFromBytes(L"fuzz.shx", std::string(reinterpret_cast<const char*>(data), size)));
    if (font == nullptr)
        return 0;
    std::string text;
    for (int c = 1; c < 256; ++c)
        text.push_back(static_cast<char>(c));
    text += "\xB0\xA1\xA6\xA1\xD6";
    font->drawText(&out, 2, text);
    (void)out.getBBox();
    return 0;
}
