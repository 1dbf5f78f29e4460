// Text element generation on the TrueType route: a CKText of 10 000
// characters of DejaVu Sans (words, digits and punctuation in lines of 100
// characters) generated per iteration, as the view generates a placed text.
// The face is opened once per generation, not per character. Reports
// characters per second.
#include <benchmark/benchmark.h>

#include <string>

#include "orvex/document/font_mgr.h"
#include "orvex/document/text_element.h"
#include "platform/dc.h"
#include "shapecore/model/kelm_base.h"

namespace {

CString sampleText(size_t characters)
{
    const std::wstring phrase = L"The quick brown fox jumps over the lazy dog: 0123456789, (a+b)=c; ";
    std::wstring out;
    size_t onLine = 0;
    while (out.size() < characters) {
        for (wchar_t c : phrase) {
            if (out.size() >= characters)
                break;
            out.push_back(c);
            if (++onLine == 100 && out.size() + 2 < characters) {
                out += L"\r\n";
                onLine = 0;
            }
        }
    }
    return CString(out.c_str());
}

void BM_GenerateTrueTypeText(benchmark::State& state)
{
    CKKelmBase::initialize();
    CKFontMgr::startUp();
    CKText text;
    text.m_FontInfo.m_sFontFaceName = L"DejaVu Sans";
    text.m_FontInfo.m_dFontHeight = 5.0;
    text.m_FontInfo.m_dFontSpace = 0.5;
    const CString sample = sampleText(10000);
    text.setText(sample);
    CDC dc;
    size_t characters = 0;
    for (auto _ : state) {
        if (!text.generatePaths(&dc)) {
            state.SkipWithError("DejaVu Sans gave no outline");
            break;
        }
        characters += static_cast<size_t>(sample.GetLength());
    }
    state.counters["chars/s"] = benchmark::Counter(static_cast<double>(characters), benchmark::Counter::kIsRate);
    CKFontMgr::shutDown();
    CKKelmBase::cleanUp();
}
BENCHMARK(BM_GenerateTrueTypeText)->Unit(benchmark::kMillisecond);

} // namespace
