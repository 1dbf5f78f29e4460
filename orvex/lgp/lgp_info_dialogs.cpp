/*
 * Holds the values of the measuring window and the statistics box, and draws the marker of the
 * measured dot. A measurement goes into the members first and then to the controls through
 * updateData(false); drawMarker reads the same members at a repaint, so a length of 0 means no
 * marker. Closing or hiding the window zeroes the five values. The statistics box fills its
 * controls in onInitDialog, so setStats has to run before the box opens.
 */
#include "orvex/lgp/lgp_info_dialogs.h"

#include <cmath>

#include "platform/brush.h"
#include "platform/dc.h"
#include "platform/pen.h"
#include "shapecore/model/transformer.h"

double CKLGPMeasureModel::cutToFourDecimals(double value)
{
    // A cut toward zero that leaves no negative zero behind.
    const double cut = std::trunc(value * 10000.0) / 10000.0;
    // -0.0 compares equal to 0.0, so -0.00004, cut to -0.0, comes back as plain 0.0, while 1.23456
    // becomes 1.2345.
    return cut == 0.0 ? 0.0 : cut;
}

CKLGPMeasureModel::CKLGPMeasureModel(std::function<void()> closed)
    : platform::CDialogModel(IDD_LGP_MEASURE), m_closed(std::move(closed))
{
}

void CKLGPMeasureModel::doDataExchange(platform::CModelExchange& dx)
{
    dx.text(ID_LENGTH, m_dLength);
    dx.text(ID_TOP, m_dTop);
    dx.text(ID_BOTTOM, m_dBottom);
    dx.text(ID_LEFT, m_dLeft);
    dx.text(ID_RIGHT, m_dRight);
    dx.text(ID_POINT, m_sPoint);
}

void CKLGPMeasureModel::setMeasurement(double length, double top, double bottom, double left, double right,
                                       const CKPoint& point, bool vertical)
{
    // A length under 0.0001 becomes 0 here, and drawMarker then draws nothing.
    m_dLength = cutToFourDecimals(length);
    m_dTop = cutToFourDecimals(top);
    m_dBottom = cutToFourDecimals(bottom);
    m_dLeft = cutToFourDecimals(left);
    m_dRight = cutToFourDecimals(right);
    // The point is kept uncut for the marker; only its text is rounded to three decimals.
    m_point = point;
    m_sPoint.Format(L"(%.3f, %.3f)", point.x, point.y);
    m_bVertical = vertical;
    updateData(false);
}

void CKLGPMeasureModel::clear()
{
    m_dLength = m_dTop = m_dBottom = m_dLeft = m_dRight = 0.0;
    updateData(false);
}

void drawMeasuredDot(CDC* dc, const CKPoint& point, double length, bool vertical, const CKTransformer* view)
{
    if (dc == nullptr || length == 0.0)
        return;
    const double half = length / 2.0;
    CKPoint a = vertical ? CKPoint(point.x, point.y - half) : CKPoint(point.x - half, point.y);
    CKPoint b = vertical ? CKPoint(point.x, point.y + half) : CKPoint(point.x + half, point.y);
    CKPoint c = point;
    // The ends are computed before the transform, so the red extent scales with the view; the
    // ring's 9 is added afterwards and keeps its pixel size at any zoom.
    if (view != nullptr) {
        view->transform(a);
        view->transform(b);
        view->transform(c);
    }
    auto px = [](double v) { return static_cast<int>(std::lround(v)); };
    const int saved = dc->SaveDC();
    CPen extent(PS_SOLID, 5, RGB(255, 0, 0));
    dc->SelectObject(&extent);
    dc->MoveTo(px(a.x), px(a.y));
    dc->LineTo(px(b.x), px(b.y));
    CPen ring(PS_SOLID, 2, RGB(255, 0, 0));
    CBrush black(RGB(0, 0, 0));
    dc->SelectObject(&ring);
    dc->SelectObject(&black);
    dc->Ellipse(px(c.x - 9.0), px(c.y - 9.0), px(c.x + 9.0), px(c.y + 9.0));
    // Puts the earlier pen and brush back while the local ones still exist, as a GDI object must
    // not be destroyed while selected.
    dc->RestoreDC(saved);
}

void CKLGPMeasureModel::drawMarker(CDC* dc, CKTransformer* view) const
{
    drawMeasuredDot(dc, m_point, m_dLength, m_bVertical, view);
}

void CKLGPMeasureModel::onShow(bool shown)
{
    // A hidden window holds no values, so the view draws no marker.
    if (!shown)
        clear();
}

// The base onCancel is not called, so the window is only hidden. The values are zeroed before
// m_closed runs, so a repaint it asks for finds no marker.
void CKLGPMeasureModel::onCancel()
{
    clear();
    showWindow(false);
    if (m_closed)
        m_closed();
}

void CKLGPMeasureModel::onOK()
{
    // Enter in the window does not close it.
}

CKLGPStatModel::CKLGPStatModel() : platform::CDialogModel(IDD_LGP_STAT) {}

void CKLGPStatModel::doDataExchange(platform::CModelExchange& dx)
{
    dx.text(ID_ROWS, m_iRows);
    dx.text(ID_COLS, m_iCols);
    dx.text(ID_WIDTH, m_iWidth);
    dx.text(ID_HEIGHT, m_iHeight);
    dx.text(ID_COUNT, m_iCount);
    dx.text(ID_MIN_LENGTH, m_dMinLength);
    dx.text(ID_MAX_LENGTH, m_dMaxLength);
    dx.text(ID_MIN_GAP, m_dMinGap);
    dx.text(ID_MAX_GAP, m_dMaxGap);
}

void CKLGPStatModel::setStats(const CKLgpStats& s)
{
    m_iRows = s.rows;
    m_iCols = s.cols;
    m_iWidth = s.width;
    m_iHeight = s.height;
    m_iCount = s.count;
    m_dMinLength = s.minLength;
    m_dMaxLength = s.maxLength;
    m_dMinGap = s.minGap;
    m_dMaxGap = s.maxGap;
}

void CKLGPStatModel::onInitDialog()
{
    updateData(false);
}

int runLgpModal(platform::CDialogModel& model)
{
    // The nested run of a holder without controls: the same request a
    // top-level modal dialog makes.
    platform::CDialogModel holder(0);
    return holder.runModal(model);
}
