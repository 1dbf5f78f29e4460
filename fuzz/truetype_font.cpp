// libFuzzer target: arbitrary bytes as a font file the operator adds in the
// text dialog. The file is added to the font table as the dialog adds it;
// when it brings a face, a text element set in that face (regular, bold,
// italic, and turned) is outlined as the program outlines its TrueType texts
// (each glyph's native outline records turned into paths), and the same
// text is measured and walked as the dialogs' previews draw it. Then the
// file is taken back. Any crash, read outside the records, undefined
// conversion or endless loop is a fault.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "orvex/document/font_dialog_support.h"
#include "orvex/document/text_element.h"
#include "platform/dc.h"
#include "platform/font.h"
#include "platform/font_render.h"
#include "platform/message_box.h"
#include "shapecore/model/kelm_base.h"

namespace {

// Counts what a walk hands out (and reads every coordinate).
struct CountingSink : platform::TextOutlineSink {
    void moveTo(double x, double y) override { add(x + y); }
    void lineTo(double x, double y) override { add(x + y); }
    void cubicTo(double x1, double y1, double x2, double y2, double x3, double y3) override
    {
        add(x1 + y1 + x2 + y2 + x3 + y3);
    }
    void closeFigure() override { ++figures; }
    void add(double v)
    {
        ++points;
        sum += v;
    }
    long points = 0, figures = 0;
    double sum = 0.0;
};

// Latin letters, digits and signs, a few accented and Greek letters, an
// ideograph, and code points a face rarely has.
CString sampleText()
{
    std::wstring text;
    for (wchar_t c = L' '; c < 0x7F; ++c)
        text.push_back(c);
    text += L"\u00E4\u00F6\u00FC\u00DF\u00E9\u03A9\u03C0\u4E2D\uFFFD\uF000";
    return CString(text.c_str());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    CKKelmBase::initialize();
    platform::setMessageBoxHandler([](const CString&, UINT) { return IDOK; });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* tmp = std::getenv("TMPDIR");
    const std::string path = std::string(tmp != nullptr && *tmp != 0 ? tmp : "/tmp") + "/orvex-fuzz-font-" +
                             std::to_string(getpid()) + ".ttf";
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    } else {
        return 0;
    }
    {
        font_dialogs::CKAddedFontFile added;
        const CString face = added.add(CString::FromNarrow(path.c_str()));
        if (!face.IsEmpty()) {
            const CString text = sampleText();
            struct Style {
                int bold, italic, orientation;
            };
            for (const Style& s : {Style{0, 0, 0}, Style{1, 0, 0}, Style{0, 1, 0}, Style{0, 0, 300}}) {
                CKText element;
                element.setText(text);
                element.m_FontInfo.m_bSingleLine = 0;
                element.m_FontInfo.setFontFaceName(face);
                element.m_FontInfo.m_bBold = s.bold;
                element.m_FontInfo.m_bItalic = s.italic;
                element.m_FontInfo.m_iOrientation = s.orientation;
                CDC dc;
                element.generatePaths(&dc);
                (void)element.getBBox();
            }
            LOGFONTW lf{};
            lf.lfHeight = -100;
            lf.lfWeight = FW_NORMAL;
            for (int i = 0; i < face.GetLength() && i < LF_FACESIZE - 1; ++i)
                lf.lfFaceName[i] = face[i];
            if (HFONT font = CreateFontIndirectW(&lf)) {
                platform::TextMetrics metrics;
                platform::measureText(font, text, metrics);
                CountingSink sink;
                platform::walkTextOutline(font, text, sink, metrics);
                DeleteObject(font);
            }
        }
    }
    std::remove(path.c_str());
    return 0;
}
