// CKView's drawing of light-guide-plate elements (each grid draws itself, in
// the view's small font for its mark times) and of the measured dot.
#include "orvex/view/view.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

#include "orvex/app/setting.h"
#include "orvex/document/palettes.h"
#include "orvex/lgp/grid_dot.h"
#include "orvex/lgp/lgp_grid.h"
#include "orvex/lgp/lgp_settings.h"
#include "platform/brush.h"
#include "platform/dc.h"

namespace {

int px(double v)
{
    return static_cast<int>(std::lround(v));
}

void circle(CDC* dc, double cx, double cy, double r)
{
    dc->Ellipse(px(cx - r), px(cy - r), px(cx + r), px(cy + r));
}

} // namespace

void CKView::drawGridDot(CKGridDot* grid, CDC* dc, CKColorPalette* palette, CKTransformer* t, const CKRect* clip)
{
    if (grid == nullptr || dc == nullptr)
        return;
    // Mark times are written in the small ruler font.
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
    const int saved = dc->SaveDC();
    dc->SelectObject(m_hHorzRulerFont);
    dc->SetTextAlign(TA_LEFT | TA_TOP);
    grid->draw(dc, palette, t, clip);
    dc->RestoreDC(saved);
}

void CKView::drawMeasureMarker(CDC* dc)
{
    const CKMeasurement& m = m_measured;
    if (dc == nullptr || m.length == 0.0)
        return;
    const double half = m.length / 2.0;
    CKPoint a = m.vertical != 0 ? CKPoint(m.point.x, m.point.y - half) : CKPoint(m.point.x - half, m.point.y);
    CKPoint b = m.vertical != 0 ? CKPoint(m.point.x, m.point.y + half) : CKPoint(m.point.x + half, m.point.y);
    CKPoint c = m.point;
    m_transformer.transform(a);
    m_transformer.transform(b);
    m_transformer.transform(c);
    const int saved = dc->SaveDC();
    CPen extent(PS_SOLID, 5, RGB(255, 0, 0));
    dc->SelectObject(&extent);
    dc->MoveTo(px(a.x), px(a.y));
    dc->LineTo(px(b.x), px(b.y));
    CPen ring(PS_SOLID, 2, RGB(255, 0, 0));
    CBrush black(RGB(0, 0, 0));
    dc->SelectObject(&ring);
    dc->SelectObject(&black);
    circle(dc, c.x, c.y, 9.0);
    dc->RestoreDC(saved);
}
