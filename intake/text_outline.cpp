/*
 * Turns narrow or wide text into a compound of outline paths, one child per drawn character. Both
 * entry points end in layout, which cuts the bytes into one- and two-byte characters, has each
 * drawn as a symbol, letter or double-byte character, and then moves the scaled child to the pen
 * u. Drawing takes two steps: drawGlyph draws at the font's own scale, and scaleToTarget measures
 * the result, scales it and sets it on the baseline. They leave the pen's advance and the scale in
 * members, which layout clears before each character and reads afterwards for the cell placement.
 */
#include "intake/text_outline.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "intake/font_folder.h"
#include "intake/single_line_classes.h"
#include "platform/codepage.h"
#include "platform/dc.h"
#include "platform/debug_output.h"
#include "shapecore/model/compound.h"
#include "shapecore/model/path.h"
#include "shapecore/model/transformer.h"

namespace {

// Open paths whose ends lie this close are joined before a character is measured.
constexpr double kMergeTolerance = 0.01;

bool isDigitOrLetter(unsigned char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The one-byte stand-in of a two-byte symbol of rows 0xA1 and 0xA3, and
// the extra vertical offset it takes (the degree sign is raised).
std::string replaceDoubleByteSymbol(unsigned char lead, unsigned char trail, double h, bool& raised, double& dy)
{
    raised = false;
    dy = 0.0;
    if (lead == 0xA1) {
        switch (trail) {
        case 0xA1:
            return " ";  // the ideographic space is a space
        case 0xA3:
            return ".";
        case 0xE3:
            raised = true;
            // With v growing downward a negative offset lifts the dot: h = 90 gives dy = -60.
            dy = -2.0 * h / 3.0;
            return ".";
        case 0xB0:
        case 0xB1:
            return "\"";
        case 0xAE:
        case 0xAF:
            return "'";
        case 0xAA:
            return "-";
        case 0xA2:
            return ",";
        case 0xBE:
            return "[";
        case 0xBF:
            return "]";
        case 0xFD:
            return "|";
        default:
            break;
        }
    }
    // Subtracting 0x80 gives the ASCII character: trail 0xC1 of row 0xA3 becomes 0x41, an "A".
    // Trails of row 0xA1 that the switch does not list come here too.
    return std::string(1, static_cast<char>(static_cast<unsigned char>(trail - 0x80)));
}

} // namespace

bool isSymbolChar(std::string_view ch)
{
    if (ch.empty())
        return false;
    const auto lead = static_cast<unsigned char>(ch[0]);
    // A lead byte cut off at the end of the text arrives alone and falls through to the one-byte
    // test, which makes it a symbol.
    if (ch.size() >= 2 && platform::isNarrowLeadByte(lead))
        return lead == 0xA1 || lead == 0xA3;
    return !isDigitOrLetter(lead);
}

void fillLogFont(const CKFontInfo& fontInfo, LOGFONTW& logFont)
{
    std::memset(&logFont, 0, sizeof logFont);
    // This height only sets the size the glyphs are drawn at; scaleToTarget brings them to the
    // description's height.
    logFont.lfHeight = 100;
    logFont.lfWeight = fontInfo.m_bBold != 0 ? 700 : 100;
    logFont.lfItalic = fontInfo.m_bItalic != 0 ? 1 : 0;
    logFont.lfUnderline = fontInfo.m_bUnderline != 0 ? 1 : 0;
    logFont.lfStrikeOut = fontInfo.m_bStrikeOut != 0 ? 1 : 0;
    if (fontInfo.m_bSingleLine == 0) {
        const CString& name = fontInfo.m_sFontFaceName;
        const int n = std::min(name.GetLength(), LF_FACESIZE - 1);
        for (int i = 0; i < n; ++i)
            logFont.lfFaceName[i] = name[i];
        logFont.lfFaceName[n] = 0;
    }
}

void setImportShapeFonts(CKFontInfo& fontInfo)
{
    fontInfo.m_bSingleLine = 1;
    fontInfo.m_sFontFaceNameEN = getFontPath(SHX_FONT_EN);
    fontInfo.m_sFontFaceNameCH = getFontPath(SHX_FONT_CH);
}

// The description is kept by pointer, so it must outlive the outliner, and changes to it take
// effect at the next call.
CKTextOutliner::CKTextOutliner(CKFontInfo* fontInfo) : m_pFontInfo(fontInfo) {}

CKTextOutliner::CKTextOutliner(CKFontInfo* fontInfo, CDC* dc) : m_pDC(dc), m_pFontInfo(fontInfo) {}

CKCompound* CKTextOutliner::outlineText(std::string_view text) { return layout(text, false); }

CKCompound* CKTextOutliner::outlineWideText(const CString& text)
{
    // The whole text is converted: no buffer limits its length.
    const std::string narrow = platform::toNarrow(std::wstring_view(text.GetString(), text.GetLength()));
    return layout(narrow, true);
}

// Both files must load, so a text of plain letters also fails without the double-byte font.
bool CKTextOutliner::loadFonts()
{
    return m_fontList.loadFont(m_pFontInfo->m_sFontFaceNameEN) && m_fontList.loadFont(m_pFontInfo->m_sFontFaceNameCH);
}

CKCompound* CKTextOutliner::layout(std::string_view bytes, bool lineFeeds)
{
    if (m_pFontInfo == nullptr)
        return nullptr;
    const double h = m_pFontInfo->m_dFontHeight;
    const double sp = m_pFontInfo->m_dFontSpace;
    const int colorIndex = m_pFontInfo->m_iColorIndex < 0 ? 0 : m_pFontInfo->m_iColorIndex;
    const bool singleLine = m_pFontInfo->m_bSingleLine != 0;
    auto* result = new CKCompound();
    // Empty text is not a failure: the caller gets a compound without children, before any font is
    // needed.
    if (bytes.empty())
        return result;

    HFONT font = nullptr;
    HFONT previous = nullptr;
    if (!singleLine) {
        if (m_pDC == nullptr) {
            delete result;
            return nullptr;
        }
        LOGFONTW logFont;
        fillLogFont(*m_pFontInfo, logFont);
        font = CreateFontIndirectW(&logFont);
        if (font == nullptr) {
            delete result;
            return nullptr;
        }
        previous = m_pDC->SelectObject(font);
        m_bTrueType = true;
    }

    double u = 0.0;
    double vb = 0.0;
    bool failed = false;
    size_t i = 0;
    while (i < bytes.size()) {
        if (singleLine && !loadFonts()) {
            failed = true;
            break;
        }
        const auto b = static_cast<unsigned char>(bytes[i]);
        // With h = 100 and a line spacing of 10 the second baseline is v = 110. A lone "\r" is no
        // line end and goes on as a symbol.
        if (lineFeeds && b == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
            u = 0.0;
            vb += m_pFontInfo->m_dLineSpacing + h;
            i += 2;
            continue;
        }
        // The TrueType route takes every byte of 0x80 or more as a lead byte.
        const bool lead = singleLine ? platform::isNarrowLeadByte(b) : b >= 0x80;
        const size_t length = lead && i + 1 < bytes.size() ? 2 : 1;
        const std::string_view ch = bytes.substr(i, length);
        i += length;

        auto* child = new CKCompound();
        bool drawn = false;
        const bool cells = m_bCells && singleLine;
        // Two-byte symbols are replaced by one-byte ones and drawn from the EN font, so only the
        // other two-byte characters take their cell scale from the CH font.
        const bool fromCH = length == 2 && !isSymbolChar(ch);
        // Cleared so that a character whose draw sets no advance or scale does not inherit those
        // of the one before.
        m_dAdvance = 0.0;
        m_dScale = 0.0;
        if (cells && ch == " ") {
            // A space is its cell alone; 2h/3 from a font that has none.
            drawGlyph(child, ch, m_pFontInfo->m_sFontFaceNameEN, colorIndex);
            delete child;
            const double scale = fontScale(m_pFontInfo->m_sFontFaceNameEN, h);
            // With sp = 2, a scale of 5 and an advance of 12 the pen moves by 62; the fallback
            // adds no sp.
            u += m_dAdvance > 0.0 && scale > 0.0 ? sp + scale * m_dAdvance : 2.0 * h / 3.0;
            continue;
        }
        if (isSymbolChar(ch))
            drawn = outlineSymbol(child, ch, m_pFontInfo->m_sFontFaceNameEN, colorIndex, h, vb, u);
        else if (!singleLine)
            drawn = drawGlyph(child, ch, CString(), colorIndex) && scaleToTarget(child, h, 1.0, vb, 0.0);
        else if (length == 2)
            drawn = outlineDoubleByte(child, ch, m_pFontInfo->m_sFontFaceNameCH, colorIndex, h, vb);
        else
            drawn = outlineLetter(child, ch, m_pFontInfo->m_sFontFaceNameEN, colorIndex, h, vb);
        // A space laid out box to box ends here when it leaves no paths: outlineSymbol has already
        // moved u, so only the child is dropped.
        if (!drawn) {
            delete child;
            continue;
        }
        if (cells && m_dScale > 0.0) {
            // In the font's cell, with the gap before it.
            const CString& font = fromCH ? m_pFontInfo->m_sFontFaceNameCH : m_pFontInfo->m_sFontFaceNameEN;
            u = single_line::placeInCell(child, u + sp, m_dScale, m_dAdvance, fontScale(font, h));
        } else {
            // Box to box, with the gap before the character.
            const CKRect box = child->getBBox();
            // With u = 50, sp = 5 and box.left = -2 the shift is 57, which puts the box's left
            // edge at 55.
            CKTransformer move(1, 0, u + sp - box.left, 0, 1, 0);
            child->transform(&move);
            u = child->getBBox().right;
        }
        result->addChildElement(child);
    }

    if (font != nullptr) {
        // The old font goes back first, because GDI does not allow a font to be deleted while it
        // is selected into a device context.
        m_pDC->SelectObject(previous);
        DeleteObject(font);
        m_bTrueType = false;
    }
    if (failed) {
        delete result;
        return nullptr;
    }
    return result;
}

bool CKTextOutliner::drawGlyph(CKCompound* out, std::string_view ch, const CString& font, int colorIndex)
{
    if (m_bTrueType) {
        wchar_t wide[4] = {};
        const int n = MultiByteToWideChar(CP_ACP, 0, ch.data(), static_cast<int>(ch.size()), wide, 4);
        if (n < 1)
            return false;
        outlineTrueTypeText(m_pDC, out, CString(std::wstring(wide, 1).c_str()), colorIndex, 0.0);
    } else {
        m_fontList.drawText(out, font, colorIndex, ch);
        // A draw starts the pen at the origin: where it ends is the advance.
        if (const CKShxProcessor* shx = m_fontList.findFont(font))
            m_dAdvance = shx->getPosition().x;
    }
    return !out->isEmpty();
}

double CKTextOutliner::fontScale(const CString& font, double h) const
{
    const CKShxProcessor* shx = m_fontList.findFont(font);
    // Letters 20 font units high at h = 100 give a scale of 5.
    return shx != nullptr && shx->getAbove() > 0 ? h / shx->getAbove() : 0.0;
}

bool CKTextOutliner::scaleToTarget(CKCompound* out, double target, double factor, double vb, double dy)
{
    out->mergeOpenElements(kMergeTolerance);
    if (out->isEmpty())
        return false;
    const CKRect box = out->getBBox();
    if (!CKElement::isBBoxValid(box))
        return false;
    // A flat glyph such as a dash has no height, so its width is brought to the target instead.
    double measure = box.height();
    if (std::fabs(measure) <= 1e-8)
        measure = box.width();
    // A glyph without extent cannot be scaled to a size: nothing is drawn.
    if (!(measure > 1e-12))
        return false;
    const double k = target / measure * factor;
    // The shift puts the scaled box bottom on vb + dy. A box 20 high with its bottom at 5, target
    // 100 and factor 1, gives k = 5 and, for vb = dy = 0, a shift of -25: 5 * 5 - 25 = 0.
    CKTransformer t(k, 0, 0, 0, k, vb + dy - k * box.bottom);
    out->transform(&t);
    m_dScale = k;
    return true;
}

bool CKTextOutliner::outlineSymbol(CKCompound* out, std::string_view ch, const CString& font, int colorIndex,
                                   double h, double vb, double& u)
{
    std::string c(ch);
    double dy = 0.0;
    bool raised = false;
    if (ch.size() == 2)
        c = replaceDoubleByteSymbol(static_cast<unsigned char>(ch[0]), static_cast<unsigned char>(ch[1]), h, raised,
                                    dy);
    if (c == " ")
        u += 2.0 * h / 3.0;
    const double s = single_line::symbolSize(c.empty() ? 0 : c[0], h, dy);
    if (!drawGlyph(out, c, font, colorIndex))
        return false;
    return scaleToTarget(out, s, 1.0, vb, dy);
}

bool CKTextOutliner::outlineDoubleByte(CKCompound* out, std::string_view ch, const CString& font, int colorIndex,
                                       double h, double vb)
{
    if (!drawGlyph(out, ch, font, colorIndex))
        return false;
    return scaleToTarget(out, h, 1.0, vb, 0.0);
}

bool CKTextOutliner::outlineLetter(CKCompound* out, std::string_view ch, const CString& font, int colorIndex,
                                   double h, double vb)
{
    if (!drawGlyph(out, ch, font, colorIndex))
        return false;
    const single_line::LetterClass k = single_line::letterClass(ch.empty() ? 0 : ch[0]);
    const double factor = k.factor;
    // For h = 90 the box bottom of a descending letter lies 30 below the baseline.
    const double dy = k.descends ? h / 3.0 : 0.0;
    return scaleToTarget(out, h, factor, vb, dy);
}
