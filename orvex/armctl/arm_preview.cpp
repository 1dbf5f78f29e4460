// CKArmRunnerBase: the preview drawing of the moves a job writes (pens by
// power, a simulated cutting speed, the second head's copy) and the job's
// 120 x 60 one-bit thumbnail (outlines, pictures and engraving areas),
// drawn through the platform's device context with hard pixel edges.
#include "orvex/armctl/arm_runner_base.h"

#include "orvex/armctl/arm_job_commands.h"
#include "orvex/document/bitmap.h"
#include "orvex/document/element_types.h"
#include "orvex/jobs/area_drawing.h"
#include "orvex/settings/setting.h"
#include "platform/dc.h"
#include "platform/dc_cairo.h"
#include "platform/pen.h"
#include "shapecore/model/element.h"
#include "shapecore/model/transformer.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>
#include <vector>

namespace {

constexpr int THUMB_WIDTH = 120;
constexpr int THUMB_HEIGHT = 60;
constexpr int THUMB_ROW_BYTES = THUMB_WIDTH / 8;

int device(double v) { return static_cast<int>(std::lround(v)); }

using element_types::TYPE_BITMAP;
using element_types::TYPE_ENGRAVE_AREA;
using element_types::TYPE_SKIPPED;

// Draws the outlines an element hands to a visitor: lines as they come,
// curves flattened. Bitmaps and engraving areas, at any depth of the tree,
// go to the drawing of engraved elements with the transformer they were
// visited with.
class OutlineDrawer : public CKElementVisitor {
public:
    using Engraved = std::function<void(CKElement*, CKTransformer*)>;
    OutlineDrawer(CDC* dc, Engraved engraved) : m_dc(dc), m_engraved(std::move(engraved)) {}
    void moveTo(const CKPoint& p) override
    {
        m_at = p;
        m_dc->MoveTo(device(p.x), device(p.y));
    }
    void lineTo(const CKPoint& p) override
    {
        m_at = p;
        m_dc->LineTo(device(p.x), device(p.y));
    }
    void curveTo(const CKPoint& c1, const CKPoint& c2, const CKPoint& end) override
    {
        std::vector<CKPoint> ends;
        flattenBezier(m_at, c1, c2, end, 0.01, ends);
        for (const CKPoint& p : ends)
            lineTo(p);
    }
    void arcTo(const CKPoint&, const CKPoint&, const CKPoint&, double, bool) override {}
    int beginElement(CKElement* e, CKTransformer* t) override
    {
        if (e->isElementType(TYPE_SKIPPED))
            return 0;
        if (e->isElementType(TYPE_BITMAP | TYPE_ENGRAVE_AREA)) {
            m_engraved(e, t);
            return 0;
        }
        return 1;
    }
    void endElement(CKElement*) override {}

private:
    CDC* m_dc;
    Engraved m_engraved;
    CKPoint m_at;
};

// A pixel of the thumbnail is set where the drawing is light: the white
// lines, and the light pixels of a picture drawn in its own colours.
bool isLight(COLORREF c) { return static_cast<int>(GetRValue(c)) + GetGValue(c) + GetBValue(c) >= 383; }

} // namespace

void CKArmRunnerBase::drawPreviewMove(const CKPoint& from, const CKPoint& to, bool laserOn, int powerIndex)
{
    if (!isPreviewOn() || m_pPreviewDC == nullptr)
        return;
    CPen* previous = m_pPreviewDC->SelectObject(previewPenFor(laserOn, powerIndex));
    // The second head's copy is drawn only when both heads cut.
    const bool twoHeads = m_iHeadType == 4 && m_iSubHeadType == 4;
    auto drawPiece = [&](const CKPoint& a, const CKPoint& b) {
        checkCancel();
        drawPreviewPiece(a, b, true, twoHeads);
    };
    if (!isPreviewAnimated(laserOn)) {
        drawPiece(from, to);
    } else {
        const double length = from.distance(to);
        const int pieces = static_cast<int>(length * 0.5);
        const double total = length * 1000.0 / previewSpeed();
        const DWORD perPiece = pieces > 0 ? static_cast<DWORD>(total / pieces) : 0;
        if (pieces > 0 && perPiece > 0) {
            for (int i = 0; i < pieces; ++i) {
                const double f0 = static_cast<double>(i) / pieces;
                const double f1 = static_cast<double>(i + 1) / pieces;
                drawPiece(CKPoint(from.x + (to.x - from.x) * f0, from.y + (to.y - from.y) * f0),
                          CKPoint(from.x + (to.x - from.x) * f1, from.y + (to.y - from.y) * f1));
                sleepMs(perPiece);
            }
        } else {
            drawPiece(from, to);
            sleepMs(static_cast<DWORD>(total));
        }
    }
    endPreviewMove(previous);
}

void CKArmRunnerBase::drawThumbnail(CKElement* e, CDC* dc, CKTransformer* t, int kind)
{
    (void)kind;
    if (e == nullptr || dc == nullptr)
        return;
    // A bitmap draws itself; an engraving area is filled by the fill rules
    // of its layer (white where it engraves) and its outline drawn on top.
    OutlineDrawer drawer(dc, [this, dc](CKElement* item, CKTransformer* at) {
        if (item->isElementType(TYPE_BITMAP)) {
            static_cast<CKBitmap*>(item)->draw(dc, nullptr, at, 0, nullptr);
            return;
        }
        const int saved = dc->SaveDC();
        drawArea(item, engravingLayerOf(item), dc, at, nullptr);
        dc->RestoreDC(saved);
        drawOutlines(dc, item, at, true, nullptr);
        drawOutlines(dc, item, at, false, nullptr);
    });
    e->visit(&drawer, t);
}

std::vector<BYTE> CKArmRunnerBase::thumbnailBits(CKObList* elements)
{
    std::vector<BYTE> bits;
    if (elements == nullptr || elements->IsEmpty())
        return bits;
    bits.assign(static_cast<size_t>(THUMB_ROW_BYTES) * THUMB_HEIGHT, 0);
    CKRect box(1e300, 1e300, -1e300, -1e300);
    for (POSITION pos = elements->GetHeadPosition(); pos != nullptr;) {
        if (auto* e = static_cast<CKElement*>(elements->GetNext(pos)))
            e->updateBBox(box, nullptr);
    }
    m_rcThumbnailBox = box;
    if (!CKElement::isBBoxValid(box))
        return bits;
    const double width = box.right - box.left;
    const double height = box.bottom - box.top;
    // A side of length 0 does not limit the scale; with both 0 the
    // thumbnail stays empty.
    double scale = 0.0;
    if (height > 0.0 && width > 0.0)
        scale = std::min(56.0 / height, 116.0 / width);
    else if (height > 0.0)
        scale = 56.0 / height;
    else if (width > 0.0)
        scale = 116.0 / width;
    if (!(scale > 0.0) || !std::isfinite(scale))
        return bits;
    CKTransformer t;
    t.set(scale, 0.0, 2.0 - box.left * scale, 0.0, scale, 2.0 - box.top * scale);
    CImageDC dc(THUMB_WIDTH, THUMB_HEIGHT, RGB(0, 0, 0));
    dc.SetAntialias(false);
    dc.SetPen(RGB(255, 255, 255), 0);
    for (POSITION pos = elements->GetHeadPosition(); pos != nullptr;) {
        if (auto* e = static_cast<CKElement*>(elements->GetNext(pos)))
            drawThumbnail(e, &dc, &t, 0);
    }
    for (int y = 0; y < THUMB_HEIGHT; ++y) {
        for (int x = 0; x < THUMB_WIDTH; ++x) {
            if (isLight(dc.GetPixel(x, y)))
                bits[static_cast<size_t>(y) * THUMB_ROW_BYTES + x / 8] |= static_cast<BYTE>(0x80 >> (x % 8));
        }
    }
    return bits;
}

void CKArmRunnerBase::writeThumbnail(CKObList* elements)
{
    if (elements == nullptr || elements->IsEmpty())
        return;
    const std::vector<BYTE> bits = thumbnailBits(elements);
    writeGraphCharacter();
    writeThumbnailBits(bits.data(), THUMB_ROW_BYTES);
}
