// The font description of text elements and numbering labels: which kind of
// font (a TrueType face, or a pair of single-line shape fonts: EN for
// single-byte and CH for double-byte characters), the style flags and the
// sizes in millimetres the outline generation uses.
//
// It is a value object with four forms: the text form (inside the owner's
// text form), the archive form (inside the owner's archive form), the
// registry form (subkey "Font" of a key the caller gives: the last font the
// operator chose) and the logical font TrueType outlines are taken from.
#pragma once

#include "platform/afx.h"
#include "platform/font.h"
#include "platform/registry.h"
#include "shapecore/model/element.h"

class CKFontInfo : public CKTextableObj {
    DECLARE_SERIAL(CKFontInfo)
public:
    CKFontInfo() = default;
    CKFontInfo(const CKFontInfo& other);
    CKFontInfo& operator=(const CKFontInfo& other);
    ~CKFontInfo() override = default;

    const CString& getFontFaceName() const { return m_sFontFaceName; }
    void setFontFaceName(const CString& name) { m_sFontFaceName = name; }
    const CString& getFontFaceNameEN() const { return m_sFontFaceNameEN; }
    void setFontFaceNameEN(const CString& name) { m_sFontFaceNameEN = name; }
    const CString& getFontFaceNameCH() const { return m_sFontFaceNameCH; }
    void setFontFaceNameCH(const CString& name) { m_sFontFaceNameCH = name; }

    // A zeroed logical font: height 100 (the cell), weight 700 when bold else
    // 100, the italic, underline and strike-out bytes; the TrueType face
    // name (at most 31 characters) and character set 1, or for a
    // single-line description no name and character set 0.
    void getLogFont(LOGFONTW& logFont) const;

    // "CKFontInfo(m_sFontFaceName=...,m_bSingleLine=...,...)": the face
    // names in the narrow code page, whole, with the text form's string
    // escapes; doubles with six decimals.
    void writeText(IKTextFeeder* f) override;
    // The properties by name in any order up to ")"; unknown ones skipped,
    // absent ones unchanged. 1, or the first error's negative code.
    int fromText(IKTextFeeder* f, char* errorBuffer, IKClassFactory* factory) override;

    void Serialize(CArchive& ar) override;

    // Subkey "Font" of the key. Saving creates it; loading does nothing
    // when it is absent and skips each value that cannot be read. Sizes are
    // stored x 100 truncated, the spacing + 1000 first.
    void saveToRegistry(HKEY key) const;
    void loadFromRegistry(HKEY key);

    int m_iColorIndex = 0;
    int m_bSingleLine = 0;
    CString m_sFontFaceName;
    CString m_sFontFaceNameEN;
    CString m_sFontFaceNameCH;
    int m_bBold = 0;
    int m_bItalic = 0;
    int m_bUnderline = 0;
    int m_bStrikeOut = 0;
    int m_iOrientation = 0;
    double m_dFontHeight = 100.0;
    double m_dFontSpace = 0.0;
    double m_dLineSpacing = 10.0;
};

// The sizes as the registry stores them: x 100, truncated toward zero.
DWORD fontSizeToRegistry(double millimetres);
