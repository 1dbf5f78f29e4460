// The texts of imported AI and PLT drawings drawn with the project's
// single-line shape fonts (the font folder's "EN\romans.shx" for single-byte
// and "CH\Chin2.shx" for double-byte characters): one converter for a whole
// import, so that each font is loaded once.
#pragma once

#include <string_view>

#include "intake/text_outline.h"
#include "platform/cstring.h"

class CKCompound;

class CKImportText {
public:
    CKImportText();
    CKImportText(const CKImportText&) = delete;
    CKImportText& operator=(const CKImportText&) = delete;

    // An AI text: outlines h high with the spacing given between the
    // characters' cells, or null when the fonts cannot be had.
    CKCompound* outlineText(const CString& text, double height, double spacing);
    // One label character (one or two bytes) at unit height in the colour
    // given, or null.
    CKCompound* outlineChar(std::string_view ch, int colorIndex);

private:
    CKFontInfo m_info;
    CKTextOutliner m_outliner;
};
