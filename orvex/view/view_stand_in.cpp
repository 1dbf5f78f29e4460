// CKImageViewHost: the main view's window stand-in.
#include "orvex/view/view_stand_in.h"

#include "orvex/view/view.h"
#include "orvex/view/view_menus.h"
#include "platform/dc_cairo.h"

// Stands in for a window: painting goes into a picture in memory, and requests such as timers,
// beeps and popup menus become text events that a caller takes out and inspects. An invalidate
// just sets a flag, and updateWindow paints when that flag is set. Popup menus are answered from a
// queue, so the choice has to be queued before the menu is triggered.
CKImageViewHost::CKImageViewHost(int width, int height)
{
    resize(width, height);
}

CKImageViewHost::~CKImageViewHost() = default;

void CKImageViewHost::resize(int width, int height)
{
    m_iWidth = width;
    m_iHeight = height;
    // Replacing the picture frees the old one, so pointers from getPicture or getDC do not outlive
    // a resize.
    m_pPicture = std::make_unique<CImageDC>(width, height, 0xFFFFFF);
    m_pPicture->setRecording(false);
    m_pPicture->SetAntialias(false);
    m_bInvalid = true;
}

void CKImageViewHost::paint()
{
    // Cleared before painting, so that a repaint requested during the paint stays pending.
    m_bInvalid = false;
    if (!m_pPicture->IsValid())
        return;
    if (m_painter)
        m_painter(m_pPicture.get());
    else if (m_pView != nullptr)
        m_pView->onPaint(m_pPicture.get());
}

std::vector<std::string> CKImageViewHost::takeEvents()
{
    std::vector<std::string> events;
    // The swap leaves m_events empty, so an event is handed out once.
    events.swap(m_events);
    return events;
}

void CKImageViewHost::getClientRect(RECT* rect) const
{
    *rect = RECT{0, 0, m_iWidth, m_iHeight};
}

CDC* CKImageViewHost::getDC()
{
    if (!m_pPicture->IsValid())
        return nullptr;
    ++m_iDCsOut;
    return m_pPicture.get();
}

void CKImageViewHost::releaseDC(CDC* dc)
{
    // Counts back a pointer to the current picture and never goes below 0.
    if (dc == m_pPicture.get() && m_iDCsOut > 0)
        --m_iDCsOut;
}

void CKImageViewHost::invalidate(bool /*erase*/)
{
    m_bInvalid = true;
}

void CKImageViewHost::updateWindow()
{
    if (m_bInvalid)
        paint();
}

void CKImageViewHost::setScrollInfo(int bar, const SCROLLINFO& info, bool /*redraw*/)
{
    (bar == SB_VERT ? m_vScroll : m_hScroll) = info;
}

UINT_PTR CKImageViewHost::setTimer(UINT_PTR id, UINT elapseMs)
{
    m_events.push_back("timer set " + std::to_string(id) + " " + std::to_string(elapseMs));
    return id;
}

void CKImageViewHost::killTimer(UINT_PTR id)
{
    m_events.push_back("timer kill " + std::to_string(id));
}

bool CKImageViewHost::getCursorPos(POINT* client) const
{
    *client = m_ptCursor;
    return true;
}

void CKImageViewHost::beep(UINT /*type*/)
{
    ++m_iBeeps;
    m_events.push_back("beep");
}

int CKImageViewHost::trackPopupMenu(UINT menuId, int /*subMenu*/, POINT /*client*/, const CKPopupState& state)
{
    std::string line = "popup " + std::to_string(menuId) + " ";
    std::string ids;
    const std::vector<UINT> enabled = enabledPopupItems(menuId, state);
    for (UINT id : enabled)
        ids += (ids.empty() ? "" : ",") + std::to_string(id);
    m_events.push_back(line + (ids.empty() ? "-" : ids));
    if (m_popupAnswers.empty())
        return 0;
    // The answer is used up even if its item is disabled: with 7 and 9 queued and 7 disabled, this
    // call returns 0 and the next one tries 9.
    const int answer = m_popupAnswers.front();
    m_popupAnswers.erase(m_popupAnswers.begin());
    // A grayed item cannot be chosen.
    for (UINT id : enabled)
        if (static_cast<int>(id) == answer)
            return answer;
    return 0;
}
