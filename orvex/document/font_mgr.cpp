/*
 * Keeps the single-line fonts in one shared manager, made on first use, and draws text with them
 * or passes TrueType text on to the outline code. Fonts are found by file path, and drawing does
 * not load them, so loadShxFont has to succeed before a draw gives anything. CKSelectedFont holds
 * a logical font in a device context for the length of a scope.
 */
#include "orvex/document/font_mgr.h"

#include <cmath>

#include "intake/glyph_outline.h"
#include "intake/shx_font.h"
#include "orvex/document/font_info.h"
#include "orvex/settings/app_setting.h"
#include "orvex/settings/setting.h"
#include "platform/codepage.h"
#include "platform/dc.h"
#include "shapecore/model/compound.h"
#include "shapecore/model/lists.h"

namespace {

CKFontMgr* g_fontMgr = nullptr;

} // namespace

CKFontMgr::~CKFontMgr()
{
    delete m_pFonts;  // the list owns its fonts
}

CKFontMgr* CKFontMgr::get() { return startUp(); }

CKFontMgr* CKFontMgr::startUp()
{
    if (g_fontMgr == nullptr)
        g_fontMgr = new CKFontMgr();
    return g_fontMgr;
}

// Deletes the loaded fonts too, so no pointer to one may be used afterwards. A later get() starts
// again with an empty manager.
void CKFontMgr::shutDown()
{
    delete g_fontMgr;
    g_fontMgr = nullptr;
}

CKShxProcessor* CKFontMgr::findFont(const CString& name) const
{
    if (m_pFonts == nullptr)
        return nullptr;
    for (POSITION pos = m_pFonts->GetHeadPosition(); pos != nullptr;) {
        auto* font = static_cast<CKShxProcessor*>(m_pFonts->GetNext(pos));
        // Compares the path as given, so one file reached by two different paths is held as two
        // fonts.
        if (font->getFilePath() == name)
            return font;
    }
    return nullptr;
}

double settingsMergeTolerance()
{
    const CKSetting* setting = getAppSetting();
    return setting != nullptr ? setting->m_dMergToLerance : CKShxProcessor::DEGENERATE_TOLERANCE;
}

// The tolerance counts only at the first load: a path already in the list answers true and keeps
// the font as it was made.
bool CKFontMgr::loadShxFont(const CString& name, double mergeTolerance)
{
    if (findFont(name) != nullptr)
        return true;
    CKShxProcessor* font = CKShxProcessor::create(name, mergeTolerance);
    if (font == nullptr)
        return false;
    if (m_pFonts == nullptr)
        m_pFonts = new CKObList(10);
    m_pFonts->AddTail(font);
    return true;
}

double CKFontMgr::drawShxChar(CKCompound* out, std::string_view bytes, const CString& name, int colorIndex, double,
                              double)
{
    CKShxProcessor* font = findFont(name);
    if (font == nullptr || out == nullptr)
        return 0.0;
    // A draw starts the pen at the origin: where it ends is the advance.
    font->drawText(out, colorIndex, bytes);
    return font->getPosition().x;
}

double CKFontMgr::drawShxText(CKCompound* out, const CString& text, const CString& name, int colorIndex, double size,
                              double spacing)
{
    // The font takes bytes of the narrow code page, not wide characters.
    const std::string narrow = platform::toNarrow(std::wstring_view(text.GetString(), text.GetLength()));
    return drawShxChar(out, narrow, name, colorIndex, size, spacing);
}

void CKFontMgr::genTrueTypeOutline(CDC* dc, CKCompound* out, const CString& text, int colorIndex, double spacing)
{
    if (dc != nullptr && out != nullptr)
        outlineTrueTypeText(dc, out, text, colorIndex, spacing);
}

CKSelectedFont::CKSelectedFont(CDC* dc, const CKFontInfo& fontInfo) : m_pDC(dc)
{
    LOGFONTW logFont;
    fontInfo.getLogFont(logFont);
    m_font = CreateFontIndirectW(&logFont);
    if (m_pDC != nullptr && m_font != nullptr)
        m_previous = m_pDC->SelectObject(m_font);
}

CKSelectedFont::~CKSelectedFont()
{
    // The previous font goes back first, because GDI should not delete a font that is still
    // selected. The device context must therefore outlive this object.
    if (m_pDC != nullptr && m_font != nullptr)
        m_pDC->SelectObject(m_previous);
    if (m_font != nullptr)
        DeleteObject(m_font);
}

int CKFontMgr::getFontCount() const { return m_pFonts != nullptr ? static_cast<int>(m_pFonts->GetCount()) : 0; }

// Converts to 16.16 fixed point, truncating toward zero: 1.5 becomes 98304. Values too large for
// it are clamped, so 32768.0 gives INT32_MAX, and NaN fails the first comparison and gives
// INT32_MIN.
int32_t CKFontMgr::doubleToFixed32(double value)
{
    const double scaled = value * 65536.0;
    if (!(scaled > -2147483648.0))
        return INT32_MIN;
    if (!(scaled < 2147483647.0))
        return INT32_MAX;
    return static_cast<int32_t>(scaled);
}

double CKFontMgr::fixed32ToDouble(int32_t value) { return value * (1.0 / 65536.0); }
