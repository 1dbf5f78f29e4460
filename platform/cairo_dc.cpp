/*
 * Carries clipping, path brackets and saved states over to cairo while the base class keeps its
 * own record of them. Each override does its cairo part only when there is a cairo context, and
 * otherwise leaves the call to the base. FillPath and StrokePath ask the base first and draw only
 * if it agrees and EndPath has left a path; either one uses that path up, so a second call has
 * nothing to draw.
 */
#include "platform/cairo_dc.h"

#include <cairo.h>

CCairoDC::~CCairoDC()
{
    if (m_pPath != nullptr)
        cairo_path_destroy(m_pPath);
}

void CCairoDC::appendKeptPath()
{
    cairo_append_path(m_pCairo, m_pPath);
}

void CCairoDC::dropKeptPath()
{
    cairo_new_path(m_pCairo);
    if (m_pPath != nullptr) {
        cairo_path_destroy(m_pPath);
        m_pPath = nullptr;
    }
}

int CCairoDC::IntersectClipRect(int left, int top, int right, int bottom)
{
    if (m_pCairo != nullptr) {
        flushLines();
        // The clip takes a path of its own; the pen goes on from where it stood.
        double x = 0.0, y = 0.0;
        const bool has = cairo_has_current_point(m_pCairo);
        if (has)
            cairo_get_current_point(m_pCairo, &x, &y);
        cairo_new_path(m_pCairo);
        // Subtracted as doubles, since right - left could overflow an int for extreme coordinates.
        cairo_rectangle(m_pCairo, left, top, static_cast<double>(right) - left, static_cast<double>(bottom) - top);
        cairo_clip(m_pCairo);
        if (has)
            cairo_move_to(m_pCairo, x, y);
    }
    return CDC::IntersectClipRect(left, top, right, bottom);
}

BOOL CCairoDC::BeginPath()
{
    if (m_pCairo != nullptr) {
        flushLines();
        dropKeptPath();
    }
    return CDC::BeginPath();
}

BOOL CCairoDC::CloseFigure()
{
    if (m_pCairo != nullptr && isInPath() && cairo_has_current_point(m_pCairo))
        cairo_close_path(m_pCairo);
    return CDC::CloseFigure();
}

BOOL CCairoDC::EndPath()
{
    // Outside a bracket nothing changes, so a path kept earlier stays available.
    if (!isInPath())
        return FALSE;
    if (m_pCairo != nullptr) {
        if (m_pPath != nullptr)
            cairo_path_destroy(m_pPath);
        m_pPath = cairo_copy_path(m_pCairo);
        cairo_new_path(m_pCairo);
        // The bracket's lines now belong to the kept path; a count left over would make the next
        // flush treat them as still waiting.
        m_iPending = 0;
    }
    return CDC::EndPath();
}

BOOL CCairoDC::FillPath()
{
    const BOOL done = CDC::FillPath();
    if (!done || m_pCairo == nullptr || m_pPath == nullptr)
        return done;
    // A hollow brush paints nothing, but the path is still dropped below.
    if (!m_brush.isHollow()) {
        cairo_new_path(m_pCairo);
        appendKeptPath();
        cairo_set_fill_rule(m_pCairo, GetPolyFillMode() == ALTERNATE ? CAIRO_FILL_RULE_EVEN_ODD
                                                                     : CAIRO_FILL_RULE_WINDING);
        fillKeptPath(m_brush.getColor());
    }
    dropKeptPath();
    return done;
}

BOOL CCairoDC::StrokePath()
{
    const BOOL done = CDC::StrokePath();
    if (!done || m_pCairo == nullptr || m_pPath == nullptr)
        return done;
    cairo_new_path(m_pCairo);
    strokeKeptPath();
    dropKeptPath();
    return done;
}

int CCairoDC::SaveDC()
{
    if (m_pCairo != nullptr) {
        flushLines();
        cairo_save(m_pCairo);
        ++m_iCairoSaves;
    }
    return CDC::SaveDC();
}

BOOL CCairoDC::RestoreDC(int level)
{
    const int count = static_cast<int>(m_saved.size());
    // A negative level counts back from the newest state: with three saved, -1 gives 3 and pops
    // one, -3 gives 1 and pops all three, and -4 gives 0, which pops none.
    const int target = level < 0 ? count + level + 1 : level;
    if (m_pCairo != nullptr && level != 0 && target >= 1 && target <= count) {
        flushLines();
        // cairo_restore keeps the path; the clip and source come back.
        for (int i = target; i <= count && m_iCairoSaves > 0; ++i) {
            cairo_restore(m_pCairo);
            --m_iCairoSaves;
        }
    }
    return CDC::RestoreDC(level);
}
