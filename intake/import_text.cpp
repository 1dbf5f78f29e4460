#include "intake/import_text.h"

#include "shapecore/model/compound.h"

CKImportText::CKImportText() : m_outliner(&m_info)
{
    setImportShapeFonts(m_info);
}

CKCompound* CKImportText::outlineText(const CString& text, double height, double spacing)
{
    m_info.m_dFontHeight = height;
    m_info.m_dFontSpace = spacing;
    m_info.m_iColorIndex = 0;
    // An AI text stands letter by letter as its font sets it.
    m_outliner.setCellLayout(true);
    return m_outliner.outlineWideText(text);
}

CKCompound* CKImportText::outlineChar(std::string_view ch, int colorIndex)
{
    m_info.m_dFontHeight = 1.0;
    m_info.m_dFontSpace = 0.0;
    m_info.m_iColorIndex = colorIndex < 0 ? 0 : colorIndex;
    // The plotter reader places each label character itself.
    m_outliner.setCellLayout(false);
    return m_outliner.outlineText(ch);
}
