// CKView::rasterizeElement: an engraving area as a 1-bit bitmap element for
// the job compilers, filled by the engraving areas' own rules (the region
// to engrave 1, holes 0, open paths 1-pixel lines), not by screen colours.
#include "orvex/view/view.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "orvex/document/bitmap.h"
#include "orvex/document/document.h"
#include "orvex/document/engrave_area.h"
#include "orvex/jobs/area_drawing.h"
#include "orvex/settings/engrave_setting.h"
#include "platform/memory_dc.h"

// Draws an engraving area in white on a black 1-bit memory bitmap, copies the rows into the area's
// own monochrome picture and wraps that picture in a new CKBitmap placed on the area's bounding
// box. The order matters: the picture must exist before the drawing starts, and the drawing must
// be flushed and deselected before its rows are read. Other element kinds, sizes of zero or less
// and the failures tested on the way give nullptr. The caller owns the returned element.
CKBitmap* CKView::rasterizeElement(CKElement* element, int width, int height)
{
    auto* area = dynamic_cast<CKEngraveArea*>(element);
    if (area == nullptr || width <= 0 || height <= 0)
        return nullptr;
    // The picture (palette entry 0 black, 1 white); none for a side under
    // one millimetre.
    std::unique_ptr<CBitmap> picture(area->createMonoBitmap(width, height));
    if (!picture)
        return nullptr;
    CDC* windowDC = GetDC();
    CMemoryDC dc;
    const BOOL compatible = dc.CreateCompatibleDC(windowDC);
    ReleaseDC(windowDC);
    CBitmap device;
    if (!compatible || !device.CreateBitmap(width, height, 1, 1, nullptr))
        return nullptr;
    CBitmap* previous = dc.SelectObject(&device);
    if (previous == nullptr)
        return nullptr;
    dc.SelectObject(GetStockPen(WHITE_PEN));
    dc.SelectObject(GetStockBrush(WHITE_BRUSH));
    dc.PatBlt(0, 0, width, height, BLACKNESS);
    const CKRect r = area->getBBox();
    const double sx = width / r.width(), sy = height / r.height();
    // Maps the box to start at pixel 0: for a box from 10 to 30 and a width of 200, sx is 10 and
    // the offset -100, so 10 lands on 0 and 30 on 200.
    CKTransformer toPixels(sx, 0.0, -r.left * sx, 0.0, sy, -r.top * sy);
    CKEngraveSetting* setting = nullptr;
    if (m_pDoc != nullptr && m_pDoc->getEngravingPalette() != nullptr) {
        CKEngravingPalette* palette = m_pDoc->getEngravingPalette();
        const int index = area->getColorIndex();
        if (index < palette->getCount())
            setting = palette->getEngraveSetting(index);
    }
    drawArea(area, setting, &dc, &toPixels, nullptr);
    dc.Flush();
    // device is destroyed before dc, so it must be out of the DC by then.
    dc.SelectObject(previous);

    // The device rows (top first) into the picture's rows (bottom first).
    BITMAP deviceInfo{}, pictureInfo{};
    if (device.GetBitmap(&deviceInfo) == 0 || picture->GetBitmap(&pictureInfo) == 0 || pictureInfo.bmBits == nullptr)
        return nullptr;
    std::vector<BYTE> rows(static_cast<size_t>(deviceInfo.bmWidthBytes) * static_cast<size_t>(height));
    if (GetBitmapBits(&device, static_cast<LONG>(rows.size()), rows.data()) == 0)
        return nullptr;
    const bool bottomUp = picture->GetHeader().biHeight > 0;
    // Row padding can differ: 10 pixels take 2 bytes in a device bitmap but 4 in a DIB, so the
    // shorter length is copied.
    const size_t bytes = std::min<size_t>(static_cast<size_t>(deviceInfo.bmWidthBytes),
                                          static_cast<size_t>(pictureInfo.bmWidthBytes));
    auto* out = static_cast<BYTE*>(pictureInfo.bmBits);
    for (int y = 0; y < height; ++y) {
        const int target = bottomUp ? height - 1 - y : y;
        std::memcpy(out + static_cast<size_t>(target) * static_cast<size_t>(pictureInfo.bmWidthBytes),
                    rows.data() + static_cast<size_t>(y) * static_cast<size_t>(deviceInfo.bmWidthBytes), bytes);
    }
    auto* bitmap = new CKBitmap;
    bitmap->setColorIndex(0);
    if (!bitmap->setFromMonochromeBitmap(picture.get(), r)) {
        delete bitmap;
        return nullptr;
    }
    return bitmap;
}
