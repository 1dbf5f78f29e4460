/*
 * Tracks which part of an off-screen image the drawing calls touch and hands that part to a
 * callback at limited intervals. LineTo, ArcTo and PolyBezierTo take the same path: mark the box,
 * let CImageDC draw, then ask showWhenDue. The marks grow into one rectangle, which showMarked
 * passes on and starts afresh. The clock is read only on a drawing call, so the last marks wait
 * for a further move, a direct showMarked or the destructor.
 */
#include "orvex/view/live_job_picture.h"

#include "platform/local_time.h"

#include <algorithm>

CKLiveJobPicture::CKLiveJobPicture(int width, int height, Show show, DWORD intervalMs)
    : CImageDC(width, height, RGB(255, 255, 255)), m_show(std::move(show)), m_dwInterval(intervalMs)
{
}

CKLiveJobPicture::~CKLiveJobPicture()
{
    // Derived parts are already gone here, so a derived class whose callback needs them must show
    // and call stopShowing in its own destructor.
    showMarked();
}

void CKLiveJobPicture::mark(const POINT* points, int count)
{
    // The stroke starts here, so marking must come before the drawing call moves the position.
    const CPoint at = GetCurrentPosition();
    long left = at.x, top = at.y, right = at.x, bottom = at.y;
    for (int i = 0; i < count; ++i) {
        left = std::min<long>(left, points[i].x);
        top = std::min<long>(top, points[i].y);
        right = std::max<long>(right, points[i].x);
        bottom = std::max<long>(bottom, points[i].y);
    }
    // The pen's half width, and a pixel for the last column and row.
    const long pad = std::max(1, GetPenWidth()) / 2 + 1;
    // Right and bottom are exclusive. With pen width 3 the pad is 2, so a line from x 10 to 20
    // marks 8 to 23.
    RECT box{static_cast<LONG>(std::max(0L, left - pad)), static_cast<LONG>(std::max(0L, top - pad)),
             static_cast<LONG>(std::min<long>(GetWidth(), right + pad + 1)),
             static_cast<LONG>(std::min<long>(GetHeight(), bottom + pad + 1))};
    if (box.left >= box.right || box.top >= box.bottom)
        return;
    if (!m_bMarked) {
        m_marked = box;
        m_bMarked = true;
        return;
    }
    m_marked.left = std::min(m_marked.left, box.left);
    m_marked.top = std::min(m_marked.top, box.top);
    m_marked.right = std::max(m_marked.right, box.right);
    m_marked.bottom = std::max(m_marked.bottom, box.bottom);
}

void CKLiveJobPicture::showMarked()
{
    if (!m_bMarked || !m_show)
        return;
    // Reset before the callback, so anything marked during it counts for the next showing.
    m_bMarked = false;
    m_bShownOnce = true;
    m_lastShown = GetTickCount64();
    m_show(*this, m_marked);
}

void CKLiveJobPicture::showWhenDue()
{
    if (!m_bShownOnce || GetTickCount64() - m_lastShown >= m_dwInterval)
        showMarked();
}

BOOL CKLiveJobPicture::LineTo(int x, int y)
{
    const POINT to{x, y};
    mark(&to, 1);
    const BOOL drawn = CImageDC::LineTo(x, y);
    showWhenDue();
    return drawn;
}

BOOL CKLiveJobPicture::ArcTo(int left, int top, int right, int bottom, int x3, int y3, int x4, int y4)
{
    // The arc lies within its ellipse's box; the joining line starts at the
    // current position.
    const POINT corners[2] = {{left, top}, {right, bottom}};
    mark(corners, 2);
    const BOOL drawn = CImageDC::ArcTo(left, top, right, bottom, x3, y3, x4, y4);
    showWhenDue();
    return drawn;
}

BOOL CKLiveJobPicture::PolyBezierTo(const POINT* points, int count)
{
    // A curve lies within the box of its control points.
    if (points != nullptr && count > 0)
        mark(points, count);
    const BOOL drawn = CImageDC::PolyBezierTo(points, count);
    showWhenDue();
    return drawn;
}
