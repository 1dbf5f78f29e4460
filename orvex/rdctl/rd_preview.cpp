// CKRDLCrunnerbase, preview drawing: every move the RD job records is drawn
// on the preview's device context (travels blue, lit moves by power or
// head), the track of each working head of a double-head machine, and,
// when the settings ask for it, lit moves drawn step by step at the
// preview speed with the cancel checked between steps.
#include "orvex/rdctl/rd_runner_base.h"

#include "orvex/settings/setting.h"
#include "platform/dc.h"
#include "platform/pen.h"
#include "shapecore/model/transformer.h"

#include <cmath>

namespace {

int device(double v) { return static_cast<int>(std::lround(v)); }

} // namespace

void CKRDLCrunnerbase::drawPreviewMove(const CKPoint& from, const CKPoint& to, bool laserOn, int powerIndex)
{
    if (!isPreviewOn() || m_pPreviewDC == nullptr)
        return;
    CDC* dc = m_pPreviewDC;
    CPen* pen = m_pLightOffPen;
    if (laserOn) {
        if (powerIndex >= 0)
            pen = m_pPowerPens[std::min(powerIndex, POWER_PEN_COUNT - 1)];
        else
            pen = m_pColorPens[m_bFastPreview ? 0 : std::clamp(m_iColorIndex, 0, COLOR_PEN_COUNT - 1)];
    }
    CPen* previous = pen != nullptr ? dc->SelectObject(pen) : nullptr;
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
    auto draw = [&](const CKPoint& a, const CKPoint& b) {
        for (int head = 0; head < 2; ++head) {
            if ((head == 0 && !first) || (head == 1 && !second))
                continue;
            CKPoint p = a;
            CKPoint q = b;
            if (head == 1) {
                p.x += m_dHeadDistance;
                q.x += m_dHeadDistance;
            }
            if (m_pPreviewTransformer != nullptr) {
                m_pPreviewTransformer->transform(p);
                m_pPreviewTransformer->transform(q);
            }
            dc->MoveTo(device(p.x), device(p.y));
            dc->LineTo(device(q.x), device(q.y));
        }
    };
    const double speed = m_pSettings != nullptr ? m_pSettings->m_iPreviewSpeedS : 1000.0;
    // A preview speed of 0 or below has no time: the move is drawn at once.
    const bool animated = laserOn && m_pSettings != nullptr && m_pSettings->m_iPreviewSpeedSet != 0 && speed > 0.0;
    if (animated) {
        const double length = from.distance(to);
        int n = static_cast<int>(length * 0.5);
        const DWORD pause = n > 0 ? 10u * static_cast<DWORD>(length * 1000.0 / speed / n) : 0u;
        CKPoint at = from;
        if (n == 0 || pause == 0) {
            checkCancel();
            draw(from, to);
            const DWORD whole = 10u * static_cast<DWORD>(length * 1000.0 / speed);
            if (whole > 0)
                sleepMs(whole);
        } else {
            const double dx = (to.x - from.x) / n;
            const double dy = (to.y - from.y) / n;
            for (int i = 0; i < n; ++i) {
                checkCancel();
                const CKPoint next(from.x + dx * (i + 1), from.y + dy * (i + 1));
                draw(at, next);
                at = next;
                sleepMs(pause);
            }
            checkCancel();
            if (at.x != to.x || at.y != to.y)
                draw(at, to);
        }
    } else {
        checkCancel();
        draw(from, to);
    }
    if (previous != nullptr)
        dc->SelectObject(previous);
    if (m_iSimulationDelay > 0)
        sleepMs(static_cast<DWORD>(m_iSimulationDelay));
}
