// The document's text object: a string with its font description, turned
// into outlines that the rest of the program cuts, engraves and transforms
// like any compound. The outline is the element's children, three levels
// deep: one compound per line, one per character, then the character's
// paths, each with the element's colour index. The string and the font are
// kept so that the outline can be built again after an edit.
//
// Coordinates are millimetres with y downward; every line starts at x = 0
// and the next line lies below the previous one's ink by the line spacing.
#pragma once

#include "orvex/document/element_types.h"
#include "orvex/document/font_info.h"
#include "shapecore/model/compound.h"
#include "shapecore/model/transformer.h"

class CDC;

class CKText : public CKCompound {
    DECLARE_SERIAL(CKText)
public:
    static constexpr int TYPE_TEXT = element_types::TYPE_TEXT;

    CKText();
    ~CKText() override = default;

    // The text; a line break is CR LF.
    void setText(const CString& text) { m_sText = text; }
    CString getText() const { return m_sText; }

    // Rebuilds the children from the text and the font description: the
    // TrueType route takes glyphs of the font selected into dc, the
    // single-line route the fonts named by the EN and CH names. With a
    // transformer, it is applied to the outline (never to the element's own
    // transformer). True when an outline was built; false for an empty text,
    // a text without outline, a missing font or no device context on the
    // TrueType route, with the children cleared.
    bool generatePaths(CDC* dc, CKTransformer* t = nullptr);

    // "CKText(m_sText=...,m_FontInfo=...,m_GenPathTranf=...,m_Compound=...)":
    // the text whole, with the string escapes.
    void writeText(IKTextFeeder* f) override;
    int fromText(IKTextFeeder* f, char* errorBuffer, IKClassFactory* factory) override;
    // The compound's form, the font description, m_GenPathTranf, the text.
    void Serialize(CArchive& ar) override;
    // The font, colour, text, m_GenPathTranf, a duplicate of each graphic
    // child and a copy of the own transformer.
    CKText* duplicate() override;

    CKFontInfo m_FontInfo;
    CKTransformer m_GenPathTranf;

protected:
    CString m_sText;
};

// The outline layout shared by the text and the numbering label.
namespace text_layout {

// Joins open paths within 0.01, then scales the character about the origin
// so that its ink height (its width when it has no height) becomes target
// and sets its bottom edge on bottom. Answers the scale; 0, the compound
// left as it is, when it is empty or its box is a point.
double fitCharacter(CKCompound* character, double target, double bottom);

// Moves the compound so that its left edge lies at x and answers its right edge.
double placeAt(CKCompound* compound, double x);

} // namespace text_layout
