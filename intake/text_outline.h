// Text to outlines: the font description CKFontInfo and the converter
// CKTextOutliner, which lays a text out character by character into a
// compound of outline paths, so that the texts of foreign drawings become
// ordinary geometry.
//
// Two routes, chosen by CKFontInfo::m_bSingleLine: single-line shape fonts
// (one file for single-byte, one for double-byte characters), or TrueType
// glyph outlines of the font selected into a device context.
//
// Layout coordinates: u grows to the right, v downward. A character's box
// bottom (its largest v) sits on the baseline; the first baseline is v = 0.
// Callers turn the result over when they place it (X = x + u, Y = y - v).
//
// Each drawn character is one child compound of the result, holding that
// character's paths with the description's colour index. Characters stand
// box to box with the gap m_dFontSpace before each of them, the first too;
// with the cell layout (setCellLayout), single-line characters stand in the
// cells their font gives them instead (single_line::placeInCell), the gap
// between the cells.
#pragma once

#include <string>
#include <string_view>

#include "intake/glyph_outline.h"
#include "intake/shx_font.h"
#include "platform/cstring.h"
#include "platform/font.h"
#include "shapecore/model/point.h"

class CDC;
class CKCompound;
class CKPath;

class CKFontInfo {
public:
    CKFontInfo() = default;
    virtual ~CKFontInfo() = default;

    int m_iColorIndex = 0;        // given to every outline path; negative counts as 0
    int m_bSingleLine = 0;        // non-zero: single-line shape fonts
    CString m_sFontFaceName;      // TrueType face name
    CString m_sFontFaceNameEN;    // shape font file for single-byte characters
    CString m_sFontFaceNameCH;    // shape font file for double-byte characters
    int m_bBold = 0;
    int m_bItalic = 0;
    int m_bUnderline = 0;
    int m_bStrikeOut = 0;
    double m_dFontHeight = 100.0; // text height h
    double m_dFontSpace = 0.0;    // gap before every character's box
    double m_dLineSpacing = 10.0; // extra gap between lines

    void setFontFaceNameEN(CString path) { m_sFontFaceNameEN = path; }
    void setFontFaceNameCH(CString path) { m_sFontFaceNameCH = path; }
    CString getFontFaceNameEN() const { return m_sFontFaceNameEN; }
    CString getFontFaceNameCH() const { return m_sFontFaceNameCH; }
};

// The shape fonts imported texts are drawn with, under the font folder.
inline constexpr const wchar_t* SHX_FONT_EN = L"EN\\romans.shx";
inline constexpr const wchar_t* SHX_FONT_CH = L"CH\\Chin2.shx";

// Makes the description single-line with the project's fonts, each from
// getFontFolder (intake/font_folder.h). Readers of foreign drawings call it,
// set the height, spacing and colour, and outline their text:
//
//     CKFontInfo info;
//     setImportShapeFonts(info);
//     info.m_dFontHeight = h;
//     info.m_dFontSpace = 0.3 * h;
//     CKTextOutliner outliner(&info);
//     CKCompound* text = outliner.outlineText(bytes);  // null: fonts missing
void setImportShapeFonts(CKFontInfo& fontInfo);

class CKTextOutliner {
public:
    // Without a device context: only the single-line route draws.
    explicit CKTextOutliner(CKFontInfo* fontInfo);
    // With a device context for the TrueType route (not owned).
    CKTextOutliner(CKFontInfo* fontInfo, CDC* dc);
    CKTextOutliner(const CKTextOutliner&) = delete;
    CKTextOutliner& operator=(const CKTextOutliner&) = delete;
    // Deletes the fonts this outliner loaded, not the description.
    ~CKTextOutliner() = default;

    // One line of narrow text (the ANSI code page). A new compound owned by
    // the caller, or null when a font cannot be had.
    CKCompound* outlineText(std::string_view text);
    // Wide text, converted to the OEM code page; "\r\n" starts a new line
    // m_dLineSpacing + h lower.
    CKCompound* outlineWideText(const CString& text);

    // Character routines: each draws one character (one or two bytes) into
    // the given empty compound, scaled and set on the baseline vb, and
    // answers false when nothing was drawn. The symbol routine advances the
    // pen u by 2h/3 for a space.
    bool outlineSymbol(CKCompound* out, std::string_view ch, const CString& font, int colorIndex, double h,
                       double vb, double& u);
    bool outlineDoubleByte(CKCompound* out, std::string_view ch, const CString& font, int colorIndex, double h,
                           double vb);
    bool outlineLetter(CKCompound* out, std::string_view ch, const CString& font, int colorIndex, double h,
                       double vb);

    CKShxFontList& getFontList() { return m_fontList; }
    // Single-line characters laid out in their font's cells (the pen's
    // advance at the text's size, capitals h high) rather than box to box,
    // so that a one-stroke I keeps its room beside its neighbours; off by
    // default. The AI texts are laid out so.
    void setCellLayout(bool on) { m_bCells = on; }

private:
    // The layout of both entry points; lineFeeds honours "\r\n".
    CKCompound* layout(std::string_view bytes, bool lineFeeds);
    bool loadFonts();
    // Draws the (one- or two-byte) character into out at unit scale: from
    // the shape font in the single-line route, from the selected TrueType
    // face otherwise.
    bool drawGlyph(CKCompound* out, std::string_view ch, const CString& font, int colorIndex);
    // Merges, measures and scales: k = target / measure (times factor),
    // box bottom to vb + dy, and keeps k for the layout. False when out is
    // empty.
    bool scaleToTarget(CKCompound* out, double target, double factor, double vb, double dy);
    // Millimetres per font unit of the font's letters h high (0 when the
    // font does not say how high its letters are).
    double fontScale(const CString& font, double h) const;

    CDC* m_pDC = nullptr;
    CKFontInfo* m_pFontInfo = nullptr;
    CKShxFontList m_fontList;
    bool m_bTrueType = false;  // laying out through the TrueType face now
    bool m_bCells = false;
    // Of the character drawn last: the pen's advance of its single-line
    // draw (font units) and the scale it was drawn at.
    double m_dAdvance = 0.0;
    double m_dScale = 0.0;
};

// A one-byte character that is not a digit or Latin letter, or a two-byte
// character of rows 0xA1 and 0xA3 (punctuation, full-width ASCII forms).
bool isSymbolChar(std::string_view ch);

// The logical font of a description: height 100, weight 700 or 100, the
// style flags, and the face name unless the description is single-line.
void fillLogFont(const CKFontInfo& fontInfo, LOGFONTW& logFont);
