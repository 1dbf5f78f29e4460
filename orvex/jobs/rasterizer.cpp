/*
 * Draws an element or a picture into a 1-bit memory bitmap and hands it out row by row as runs of
 * engraved pixels or as spans in mm. A rasterize call comes first and sets the resolution, the
 * bitmap and the pixel-to-mm transformer; prepare or prepareSlope then reads the bits, and
 * getRowLines serves single rows. For turned pictures, the per-row chords limit the runs and
 * supply exact edge positions. The sloping variant keeps the runs of pixels that are not engraved
 * and derives a level for the others from their distance to these. Runs come from a pool owned by
 * the rasterizer and go back to it.
 */
#include "orvex/jobs/rasterizer.h"

#include "orvex/document/bitmap.h"
#include "orvex/document/engrave_area.h"
#include "orvex/jobs/area_drawing.h"
#include "orvex/settings/device.h"
#include "orvex/settings/engrave_setting.h"
#include "platform/memory_dc.h"
#include "shapecore/model/exception.h"
#include "shapecore/model/transformer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

// The element's box for rendering: the clip path's box when it has one.
CKRect renderBox(CKElement* element)
{
    if (auto* area = dynamic_cast<CKEngraveArea*>(element); area != nullptr && area->getClipPath() != nullptr)
        return area->getClipBBox();
    return element->getBBox();
}

} // namespace

// One memory context serves every raster; render selects a fresh bitmap into it and takes it out
// again.
CKRasterizer::CKRasterizer(CKDevice* device) : m_pDC(new CMemoryDC), m_pDevice(device)
{
    m_pDC->CreateCompatibleDC(nullptr);
}

CKRasterizer::~CKRasterizer()
{
    delete m_pBitmap;
    delete m_pDC;
    delete m_pPixelTransformer;
    // The pool goes last, and with it the storage of its runs, so no run may be used after the
    // rasterizer.
    delete m_pRunPool;
}

CKLineElementPool& CKRasterizer::runPool()
{
    if (m_pRunPool == nullptr)
        m_pRunPool = new CKLineElementPool(RUNS_PER_BLOCK);
    return *m_pRunPool;
}

void CKRasterizer::setElement(CKElement* element, CKEngraveSetting* setting)
{
    m_pElement = element;
    m_pSetting = setting;
}

void CKRasterizer::setBitmap(CKBitmap* bitmap, CKEngraveSetting* setting)
{
    m_pBitmapElement = bitmap;
    m_pSetting = setting;
}

bool CKRasterizer::isSlopeEnabled() const
{
    return (m_pElement != nullptr || m_pBitmapElement != nullptr) && m_pSetting != nullptr &&
           m_pSetting->m_bDoSlope != 0;
}

// An explicit m_dPulsesPerInch wins over the device. Otherwise a travel of 10 mm taking 400 pulses
// gives 400 * 25.4 / 10 = 1016. The answer 0 means unknown and makes snapResolution leave its
// input alone.
double CKRasterizer::getYPulsesPerInch() const
{
    if (m_dPulsesPerInch > 0.0)
        return m_dPulsesPerInch;
    if (m_pDevice == nullptr)
        return 0.0;
    const double travel = m_pDevice->getYRl();
    const double pulses = m_pDevice->getYRp();
    if (!(travel > 0.0) || !(pulses > 0.0))
        return 0.0;
    return pulses * 25.4 / travel;
}

// Shrinks the raster until both sides, with 2 pixels to spare, stay below MAX_SIDE. The
// oversampling factor gives way first: a factor of 4 with a side 1.5 times the limit becomes 2.
// Once it is 1, dpi is lowered to whole values, and below 1 dpi the search stops.
void CKRasterizer::fitResolution(const CKRect& box, double dpi, int factor)
{
    if (factor < 1)
        factor = 1;
    for (;;) {
        const double s = factor * dpi / 25.4;
        const double w = box.width() * s + 2.0;
        const double h = box.height() * s + 2.0;
        if ((w < MAX_SIDE && h < MAX_SIDE) || !(dpi >= 1.0))
            break;
        const double d = std::max(w, h) / MAX_SIDE;
        if (factor > 1)
            factor = std::max(1, static_cast<int>(factor / d));
        else
            dpi = std::trunc(dpi / d);
    }
    m_dResolution = factor * dpi;
    m_iFactor = factor;
}

// Makes the line distance a whole number of pulses. With 1000 pulses per inch, a wish for 300
// gives k = trunc(3.33 + 0.5) = 3 and so 333.3 lines per inch; a wish for 3000 gives k = 1 and so
// 1000.
double CKRasterizer::snapResolution(double r) const
{
    const double p = getYPulsesPerInch();
    if (!(p > 0.0) || !(r > 0.0))
        return r;
    // A resolution above twice the pulse resolution would round to no
    // pulse per line: one pulse is the finest step.
    const double k = std::max(1.0, std::trunc(p / r + 0.5));
    return p / k;
}

template <typename Draw> void CKRasterizer::render(int width, int height, bool white, Draw draw)
{
    // The old raster goes first and m_pBitmap is set again just after a complete drawing, so every
    // failure on the way leaves it null and prepare answers false.
    delete m_pBitmap;
    m_pBitmap = nullptr;
    m_iWidth = width;
    m_iHeight = height;
    auto* bitmap = new CBitmap;
    if (width <= 0 || height <= 0 || !bitmap->CreateBitmap(width, height, 1, 1, nullptr)) {
        delete bitmap;
        return;
    }
    CBitmap* oldBitmap = m_pDC->SelectObject(bitmap);
    if (oldBitmap == nullptr) {
        delete bitmap;
        return;
    }
    CPen* oldPen = m_pDC->SelectObject(GetStockPen(WHITE_PEN));
    CBrush* oldBrush = m_pDC->SelectObject(GetStockBrush(WHITE_BRUSH));
    // Windows does not delete a bitmap that is still selected into a context, so this must run
    // before any delete of the new bitmap, on the exception path as well.
    const auto restore = [&] {
        if (oldPen != nullptr)
            m_pDC->SelectObject(oldPen);
        if (oldBrush != nullptr)
            m_pDC->SelectObject(oldBrush);
        m_pDC->SelectObject(oldBitmap);
    };
    m_pDC->PatBlt(0, 0, width, height, white ? WHITENESS : BLACKNESS);
    try {
        draw(m_pDC);
    } catch (...) {
        restore();
        delete bitmap;
        throw;
    }
    restore();
    m_pBitmap = bitmap;
}

void CKRasterizer::rasterizeElement(CKElement* element, CKEngraveSetting* setting, CKTransformer* t, double dpi,
                                    int factor)
{
    m_inside.clear();
    if (element == nullptr)
        return;
    CKRect box = renderBox(element);
    if (t != nullptr)
        t->transform(box);
    // The box is already in placed coordinates here, so the limit applies to the size after t.
    fitResolution(box, dpi, factor);
    m_dResolution = snapResolution(m_dResolution);
    if (!(m_dResolution > 0.0) || !std::isfinite(m_dResolution)) {
        // No resolution, no raster: prepare then answers false.
        render(0, 0, false, [](CDC*) {});
        return;
    }
    const double s = m_dResolution / 25.4;
    // Maps placed mm to pixels with the box's corner at (0, 0): at 254 dpi s is 10, and with
    // box.left = 20 the point x = 25 falls on column 50. t is the inner transformer because the
    // box was measured after it. m_pPixelTransformer is the way back from pixels to placed mm.
    CKTransformer drawing(s, 0.0, -s * box.left, 0.0, s, -s * box.top);
    drawing.setInnerTransformer(t);
    delete m_pPixelTransformer;
    m_pPixelTransformer = new CKTransformer(25.4 / m_dResolution, 0.0, box.left, 0.0, 25.4 / m_dResolution, box.top);
    const int width = box.isValid() ? static_cast<int>(box.width() * s) : 0;
    const int height = box.isValid() ? static_cast<int>(box.height() * s) : 0;
    render(width, height, false, [&](CDC* dc) { drawArea(element, setting, dc, &drawing, nullptr); });
}

namespace {

// The rule a 1-bit memory context paints a colour by: white from a sum of
// red, green and blue of 383 on.
bool paintsWhite(COLORREF c) { return static_cast<int>(GetRValue(c)) + GetGValue(c) + GetBValue(c) >= 383; }

} // namespace

// Called from within render, so the raster size and m_pPixelTransformer must already describe the
// new raster.
void CKRasterizer::drawTurnedBitmap(CDC* dc, CKBitmap* bitmap, const CKTransformer& placement)
{
    // Row r stands for the scan line at its own y (the pixel transformer's
    // y of the row). Along that line the picture covers one interval, found
    // exactly through the inverse of the placement and noted in mm; the
    // columns whose centres lie in it take the picture's pixel under their
    // centre, and runs that reach the interval's ends end on the picture's
    // edge itself (columnToMm), not on a column's edge beside it.
    const int width = m_iWidth, height = m_iHeight;
    // Set before the early returns: a row that gets no chord below counts as not covered by the
    // picture.
    m_inside.assign(static_cast<size_t>(height), Chord{});
    platform::DibView view;
    const BYTE* image = bitmap->getImage();
    if (image == nullptr || bitmap->getByteCount() <= 0 ||
        !view.parse(image, static_cast<size_t>(bitmap->getByteCount())) || !(bitmap->getWidth() > 0) ||
        !(bitmap->getHeight() > 0) || m_pPixelTransformer == nullptr)
        return;
    CKTransformer inverse;
    try {
        inverse = placement.getCounterTransformer();
    } catch (const CKException&) {
        return; // folded flat: no pixel lies over the picture
    }
    const CKPoint origin = bitmap->getOrigin();
    const int pw = view.width(), ph = view.height();
    const double sx = pw / bitmap->getWidth(), sy = ph / bitmap->getHeight();
    // Picture pixel space of a document point.
    const auto toPicture = [&](double x, double y) {
        CKPoint p(x, y);
        inverse.transform(p);
        return CKPoint((p.x - origin.x) * sx, (p.y - origin.y) * sy);
    };
    const double left = m_pPixelTransformer->x0, pitch = m_pPixelTransformer->xx;
    const double boxRight = left + width * pitch;
    const size_t stride = static_cast<size_t>(platform::DibView::rowLength(width, 1));
    // Header, two colours and the rows in one zero-filled block. The zeros already make colour 0
    // black and every pixel black; colour 1 is set to white below.
    std::vector<BYTE> block(sizeof(BITMAPINFOHEADER) + 2 * sizeof(RGBQUAD) + stride * static_cast<size_t>(height), 0);
    auto* header = reinterpret_cast<BITMAPINFOHEADER*>(block.data());
    header->biSize = sizeof(BITMAPINFOHEADER);
    header->biWidth = width;
    header->biHeight = height;
    header->biPlanes = 1;
    header->biBitCount = 1;
    header->biClrUsed = 2;
    auto* colours = reinterpret_cast<RGBQUAD*>(block.data() + sizeof(BITMAPINFOHEADER));
    colours[1] = RGBQUAD{255, 255, 255, 0};
    BYTE* rows = block.data() + sizeof(BITMAPINFOHEADER) + 2 * sizeof(RGBQUAD);
    for (int r = 0; r < height; ++r) {
        CKPoint at(0.0, r);
        m_pPixelTransformer->transform(at);
        const double y = at.y;
        // Each picture coordinate moves linearly with x along the line: the
        // interval of x where both stay within the picture.
        const CKPoint p0 = toPicture(0.0, y), p1 = toPicture(1.0, y);
        const double start[2] = {p0.x, p0.y}, slope[2] = {p1.x - p0.x, p1.y - p0.y};
        const double limit[2] = {static_cast<double>(pw), static_cast<double>(ph)};
        double from = left, to = boxRight;
        bool crosses = true;
        for (int k = 0; k < 2 && crosses; ++k) {
            // This coordinate does not change along the line, so the whole line is either within
            // the picture's range or outside it, and a division by the slope is avoided.
            if (std::fabs(slope[k]) < 1e-12) {
                crosses = start[k] >= 0.0 && start[k] < limit[k];
                continue;
            }
            // The x values where the coordinate meets 0 and its limit. For start -5, slope 2 and
            // limit 20 they are 2.5 and 12.5; a negative slope swaps them, hence the min and max.
            const double t0 = -start[k] / slope[k], t1 = (limit[k] - start[k]) / slope[k];
            from = std::max(from, std::min(t0, t1));
            to = std::min(to, std::max(t0, t1));
        }
        if (!crosses || !(to > from))
            continue;
        // The columns whose centres lie in [from, to).
        const int first = std::max(0, static_cast<int>(std::ceil((from - left) / pitch - 0.5)));
        // Column c has its centre at left + (c + 0.5) * pitch. With left 0, pitch 0.1 and the
        // interval 0.32 to 0.68, first is ceil(2.7) = 3 and end is ceil(6.3) = 7, so the centres
        // 0.35 to 0.65 are taken.
        const int end = std::min(width, static_cast<int>(std::ceil((to - left) / pitch - 0.5)));
        if (end <= first)
            continue;
        m_inside[static_cast<size_t>(r)] = Chord{first, end, from, to};
        // A positive biHeight means the rows are stored bottom-up, so row 0 of the raster is the
        // last in the block.
        BYTE* row = rows + stride * static_cast<size_t>(height - 1 - r);
        for (int c = first; c < end; ++c) {
            const CKPoint p = toPicture(left + (c + 0.5) * pitch, y);
            // Rounding at the picture's edge can give -1 or the full width, so the index is pulled
            // back into range.
            const int column = std::clamp(static_cast<int>(std::floor(p.x)), 0, pw - 1);
            const int pictureRow = std::clamp(static_cast<int>(std::floor(p.y)), 0, ph - 1);
            if (paintsWhite(view.pixelColor(view.pictureRow(pictureRow), column)))
                row[c / 8] |= static_cast<BYTE>(0x80 >> (c % 8));
        }
    }
    // Source and target have the same size, so nothing is scaled.
    dc->StretchDIBits(0, 0, width, height, 0, 0, width, height, rows, reinterpret_cast<const BITMAPINFO*>(block.data()),
                      DIB_RGB_COLORS, SRCCOPY);
}

// Lines follow the snapped resolution, but columns follow the picture: an upright picture gets one
// column per picture pixel, so x and y usually have different pitches.
void CKRasterizer::rasterizeBitmap(CKBitmap* bitmap, CKTransformer* t, double dpi)
{
    m_inside.clear();
    if (bitmap == nullptr)
        return;
    CKRect box = bitmap->getBBox();
    if (t != nullptr)
        t->transform(box);
    m_dResolution = snapResolution(dpi);
    m_iFactor = 1;
    if (!(m_dResolution > 0.0) || !std::isfinite(m_dResolution)) {
        render(0, 0, true, [](CDC*) {});
        return;
    }
    const int n = bitmap->getPixelWidth();
    const double sy = m_dResolution / 25.4;
    const int height = box.isValid() ? static_cast<int>(box.height() * sy + 0.5) : 0;
    // A picture turned by its placement (not a multiple of a quarter turn
    // away from upright) fills only part of its box: it is sampled column
    // by column along each line, in columns no wider than a line (nor than
    // its own pixels across the box), and what lies beside it is never
    // engraved.
    CKTransformer store;
    // placement may point into store, so store has to live until render has returned.
    const CKTransformer* placement = CKTransformer::getCombinedTransformer(bitmap->getTransformer(), t, store);
    // Any rotation or shear term leads here; a quarter turn has such terms as well.
    if (placement != nullptr && (std::fabs(placement->xy) > 1e-12 || std::fabs(placement->yx) > 1e-12)) {
        // Takes off 1e-9 so that a rounding error does not add a column. A box 50 mm wide at 10
        // lines per mm gives 500; a picture 300 pixels wide is then sampled in 500 columns, one
        // 800 pixels wide in 800, up to MAX_SIDE.
        const double lines = box.isValid() ? std::ceil(box.width() * sy - 1e-9) : 0.0;
        const int columns = box.isValid() ? static_cast<int>(std::min(std::max<double>(n, lines), MAX_SIDE)) : 0;
        // Replaced before render, because drawTurnedBitmap reads it while drawing.
        delete m_pPixelTransformer;
        m_pPixelTransformer =
            new CKTransformer(columns > 0 ? box.width() / columns : 0.0, 0.0, box.left, 0.0, 25.4 / m_dResolution, box.top);
        render(columns, height, true, [&](CDC* dc) { drawTurnedBitmap(dc, bitmap, *placement); });
        return;
    }
    const double sx = box.width() > 0.0 ? n / box.width() : 0.0;
    CKTransformer drawing(sx, 0.0, -box.left * sx, 0.0, sy, -sy * box.top);
    drawing.setInnerTransformer(t);
    delete m_pPixelTransformer;
    m_pPixelTransformer =
        new CKTransformer(n > 0 ? box.width() / n : 0.0, 0.0, box.left, 0.0, 25.4 / m_dResolution, box.top);
    render(box.isValid() ? n : 0, height, true,
           [&](CDC* dc) { bitmap->draw(dc, nullptr, &drawing, 0, nullptr); });
}

// Rounds to the nearest pixel: 1 mm at a pitch of 0.1 gives 10, 0.04 mm gives 0. The pitch comes
// from the last rasterize call, so that has to come first. The cap keeps the conversion to int in
// range.
int CKRasterizer::slopePixels(double mm, bool columns) const
{
    if (m_pPixelTransformer == nullptr || !(mm > 0.0))
        return 0;
    const double pitch = std::fabs(columns ? m_pPixelTransformer->getXZoomFactor() : m_pPixelTransformer->getYZoomFactor());
    if (!(pitch > 0.0))
        return 0;
    const double pixels = std::trunc(mm / pitch + 0.5);
    return pixels < 1e9 ? static_cast<int>(pixels) : 1000000000;
}

// Columns and rows can differ in pitch, so the same mm width is converted once for each. The
// column width has to be set before prepare, which uses it up.
bool CKRasterizer::prepareSlope(bool invert, int levelCount, double mm)
{
    setLevelCount(levelCount);
    setSlopeColumns(slopePixels(mm, true));
    return prepare(invert, levelCount, slopePixels(mm, false));
}

bool CKRasterizer::prepare(bool invert, int levelCount, int slopeWidth)
{
    m_bInvert = invert;
    m_iLevelCount = levelCount;
    m_iSlopeWidth = slopeWidth;
    m_iSlopeColumns = m_iSlopeColumnsAsked >= 0 ? m_iSlopeColumnsAsked : slopeWidth;
    // The requested column width holds for one prepare; without a new request the next one uses
    // slopeWidth in both directions.
    m_iSlopeColumnsAsked = -1;
    m_bits.clear();
    if (m_iWidth == 0 || m_pDC == nullptr || m_pBitmap == nullptr)
        return false;
    if (GetObjectW(m_pBitmap, sizeof(BITMAP), &m_bitmapInfo) == 0 || m_bitmapInfo.bmWidthBytes <= 0) {
        m_bitmapInfo = BITMAP{};
        return false;
    }
    // The buffer holds rows top-down, bmWidthBytes apart, which includes padding bits after the
    // last column.
    const LONG total = m_bitmapInfo.bmWidthBytes * m_bitmapInfo.bmHeight;
    m_bits.resize(static_cast<size_t>(total));
    if (GetBitmapBits(m_pBitmap, total, m_bits.data()) != total) {
        m_bits.clear();
        return false;
    }
    // Pixels beside a turned picture read as engraved here, so that they
    // start no slope, and leave every row at the end (clipToPicture).
    if (!m_inside.empty()) {
        const int rows = std::min(static_cast<int>(m_inside.size()), static_cast<int>(m_bitmapInfo.bmHeight));
        for (int r = 0; r < rows; ++r) {
            BYTE* row = m_bits.data() + static_cast<size_t>(r) * static_cast<size_t>(m_bitmapInfo.bmWidthBytes);
            const Chord in = m_inside[static_cast<size_t>(r)];
            for (int c = 0; c < m_iWidth; ++c) {
                if (c >= in.start && c < in.end)
                    continue;
                // The leftmost pixel is the highest bit: column 10 is bit 0x20 of byte 1. With
                // invert a cleared bit means engraved, so the bit is cleared there and set
                // otherwise.
                const auto bit = static_cast<BYTE>(0x80 >> (c % 8));
                if (invert)
                    row[c / 8] &= static_cast<BYTE>(~bit);
                else
                    row[c / 8] |= bit;
            }
        }
    }
    return true;
}

// Without a chord for the row, the range stays as it is and the answer just tells whether it holds
// a pixel. On false, start and end may be crossed and are of no further use.
bool CKRasterizer::clipToPicture(int row, int& start, int& end) const
{
    if (m_inside.empty() || row < 0 || row >= static_cast<int>(m_inside.size()))
        return start < end;
    const Chord in = m_inside[static_cast<size_t>(row)];
    start = std::max(start, in.start);
    end = std::min(end, in.end);
    return start < end;
}

// For a chord of columns 3 to 7 standing for 0.32 to 0.68 mm at a pitch of 0.1, column 3 gives
// 0.32 and column 7 gives 0.68, the picture's own edge, while column 5 between them gives 0.5 by
// the transformer. Columns beyond the chord also get its ends.
double CKRasterizer::columnToMm(int row, int column) const
{
    if (!m_inside.empty() && row >= 0 && row < static_cast<int>(m_inside.size())) {
        const Chord& in = m_inside[static_cast<size_t>(row)];
        if (in.start < in.end) {
            if (column <= in.start)
                return in.from;
            if (column >= in.end)
                return in.to;
        }
    }
    CKPoint p(column, row);
    if (m_pPixelTransformer != nullptr)
        m_pPixelTransformer->transform(p);
    return p.x;
}

int CKRasterizer::getLevelPower(int level)
{
    return level;
}

void CKRasterizer::setLevelCount(int) {}

// Runs are half open: end is the first pixel after the run. Bytes FF 80 with width 10 give the run
// 0 to 9; inverted they give 9 to 10, without the padding bits.
void CKRasterizer::appendRowRuns(const BYTE* bytes, int width, bool invert, int row, CKLineElementPool& pool,
                                 CPtrList& out)
{
    int open = -1;
    const auto close = [&](int end) {
        CKLineElement* run = pool.allocate();
        run->start = open;
        run->end = end;
        run->row = row;
        run->level = 0;
        out.AddTail(run);
        open = -1;
    };
    const int byteCount = (width + 7) / 8;
    for (int b = 0; b < byteCount; ++b) {
        const BYTE value = invert ? static_cast<BYTE>(~bytes[b]) : bytes[b];
        const int first = b * 8;
        if (value == 0) {
            if (open >= 0)
                close(first);
            continue;
        }
        // A full byte is taken whole just when it lies within width. The last partial byte goes
        // bit by bit, since inverting turns clear padding into set bits.
        if (value == 0xFF && first + 8 <= width) {
            if (open < 0)
                open = first;
            continue;
        }
        const int last = std::min(first + 8, width);
        for (int x = first; x < last; ++x) {
            const bool set = (value & (0x80 >> (x - first))) != 0;
            if (set) {
                if (open < 0)
                    open = x;
            } else if (open >= 0) {
                close(x);
            }
        }
    }
    // A run that reaches the right edge has no clear pixel after it and is closed here.
    if (open >= 0)
        close(width);
}

// Null means nothing is prepared or the row does not exist; an empty list means a row with nothing
// to engrave. The list is new and goes back through releaseRuns.
CPtrList* CKRasterizer::runsOfRow(int row)
{
    if (m_bits.empty() || row < 0 || row >= m_bitmapInfo.bmHeight)
        return nullptr;
    auto* runs = new CPtrList;
    appendRowRuns(m_bits.data() + static_cast<size_t>(row) * static_cast<size_t>(m_bitmapInfo.bmWidthBytes),
                  m_bitmapInfo.bmWidth, m_bInvert, row, runPool(), *runs);
    if (!m_inside.empty()) {
        for (POSITION pos = runs->GetHeadPosition(); pos != nullptr;) {
            // GetNext moves pos on, so the entry's own position is kept for removing it.
            const POSITION at = pos;
            auto* run = static_cast<CKLineElement*>(runs->GetNext(pos));
            if (!clipToPicture(row, run->start, run->end)) {
                runs->RemoveAt(at);
                releaseRun(run);
            }
        }
    }
    return runs;
}

void CKRasterizer::releaseRuns(CPtrList* runs)
{
    if (runs == nullptr)
        return;
    while (!runs->IsEmpty())
        releaseRun(static_cast<CKLineElement*>(runs->RemoveHead()));
    delete runs;
}

void CKRasterizer::releaseRun(CKLineElement* run)
{
    if (run != nullptr)
        runPool().release(run);
}

namespace {

// Replaces each run of the list by its span in mm.
void runsToSpans(CPtrList& list, CKSpanPool* pool, CKRasterizer& owner)
{
    // The count is fixed beforehand because spans join the tail while runs leave the head; after
    // count steps every run is replaced and the order is unchanged.
    const INT_PTR count = list.GetCount();
    for (INT_PTR i = 0; i < count; ++i) {
        auto* run = static_cast<CKLineElement*>(list.RemoveHead());
        list.AddTail(makeSpan(owner.columnToMm(run->row, run->start), owner.columnToMm(run->row, run->end), pool,
                              run->level));
        owner.releaseRun(run);
    }
}

} // namespace

// Without a span pool the list holds runs in pixels, with one it holds spans in mm. The runs are
// back in their own pool by then, so such a list must not go to releaseRuns.
CPtrList* CKRasterizer::getRowLines(int row, CKSpanPool* pool)
{
    CPtrList* runs = runsOfRow(row);
    if (runs == nullptr || pool == nullptr)
        return runs;
    runsToSpans(*runs, pool, *this);
    return runs;
}

// ---------------------------------------------------------------- sloping

CKSlopingRasterizer::CKSlopingRasterizer(CKDevice* device) : CKRasterizer(device)
{
    // Until setLevelCount is called, each level's power is its own number.
    m_levels[0] = 0;
    for (int k = 1; k < MAX_LEVELS; ++k)
        m_levels[k] = k;
}

CKSlopingRasterizer::~CKSlopingRasterizer()
{
    // Has to happen here, while the run pool of the base class still exists. The span pool last
    // given to getRowLines must also outlive this object.
    clearResult();
    if (m_pRowLinesPool != nullptr)
        releaseSpans(m_rowLines, m_pRowLinesPool);
}

int CKSlopingRasterizer::clampLevels(int n)
{
    return std::clamp(n, 2, MAX_LEVELS);
}

// Spreads 0 to 15 evenly over the levels: 4 levels get 0, 5, 10 and 15. The lower clamp of 2 keeps
// n - 1 from being 0.
void CKSlopingRasterizer::setLevelCount(int n)
{
    n = clampLevels(n);
    for (int k = 1; k < n; ++k)
        m_levels[k] = 15 * k / (n - 1);
}

int CKSlopingRasterizer::getLevelPower(int level)
{
    if (level < 0 || level >= MAX_LEVELS)
        return 0;
    return m_levels[level];
}

bool CKSlopingRasterizer::prepare(bool invert, int levelCount, int slopeWidth)
{
    clearResult();
    m_rowRuns.clear();
    // The base has marked pixels beside a turned picture as engraved, so they do not show up in
    // the runs collected below.
    if (!CKRasterizer::prepare(invert, clampLevels(levelCount), slopeWidth))
        return false;
    // The runs of the pixels not engraved, row by row.
    m_rowRuns.resize(static_cast<size_t>(m_iHeight));
    CPtrList runs;
    for (int row = 0; row < m_iHeight; ++row) {
        appendRowRuns(m_bits.data() + static_cast<size_t>(row) * static_cast<size_t>(m_bitmapInfo.bmWidthBytes),
                      m_iWidth, !m_bInvert, row, runPool(), runs);
        auto& list = m_rowRuns[static_cast<size_t>(row)];
        list.reserve(static_cast<size_t>(runs.GetCount()));
        while (!runs.IsEmpty()) {
            auto* run = static_cast<CKLineElement*>(runs.RemoveHead());
            list.push_back(Interval{run->start, run->end});
            releaseRun(run);
        }
    }
    // From here on the row runs alone describe the raster.
    m_bits.clear();
    m_bits.shrink_to_fit();
    // Runs end at the first pixel after them: the whole row is (0, width),
    // so the last column is engraved like any other.
    m_fullRow.assign(1, Interval{0, m_iWidth});
    return true;
}

// Gives the stretches of the row that have a pixel not engraved within w rows and wx columns; a
// negative wx means w. Runs 5 to 8 and 12 to 14 with wx = 2 grow to 3 to 10 and 10 to 16, which
// touch and become 3 to 16. The result is sorted and free of overlaps, as fillUncovered requires.
void CKSlopingRasterizer::mergeWindow(int row, int w, std::vector<Interval>& merged, int wx) const
{
    merged.clear();
    if (wx < 0)
        wx = w;
    const int first = std::max(0, row - w);
    const int last = std::min(row + w, static_cast<int>(m_rowRuns.size()) - 1);
    for (int r = first; r <= last; ++r)
        for (const Interval& run : m_rowRuns[static_cast<size_t>(r)])
            merged.push_back(Interval{std::max(0, run.start - wx), std::min(m_iWidth, run.end + wx)});
    std::sort(merged.begin(), merged.end(), [](const Interval& a, const Interval& b) { return a.start < b.start; });
    size_t out = 0;
    for (size_t i = 0; i < merged.size(); ++i) {
        if (out > 0 && merged[i].start <= merged[out - 1].end)
            merged[out - 1].end = std::max(merged[out - 1].end, merged[i].end);
        else
            merged[out++] = merged[i];
    }
    merged.resize(out);
}

// With 5 to 8 already in result and 3 to 10 in merged, the parts 3 to 5 and 8 to 10 are added at
// the new level and 5 to 8 keeps its old one.
void CKSlopingRasterizer::fillUncovered(const std::vector<Interval>& merged, int level,
                                        std::vector<CKLineElement>& result)
{
    // result is sorted and its runs do not overlap; the new parts fill gaps.
    const size_t existing = result.size();
    const int row = existing > 0 ? result[0].row : 0;
    size_t j = 0;
    for (const Interval& m : merged) {
        int cursor = m.start;
        while (j < existing && result[j].end <= cursor)
            ++j;
        // j moves on for good past runs that end before the cursor; k looks ahead separately,
        // because a run may reach into the next merged stretch too.
        size_t k = j;
        for (; k < existing && result[k].start < m.end; ++k) {
            if (result[k].start > cursor)
                result.push_back(CKLineElement{cursor, result[k].start, row, level});
            cursor = std::max(cursor, result[k].end);
        }
        if (cursor < m.end)
            result.push_back(CKLineElement{cursor, m.end, row, level});
    }
    // Old and new parts are both in order of start, so one merge restores the order for the next
    // level.
    if (result.size() != existing)
        std::inplace_merge(result.begin(), result.begin() + static_cast<std::ptrdiff_t>(existing), result.end(),
                           [](const CKLineElement& a, const CKLineElement& b) { return a.start < b.start; });
}

void CKSlopingRasterizer::clearResult()
{
    while (!m_result.IsEmpty())
        releaseRun(static_cast<CKLineElement*>(m_result.RemoveHead()));
}

// Returns a member list, never null, whose runs last until the next call. Levels are filled from
// the lowest up, so each pixel keeps the level of the smallest window that reaches it, and what no
// window reaches gets the highest.
CPtrList* CKSlopingRasterizer::runsOfRow(int row)
{
    clearResult();
    if (row < 0 || row >= static_cast<int>(m_rowRuns.size()))
        return &m_result;
    const int n = clampLevels(m_iLevelCount);
    std::vector<CKLineElement>& work = m_work;
    work.clear();
    for (const Interval& run : m_rowRuns[static_cast<size_t>(row)])
        work.push_back(CKLineElement{run.start, run.end, row, 0});
    const size_t levelZero = work.size();
    // Level i reaches i / (n - 2) of the slope width from the pixels not
    // engraved, rows and columns each by their own width.
    const auto reach = [&](int width, int i) {
        // With 4 levels and a slope of 10 pixels, level 1 reaches 5 and level 2 reaches 10. The
        // 64-bit product cannot overflow, and the cap at the raster's size keeps the later sums in
        // int range. With 2 levels the loop below does not run, so n - 2 = 0 is no divisor.
        return static_cast<int>(
            std::min<int64_t>(int64_t{i} * std::max(0, width) / (n - 2), std::max(m_iWidth, m_iHeight)));
    };
    for (int i = 1; i <= n - 2; ++i) {
        mergeWindow(row, reach(m_iSlopeWidth, i), m_merge, reach(m_iSlopeColumns, i));
        fillUncovered(m_merge, i, work);
        for (auto& r : work)
            r.row = row;
    }
    fillUncovered(m_fullRow, n - 1, work);
    // The pixels not engraved leave; the rest is the engraved part.
    std::vector<CKLineElement> engraved;
    engraved.reserve(work.size());
    (void)levelZero;
    for (CKLineElement& r : work) {
        r.row = row;
        if (r.level != 0 && clipToPicture(row, r.start, r.end))
            engraved.push_back(r);
    }
    if (!engraved.empty() && m_pElement != nullptr && m_pSetting != nullptr && m_pSetting->m_bCutBBox != 0 &&
        m_pSetting->m_femaleEngraving != 0) {
        const double zoom = m_pPixelTransformer != nullptr ? m_pPixelTransformer->getXZoomFactor() : 0.0;
        // Half a mm in columns, at least one: a pitch of 0.1 gives 5. The outermost runs grow by
        // this much, so start can become negative and end can pass the raster's width.
        const int a = zoom > 0.0 ? std::max(1, static_cast<int>(0.5 / zoom + 0.5)) : 1;
        engraved.front().start -= a;
        engraved.back().end += a;
    }
    for (const CKLineElement& r : engraved) {
        CKLineElement* run = runPool().allocate();
        *run = r;
        m_result.AddTail(run);
    }
    return &m_result;
}

// Unlike in the base class, the list is a member and is emptied, not deleted.
void CKSlopingRasterizer::releaseRuns(CPtrList* runs)
{
    if (runs == nullptr)
        return;
    while (!runs->IsEmpty())
        releaseRun(static_cast<CKLineElement*>(runs->RemoveHead()));
}

CPtrList* CKSlopingRasterizer::getRowLines(int row, CKSpanPool* pool)
{
    // The earlier spans return to the pool they came from, before the new pool is noted. A list
    // returned with a pool therefore lasts until the next call.
    if (m_pRowLinesPool != nullptr)
        releaseSpans(m_rowLines, m_pRowLinesPool);
    m_pRowLinesPool = pool;
    CPtrList* runs = runsOfRow(row);
    if (pool == nullptr)
        return runs;
    // Runs move to a list of their own before becoming spans, because clearResult returns
    // everything in m_result to the run pool.
    while (!runs->IsEmpty())
        m_rowLines.AddTail(runs->RemoveHead());
    runsToSpans(m_rowLines, pool, *this);
    return &m_rowLines;
}
