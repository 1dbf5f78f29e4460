// Drawing of a dot grid: its items as vector graphics or, with the DrawBitmap
// display option, a cached picture of the whole pattern rendered at the
// view's zoom and ORed onto the view in one block transfer; and the inset
// region shaded grey over the grid.
#include "orvex/lgp/grid_dot.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

#include "orvex/document/outline_paint.h"
#include "orvex/document/palettes.h"
#include "orvex/settings/lgp_settings.h"
#include "platform/brush.h"
#include "platform/dc.h"
#include "platform/dc_cairo.h"
#include "platform/pen.h"
#include "shapecore/model/compound.h"
#include "shapecore/model/lists.h"
#include "shapecore/model/palette.h"
#include "shapecore/model/path.h"

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kInsetGrey = RGB(144, 144, 144);

// Colours of mark times in steps of 200 ms.
constexpr COLORREF kMarkTimeColours[16] = {
    RGB(0, 0, 255),    RGB(0, 96, 170),   RGB(0, 122, 181), RGB(0, 123, 174), RGB(0, 130, 179), RGB(75, 126, 11),
    RGB(80, 130, 35),  RGB(144, 159, 16), RGB(160, 177, 23), RGB(213, 195, 0), RGB(240, 205, 1), RGB(237, 187, 47),
    RGB(255, 129, 43), RGB(208, 103, 38), RGB(184, 25, 65),  RGB(194, 28, 68),
};

// Pictures rendered whole the first time are limited to this many pixels;
// beyond it (a large grid at a high zoom) only the visible part is drawn,
// as the whole would take gigabytes.
constexpr double kMaxWholePixels = 16.0 * 1024.0 * 1024.0;

int px(double v)
{
    return static_cast<int>(std::lround(v));
}

void circle(CDC* dc, double cx, double cy, double r)
{
    dc->Ellipse(px(cx - r), px(cy - r), px(cx + r), px(cy + r));
}

// Device length of a document length along X under t.
double deviceLength(double length, CKTransformer* t)
{
    if (t == nullptr)
        return length;
    CKPoint a(0.0, 0.0), b(length, 0.0);
    t->transform(a);
    t->transform(b);
    return std::hypot(b.x - a.x, b.y - a.y);
}

} // namespace

// The pens and brushes of one drawing call, one pair per colour (at most the
// layer's and the 16 mark-time colours): selecting a pen strokes what was
// collected, so items of one colour are drawn without a change of pen.
struct CKGridDot::ItemTools {
    struct Pair {
        std::unique_ptr<CPen> pen;
        std::unique_ptr<CBrush> brush;
    };
    std::map<COLORREF, Pair> tools;
    COLORREF selected = 0;
    bool any = false;
    // The device length of the dot size under the transformer of this
    // call's items, measured once.
    const CKTransformer* dotTransformer = nullptr;
    double dotLength = 0.0;
    bool dotMeasured = false;

    double dotDeviceLength(double size, CKTransformer* t)
    {
        if (!dotMeasured || dotTransformer != t) {
            dotLength = deviceLength(size, t);
            dotTransformer = t;
            dotMeasured = true;
        }
        return dotLength;
    }

    void select(CDC* dc, COLORREF colour)
    {
        if (any && selected == colour)
            return;
        Pair& p = tools[colour];
        if (!p.pen) {
            p.pen = std::make_unique<CPen>(PS_SOLID, 1, colour);
            p.brush = std::make_unique<CBrush>(colour);
        }
        dc->SelectObject(p.pen.get());
        dc->SelectObject(p.brush.get());
        selected = colour;
        any = true;
    }
};

COLORREF CKGridDot::markTimeColour(int markTime)
{
    return kMarkTimeColours[std::clamp(markTime / 200, 0, 15)];
}

void CKGridDot::deletePreview()
{
    delete m_pPreviewDC;
    m_pPreviewDC = nullptr;
    delete m_pPreviewTransformer;
    m_pPreviewTransformer = nullptr;
    m_rcPreview = CKRect();
}

void CKGridDot::movePreviewTo(CKGridDot* target)
{
    if (target == nullptr || target == this)
        return;
    target->deletePreview();
    target->m_pPreviewDC = m_pPreviewDC;
    target->m_pPreviewTransformer = m_pPreviewTransformer;
    target->m_rcPreview = m_rcPreview;
    m_pPreviewDC = nullptr;
    m_pPreviewTransformer = nullptr;
    m_rcPreview = CKRect();
}

void CKGridDot::drawItem(CDC* dc, CKPoint p1, CKPoint p2, double length, int markTime, CKTransformer* t,
                         COLORREF colour)
{
    if (m_pItemTools == nullptr) {
        // A single item drawn on its own: tools for this one call.
        ItemTools own;
        m_pItemTools = &own;
        drawItem(dc, p1, p2, length, markTime, t, colour);
        m_pItemTools = nullptr;
        dc->SelectStockObject(NULL_BRUSH);
        dc->SelectStockObject(WHITE_PEN);
        return;
    }
    const CKLGPDisplaySetting& options = display();
    const bool isDot = length <= 0.0 || (p1.x == p2.x && p1.y == p2.y);
    double h = std::hypot(p2.x - p1.x, p2.y - p1.y) / 2.0;
    // A dot has no length of its own: it shows at the grid's dot size.
    if (isDot)
        h = std::max(1.0, m_pItemTools->dotDeviceLength(m_dGridSize, t) / 2.0);
    const double cx = (p1.x + p2.x) / 2.0;
    const double cy = (p1.y + p2.y) / 2.0;
    int style = options.m_iDotStyle;
    const bool writeTime = m_iLGPMode == 2 && options.m_bDisplayMarkTime != 0;
    if (m_iLGPMode == 1) {
        style = 0;
    } else if (m_iLGPMode == 2) {
        style = 1;
        if (options.m_bEnableColorTable != 0)
            colour = markTimeColour(markTime);
        h *= options.m_dZoomMarkPtSize;
        p1 = CKPoint(cx - h, p1.y);
        p2 = CKPoint(cx + h, p2.y);
    }
    // The custom size is a diameter in µm; an item without length never
    // takes the capsule.
    const double rc = isDot ? 0.0 : 2.0 * h / length * options.m_dDotStyleCustom / 2000.0;
    if (style == 2 && (isDot || h - rc <= 1e-6))
        style = 1;
    m_pItemTools->select(dc, colour);
    if (style == 1) {
        circle(dc, cx, cy, h);
        if (writeTime) {
            dc->MoveTo(px(cx), px(cy + h));
            dc->LineTo(px(cx), px(cy + h) + 5);
            CString text;
            text.Format(L"%d", markTime);
            dc->SetTextColor(kWhite);
            dc->SetBkMode(TRANSPARENT);
            dc->TextOut(px(cx - 15.0), px(cy + h + 5.0), text);
        }
    } else if (style == 2) {
        const double half = h - rc;
        if (m_bGridVert != 0) {
            dc->Rectangle(px(cx - rc), px(cy - half), px(cx + rc), px(cy + half));
            circle(dc, cx, cy - half, rc);
            circle(dc, cx, cy + half, rc);
        } else {
            dc->Rectangle(px(cx - half), px(cy - rc), px(cx + half), px(cy + rc));
            circle(dc, cx - half, cy, rc);
            circle(dc, cx + half, cy, rc);
        }
    }
    dc->MoveTo(px(p1.x), px(p1.y));
    dc->LineTo(px(p2.x), px(p2.y));
}

void CKGridDot::drawFrame(CDC* dc, CKTransformer* t)
{
    CKPoint o = m_ptOrigin, e = m_ptExtent;
    if (t != nullptr) {
        t->transform(o);
        t->transform(e);
    }
    const int l = px(o.x), tp = px(o.y), r = px(e.x) + 3, b = px(e.y) + 3;
    dc->MoveTo(l, tp);
    dc->LineTo(r, tp);
    dc->LineTo(r, b);
    dc->LineTo(l, b);
    dc->LineTo(l, tp);
}

void CKGridDot::drawElementOutline(CDC* dc, CKElement* e, CKTransformer* t, const CKRect* clip)
{
    if (e == nullptr)
        return;
    CKTransformer combined;
    CKTransformer* use = CKTransformer::getCombinedTransformer(e->getTransformer(), t, combined);
    if (auto* path = dynamic_cast<CKPath*>(e)) {
        outline_paint::drawSegments(path, dc, use, nullptr, nullptr);
        return;
    }
    auto* compound = dynamic_cast<CKCompound*>(e);
    if (compound == nullptr || compound->getChildElementList() == nullptr)
        return;
    CKObList* children = compound->getChildElementList();
    for (POSITION pos = children->GetHeadPosition(); pos != nullptr;)
        drawElementOutline(dc, static_cast<CKElement*>(children->GetNext(pos)), use, clip);
}

void CKGridDot::updatePreviewBitmap(CKTransformer* view, const CKRect* clip)
{
    if (m_pGridDotRows == nullptr || m_pGridDotRows->empty() || view == nullptr)
        return;
    const double z = view->getZoomFactor();
    if (!(z > 0.0))
        return;
    const CKTransformer back = view->getCounterTransformer();
    CKRect box = getBBox();
    if (!box.isValid())
        return;
    const double margin = 5.0 * z;
    // Zoomed document units: device pixels less the view's translation.
    CKRect part(std::trunc(box.left * z), std::trunc(box.top * z), std::trunc(box.right * z + margin),
                std::trunc(box.bottom * z + margin));
    CKRect zoomedClip;
    if (clip != nullptr) {
        CKRect c = *clip;
        back.transform(c);
        zoomedClip = CKRect(c.left * z, c.top * z, c.right * z + margin, c.bottom * z + margin);
    }
    const bool whole = m_pPreviewDC == nullptr && part.width() * part.height() <= kMaxWholePixels;
    if (!whole && clip != nullptr) {
        part = CKRect(std::max(part.left, std::trunc(zoomedClip.left)), std::max(part.top, std::trunc(zoomedClip.top)),
                      std::min(part.right, std::trunc(zoomedClip.right)),
                      std::min(part.bottom, std::trunc(zoomedClip.bottom)));
        if (part.width() <= 0.0 || part.height() <= 0.0)
            return;
    }
    const int width = static_cast<int>(part.width());
    const int height = static_cast<int>(part.height());
    auto picture = std::make_unique<CImageDC>(width, height, RGB(0, 0, 0));
    if (!picture->IsValid())
        return;
    picture->setRecording(false);
    deletePreview();

    // Item points: the grid's own placement (turned for a vertical grid),
    // the zoom, and the part's top-left corner at pixel (0, 0).
    CKTransformer own, map;
    const bool hasOwn = getGridTransformer(own);
    map.set(z, 0.0, -part.left, 0.0, z, -part.top);
    CKTransformer combined;
    CKTransformer* use = CKTransformer::getCombinedTransformer(hasOwn ? &own : nullptr, &map, combined);
    const CKRect inside(0.0, 0.0, width, height);
    // Items are checked with their reach (a dot or mark time drawn about a
    // point may stand out of it).
    const double reach = std::max(3.0, deviceLength(m_dGridSize, use) * 2.0 + 20.0);
    const CKRect grown(inside.left - reach, inside.top - reach, inside.right + reach, inside.bottom + reach + 40);
    ItemTools tools;
    m_pItemTools = &tools;
    for (const CKGridDotRow* row : *m_pGridDotRows) {
        for (const CKGridDotLine* item : row->m_pLines) {
            const double y = item->getMarkPt().y;
            CKPoint a(item->dotStartx, y), b(item->dotEndx, y);
            use->transform(a);
            use->transform(b);
            if (!grown.Contains(a) && !grown.Contains(b) && !grown.IntersectLine(a, b))
                continue;
            drawItem(picture.get(), a, b, std::fabs(item->dotEndx - item->dotStartx), item->markTime, use, kWhite);
        }
    }
    m_pItemTools = nullptr;
    // The tools go with this call: stock objects stay selected.
    picture->SelectStockObject(WHITE_PEN);
    picture->SelectStockObject(NULL_BRUSH);
    m_pPreviewDC = picture.release();
    m_pPreviewTransformer = new CKTransformer(*view);
    m_rcPreview = part;
}

void CKGridDot::draw(CDC* dc, IKColorPalette* palette, CKTransformer* view, const CKRect* clip, bool force,
                     int colourIndex)
{
    if (dc == nullptr)
        return;
    const CKLGPDisplaySetting& options = display();
    CKTransformer own, combined;
    CKTransformer* use = CKTransformer::getCombinedTransformer(getGridTransformer(own) ? &own : nullptr, view, combined);
    const int saved = dc->SaveDC();
    if (options.m_bDrawBitmap != 0) {
        CKRect r = getBBox();
        if (r.isValid() && m_pGridDotRows != nullptr && !m_pGridDotRows->empty()) {
            if (view != nullptr)
                view->transform(r);
            const double zoom = view != nullptr ? view->getZoomFactor() : 1.0;
            const bool clipHolds = clip == nullptr || clip->Contains(r);
            const bool fresh = !force && m_pPreviewDC != nullptr && m_pPreviewTransformer != nullptr &&
                               m_pPreviewTransformer->getZoomFactor() == zoom && clipHolds &&
                               r.width() <= m_rcPreview.width() && r.height() <= m_rcPreview.height();
            if (!fresh)
                updatePreviewBitmap(view, clip);
            if (m_pPreviewDC != nullptr) {
                const double x = clip != nullptr ? std::max(r.left, clip->left) : r.left;
                const double y = clip != nullptr ? std::max(r.top, clip->top) : r.top;
                dc->BitBlt(static_cast<int>(x), static_cast<int>(y), static_cast<int>(r.right - x + 2),
                           static_cast<int>(r.bottom - y + 2), m_pPreviewDC, 0, 0, SRCPAINT);
            }
        }
    } else if (m_pGridDotRows != nullptr) {
        // A hidden layer shows the grid in layer 0's colour; the grid keeps
        // its own layer.
        int index = colourIndex >= 0 ? colourIndex : m_iColorIndex;
        if (auto* layers = dynamic_cast<CKColorPalette*>(palette); layers != nullptr && !layers->isLayerDisplayed(index))
            index = 0;
        const COLORREF colour = palette != nullptr ? palette->getColor(index) : kWhite;
        CPen pen(PS_SOLID, 0, colour);
        dc->SelectObject(&pen);
        ItemTools tools;
        m_pItemTools = &tools;
        const double reach = deviceLength(m_dGridSize, use) * 2.0 + 20.0;
        CKRect grown;
        if (clip != nullptr)
            grown = CKRect(clip->left - reach, clip->top - reach, clip->right + reach, clip->bottom + reach + 40);
        for (const CKGridDotRow* row : *m_pGridDotRows) {
            for (const CKGridDotLine* item : row->m_pLines) {
                const double y = item->getMarkPt().y;
                CKPoint a(item->dotStartx, y), b(item->dotEndx, y);
                if (use != nullptr) {
                    use->transform(a);
                    use->transform(b);
                }
                if (clip != nullptr && !grown.Contains(a) && !grown.Contains(b) && !grown.IntersectLine(a, b))
                    continue;
                drawItem(dc, a, b, std::fabs(item->dotEndx - item->dotStartx), item->markTime, use, colour);
            }
        }
        m_pItemTools = nullptr;
        dc->SelectStockObject(WHITE_PEN);
        dc->SelectStockObject(NULL_BRUSH);
    }

    if (m_pInsetEle != nullptr) {
        CPen pen(PS_SOLID, 1, palette != nullptr ? palette->getColor(m_pInsetEle->getColorIndex()) : kWhite);
        CBrush grey(kInsetGrey);
        dc->SelectObject(&pen);
        dc->SelectObject(&grey);
        const int oldMode = dc->SetPolyFillMode(ALTERNATE);
        dc->BeginPath();
        if (m_bOutSet == 0)
            drawFrame(dc, use);
        drawElementOutline(dc, m_pInsetEle, use, clip);
        dc->EndPath();
        dc->FillPath();
        dc->SetPolyFillMode(oldMode);
        dc->SelectStockObject(WHITE_PEN);
        dc->SelectStockObject(NULL_BRUSH);
    }
    dc->RestoreDC(saved);
}
