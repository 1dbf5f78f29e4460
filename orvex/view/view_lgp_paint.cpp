// CKView's drawing of light-guide-plate elements (each grid draws itself, in
// the view's small font for its mark times) and of the measured dot.
#include "orvex/view/view.h"

#include "orvex/document/palettes.h"
#include "orvex/lgp/grid_dot.h"
#include "orvex/lgp/lgp_grid.h"
#include "orvex/lgp/lgp_info_dialogs.h"
#include "orvex/settings/setting.h"
#include "platform/dc.h"

void CKView::drawGridDot(CKGridDot* grid, CDC* dc, CKColorPalette* palette, CKTransformer* t, const CKRect* clip)
{
    if (grid == nullptr || dc == nullptr)
        return;
    // Mark times are written in the small ruler font.
    // The grid reads the display options of this view's settings.
    if (m_pSetting != nullptr)
        grid->setDisplaySetting(m_pSetting->getLgpDisplaySetting());
    const int saved = dc->SaveDC();
    dc->SelectObject(m_hHorzRulerFont);
    dc->SetTextAlign(TA_LEFT | TA_TOP);
    grid->draw(dc, palette, t, clip, false);
    dc->RestoreDC(saved);
}

void CKView::drawLgpGrid(CKLGPGrid* grid, CDC* dc, CKColorPalette* palette, CKTransformer* t, const CKRect* clip)
{
    if (grid == nullptr || dc == nullptr)
        return;
    for (CKGridDot* child : {grid->getHorGrid(), grid->getVerGrid()}) {
        if (child != nullptr && m_pSetting != nullptr)
            child->setDisplaySetting(m_pSetting->getLgpDisplaySetting());
    }
    const int saved = dc->SaveDC();
    dc->SelectObject(m_hHorzRulerFont);
    dc->SetTextAlign(TA_LEFT | TA_TOP);
    grid->draw(dc, palette, t, clip);
    dc->RestoreDC(saved);
}

void CKView::drawMeasureMarker(CDC* dc)
{
    drawMeasuredDot(dc, m_measured.point, m_measured.length, m_measured.vertical != 0, &m_transformer);
}
