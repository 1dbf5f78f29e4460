// The numbering label: one line made of three texts joined by a separator
// (typically a company name, a date and a running number), turned into
// outline paths directly under the element that are exactly the font
// description's height tall.
#pragma once

#include "orvex/document/element_types.h"
#include "orvex/document/font_info.h"
#include "shapecore/model/compound.h"
#include "shapecore/model/transformer.h"

class CDC;

class CKJumpFileLabel : public CKCompound {
    DECLARE_SERIAL(CKJumpFileLabel)
public:
    static constexpr int TYPE_JUMP_FILE_LABEL = element_types::TYPE_JUMP_FILE_LABEL;

    CKJumpFileLabel();
    ~CKJumpFileLabel() override = default;

    void setTextHead(const CString& text) { m_sTextHead = text; }
    void setTextMiddle(const CString& text) { m_sTextMiddle = text; }
    void setTextTail(const CString& text) { m_sTextTail = text; }
    void setSeparator(const CString& text) { m_sSeparator = text; }
    CString getTextHead() const { return m_sTextHead; }
    CString getTextMiddle() const { return m_sTextMiddle; }
    CString getTextTail() const { return m_sTextTail; }
    CString getSeparator() const { return m_sSeparator; }
    // Head, separator, middle, separator, tail.
    CString getLabelText() const;

    // Rebuilds the outline of the label text: TrueType glyphs of the font
    // selected into dc, or the single-line font named by the EN name. With a
    // transformer it is applied; otherwise the outline is scaled about the
    // origin so that its ink height is the font height, and that scale is
    // kept in m_GenPathTranf. True when an outline was built.
    bool generatePaths(CDC* dc, CKTransformer* t = nullptr);

    // "CKJumpFileLabel(m_GenPathTranf=...,m_Compound=...,TextHead=...,
    // TextMiddle=...,TextTail=...,Separator=...,m_FontInfo=...)": the texts
    // whole with the string escapes.
    void writeText(IKTextFeeder* f) override;
    int fromText(IKTextFeeder* f, char* errorBuffer, IKClassFactory* factory) override;
    // The font, colour, texts, m_GenPathTranf, a duplicate of each graphic
    // child and a copy of the own transformer. (The archive form is the
    // compound's.)
    CKJumpFileLabel* duplicate() override;

    CKFontInfo m_FontInfo;
    CKTransformer m_GenPathTranf;

protected:
    // The single-line route: each character drawn on its own, set after the
    // previous one's advance plus the spacing (in millimetres of the
    // finished label).
    void drawShxLabel(const CString& text);

    CString m_sTextHead;
    CString m_sTextMiddle;
    CString m_sTextTail;
    CString m_sSeparator = L"-";
};
