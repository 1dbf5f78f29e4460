/*
 * Builds a label from three texts joined by a separator as vector paths, and writes, reads and
 * copies it. generatePaths drives the drawing: it drops the old paths, draws the text into the
 * label in a TrueType or a single-line font, then scales the outline to the font height or applies
 * the caller's transformer. The scaling it works out is kept in the label and travels with the
 * texts and the font through the text form and through copies.
 */
#include "orvex/document/jump_file_label.h"
#include "orvex/document/element_copy.h"

#include <string>
#include <vector>

#include "intake/shx_font.h"
#include "orvex/document/font_mgr.h"
#include "orvex/settings/record_text.h"
#include "platform/codepage.h"
#include "platform/dc.h"
#include "shapecore/model/lists.h"
#include "shapecore/model/text_feeder.h"

IMPLEMENT_SERIAL(CKJumpFileLabel, CKCompound, 1)

namespace {

constexpr const char* kLabelClass = "CKJumpFileLabel";

} // namespace

CKJumpFileLabel::CKJumpFileLabel() { m_iType = TYPE_JUMP_FILE_LABEL; }

// Separators stay when a part is empty: "A", nothing and "C" joined by "-" give "A--C".
CString CKJumpFileLabel::getLabelText() const
{
    return m_sTextHead + m_sSeparator + m_sTextMiddle + m_sSeparator + m_sTextTail;
}

void CKJumpFileLabel::drawShxLabel(const CString& text)
{
    // generatePaths has loaded the font by now; if it is not found, the label stays empty.
    CKShxProcessor* font = CKFontMgr::get()->findFont(m_FontInfo.m_sFontFaceNameEN);
    if (font == nullptr)
        return;
    const std::string bytes = platform::toNarrow(std::wstring_view(text.GetString(), text.GetLength()));
    // Each character at the origin with its advance; the ink height of the
    // whole gives the font units per millimetre of the finished label.
    struct Drawn {
        CKCompound* strokes;
        double advance;
    };
    std::vector<Drawn> drawn;
    CKRect ink;
    bool any = false;
    for (size_t i = 0; i < bytes.size();) {
        // A lead byte takes the next byte with it; one at the very end of the text is drawn alone,
        // so no read passes the end.
        const size_t length = platform::isNarrowLeadByte(static_cast<unsigned char>(bytes[i])) && i + 1 < bytes.size()
                                  ? 2
                                  : 1;
        auto* strokes = new CKCompound();
        font->drawText(strokes, m_iColorIndex, std::string_view(bytes).substr(i, length));
        drawn.push_back({strokes, font->getPosition().x});
        if (!strokes->isEmpty()) {
            const CKRect box = strokes->getBBox();
            if (isBBoxValid(box)) {
                ink = any ? CKRect(std::min(ink.left, box.left), std::min(ink.top, box.top),
                                   std::max(ink.right, box.right), std::max(ink.bottom, box.bottom))
                          : box;
                any = true;
            }
        }
        i += length;
    }
    const double h = m_FontInfo.m_dFontHeight;
    const double inkHeight = any ? ink.bottom - ink.top : 0.0;
    // The label is later scaled by h / inkHeight, so the spacing is divided by that factor first.
    // Space 1, height 5 and ink 20 give 4 font units, which the scale of 0.25 brings back to 1.
    const double spacing = inkHeight > 1e-12 && h > 0 ? m_FontInfo.m_dFontSpace * inkHeight / h : 0.0;
    double pen = 0.0;
    for (const Drawn& d : drawn) {
        CKTransformer move(1, 0, pen, 0, 1, 0);
        // The paths are shifted first and then move into the label, so deleting the emptied list
        // and compound does not touch them.
        d.strokes->transform(&move);
        CKObList* paths = d.strokes->removeAllChildElements();
        if (paths != nullptr) {
            while (!paths->IsEmpty())
                addChildElement(static_cast<CKElement*>(paths->RemoveHead()));
            delete paths;
        }
        delete d.strokes;
        pen += d.advance + spacing;
    }
}

bool CKJumpFileLabel::generatePaths(CDC* dc, CKTransformer* t)
{
    // The old outline goes first, so a false answer for a missing height or font leaves no paths
    // behind.
    delete removeAllChildElements();
    invalidateBBox();
    const double h = m_FontInfo.m_dFontHeight;
    {
        // Lives to the end of this block, so the previous font is back in the device context on
        // the early return too.
        CKSelectedFont selected(dc, m_FontInfo);
        // A label of no height has no outline (the spacing is relative to it).
        if (!(h > 0))
            return false;
        const CString text = getLabelText();
        if (m_FontInfo.m_bSingleLine == 0) {
            // The spacing is passed relative to the font height: 1 at height 5 becomes 20.
            if (selected.isSelected())
                CKFontMgr::get()->genTrueTypeOutline(dc, this, text, m_iColorIndex, m_FontInfo.m_dFontSpace * 100.0 / h);
        } else if (CKFontMgr::get()->loadShxFont(m_FontInfo.m_sFontFaceNameEN, settingsMergeTolerance())) {
            drawShxLabel(text);
        }
    }
    if (isEmpty())
        return false;
    // The label's own transformer is set aside so that the outline is changed and measured without
    // it. Code added before it is put back must not return early, and each swap needs the box
    // invalidated.
    CKTransformer* own = m_pTransformer;
    m_pTransformer = nullptr;
    invalidateBBox();
    if (t != nullptr) {
        // With a caller's transformer, m_GenPathTranf is not recomputed.
        transform(t);
    } else {
        const CKRect box = getBBox();
        const double height = box.bottom - box.top;
        m_GenPathTranf.reset();
        // An outline without height (a text of dashes) keeps its size.
        if (isBBoxValid(box) && height > 1e-12) {
            // An outline 20 high for a font height of 5 gives k = 0.25, used on both axes so the
            // proportions stay.
            const double k = h / height;
            m_GenPathTranf.set(k, 0, 0, 0, k, 0);
            transform(&m_GenPathTranf);
        }
    }
    invalidateBBox();
    const bool valid = isBBoxValid(getBBox());
    m_pTransformer = own;
    invalidateBBox();
    return valid;
}

void CKJumpFileLabel::writeText(IKTextFeeder* f)
{
    if (f == nullptr)
        return;
    f->write("CKJumpFileLabel(m_GenPathTranf=");
    m_GenPathTranf.writeText(f);
    f->write(",m_Compound=");
    CKCompound::writeText(f);
    const std::pair<const char*, const CString*> texts[] = {{",TextHead=", &m_sTextHead},
                                                            {",TextMiddle=", &m_sTextMiddle},
                                                            {",TextTail=", &m_sTextTail},
                                                            {",Separator=", &m_sSeparator}};
    // The names have to match the list in fromText, which takes them in any order.
    for (const auto& [name, text] : texts) {
        f->write(name);
        writeTextString(f, *text);
    }
    f->write(",m_FontInfo=");
    m_FontInfo.writeText(f);
    f->write(")");
}

int CKJumpFileLabel::fromText(IKTextFeeder* f, char* errorBuffer, IKClassFactory* factory)
{
    invalidateBBox();
    char tok[TOKEN_SIZE] = "";
    int rc = itCheckLP(kLabelClass, f, tok, errorBuffer);
    if (rc != PARSE_OK)
        return rc;
    // In the order of names 2 to 5 in the list below: Separator has index 5 and lands in texts[3].
    CString* const texts[] = {&m_sTextHead, &m_sTextMiddle, &m_sTextTail, &m_sSeparator};
    int kind = itGetToken(f, tok);
    for (;;) {
        if (kind == TK_RP)
            return PARSE_OK;
        const int index = itParseName(kLabelClass, errorBuffer, kind, tok,
                                      "m_GenPathTranf,m_Compound,TextHead,TextMiddle,TextTail,Separator,m_FontInfo");
        if (index < 0) {
            // The `continue` passes over the token fetch at the loop's end, so the skip has to
            // leave `kind` at the next token.
            rc = itSkipUnknownProp(index, kLabelClass, f, tok, errorBuffer, kind);
            if (rc != PARSE_OK)
                return rc;
            continue;
        }
        if (index == 0) {
            rc = CKRecordTextReader::readMember(kLabelClass, "CKTransformer", &m_GenPathTranf, f, tok, errorBuffer,
                                                factory);
        } else if (index == 1) {
            // The base part is this object itself, so no member is passed and CKCompound::fromText
            // fills the label.
            rc = CKRecordTextReader::readMember(kLabelClass, "CKCompound", nullptr, f, tok, errorBuffer, factory);
            if (rc == PARSE_OK)
                rc = CKCompound::fromText(f, errorBuffer, factory);
        } else if (index <= 5) {
            rc = readTextString(kLabelClass, f, tok, errorBuffer, *texts[index - 2]);
        } else {
            rc = CKRecordTextReader::readMember(kLabelClass, "CKFontInfo", &m_FontInfo, f, tok, errorBuffer, factory);
        }
        if (rc != PARSE_OK)
            return rc;
        kind = itGetTokenSkipComma(f, tok);
    }
}

CKJumpFileLabel* CKJumpFileLabel::duplicate()
{
    // A field added to the class needs a line here too. The children are copied, not generated, so
    // no device context is needed.
    auto* copy = new CKJumpFileLabel();
    copy->m_FontInfo = m_FontInfo;
    copy->m_iColorIndex = m_iColorIndex;
    copy->m_sTextHead = m_sTextHead;
    copy->m_sTextMiddle = m_sTextMiddle;
    copy->m_sTextTail = m_sTextTail;
    copy->m_sSeparator = m_sSeparator;
    copy->m_GenPathTranf = m_GenPathTranf;
    copyGraphicChildren(*this, *copy);
    return copy;
}
