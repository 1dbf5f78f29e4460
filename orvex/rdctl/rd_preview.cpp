// CKRDLCrunnerbase, preview drawing: every move the RD job records is drawn
// on the preview's device context (travels blue, lit moves by power or
// head), the track of each working head of a double-head machine, and,
// when the settings ask for it, lit moves drawn step by step at the
// preview speed with the cancel checked between steps.
#include "orvex/rdctl/rd_runner_base.h"

#include "platform/dc.h"

void CKRDLCrunnerbase::drawPreviewMove(const CKPoint& from, const CKPoint& to, bool laserOn, int powerIndex)
{
    if (!isPreviewOn() || m_pPreviewDC == nullptr)
        return;
    CPen* previous = m_pPreviewDC->SelectObject(previewPenFor(laserOn, powerIndex));
    // Which heads draw: the first at the move itself, the second the head
    // distance to its right.
    bool first = true;
    bool second = false;
    if (m_iHeadType == 4) {
        first = m_iSubHeadType == 1 || m_iSubHeadType == 4;
        second = m_iSubHeadType == 2 || m_iSubHeadType == 4;
    } else if (m_iHeadType == 2) {
        first = false;
        second = true;
    }
    if (isPreviewAnimated(laserOn)) {
        const double speed = previewSpeed();
        const double length = from.distance(to);
        int n = static_cast<int>(length * 0.5);
        const DWORD pause = n > 0 ? 10u * static_cast<DWORD>(length * 1000.0 / speed / n) : 0u;
        CKPoint at = from;
        if (n == 0 || pause == 0) {
            checkCancel();
            drawPreviewPiece(from, to, first, second);
            const DWORD whole = 10u * static_cast<DWORD>(length * 1000.0 / speed);
            if (whole > 0)
                sleepMs(whole);
        } else {
            const double dx = (to.x - from.x) / n;
            const double dy = (to.y - from.y) / n;
            for (int i = 0; i < n; ++i) {
                checkCancel();
                const CKPoint next(from.x + dx * (i + 1), from.y + dy * (i + 1));
                drawPreviewPiece(at, next, first, second);
                at = next;
                sleepMs(pause);
            }
            checkCancel();
            if (at.x != to.x || at.y != to.y)
                drawPreviewPiece(at, to, first, second);
        }
    } else {
        checkCancel();
        drawPreviewPiece(from, to, first, second);
    }
    endPreviewMove(previous);
}
