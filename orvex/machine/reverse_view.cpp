/*
 * Draws up to four sampled channels and an optional magnitude curve as a chart with rulers on the
 * left and bottom edges. The chart model m_chart converts between world and logical coordinates,
 * with y growing upwards; the view keeps the samples, the visibility and the mouse state, and
 * flips y for the device. The mouse handlers draw nothing: they record positions that paint()
 * later turns into the cross hair and the drag band, and releasing a drag may zoom the model.
 * paint() carries out a pending fit first, because rulers and curves use the same transformation.
 * renderChart() runs the same painting into an image.
 */
#include "orvex/machine/reverse_view.h"

#include "orvex/res/string_ids.h"
#include "orvex/res/string_table.h"
#include "platform/dc.h"
#include "platform/dc_cairo.h"
#include "platform/dc_draw.h"
#include "platform/font.h"
#include "platform/pen.h"
#include "platform/scroll_info.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cwchar>

namespace {

constexpr int RULER = CKSpeedChartModel::RULER;
constexpr COLORREF LIGHT_GREY = RGB(192, 192, 192);
constexpr COLORREF BLACK = RGB(0, 0, 0);
// Marks a ruler draws at most (a guard against a degenerate transformer).
constexpr int MAX_MARKS = 100000;

// The angle is in tenths of a degree, so 900 stands the text upright. The caller owns the font and
// must delete it.
HFONT rulerFont(int height, int escapement)
{
    LOGFONTW lf{};
    lf.lfHeight = height;
    lf.lfEscapement = escapement;
    lf.lfOrientation = escapement;
    lf.lfWeight = 400;
    // Copies at most LF_FACESIZE - 1 characters; the zeroed structure supplies the terminator.
    std::wcsncpy(lf.lfFaceName, L"Times New Roman", LF_FACESIZE - 1);
    return CreateFontIndirectW(&lf);
}

// Right and bottom are exclusive, as in a RECT: a width of 100 puts the right edge at x = 99. The
// last LineTo returns to the start because a line leaves out its end pixel.
void frame(CDC& dc, int left, int top, int right, int bottom)
{
    dc.MoveTo(left, top);
    dc.LineTo(right - 1, top);
    dc.LineTo(right - 1, bottom - 1);
    dc.LineTo(left, bottom - 1);
    dc.LineTo(left, top);
}

} // namespace

// Channels count from 1. Any other number gives black, which would not show on the black data
// area.
COLORREF CKReverseView::channelColor(int channel)
{
    static const COLORREF colors[4] = {RGB(255, 255, 255), RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255)};
    return channel >= 1 && channel <= 4 ? colors[channel - 1] : BLACK;
}

COLORREF CKReverseView::magnitudeColor()
{
    return RGB(255, 255, 0);
}

// Pens 1 to 4 carry the channel's own number, which paint() relies on when it passes k + 1, so
// PEN_BLACK and PEN_MAGNITUDE must stay outside that range.
CKReverseView::CKReverseView()
{
    m_pens[PEN_BLACK].CreatePen(PS_SOLID, 1, BLACK);
    for (int k = 1; k <= 4; ++k)
        m_pens[k].CreatePen(PS_SOLID, 1, channelColor(k));
    m_pens[PEN_MAGNITUDE].CreatePen(PS_SOLID, 1, magnitudeColor());
}

void CKReverseView::setClientSize(int width, int height)
{
    m_iWidth = width;
    m_iHeight = height;
    m_chart.setClientSize(width, height);
}

void CKReverseView::setChannel(int channel, std::vector<uint16_t> samples)
{
    if (channel >= 1 && channel <= 4)
        m_channel[channel - 1] = std::move(samples);
}

const std::vector<uint16_t>& CKReverseView::getChannel(int channel) const
{
    // Static because a reference is returned: it has to outlive the call.
    static const std::vector<uint16_t> none;
    return channel >= 1 && channel <= 4 ? m_channel[channel - 1] : none;
}

void CKReverseView::setChannelVisible(int channel, bool visible)
{
    if (channel >= 1 && channel <= 4)
        m_bVisible[channel - 1] = visible;
}

bool CKReverseView::isChannelVisible(int channel) const
{
    return channel >= 1 && channel <= 4 && m_bVisible[channel - 1];
}

void CKReverseView::fitData()
{
    m_chart.fitData();
    // Cleared so that later paints keep the operator's zoom instead of fitting again.
    m_bFitPending = false;
}

bool CKReverseView::zoomOut()
{
    return m_chart.zoomOut();
}

bool CKReverseView::scroll(bool horizontal, UINT code, int thumbPos)
{
    return m_chart.scroll(horizontal, code, thumbPos);
}

bool CKReverseView::inCrossHairArea(int x, int y) const
{
    return x > RULER && y < m_iHeight - RULER;
}

void CKReverseView::leftButtonDown(int x, int y)
{
    m_bDragging = true;
    m_bMoved = true;
    m_bReleased = false;
    // Both points start out equal, so paint() shows no band until the mouse has moved.
    m_dragX = m_curX = x;
    m_dragY = m_curY = y;
}

void CKReverseView::mouseMove(int x, int y)
{
    if (m_bDragging) {
        m_curX = x;
        m_curY = y;
    }
    m_dWorldX = m_chart.toWorldX(x);
    // Device y grows downwards and the model's upwards: at a height of 400, y = 100 is passed as
    // 300.
    m_dWorldY = m_chart.toWorldY(m_iHeight - y);
    m_mouseX = x;
    m_mouseY = y;
}

bool CKReverseView::leftButtonUp(int x, int y)
{
    // Stays true when no zoom was due, so false means that the model refused the zoom.
    bool ok = true;
    if (m_bDragging && m_iMouseMode == 1)
        ok = m_chart.zoomByMouse(m_dragX, m_dragY, x, y);
    m_bDragging = false;
    m_bReleased = true;
    return ok;
}

int CKReverseView::devX(double u) const
{
    // Clamped before rounding, since a deep zoom can give values beyond an int: 3e12 becomes
    // 10000000, still far off the screen.
    return static_cast<int>(std::lround(std::clamp(u, -1e7, 1e7)));
}

int CKReverseView::devY(double v) const
{
    return static_cast<int>(std::lround(std::clamp(m_iHeight - v, -1e7, 1e7)));
}

void CKReverseView::drawRulers(CDC& dc)
{
    const int W = m_iWidth, H = m_iHeight;
    dc.FillSolidRect(RECT{0, 0, W, H}, LIGHT_GREY);
    dc.SelectObject(&m_pens[PEN_BLACK]);
    frame(dc, 0, 0, W, H);
    dc.SetTextAlign(TA_RIGHT);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(BLACK);
    const double step = CKSpeedChartModel::rulerStep(m_chart.scale());
    const CString unit = LoadString(IDS_MM);
    wchar_t label[32];

    HFONT horizontal = rulerFont(12, 0);
    HFONT previous = dc.SelectObject(horizontal);
    // Starts on the step at or before the ruler's corner; marks that fall inside the corner are
    // skipped in the loop.
    double x = CKSpeedChartModel::floorToStep(m_chart.toWorldX(RULER), step);
    for (int n = 0; n < MAX_MARKS; ++n, x += step) {
        const double u = m_chart.toLogicalX(x);
        if (u <= RULER - 1)
            continue;
        if (u >= W)
            break;
        const int len = CKSpeedChartModel::markLength(x, step);
        dc.MoveTo(devX(u), devY(RULER - len));
        dc.LineTo(devX(u), devY(RULER));
        // A length of 7 marks the steps that get a label. Close to the right edge the label is
        // left out to make room for the unit.
        if (len == 7 && u < W - RULER) {
            int chars = std::swprintf(label, 32, L"%d", static_cast<int>(x));
            // Text is right-aligned, so moving it 3 pixels per character roughly centres it on the
            // mark: "150" ends 9 pixels to the right.
            dc.TextOut(devX(u + 3 * chars), devY(12), CString(label));
        }
    }
    dc.TextOut(W, devY(12), unit);

    // Turned to read upwards: with right alignment a label ends at its
    // reference point and lies below it, across the ruler strip.
    HFONT turned = rulerFont(10, 900);
    dc.SelectObject(turned);
    double y = CKSpeedChartModel::floorToStep(m_chart.toWorldY(RULER), step);
    for (int n = 0; n < MAX_MARKS; ++n, y += step) {
        const double v = m_chart.toLogicalY(y);
        if (v <= RULER - 1)
            continue;
        if (v >= H)
            break;
        const int len = CKSpeedChartModel::markLength(y, step);
        dc.MoveTo(RULER - len, devY(v));
        dc.LineTo(RULER, devY(v));
        if (len == 7 && v < H - 2 * RULER) {
            int chars = std::swprintf(label, 32, L"%d", static_cast<int>(y));
            dc.TextOut(0, devY(v + 3 * chars), CString(label));
        }
    }
    dc.TextOut(0, devY(H), unit);
    // The earlier font goes back in first, because a font still selected into a context must not
    // be deleted.
    dc.SelectObject(previous);
    DeleteObject(horizontal);
    DeleteObject(turned);
    drawCrossHair(dc);
}

void CKReverseView::drawCrossHair(CDC& dc)
{
    if (!inCrossHairArea(m_mouseX, m_mouseY))
        return;
    dc.SelectObject(&m_pens[PEN_BLACK]);
    // R2_NOT inverts the pixels underneath, so the lines show on the grey strip and across black
    // marks whatever the pen's colour. The earlier mode is restored for later drawing.
    const int mix = dc.SetROP2(R2_NOT);
    dc.MoveTo(1, m_mouseY);
    dc.LineTo(19, m_mouseY);
    dc.MoveTo(m_mouseX, m_iHeight - RULER);
    dc.LineTo(m_mouseX, m_iHeight);
    dc.SetROP2(mix);
}

// The curve starts at the world origin and sample i lies at x = 2 + 2i, so sample 0 is at 2 and
// sample 4 at 10. An empty list would draw nothing, and paint() skips those beforehand.
void CKReverseView::polyline(CDC& dc, int pen, const std::vector<double>& ys)
{
    dc.SelectObject(&m_pens[pen]);
    dc.MoveTo(devX(m_chart.toLogicalX(0)), devY(m_chart.toLogicalY(0)));
    for (size_t i = 0; i < ys.size(); ++i)
        dc.LineTo(devX(m_chart.toLogicalX(2.0 + 2.0 * static_cast<double>(i))), devY(m_chart.toLogicalY(ys[i])));
}

void CKReverseView::paint(CDC& dc)
{
    if (m_iWidth <= 0 || m_iHeight <= 0)
        return;
    if (m_bFitPending)
        fitData();
    // The pens selected here are the view's; the caller's pen is selected
    // again at the end.
    CPen* callersPen = dc.GetCurrentPen();
    // RestoreDC() at the end undoes the clipping and the text settings made below.
    const int saved = dc.SaveDC();
    drawRulers(dc);
    // The drawing area, then everything else clipped to it.
    const int W = m_iWidth, H = m_iHeight;
    dc.FillSolidRect(RECT{RULER, 0, W, H - RULER}, LIGHT_GREY);
    dc.SelectObject(&m_pens[PEN_BLACK]);
    frame(dc, RULER, 0, W, H - RULER);
    // Has to come after drawRulers(), which paints outside this area; from here on curves and band
    // cannot run over the rulers.
    dc.IntersectClipRect(RULER, 0, W, H - RULER);
    const CKChartRect& d = m_chart.getDataRect();
    // The data rectangle may be stored either way round, so min and max sort it. The larger world
    // y becomes the top because the device axis is flipped.
    const int l = devX(m_chart.toLogicalX(std::min(d.left, d.right)));
    const int r = devX(m_chart.toLogicalX(std::max(d.left, d.right)));
    const int t = devY(m_chart.toLogicalY(std::max(d.top, d.bottom)));
    const int b = devY(m_chart.toLogicalY(std::min(d.top, d.bottom)));
    dc.FillSolidRect(RECT{l, t, r, b}, BLACK);
    std::vector<double> ys;
    for (int k = 0; k < 4; ++k) {
        if (m_channel[k].empty() || !m_bVisible[k])
            continue;
        ys.assign(m_channel[k].begin(), m_channel[k].end());
        polyline(dc, k + 1, ys);
    }
    // Needs samples in channels 1 and 2 but not their visibility, so the magnitude can be shown
    // with both curves hidden. Samples pair by index up to the shorter list: 500 and 480 give 480
    // points.
    if (m_bMagnitude && !m_channel[0].empty() && !m_channel[1].empty()) {
        const size_t n = std::min(m_channel[0].size(), m_channel[1].size());
        ys.resize(n);
        for (size_t i = 0; i < n; ++i)
            ys[i] = CKSpeedChartModel::magnitude(m_channel[0][i], m_channel[1][i]);
        polyline(dc, PEN_MAGNITUDE, ys);
    }
    if (m_bDragging && (m_curX != m_dragX || m_curY != m_dragY)) {
        RECT band{std::min(m_dragX, m_curX), std::min(m_dragY, m_curY), std::max(m_dragX, m_curX),
                  std::max(m_dragY, m_curY)};
        dc.DrawDragRect(&band, SIZE{1, 1}, nullptr, SIZE{1, 1});
    }
    dc.RestoreDC(saved);
    dc.SelectObject(callersPen);
}

std::unique_ptr<CImageDC> renderChart(CKReverseView& view)
{
    // The image is at least 1 by 1 even for a view without a size, in which case paint() returns
    // at once and the background colour is what remains.
    auto dc = std::make_unique<CImageDC>(std::max(1, view.clientWidth()), std::max(1, view.clientHeight()),
                                         RGB(192, 192, 192));
    dc->SetAntialias(false);
    dc->setRecording(false);
    view.paint(*dc);
    return dc;
}
