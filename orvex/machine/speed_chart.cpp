/*
 * Keeps a single scale and two offsets that turn world coordinates into logical ones, and works
 * out everything else from them. Fitting, zooming and scrolling change only this mapping; the data
 * rectangle is read but never altered here. The scroll bar figures are computed from the current
 * mapping, and the thumb requests in scroll invert the same formulas, so the two sides must change
 * together. The client size has to be set before a fit, because the drawing area is derived from
 * it.
 */
#include "orvex/machine/speed_chart.h"

#include <algorithm>
#include <cmath>

void CKSpeedChartModel::fitRect(const CKChartRect& world)
{
    const double width = std::fabs(world.right - world.left);
    const double height = std::fabs(world.bottom - world.top);
    // A rectangle that is flat in just one direction is still fitted by the other one, which
    // avoids dividing by nearly zero. Flat both ways leaves the view unchanged.
    if (width < 0.0001 && height < 0.0001)
        return;
    const double W = m_iWidth - RULER;
    const double H = m_iHeight - RULER;
    double scale;
    if (width < 0.0001)
        scale = (H - 20) / height;
    else if (height < 0.0001)
        scale = (W - 20) / width;
    else
        scale = std::min((W - 20) / width, (H - 20) / height);
    // The smaller ratio wins so both directions fit, with 10 pixels spare on each side. A 420 by
    // 320 client gives W = 400 and H = 300; the default world of 1000 by 1000 gets min(0.38, 0.28)
    // = 0.28, x offset 80 and y offset 30.
    m_dScale = scale;
    m_dX0 = (W - scale * (world.left + world.right)) / 2 + RULER;
    m_dY0 = (H - scale * (world.top + world.bottom)) / 2 + RULER;
}

CKChartScroll CKSpeedChartModel::horizontalScroll() const
{
    const double w = m_data.right - m_data.left;
    // The extent is twice the data width, starting half a width before the data. With the 0.28 fit
    // above it starts at 80 - 140 = -60 and is 560 wide, so page is 71 and pos is 70 * 100 / 560 =
    // 12.
    const double extLeft = toLogicalX(std::min(m_data.left, m_data.right) - std::fabs(w) / 2);
    const double extWidth = m_dScale * std::fabs(w) * 2;
    CKChartScroll s;
    if (extWidth <= 0)
        return s;
    const double areaWidth = m_iWidth - RULER;
    s.page = std::max(2, static_cast<int>(areaWidth * 100 / extWidth));
    s.pos = static_cast<int>((RULER / 2.0 - extLeft) * 100 / extWidth);
    return s;
}

CKChartScroll CKSpeedChartModel::verticalScroll() const
{
    const double h = std::fabs(m_data.bottom - m_data.top);
    const double extUpper = toLogicalY(std::max(m_data.top, m_data.bottom) + h / 2);
    const double extHeight = m_dScale * h * 2;
    CKChartScroll s;
    if (extHeight <= 0)
        return s;
    const double areaHeight = m_iHeight - RULER;
    s.page = std::max(3, static_cast<int>(areaHeight * 100 / extHeight));
    // An extent exactly as high as the area would divide by zero, so pos stays 0. Otherwise pos
    // runs from 0, with the extent's top at the area's top, to 100 - page at the other end.
    if (extHeight != areaHeight)
        s.pos = static_cast<int>((extUpper - m_iHeight) * (100 - s.page) / (extHeight - areaHeight));
    return s;
}

void CKSpeedChartModel::zoomAbout(double u, double v, double factor)
{
    // The point under (u, v) stays where it is.
    m_dX0 = u - (u - m_dX0) * factor;
    m_dY0 = v - (v - m_dY0) * factor;
    m_dScale *= factor;
}

bool CKSpeedChartModel::zoomByMouse(int x1, int y1, int x2, int y2)
{
    // The limit is tested before zooming, not after: a scale of 80 may still double to 160, and
    // only the next request is refused.
    if (m_dScale > MAX_ZOOM)
        return false;
    // Client y grows downwards and logical y upwards, so both points are flipped first.
    const double v1 = m_iHeight - y1, v2 = m_iHeight - y2;
    if (std::abs(x2 - x1) > 3 && std::abs(y2 - y1) > 3) {
        CKChartRect world;
        // All four edges are converted before fitRect runs, since it replaces the scale and
        // offsets that toWorldX and toWorldY use.
        world.left = toWorldX(std::min(x1, x2));
        world.right = toWorldX(std::max(x1, x2));
        world.top = toWorldY(std::min(v1, v2));
        world.bottom = toWorldY(std::max(v1, v2));
        fitRect(world);
    } else {
        // A drag that is too thin in either direction also lands here and zooms about its end
        // point.
        zoomAbout(x2, v2, 2);
    }
    return true;
}

bool CKSpeedChartModel::zoomOut()
{
    if (m_dScale < MIN_ZOOM_OUT)
        return false;
    zoomAbout(m_iWidth / 2.0, m_iHeight / 2.0, 0.5);
    return true;
}

double CKSpeedChartModel::rulerStep(double zoom)
{
    // World units covered by ten pixels, rounded down to 1, 2 or 5 times a power of ten, but never
    // below 1. Zoom 0.28 gives 35.7, reduced to 3.57 with b = 10, so the step is 20.
    double a = 10 / zoom;
    if (a < 1)
        return 1;
    double b = 1;
    while (a > 10) {
        a /= 10;
        b *= 10;
    }
    if (a > 5)
        return 5 * b;
    if (a > 2)
        return 2 * b;
    return b;
}

int CKSpeedChartModel::markLength(double x, double step)
{
    // Rounding to a whole step index keeps floating-point error from misplacing a long mark. At
    // step 20, x = 100 is index 5 and gets length 3, while 200 is index 10 and gets 7.
    const long n = std::lround(std::fabs(x) / step);
    if (n % 10 == 0)
        return 7;
    if (n % 5 == 0)
        return 3;
    return 2;
}

double CKSpeedChartModel::floorToStep(double x, double step)
{
    // Rounds towards minus infinity, so -5 with step 20 gives -20, where truncation would give 0.
    return std::floor(x / step) * step;
}

double CKSpeedChartModel::magnitude(uint16_t ch1, uint16_t ch2)
{
    // The cast comes before the product because 65535 squared does not fit in a 32-bit int.
    return std::sqrt(static_cast<double>(ch2) * ch2 + static_cast<double>(ch1) * ch1);
}

CKSpeedChartModel::Extent CKSpeedChartModel::scrollExtent() const
{
    const double w = std::fabs(m_data.right - m_data.left);
    const double h = std::fabs(m_data.bottom - m_data.top);
    Extent e;
    e.left = toLogicalX(std::min(m_data.left, m_data.right) - w / 2);
    e.right = toLogicalX(std::max(m_data.left, m_data.right) + w / 2);
    e.lower = toLogicalY(std::min(m_data.top, m_data.bottom) - h / 2);
    e.upper = toLogicalY(std::max(m_data.top, m_data.bottom) + h / 2);
    return e;
}

bool CKSpeedChartModel::scroll(bool horizontal, unsigned code, int thumbPos)
{
    // SB_ request codes of the scroll bars.
    enum : unsigned { LINE_BACK, LINE_ON, PAGE_BACK, PAGE_ON, THUMB_POSITION, THUMB_TRACK, START, END };
    const Extent e = scrollExtent();
    const double areaLeft = RULER, areaRight = m_iWidth, areaLower = RULER, areaUpper = m_iHeight;
    const double areaWidth = areaRight - areaLeft, areaHeight = areaUpper - areaLower;
    // The content's move: right (x) and up (y) are positive.
    double d = 0;
    if (horizontal) {
        switch (code) {
        case LINE_BACK:
        case PAGE_BACK:
            if (e.left < areaLeft)
                d = code == LINE_BACK ? areaWidth / 10 : areaWidth;
            break;
        case LINE_ON:
        case PAGE_ON:
            if (e.right > areaRight)
                d = -(code == LINE_ON ? areaWidth / 10 : areaWidth);
            break;
        case THUMB_POSITION:
            // Inverse of the pos formula in horizontalScroll, including its half-ruler origin.
            d = (areaLeft / 2 - thumbPos / 100.0 * (e.right - e.left)) - e.left;
            break;
        case START:
            d = areaLeft - e.left;
            break;
        case END:
            d = areaRight - e.right;
            break;
        default:
            break;
        }
        m_dX0 += d;
    } else {
        switch (code) {
        case LINE_BACK:
        case PAGE_BACK:
            // A page step goes no further than the part still hidden above, so it stops at the
            // extent's edge.
            if (e.upper > areaUpper)
                d = -(code == LINE_BACK ? areaHeight / 10 : std::min(areaHeight, e.upper - areaUpper));
            break;
        case LINE_ON:
        case PAGE_ON:
            if (e.lower < areaLower)
                d = code == LINE_ON ? areaHeight / 10 : std::min(areaHeight, areaLower - e.lower);
            break;
        case THUMB_POSITION: {
            const int page = verticalScroll().page;
            // Inverse of verticalScroll's pos. A page of 100 or more leaves no thumb travel and
            // would make the divisor zero or negative.
            if (page < 100)
                d = areaUpper + (e.upper - e.lower - areaHeight) * thumbPos / (100.0 - page) - e.upper;
            break;
        }
        case START:
            d = areaUpper - e.upper;
            break;
        case END:
            d = areaLower - e.lower;
            break;
        default:
            break;
        }
        m_dY0 += d;
    }
    return d != 0;
}
