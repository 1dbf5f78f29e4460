// Text to outlines with the project's shipped shape fonts: 100 000
// characters of mixed Latin text, digits, punctuation and Greek laid out per
// iteration, in texts of 1000 characters (the size of a long label), each
// with a fresh outliner as the importers use one per text. Reports
// characters per second.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "intake/text_outline.h"
#include "platform/codepage.h"
#include "shapecore/model/compound.h"
#include "shapecore/model/kelm_base.h"

namespace {

std::string sampleText(size_t length)
{
    const std::wstring phrase = L"The quick brown fox jumps over the lazy dog: 0123456789, (a+b)=c; \x0391\x0392\x03b3. ";
    std::string narrow = platform::toNarrow(phrase);
    std::string out;
    while (out.size() < length) {
        for (size_t i = 0; i < narrow.size() && out.size() < length; ++i) {
            // Keep double-byte characters whole.
            if (platform::isNarrowLeadByte(static_cast<unsigned char>(narrow[i]))) {
                if (out.size() + 2 > length)
                    break;
                out += narrow.substr(i, 2);
                ++i;
            } else {
                out.push_back(narrow[i]);
            }
        }
        if (out.size() + 1 >= length)
            break;
    }
    return out;
}

void BM_OutlineShippedFonts(benchmark::State& state)
{
    CKKelmBase::initialize();
    const std::string text = sampleText(1000);
    CKFontInfo info;
    setImportShapeFonts(info);
    info.m_dFontHeight = 5.0;
    info.m_dFontSpace = 1.5;
    size_t characters = 0;
    for (auto _ : state) {
        for (int i = 0; i < 100; ++i) {
            CKTextOutliner outliner(&info);
            std::unique_ptr<CKCompound> result(outliner.outlineText(text));
            if (result == nullptr) {
                state.SkipWithError("the shipped fonts were not found beside the benchmark");
                return;
            }
            benchmark::DoNotOptimize(result.get());
        }
        characters += 100 * platform::fromNarrow(text).size();
    }
    state.counters["chars/s"] = benchmark::Counter(static_cast<double>(characters), benchmark::Counter::kIsRate);
    CKKelmBase::cleanUp();
}
BENCHMARK(BM_OutlineShippedFonts)->Unit(benchmark::kMillisecond);

} // namespace
