#include "orvex/document/text_element.h"
#include "orvex/document/element_copy.h"

#include <cmath>
#include <cstring>
#include <string>

#include "intake/shx_font.h"
#include "intake/single_line_classes.h"
#include "orvex/document/font_mgr.h"
#include "orvex/settings/record_text.h"
#include "platform/codepage.h"
#include "platform/dc.h"
#include "shapecore/model/lists.h"
#include "shapecore/model/text_feeder.h"

IMPLEMENT_SERIAL(CKText, CKCompound, 1)

namespace {

constexpr const char* kTextClass = "CKText";
// Open paths whose ends lie this close are joined before a character is measured.
constexpr double kMergeTolerance = 0.01;

bool isDigitOrLetter(unsigned char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The child list emptied (made when absent).
void clearChildren(CKCompound* element)
{
    CKObList* old = element->removeAllChildElements();
    delete old;
}

// One character of a single-line font, drawn at unit scale and fitted to its
// target with its bottom on `bottom`, then set in its cell on the line, the
// spacing s after x (single_line::placeInCell), with the font's letters
// `fontSize` high. Answers the cell's right edge, where the next character
// begins; a character that gives no ink moves x by the spacing and its
// advance alone (a space), and one that gives neither leaves x where it is
// (placed false: the compound is not used).
double drawShx(CKCompound* character, std::string_view bytes, const CString& font, int colorIndex, double target,
               double bottom, double fontSize, double x, double h, double s, bool& placed)
{
    CKFontMgr* mgr = CKFontMgr::get();
    const double advance = mgr->drawShxChar(character, bytes, font, colorIndex, h, s);
    const CKShxProcessor* shx = mgr->findFont(font);
    const double fontScale = shx != nullptr && shx->getAbove() > 0 ? fontSize / shx->getAbove() : 0.0;
    const double k = text_layout::fitCharacter(character, target, bottom);
    placed = k > 0.0;
    if (placed)
        return single_line::placeInCell(character, x + s, k, advance, fontScale);
    return advance > 0.0 && fontScale > 0.0 ? x + s + fontScale * advance : x;
}

// The one-byte stand-in of a two-byte punctuation mark and the offset it
// brings. The degree sign is drawn as a raised dot.
std::string replacePunctuation(unsigned char lead, unsigned char trail, double h, double& yoff)
{
    if (lead == 0xA1) {
        switch (trail) {
        case 0xA3:
            return ".";
        case 0xE3:
            yoff = -2.0 * h / 3.0;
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
        default:
            break;
        }
    }
    return std::string(1, static_cast<char>(static_cast<unsigned char>((trail - 0x80) & 0xFF)));
}

} // namespace

namespace text_layout {

double fitCharacter(CKCompound* character, double target, double bottom)
{
    character->mergeOpenElements(kMergeTolerance);
    if (character->isEmpty())
        return 0.0;
    const CKRect box = character->getBBox();
    if (!CKElement::isBBoxValid(box))
        return 0.0;
    double d = box.bottom - box.top;
    if (std::fabs(d) <= 1e-8)
        d = box.right - box.left;
    // A character whose box is a point has no size to scale to.
    if (!(std::fabs(d) > 1e-8))
        return 0.0;
    const double k = target / d;
    if (!(k > 0.0) || !std::isfinite(k))
        return 0.0;
    CKTransformer t(k, 0, 0, 0, k, bottom - k * box.bottom);
    character->transform(&t);
    return k;
}

double placeAt(CKCompound* compound, double x)
{
    const CKRect box = compound->getBBox();
    CKTransformer move(1, 0, x - box.left, 0, 1, 0);
    compound->transform(&move);
    return compound->getBBox().right;
}

} // namespace text_layout

CKText::CKText() { m_iType = TYPE_TEXT; }

bool CKText::generatePaths(CDC* dc, CKTransformer* t)
{
    clearChildren(this);
    invalidateBBox();
    CKSelectedFont selected(dc, m_FontInfo);
    CKFontMgr* mgr = CKFontMgr::get();
    const bool singleLine = m_FontInfo.m_bSingleLine != 0;
    const double h = m_FontInfo.m_dFontHeight;
    const double s = m_FontInfo.m_dFontSpace;
    const double lineSpacing = m_FontInfo.m_dLineSpacing;
    const int colorIndex = m_iColorIndex;
    const CString& en = m_FontInfo.m_sFontFaceNameEN;
    const CString& ch = m_FontInfo.m_sFontFaceNameCH;
    if (!singleLine && !selected.isSelected())
        return false;

    // The whole text: no buffer limits its length. TrueType outlines come
    // from the wide text itself, every character the font has; the
    // single-line fonts are indexed by the narrow code page's bytes.
    const std::wstring_view wide(m_sText.GetString(), static_cast<size_t>(m_sText.GetLength()));
    const std::string bytes = singleLine ? platform::toNarrow(wide) : std::string();
    const size_t n = singleLine ? bytes.size() : wide.size();
    double x = 0.0;
    double y = 0.0;
    auto* line = new CKCompound();
    const auto finishLine = [&](bool last) {
        if (line->isEmpty()) {
            if (!last)
                y += lineSpacing;
            return;
        }
        const CKRect box = line->getBBox();
        CKTransformer move(1, 0, 0, 0, 1, y - box.top);
        line->transform(&move);
        y = line->getBBox().bottom + lineSpacing;
        addChildElement(line);
        line = last ? nullptr : new CKCompound();
    };

    bool failed = false;
    size_t i = 0;
    while (i < n) {
        if (singleLine && !(mgr->loadShxFont(en, settingsMergeTolerance()) && mgr->loadShxFont(ch, settingsMergeTolerance()))) {
            failed = true;
            break;
        }
        const wchar_t w = singleLine ? static_cast<wchar_t>(static_cast<unsigned char>(bytes[i])) : wide[i];
        const wchar_t after = i + 1 < n ? (singleLine ? static_cast<wchar_t>(bytes[i + 1]) : wide[i + 1]) : 0;
        if (w == L'\r' && after == L'\n') {
            x = 0.0;
            finishLine(false);
            i += 2;
            continue;
        }
        if (!singleLine) {
            ++i;
            if (w == L' ') {
                x += 2.0 * h / 3.0;
                continue;
            }
            auto* character = new CKCompound();
            mgr->genTrueTypeOutline(dc, character, CString(std::wstring(1, w).c_str()), colorIndex, s);
            character->mergeOpenElements(kMergeTolerance);
            if (character->isEmpty() || !CKElement::isBBoxValid(character->getBBox())) {
                delete character;
                continue;
            }
            CKTransformer scale(h / 100.0, 0, 0, 0, h / 100.0, 0);
            character->transform(&scale);
            x = text_layout::placeAt(character, x + s);
            line->addChildElement(character);
            continue;
        }

        // Single-line fonts: the character's class gives its font, size and offset.
        const auto b = static_cast<unsigned char>(bytes[i]);
        const bool twoByte = platform::isNarrowLeadByte(b) && i + 1 < n;
        const std::string_view chBytes(bytes.data() + i, twoByte ? 2 : 1);
        i += chBytes.size();
        // Each character stands in its cell, s after the previous one: the
        // font's own advance at the text's size, so that a narrow letter
        // keeps the room the font gives it. Latin letters, digits and marks
        // come from the EN font, whose letters are 2h/3 high; ideographs
        // from the CH font at h.
        auto* character = new CKCompound();
        bool placed = false;
        const double latinSize = 2.0 * h / 3.0;
        if (twoByte && b != 0xA1 && b != 0xA3) {
            x = drawShx(character, chBytes, ch, colorIndex, h, y, h, x, h, s, placed);
        } else if (!twoByte && isDigitOrLetter(b)) {
            const single_line::LetterClass k = single_line::letterClass(static_cast<char>(b));
            const double target = latinSize * k.factor;
            const double yoff = k.descends ? h / 3.0 : 0.0;
            x = drawShx(character, chBytes, en, colorIndex, target, y + yoff, latinSize, x, h, s, placed);
        } else {
            double yoff = 0.0;
            std::string c(chBytes);
            if (twoByte)
                c = replacePunctuation(b, static_cast<unsigned char>(chBytes[1]), h, yoff);
            const double target = single_line::symbolSize(c[0], h, yoff);
            const double before = x;
            x = drawShx(character, c, en, colorIndex, target, y + yoff, latinSize, x, h, s, placed);
            // A space the font does not draw nor advance is 2h/3 wide.
            if (c == " " && !placed && x == before)
                x += latinSize;
        }
        if (!placed) {
            delete character;
            continue;
        }
        line->addChildElement(character);
    }

    if (failed) {
        delete line;
        clearChildren(this);
        return false;
    }
    if (line != nullptr && !line->isEmpty())
        finishLine(true);
    delete line;
    if (isEmpty())
        return false;
    // The outline alone: the own transformer is held aside.
    CKTransformer* own = m_pTransformer;
    m_pTransformer = nullptr;
    if (t != nullptr)
        transform(t);
    invalidateBBox();
    const bool valid = isBBoxValid(getBBox());
    m_pTransformer = own;
    invalidateBBox();
    return valid;
}

void CKText::writeText(IKTextFeeder* f)
{
    if (f == nullptr)
        return;
    f->write("CKText(m_sText=");
    writeTextString(f, m_sText);
    f->write(",m_FontInfo=");
    m_FontInfo.writeText(f);
    f->write(",m_GenPathTranf=");
    m_GenPathTranf.writeText(f);
    f->write(",m_Compound=");
    CKCompound::writeText(f);
    f->write(")");
}

int CKText::fromText(IKTextFeeder* f, char* errorBuffer, IKClassFactory* factory)
{
    invalidateBBox();
    char tok[TOKEN_SIZE] = "";
    int rc = itCheckLP(kTextClass, f, tok, errorBuffer);
    if (rc != PARSE_OK)
        return rc;
    int kind = itGetToken(f, tok);
    for (;;) {
        if (kind == TK_RP)
            return PARSE_OK;
        const int index = itParseName(kTextClass, errorBuffer, kind, tok, "m_sText,m_FontInfo,m_GenPathTranf,m_Compound");
        if (index < 0) {
            rc = itSkipUnknownProp(index, kTextClass, f, tok, errorBuffer, kind);
            if (rc != PARSE_OK)
                return rc;
            continue;
        }
        switch (index) {
        case 0:
            rc = readTextString(kTextClass, f, tok, errorBuffer, m_sText);
            break;
        case 1:
            rc = CKRecordTextReader::readMember(kTextClass, "CKFontInfo", &m_FontInfo, f, tok, errorBuffer, factory);
            break;
        case 2:
            rc = CKRecordTextReader::readMember(kTextClass, "CKTransformer", &m_GenPathTranf, f, tok, errorBuffer,
                                                factory);
            break;
        default:
            rc = CKRecordTextReader::readMember(kTextClass, "CKCompound", nullptr, f, tok, errorBuffer, factory);
            if (rc == PARSE_OK)
                rc = CKCompound::fromText(f, errorBuffer, factory);
            break;
        }
        if (rc != PARSE_OK)
            return rc;
        kind = itGetTokenSkipComma(f, tok);
    }
}

void CKText::Serialize(CArchive& ar)
{
    CKCompound::Serialize(ar);
    m_FontInfo.Serialize(ar);
    m_GenPathTranf.Serialize(ar);
    if (ar.IsStoring())
        ar << m_sText;
    else
        ar >> m_sText;
}

CKText* CKText::duplicate()
{
    auto* copy = new CKText();
    copy->m_FontInfo = m_FontInfo;
    copy->m_iColorIndex = m_iColorIndex;
    copy->m_sText = m_sText;
    copy->m_GenPathTranf = m_GenPathTranf;
    copyGraphicChildren(*this, *copy);
    return copy;
}
