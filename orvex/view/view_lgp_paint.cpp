// CKView's drawing of light-guide-plate elements: the runs and dots of a dot
// grid (and of the two children of a line grid) and the shaded inset. The
// rows, their mark points and the grid's turn for vertical grids come from
// the grid itself; this file only maps them to pixels and paints them.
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

constexpr COLORREF kInsetGrey = RGB(144, 144, 144);
constexpr COLORREF kWhite = RGB(255, 255, 255);

// Colours of mark times in steps of 200 (index limited to 0 .. 15).
constexpr COLORREF kMarkTimeColours[16] = {
    RGB(0, 0, 255),     RGB(0, 96, 170),    RGB(0, 122, 181),  RGB(0, 123, 174),
    RGB(0, 130, 179),   RGB(75, 126, 11),   RGB(80, 130, 35),  RGB(144, 159, 16),
    RGB(160, 177, 23),  RGB(213, 195, 0),   RGB(240, 205, 1),  RGB(237, 187, 47),
    RGB(255, 129, 43),  RGB(208, 103, 38),  RGB(184, 25, 65),  RGB(194, 28, 68),
};

COLORREF markTimeColour(int time)
{
    int index = time / 200;
    if (index < 0)
        index = 0;
    if (index > 15)
        index = 15;
    return kMarkTimeColours[index];
}

int px(double v)
{
    return static_cast<int>(std::lround(v));
}

void circle(CDC* dc, double cx, double cy, double r)
{
    dc->Ellipse(px(cx - r), px(cy - r), px(cx + r), px(cy + r));
}

// Draws the items of one grid: each run or dot between the device points
// p1 and p2 (item length in mm, mark time). Style 0 is the line alone,
// style 1 a disc of half the item's length about its centre, style 2 a
// capsule as wide as the custom dot diameter; in LGP mode 2 the item is
// always a disc (scaled by the zoom option, coloured by its mark time when
// the colour table is on). Pens and brushes are made once per colour, and
// items wholly outside the clip (pixels) are left out.
class GridItemPainter {
public:
    GridItemPainter(CDC* dc, const CKGridDot& grid, const CKLGPDisplaySetting& display, const CKRect* clip)
        : m_dc(dc), m_grid(grid), m_display(display), m_clip(clip)
    {
    }

    void draw(CKPoint p1, CKPoint p2, double length, int markTime, COLORREF colour)
    {
        const double distance = std::hypot(p2.x - p1.x, p2.y - p1.y);
        double h = distance / 2.0;
        const double cx = (p1.x + p2.x) / 2.0;
        const double cy = (p1.y + p2.y) / 2.0;
        int style = m_display.m_iDotStyle;
        const bool writeTime = m_grid.m_iLGPMode == 2 && m_display.m_bDisplayMarkTime != 0;
        if (m_grid.m_iLGPMode == 1) {
            style = 0;
        } else if (m_grid.m_iLGPMode == 2) {
            style = 1;
            if (m_display.m_bEnableColorTable != 0)
                colour = markTimeColour(markTime);
            h *= m_display.m_dZoomMarkPtSize;
            p1 = CKPoint(cx - h, p1.y);
            p2 = CKPoint(cx + h, p2.y);
        }
        // The custom diameter is in µm; a dot (length 0) has no custom width.
        const double rc = length > 0.0 ? distance / length * m_display.m_dDotStyleCustom / 2000.0 : 0.0;
        if (style == 2 && h - rc <= 1e-6)
            style = 1;
        if (m_clip != nullptr && !std::isnan(h)) {
            // The item's reach: its line, disc or capsule, and the written
            // mark time below it.
            const double reach = std::max(h, rc) + 2.0;
            const double below = writeTime ? reach + 40.0 : reach;
            if (std::max(p1.x, p2.x) + reach < m_clip->left || std::min(p1.x, p2.x) - reach > m_clip->right ||
                std::max(p1.y, p2.y) + below < m_clip->top || std::min(p1.y, p2.y) - reach > m_clip->bottom)
                return;
        }
        select(colour);
        if (style == 1) {
            circle(m_dc, cx, cy, h);
            if (writeTime) {
                m_dc->MoveTo(px(cx), px(cy + h));
                m_dc->LineTo(px(cx), px(cy + h) + 5);
                CString text;
                text.Format(L"%d", markTime);
                m_dc->SetTextColor(kWhite);
                m_dc->SetBkMode(TRANSPARENT);
                m_dc->TextOut(px(cx - 15.0), px(cy + h + 5.0), text);
            }
        } else if (style == 2) {
            const double half = h - rc;
            if (m_grid.m_bGridVert != 0) {
                m_dc->Rectangle(px(cx - rc), px(cy - half), px(cx + rc), px(cy + half));
                circle(m_dc, cx, cy - half, rc);
                circle(m_dc, cx, cy + half, rc);
            } else {
                m_dc->Rectangle(px(cx - half), px(cy - rc), px(cx + half), px(cy + rc));
                circle(m_dc, cx - half, cy, rc);
                circle(m_dc, cx + half, cy, rc);
            }
        }
        m_dc->MoveTo(px(p1.x), px(p1.y));
        m_dc->LineTo(px(p2.x), px(p2.y));
    }

private:
    struct Tools {
        std::unique_ptr<CPen> pen;
        CBrush brush;
    };

    void select(COLORREF colour)
    {
        if (m_selected == colour && m_hasSelection)
            return;
        Tools& tools = m_tools[colour];
        if (!tools.pen) {
            tools.pen = std::make_unique<CPen>(PS_SOLID, 1, colour);
            tools.brush = CBrush(colour);
        }
        m_dc->SelectObject(tools.pen.get());
        m_dc->SelectObject(&tools.brush);
        m_selected = colour;
        m_hasSelection = true;
    }

    CDC* m_dc;
    const CKGridDot& m_grid;
    const CKLGPDisplaySetting& m_display;
    const CKRect* m_clip;
    // At most the 16 mark-time colours and the layer's; kept until the
    // grid is drawn, as the device context holds the one selected.
    std::map<COLORREF, Tools> m_tools;
    COLORREF m_selected = 0;
    bool m_hasSelection = false;
};

} // namespace

void CKView::drawGridDot(CKGridDot* grid, CDC* dc, CKColorPalette* palette, CKTransformer* t, const CKRect* clip,
                         CKElement* owner)
{
    if (grid == nullptr || dc == nullptr)
        return;
    if (owner == nullptr)
        owner = grid;
    const CKLGPDisplaySetting& display =
        m_pSetting != nullptr ? *m_pSetting->getLgpDisplaySetting() : currentLGPDisplaySetting();
    // The grid's own transformer (turned for a vertical grid), then t.
    CKTransformer gridT, combined;
    CKTransformer* own = grid->getGridTransformer(gridT) ? &gridT : grid->getTransformer();
    CKTransformer* use = CKTransformer::getCombinedTransformer(own, t, combined);
    auto toPixel = [use](CKPoint p) {
        if (use != nullptr)
            use->transform(p);
        return p;
    };

    const int saved = dc->SaveDC();
    // With the preview option the pattern shows in white (mark-time colours
    // in LGP mode 2), as its preview picture is laid over the black work
    // area; otherwise in the colour of the layer. A hidden layer does not
    // hide a grid: it shows in layer 0's colour. The grid keeps its own
    // layer (painting changes nothing in the drawing, and a layer moved
    // here would cut the grid with another layer's power and speed).
    COLORREF colour = kWhite;
    if (display.m_bDrawBitmap == 0 && palette != nullptr) {
        const int index = palette->isLayerDisplayed(owner->getColorIndex()) ? owner->getColorIndex() : 0;
        colour = palette->getColor(index);
    }
    if (CKGridDotRowList* rows = grid->getRows()) {
        const int savedItems = dc->SaveDC();
        // Mark times are written in the small ruler font.
        if (grid->m_iLGPMode == 2 && display.m_bDisplayMarkTime != 0) {
            dc->SelectObject(m_hHorzRulerFont);
            dc->SetTextAlign(TA_LEFT | TA_TOP);
        }
        GridItemPainter painter(dc, *grid, display, clip);
        for (const CKGridDotRow* row : *rows) {
            for (const CKGridDotLine* item : row->m_pLines) {
                const double y = item->getMarkPt().y;
                painter.draw(toPixel(CKPoint(item->dotStartx, y)), toPixel(CKPoint(item->dotEndx, y)),
                             std::fabs(item->dotEndx - item->dotStartx), item->markTime, colour);
            }
        }
        // Back to the pens in force before the painter's go.
        dc->RestoreDC(savedItems);
    }

    // The inset: the area between the grid's frame and the inset's outline
    // (the inset alone for an outset grid) filled grey by the even-odd rule.
    if (CKElement* inset = grid->getInsetEle()) {
        CPen pen(PS_SOLID, 1, palette != nullptr ? palette->getColor(inset->getColorIndex()) : kWhite);
        CBrush grey(kInsetGrey);
        dc->SelectObject(&pen);
        dc->SelectObject(&grey);
        const int oldMode = dc->SetPolyFillMode(ALTERNATE);
        dc->BeginPath();
        if (grid->m_bOutSet == 0) {
            const CKPoint o = toPixel(grid->m_ptOrigin);
            const CKPoint e = toPixel(grid->m_ptExtent);
            const int l = px(o.x), tp = px(o.y), r = px(e.x) + 3, b = px(e.y) + 3;
            dc->MoveTo(l, tp);
            dc->LineTo(r, tp);
            dc->LineTo(r, b);
            dc->LineTo(l, b);
            dc->LineTo(l, tp);
        }
        // Paths and compounds give outlines; other kinds add nothing.
        if (inset->isElementType(CKElement::TYPE_PATH | CKElement::TYPE_COMPOUND))
            drawElement(inset, dc, nullptr, use, 3, nullptr, false);
        dc->EndPath();
        dc->FillPath();
        dc->SetPolyFillMode(oldMode);
    }
    dc->RestoreDC(saved);
}

void CKView::drawLgpGrid(CKLGPGrid* grid, CDC* dc, CKColorPalette* palette, CKTransformer* t, const CKRect* clip)
{
    if (grid == nullptr)
        return;
    // The children carry the line grid's placement themselves.
    drawGridDot(grid->getHorGrid(), dc, palette, t, clip, grid);
    drawGridDot(grid->getVerGrid(), dc, palette, t, clip, grid);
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
